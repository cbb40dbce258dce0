// The picture maker in the page: six pictures made from the effective actions and put on the
// cards, the contrast refusal, labels that shrink then wrap between phrases, made pictures that go out of date
// and stop the pre-check, and the design in the settings file.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import { SHOP_LINK, START, STAMP, flowHarness, loadSettingsFile, logLines, setAction } from './flows.mjs';

const shared = flowHarness();
const WAIT_MS = 60_000;
// Six pictures of 2500x1686 are drawn, encoded and decoded again in a shared machine's browser.
const MAKER_TEST = { timeout: 240_000 };
const LIMIT = 1024 * 1024;
const STALE_1 = 'ステータス1の画像は変更前の設定でつくられています。「画像をつくる」でつくり直してください';

async function openWithBridge(t) {
  const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
  await session.page.clock.setFixedTime(START);
  await session.bridge.handle('write_picture_file', (args) => `/home/tester/Documents/KobaroLineTool/${args.filename}`);
  await session.bridge.handle('fit_rich_menu_image', () => {
    throw 'the drawn pictures fit without the fitter';
  });
  return session;
}

// The pictures sent to the save folder, read inside the page: copying their bytes out as
// numbers would cost more than making them.
function writtenPictures(page) {
  return page.evaluate(() =>
    window.__fakeBridge.calls
      .filter((call) => call.command === 'write_picture_file')
      .map(({ args }) => ({
        filename: args.filename,
        raw: args.imageBytes instanceof Uint8Array,
        length: args.imageBytes.length,
        head: Array.from(args.imageBytes.slice(0, 4)),
      })),
  );
}

async function openMaker(page) {
  await page.click('#pictureMakerButton');
  await page.waitForSelector('[data-picture-maker][open]', { timeout: WAIT_MS });
}

async function makerMessage(page) {
  return page.textContent('[data-maker-message]');
}

async function useSix(page) {
  await page.click('[data-maker-use]');
  await page.waitForFunction(() => document.querySelector('[data-maker-message]').classList.contains('ok') || document.querySelector('[data-maker-message]').classList.contains('error'), null, {
    timeout: WAIT_MS,
  });
  return makerMessage(page);
}

async function waitForOkCards(page) {
  await page.waitForFunction(() => document.querySelectorAll('#imageList .status.ok').length === 6, null, { timeout: WAIT_MS });
}

// The dialog's `close` event comes a task after the click: the maker is closed once it has come.
async function closeMaker(page) {
  await page.evaluate(() => {
    window.__makerClosed = false;
    document.querySelector('[data-picture-maker]').addEventListener('close', () => { window.__makerClosed = true; }, { once: true });
  });
  await page.click('[data-maker-close]');
  await page.waitForFunction(() => window.__makerClosed, null, { timeout: WAIT_MS });
}

// The lines of each tile's label on a made picture (null for a plain tile), read back from the
// layout the maker drew it by.
function planLines(page, status) {
  return page.evaluate(async (index) => {
    const { templates } = await import('/core.js');
    const { planStatusPicture } = await import('/maker/picture-drawing.js');
    const { normalizePictureStyle } = await import('/model/picture-style.js');
    const { actionsForMenu, state } = await import('/app.js');
    await (await import('/maker/phrase-breaks.js')).loadPhraseParser();
    const context = document.createElement('canvas').getContext('2d');
    const plan = planStatusPicture(context, {
      boxes: templates[document.getElementById('templateSelect').value].boxes,
      actions: actionsForMenu(index),
      style: normalizePictureStyle(state.pictureStyle),
      statusIndex: index,
    });
    return plan.tiles.map((tile) => (tile.plain ? null : tile.lines.map((line) => line.text)));
  }, status);
}

// The effective labels drawn on a made picture.
async function planLabels(page, status) {
  return (await planLines(page, status)).map((lines) => lines?.join('') ?? null);
}

describe('making the six pictures', () => {
  test('six pictures from the effective actions go to the save folder and onto the cards', MAKER_TEST, async (t) => {
    const session = await openWithBridge(t);
    const { page } = session;
    await setAction(page, 'A', SHOP_LINK);
    await setAction(page, 'B', { type: 'phone', label: '', value: '0300000000' });
    await setAction(page, 'C', { type: 'coupon', label: 'クーポン10%OFF', value: 'https://example.com/c' });
    await setAction(page, 'D', { type: 'text', label: 'Wi-Fiのパスワード', value: 'Wi-Fi' });
    await setAction(page, 'E', { type: 'shopCard', label: 'ポイントカード', value: 'https://example.com/p' });
    await page.selectOption('#actionScopeSelect', '1');
    await page.check('[data-action-override="B"]');
    await page.selectOption('[data-action-type="B"]', 'none');
    await page.selectOption('#actionScopeSelect', '2');
    await page.check('[data-action-override="A"]');
    await setAction(page, 'A', { type: 'link', label: '予約する', value: 'https://example.com/r' });

    await openMaker(page);
    await page.fill('[data-band-text]', 'ただいま営業中');
    assert.equal(await useSix(page), '6枚の画像を4. ステータス画像に設定しました。');
    await waitForOkCards(page);

    const writes = await writtenPictures(page);
    assert.deepEqual(
      writes.map(({ filename }) => filename),
      [1, 2, 3, 4, 5, 6].map((n) => `pictures-${STAMP}/status-${n}.png`),
    );
    for (const { raw, length, head } of writes) {
      // Raw bytes, never a text or a list of numbers.
      assert.ok(raw, 'the picture travels as a Uint8Array');
      assert.ok(length <= LIMIT);
      assert.deepEqual(head, [0x89, 0x50, 0x4e, 0x47]);
    }
    const cards = await page.$$eval('#imageList .image-card', (all) =>
      all.map((card) => ({ status: card.querySelector('.status').textContent, note: card.querySelector('.fit-note')?.textContent })),
    );
    cards.forEach((card, index) => {
      assert.equal(card.status, `OK: 2500x1686, ${writes[index].length} bytes`);
      assert.equal(card.note, `「画像をつくる」でつくった画像です: pictures-${STAMP}/status-${index + 1}.png`);
    });
    assert.equal(await page.textContent(`[data-status="0"]`), cards[0].status);

    // Labels differ exactly where the effective actions differ.
    assert.deepEqual(await planLabels(page, 0), ['お店', '電話', 'クーポン10%OFF', 'Wi-Fiのパスワード', 'ポイントカード', null]);
    assert.deepEqual(await planLabels(page, 1), ['お店', null, 'クーポン10%OFF', 'Wi-Fiのパスワード', 'ポイントカード', null]);
    assert.deepEqual(await planLabels(page, 2), ['予約する', '電話', 'クーポン10%OFF', 'Wi-Fiのパスワード', 'ポイントカード', null]);

    // Closing the maker hands the memory its pictures took back, where the shell offers that.
    await page.evaluate(() => {
      window.__givenBack = 0;
      window.__kobaroGiveBackFreedMemory = () => { window.__givenBack += 1; };
    });
    // The card's undo brings back what it held before: here, nothing.
    await closeMaker(page);
    // The dialog's close event comes as a task of its own after the click.
    await page.waitForFunction(() => window.__givenBack > 0, null, { timeout: WAIT_MS }).catch(() => {});
    assert.equal(await page.evaluate(() => window.__givenBack), 1);
    await page.click('[data-image="0"] ~ .picture-fitting .fit-undo');
    await page.waitForFunction(() => document.querySelector('[data-status="0"]').classList.contains('error'));
    assert.equal(await page.textContent('[data-status="0"]'), 'ステータス1の画像を選択してください');
    assert.deepEqual(session.errors, []);
  });

  test('every tile lies inside its box: pixels outside the tiles and the band are the background', MAKER_TEST, async (t) => {
    const { page } = await openWithBridge(t);
    await page.selectOption('#templateSelect', 'ab_cde');
    await setAction(page, 'A', SHOP_LINK);
    await setAction(page, 'C', { type: 'phone', label: '', value: '0300000000' });
    await openMaker(page);
    await page.click('[data-palette="navy"]');
    await page.fill('[data-band-text]', '本日の営業は18時まで');
    await useSix(page);
    await waitForOkCards(page);
    const outside = await page.evaluate(async () => {
      const { state } = await import('/app.js');
      const { templates } = await import('/core.js');
      const bitmap = await createImageBitmap(state.files[0]);
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
      const gap = 24;
      const band = 220;
      const boxes = Object.values(templates.ab_cde.boxes);
      // A pixel is in a tile's place when it lies inside a box shrunk by half the gap.
      const inTilePlace = (x, y) =>
        boxes.some((box) => x >= box.x + gap / 2 && x < box.x + box.width - gap / 2 && y >= Math.max(box.y, band) + gap / 2 && y < box.y + box.height - gap / 2);
      let foreign = 0;
      let checked = 0;
      for (let y = band; y < bitmap.height; y += 3) {
        for (let x = 0; x < bitmap.width; x += 3) {
          if (inTilePlace(x, y)) continue;
          checked += 1;
          const at = (y * bitmap.width + x) * 4;
          // #1d2b4f, the navy palette's background.
          if (data[at] !== 0x1d || data[at + 1] !== 0x2b || data[at + 2] !== 0x4f) foreign += 1;
        }
      }
      return { foreign, checked };
    });
    assert.ok(outside.checked > 10_000, `${outside.checked} pixels checked`);
    assert.equal(outside.foreign, 0);
  });
});

describe('what the made pictures send', () => {
  test('a label over 20 units is drawn as LINE gets it, and each card names and shows its made picture', MAKER_TEST, async (t) => {
    const { page } = await openWithBridge(t);
    // 24 units; LINE gets the first 20.
    const label = 'ご予約は WEBから 24時間受付中です。どうぞ';
    const sent = label.slice(0, 20);
    await setAction(page, 'A', { type: 'link', label, value: 'https://example.com/r' });
    await setAction(page, 'B', SHOP_LINK);
    await openMaker(page);
    // Every text the pictures are drawn with, from the click on "この6枚を使う" on.
    await page.evaluate(() => {
      window.__drawnTexts = [];
      const fillText = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
        window.__drawnTexts.push(String(text));
        return fillText.call(this, text, ...rest);
      };
    });
    assert.equal(await useSix(page), '6枚の画像を4. ステータス画像に設定しました。');
    await waitForOkCards(page);

    const drawn = await page.evaluate(() => window.__drawnTexts);
    const sentLabel = await page.evaluate(async () => {
      const { createRichMenuBody } = await import('/core.js');
      const { actionsForMenu } = await import('/app.js');
      const body = createRichMenuBody({ templateKey: 'abc_def', actions: actionsForMenu(0), name: 'validation-1', chatBarText: 'Menu' });
      return body.areas[0].action.label;
    });
    assert.equal(sentLabel, sent);
    // The space the lines part at is not drawn.
    for (let status = 0; status < 6; status += 1) assert.equal((await planLabels(page, status))[0], sent.replace(' 24', '24'));
    // The lines drawn for box A, on each of the six pictures, make the label LINE gets.
    const [planned] = await planLines(page, 0);
    for (const line of planned) assert.equal(drawn.filter((text) => text === line).length, 6, line);
    assert.equal(drawn.filter((text) => text.includes('どうぞ')).length, 0, 'the part LINE does not get is never drawn');

    const cards = await page.$$eval('#imageList .image-card', (all) =>
      all.map((card) => {
        const canvas = card.querySelector('.picture-sent canvas');
        return { caption: card.querySelector('.picture-sent figcaption')?.textContent, drawn: canvas ? [canvas.width, canvas.height] : null };
      }),
    );
    assert.deepEqual(
      cards,
      [1, 2, 3, 4, 5, 6].map((n) => ({ caption: `送信する画像: status-${n}.png`, drawn: [96, 65] })),
    );
  });
});

describe('a background photo', () => {
  test('the fitter covers the menu with it and the dimming darkens it around the tiles', MAKER_TEST, async (t) => {
    const { page, bridge } = await openWithBridge(t);
    // The fitter answers a grey picture of the menu's size for whatever it is given.
    await bridge.handle('fit_rich_menu_image', async () => {
      const canvas = new OffscreenCanvas(2500, 1686);
      const context = canvas.getContext('2d');
      context.fillStyle = '#808080';
      context.fillRect(0, 0, 2500, 1686);
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      return { imageBytes: new Uint8Array(await blob.arrayBuffer()), contentType: 'image/png' };
    });
    await setAction(page, 'A', SHOP_LINK);
    await openMaker(page);
    await page.selectOption('[data-background-kind]', 'photo');
    assert.equal(await makerMessage(page), '背景の写真を選んでください（設定ファイルを読み込んだ後は選び直しが必要です）');
    await page.locator('[data-photo]').evaluate((input) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array([0xff, 0xd8, 0xff])], 'shop.heic', { type: 'image/heic' }));
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await page.waitForFunction(() => document.querySelector('[data-maker-message]').textContent === '');
    const [fit] = await page.evaluate(() =>
      window.__fakeBridge.calls.filter((call) => call.command === 'fit_rich_menu_image').map(({ args }) => ({ raw: args.imageBytes instanceof Uint8Array, fit: args.fit })),
    );
    assert.deepEqual(fit, { raw: true, fit: 'cover' });
    await page.locator('[data-range="dimming"]').fill('0.5');
    assert.equal(await useSix(page), '6枚の画像を4. ステータス画像に設定しました。');
    await waitForOkCards(page);
    const corner = await page.evaluate(async () => {
      const { state } = await import('/app.js');
      const bitmap = await createImageBitmap(state.files[0]);
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return Array.from(context.getImageData(5, 5, 1, 1).data);
    });
    // Grey 128 under black at half strength.
    for (const channel of corner.slice(0, 3)) assert.ok(Math.abs(channel - 64) <= 2, `${corner}`);
  });
});

describe('the text rules', () => {
  test('a text colour too close to the tile is refused, naming the status and box, and nothing is made', TEST_OPTIONS, async (t) => {
    const { page } = await openWithBridge(t);
    await setAction(page, 'B', SHOP_LINK);
    await openMaker(page);
    await page.locator('[data-colour="text"]').fill('#cccccc');
    assert.equal(
      await makerMessage(page),
      'ステータス1のボックスB: 文字と背景のコントラストが1.61:1しかありません。4.5:1以上になる色を選んでください',
    );
    assert.equal(await useSix(page), await makerMessage(page));
    assert.match(await makerMessage(page), /^ステータス1のボックスB: /);
    assert.deepEqual(await writtenPictures(page), []);
    // The band's text against the band is held to the same rule.
    await page.click('[data-palette="green"]');
    await page.locator('[data-colour="bandText"]').fill('#0b3d20');
    await page.fill('[data-band-text]', '営業中');
    assert.match(await makerMessage(page), /^ステータス1の上部の文字: 文字と背景のコントラストが1\.00:1しかありません/);
  });

  test('without the Japanese face the maker says so and draws nothing', TEST_OPTIONS, async (t) => {
    // The page measures every text as its fallback would: the face is not there.
    const withoutFace = (page) =>
      page.addInitScript(() => {
        const measure = CanvasRenderingContext2D.prototype.measureText;
        CanvasRenderingContext2D.prototype.measureText = function measureWithoutFace(text) {
          const font = this.font;
          this.font = font.replace(/"Noto Sans CJK JP",?\s*/, '');
          const metrics = measure.call(this, text);
          this.font = font;
          return metrics;
        };
      });
    const session = await shared.harness.openFor(t, { beforeLoad: withoutFace });
    await session.bridge.handle('write_picture_file', (args) => args.filename);
    const { page } = session;
    await setAction(page, 'A', SHOP_LINK);
    await openMaker(page);
    const missing = '日本語フォント（Noto Sans CJK JP）が見つからないため、画像をつくれません。fonts-noto-cjk をインストールしてください';
    assert.equal(await makerMessage(page), missing);
    assert.equal(await useSix(page), missing);
    assert.deepEqual(await writtenPictures(page), []);
  });

  test('labels shrink to 74 px, then wrap between phrases onto two lines, else are refused, never cut', TEST_OPTIONS, async (t) => {
    const { page } = await openWithBridge(t);
    // Box A is a third of the menu wide; box D of abc_de half of it.
    const cases = [
      { label: 'お店', box: 'A', lines: ['お店'], px: 120 },
      { label: 'ご予約はこちら', box: 'A', lines: ['ご予約はこちら'] },
      { label: 'ご予約・お問い合わせ', box: 'A', lines: ['ご予約・', 'お問い合わせ'] },
      { label: 'ショップカードを見る', box: 'A', lines: ['ショップカードを', '見る'] },
      { label: '季節限定メニューとお得なクーポンのご案内', box: 'D', lines: ['季節限定メニューと', 'お得なクーポンのご案内'] },
      { label: 'Reserve a table now', box: 'A', lines: ['Reserve a', 'table now'] },
      // Two lines of ten would hold it in box A, but no break between its phrases does.
      { label: '季節限定メニューとお得なクーポンのご案内', box: 'A', lines: null },
      // One phrase for the parser, too wide for one line at 74 px.
      { label: 'WWWWWWWWWWWWWWWWWWWW', box: 'A', lines: null },
    ];
    const plans = await page.evaluate(async (all) => {
      const { templates } = await import('/core.js');
      const { planStatusPicture } = await import('/maker/picture-drawing.js');
      const { defaultPictureStyle } = await import('/model/picture-style.js');
      await (await import('/maker/phrase-breaks.js')).loadPhraseParser();
      const { Parser, model } = await import('/vendor/budoux-ja.js');
      const phrases = new Parser(model);
      const context = document.createElement('canvas').getContext('2d');
      return all.map(({ label, box }) => {
        const boundaries = phrases.parseBoundaries(label);
        try {
          const plan = planStatusPicture(context, {
            boxes: { [box]: templates[box === 'D' ? 'abc_de' : 'abc_def'].boxes[box] },
            actions: { [box]: { type: 'link', label, value: 'https://example.com/' } },
            style: defaultPictureStyle(),
            statusIndex: 0,
          });
          const [tile] = plan.tiles;
          context.font = `bold ${tile.px}px "Noto Sans CJK JP"`;
          const lines = tile.lines.map((line) => line.text);
          return { px: tile.px, lines, boundaries, widest: Math.max(...lines.map((line) => context.measureText(line).width)), room: tile.width - 72 };
        } catch (error) {
          return { refusal: error.message };
        }
      });
    }, cases);
    plans.forEach((plan, index) => {
      const { label, lines, px } = cases[index];
      if (lines === null) {
        assert.equal(plan.refusal, `ステータス1のボックスA: ラベル「${label}」は74px以上の文字で2行に収まりません。短くしてください`);
        return;
      }
      assert.deepEqual(plan.lines, lines, label);
      assert.ok(plan.px >= 74, `${label} at ${plan.px} px`);
      if (px) assert.equal(plan.px, px, label);
      if (lines.length === 2) {
        assert.equal(plan.px, 74, `${label} wraps only at the smallest size`);
        const at = lines[0].length;
        assert.ok(plan.boundaries.includes(at) || label[at] === ' ', `${label} breaks where the parser puts a phrase boundary or at a space`);
      }
      assert.ok(plan.widest <= plan.room, `${label} fits its tile`);
    });
  });
});

// Where the phone view shows the chat bar and the picture under it, in CSS pixels.
function phoneViewBounds(page, frame, picture) {
  return page.evaluate(
    ([frameSelector, pictureSelector]) => {
      const frameElement = document.querySelector(frameSelector);
      const bar = frameElement.querySelector('.phone-chat-bar');
      const shown = frameElement.querySelector(pictureSelector);
      const box = (element) => {
        const { left, top, width, height, bottom } = element.getBoundingClientRect();
        return { left, top, width, height, bottom };
      };
      return { bar: bar.hidden ? null : { ...box(bar), text: bar.textContent }, picture: box(shown) };
    },
    [frame, picture],
  );
}

describe('the phone view', () => {
  // The width a phone 375 points wide gives the menu, and the picture's height at that width.
  const PHONE = { width: 375, height: (375 * 1686) / 2500 };
  const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 0.5, `${what}: ${actual}, not ${expected}`);

  function assertPhoneView(bounds, chatBarText) {
    assert.equal(bounds.bar?.text, chatBarText);
    near(bounds.picture.width, PHONE.width, 'picture width');
    near(bounds.picture.height, PHONE.height, 'picture height');
    near(bounds.bar.width, PHONE.width, 'chat bar width');
    near(bounds.picture.top, bounds.bar.bottom, 'the picture right under the chat bar');
    near(bounds.picture.left, bounds.bar.left, 'the picture under the chat bar');
  }

  test('section 2 shows the chosen picture 375 px wide under the chat bar text as sent, and back', TEST_OPTIONS, async (t) => {
    const session = await openWithBridge(t);
    const { page } = session;
    await session.chooseFile('[data-image="2"]', shared.pictures[2]);
    await page.waitForFunction(() => document.getElementById('templatePreview').style.backgroundImage.startsWith('url('), null, { timeout: WAIT_MS });
    const wide = await phoneViewBounds(page, '#templatePreviewFrame', '#templatePreview');
    assert.equal(wide.bar, null);
    await session.bridge.handle('save_output_file_dialog', (args) => `/home/tester/${args.filename}`);
    const savedSettings = async () => {
      const saves = (await session.bridge.calls('save_output_file_dialog')).length;
      await page.click('#saveConfigButton');
      await page.waitForFunction((count) => window.__fakeBridge.calls.filter((call) => call.command === 'save_output_file_dialog').length > count, saves);
      return (await session.bridge.calls('save_output_file_dialog')).at(-1).args.contents;
    };
    const settingsBefore = await savedSettings();

    // By the keyboard: the toggle says whether the phone view is on.
    await page.focus('#phoneViewButton');
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute('#phoneViewButton', 'aria-pressed'), 'true');
    await page.fill('#chatBarTextInput', '  お店メニュー ');
    assertPhoneView(await phoneViewBounds(page, '#templatePreviewFrame', '#templatePreview'), 'お店メニュー');
    // The picture alone, as the phone shows it: the boxes' own texts are not laid over it.
    assert.equal(await page.$$eval('#templatePreview .preview-box', (boxes) => boxes.filter((box) => box.checkVisibility({ visibilityProperty: true })).length), 0);
    // A field left empty sends LINE's "Menu".
    await page.fill('#chatBarTextInput', '   ');
    assert.equal((await phoneViewBounds(page, '#templatePreviewFrame', '#templatePreview')).bar.text, 'Menu');
    // A way of looking, not a setting: the settings file is as it was.
    await page.fill('#chatBarTextInput', 'Menu');
    assert.equal(await savedSettings(), settingsBefore);

    await page.focus('#phoneViewButton');
    await page.keyboard.press('Space');
    assert.equal(await page.getAttribute('#phoneViewButton', 'aria-pressed'), 'false');
    const back = await phoneViewBounds(page, '#templatePreviewFrame', '#templatePreview');
    assert.equal(back.bar, null);
    assert.deepEqual([back.picture.width, back.picture.height], [wide.picture.width, wide.picture.height]);
  });

  test('the maker draws its preview 375 px wide under the chat bar, with the labels of the picture', MAKER_TEST, async (t) => {
    const { page } = await openWithBridge(t);
    await setAction(page, 'A', SHOP_LINK);
    await page.fill('#chatBarTextInput', 'メニューを開く');
    await openMaker(page);
    const toggle = '[data-maker-phone-view]';
    assert.equal(await page.getAttribute(toggle, 'aria-pressed'), 'false');
    assert.equal((await phoneViewBounds(page, '[data-maker-frame]', '[data-maker-preview]')).bar, null);
    await page.focus(toggle);
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute(toggle, 'aria-pressed'), 'true');
    assertPhoneView(await phoneViewBounds(page, '[data-maker-frame]', '[data-maker-preview]'), 'メニューを開く');

    // The canvas holds the phone's pixels, drawn by the picture's own layout at that scale: box A's
    // tile in the tile colour, its label in the text colour where the plan puts it.
    const drawn = await page.evaluate(async () => {
      const canvas = document.querySelector('[data-maker-preview]');
      const { normalizePictureStyle } = await import('/model/picture-style.js');
      const { state } = await import('/app.js');
      const style = normalizePictureStyle(state.pictureStyle);
      const scale = canvas.width / 2500;
      const context = canvas.getContext('2d');
      const colourAt = (x, y) => Array.from(context.getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data.slice(0, 3));
      const hex = (colour) => colour.match(/[0-9a-f]{2}/gi).map((part) => parseInt(part, 16));
      return { bitmap: [canvas.width, canvas.height], ratio: window.devicePixelRatio, tile: colourAt(60, 60), tileColour: hex(style.tile), background: colourAt(5, 5), backgroundColour: hex(style.background) };
    });
    assert.deepEqual(drawn.bitmap, [Math.round(375 * drawn.ratio), Math.round((1686 * Math.round(375 * drawn.ratio)) / 2500)]);
    assert.deepEqual(drawn.tile, drawn.tileColour);
    assert.deepEqual(drawn.background, drawn.backgroundColour);

    // Another status stays in the phone view; switching it off brings the wide preview back.
    await page.click('[data-status-tab="3"]');
    assertPhoneView(await phoneViewBounds(page, '[data-maker-frame]', '[data-maker-preview]'), 'メニューを開く');
    await page.click(toggle);
    assert.equal(await page.evaluate(() => document.querySelector('[data-maker-preview]').width), 1000);
    assert.equal((await phoneViewBounds(page, '[data-maker-frame]', '[data-maker-preview]')).bar, null);
  });
});

describe('made pictures that go out of date', () => {
  test('a changed label marks the cards it reaches, stops the pre-check and one click remakes them', MAKER_TEST, async (t) => {
    const session = await openWithBridge(t);
    const { page, bridge } = session;
    await setAction(page, 'A', SHOP_LINK);
    await page.selectOption('#actionScopeSelect', '3');
    await page.check('[data-action-override="A"]');
    await setAction(page, 'A', { type: 'link', label: '予約', value: 'https://example.com/r' });
    await page.selectOption('#actionScopeSelect', 'common');
    await openMaker(page);
    await useSix(page);
    await waitForOkCards(page);
    await closeMaker(page);
    // Status 6 takes a picture of the user's own: never judged.
    const own = await page.evaluate(async () => {
      const canvas = new OffscreenCanvas(2500, 1686);
      canvas.getContext('2d').fillRect(0, 0, 10, 10);
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      return Array.from(new Uint8Array(await blob.arrayBuffer()));
    });
    await session.chooseFile('[data-image="5"]', { name: 'own.png', type: 'image/png', bytes: Buffer.from(own) });
    await page.waitForFunction(() => document.querySelector('[data-status="5"]').textContent.startsWith('OK'));

    await page.fill('[data-action-label="A"]', 'お店のサイト');
    const stale = await page.$$eval('[data-stale]', (lines) => lines.map((line) => Number(line.dataset.stale)));
    assert.deepEqual(stale, [0, 1, 2, 4], 'status 4 keeps its own A, status 6 holds a chosen file');

    await page.click('#validateButton');
    assert.deepEqual(await logLines(page, STALE_1), [STALE_1]);
    assert.equal(await page.isDisabled('#registerButton'), true);

    await bridge.forgetCalls();
    await page.click('[data-stale="0"] [data-remake]');
    await page.waitForFunction(() => document.querySelectorAll('[data-stale]').length === 0 && document.querySelectorAll('#imageList .status.ok').length === 6, null, { timeout: WAIT_MS });
    assert.deepEqual(
      (await writtenPictures(page)).map(({ filename }) => filename),
      [1, 2, 3, 5].map((n) => `pictures-${STAMP}/status-${n}.png`),
    );
    await page.click('#validateButton');
    // Without a token the passed pre-check adds that registering will need one.
    const tokenNeeded = '②LINEに登録にはチャネルアクセストークンが必要です。「1. LINE設定」に入力してください。';
    const lines = await logLines(page, tokenNeeded);
    assert.deepEqual(lines, ['事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。', tokenNeeded]);

    // The template and a status's band text count too.
    await page.selectOption('#templateSelect', 'abc_de');
    assert.equal(await page.locator('[data-stale]').count(), 5);
    await openMaker(page);
    await useSix(page);
    await waitForOkCards(page);
    await page.click('[data-status-tab="1"]');
    await page.fill('[data-band-text]', '準備中');
    assert.deepEqual(await page.$$eval('[data-stale]', (lines) => lines.map((line) => Number(line.dataset.stale))), [1]);
  });
});

describe('the design in the settings file', () => {
  test('pictureStyle is written after the other keys and restored by loading', TEST_OPTIONS, async (t) => {
    const first = await openWithBridge(t);
    await openMaker(first.page);
    await first.page.click('[data-palette="sakura"]');
    await first.page.locator('[data-range="gap"]').fill('40');
    await first.page.click('[data-status-tab="2"]');
    await first.page.fill('[data-band-text]', '臨時休業');
    await closeMaker(first.page);
    await first.bridge.handle('save_output_file_dialog', (args) => `/home/tester/${args.filename}`);
    await first.page.click('#saveConfigButton');
    await logLines(first.page, 'Saved: /home/tester/richmenu-config.json');
    const contents = (await first.bridge.calls('save_output_file_dialog')).at(-1).args.contents;
    const saved = JSON.parse(contents);
    assert.deepEqual(Object.keys(saved), ['template', 'chatBarText', 'images', 'actions', 'actionOverrides', 'pictureStyle']);
    assert.equal(saved.pictureStyle.palette, 'sakura');
    assert.equal(saved.pictureStyle.background, '#f6d7dc');
    assert.equal(saved.pictureStyle.gap, 40);
    assert.deepEqual(saved.pictureStyle.bandTexts, ['', '', '臨時休業', '', '', '']);

    const second = await openWithBridge(t);
    const withPhoto = { ...saved, pictureStyle: { ...saved.pictureStyle, photo: true } };
    await loadSettingsFile(second, JSON.stringify(withPhoto));
    await openMaker(second.page);
    assert.equal(await second.page.inputValue('[data-colour="background"]'), '#f6d7dc');
    assert.equal(await second.page.inputValue('[data-range="gap"]'), '40');
    assert.equal(await second.page.inputValue('[data-background-kind]'), 'photo');
    // A photo is never in the file: the maker asks for it again.
    assert.equal(await makerMessage(second.page), '背景の写真を選んでください（設定ファイルを読み込んだ後は選び直しが必要です）');
    await second.page.click('[data-status-tab="2"]');
    assert.equal(await second.page.inputValue('[data-band-text]'), '臨時休業');
  });

  test('a page that never opened the maker writes the settings file as before', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openWithBridge(t);
    await bridge.handle('save_output_file_dialog', (args) => `/home/tester/${args.filename}`);
    await page.click('#saveConfigButton');
    await logLines(page, 'Saved: /home/tester/richmenu-config.json');
    const saved = JSON.parse((await bridge.calls('save_output_file_dialog')).at(-1).args.contents);
    assert.deepEqual(Object.keys(saved), ['template', 'chatBarText', 'images', 'actions', 'actionOverrides']);
  });
});

test('the maker and its phrase parser are not loaded at start-up', TEST_OPTIONS, async (t) => {
  const requested = [];
  const { page } = await shared.harness.openFor(t, {
    beforeLoad: (page) => page.on('request', (request) => requested.push(new URL(request.url()).pathname)),
  });
  // Only the hooks and the opener, which hold no drawing code, are there from the start.
  const pictureModules = requested.filter(
    (path) => path.endsWith('.js') && (path.startsWith('/maker/') || path.split('/').pop().startsWith('picture-')),
  );
  assert.deepEqual(pictureModules.sort(), ['/base/picture-maker-hooks.js', '/maker/picture-maker-opener.js']);
  // The phrase parser comes with the maker's first opening, never with the start.
  assert.deepEqual(requested.filter((path) => path.startsWith('/vendor/') || path.endsWith('phrase-breaks.js')), []);
  await openMaker(page);
  assert.deepEqual(requested.filter((path) => path.startsWith('/vendor/')), ['/vendor/budoux-ja.js']);
});
