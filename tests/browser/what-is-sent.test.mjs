// What the page shows of what is sent: a label over LINE's limit of 20 units counted on its card,
// struck through in the preview and named by the pre-check; each picture card's small copy and
// name of the picture it sends, for chosen and fitted pictures; the pictures a loaded settings
// file remembers.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import { renderPicture } from './fixtures.mjs';
import { SHOP_LINK, START, chooseStatusPictures, enterToken, flowHarness, logLines, scriptWorkingBridge, setAction, waitForCalls } from './flows.mjs';

const shared = flowHarness();
const WAIT_MS = 15_000;

// 24 units: LINE gets the first 20, "ご予約・お問い合わせはこちらのフォームか", not "らどうぞ".
const LONG_LABEL = 'ご予約・お問い合わせはこちらのフォームからどうぞ';
const SENT_LABEL = LONG_LABEL.slice(0, 20);
const UNSENT = LONG_LABEL.slice(20);
const EMOJI = '\u{1F600}';
const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
// A pre-check without a token ends on what the registration will need.
const TOKEN_NEEDED = '②LINEに登録にはチャネルアクセストークンが必要です。「1. LINE設定」に入力してください。';
const shortenedNotice = (named) => `お知らせ: 次のボックスのラベルは20文字を超えるため、LINEには先頭の20文字だけが送られます: ${named}`;

const countLine = (page, letter) =>
  page.$eval(`[data-label-count="${letter}"]`, (line) => ({ text: line.textContent, over: line.classList.contains('is-over') }));

describe('a label longer than LINE takes', () => {
  test('its card counts the units as they are typed and says which part is sent', TEST_OPTIONS, async (t) => {
    const { page } = await shared.harness.openFor(t);
    const cases = [
      ['link', LONG_LABEL, { text: `24/20 LINEには先頭の20文字「${SENT_LABEL}」だけが送られます`, over: true }],
      ['link', SENT_LABEL, { text: '20/20', over: false }],
      // Blanks at either end are trimmed before LINE's count, as when the body is built.
      ['coupon', `\u3000 ${SENT_LABEL} `, { text: '20/20', over: false }],
      // An emoji is two units; one across the 20th goes whole.
      ['text', `${SENT_LABEL.slice(0, 19)}${EMOJI}`, { text: `21/20 LINEには先頭の20文字「${SENT_LABEL.slice(0, 19)}」だけが送られます`, over: true }],
      // A box without an action sends no label: only the count.
      ['none', LONG_LABEL, { text: '24/20', over: false }],
      ['phone', '', { text: '0/20', over: false }],
    ];
    for (const [type, label, expected] of cases) {
      await page.selectOption('[data-action-type="A"]', type);
      await page.fill('[data-action-label="A"]', label);
      assert.deepEqual(await countLine(page, 'A'), expected, `${type} ${JSON.stringify(label)}`);
    }

    // Key by key, in the field that keeps its focus.
    await page.selectOption('[data-action-type="A"]', 'link');
    await page.fill('[data-action-label="A"]', SENT_LABEL);
    await page.focus('[data-action-label="A"]');
    await page.keyboard.type('らど');
    assert.deepEqual(await countLine(page, 'A'), { text: `22/20 LINEには先頭の20文字「${SENT_LABEL}」だけが送られます`, over: true });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.actionLabel), 'A');
    // The count is what a screen reader hears with the field.
    assert.equal(await page.getAttribute('[data-action-label="A"]', 'aria-describedby'), 'labelCountA');
    assert.equal(await page.getAttribute('[data-label-count="A"]', 'id'), 'labelCountA');
    assert.equal(await page.$eval('[data-label-count="B"]', (line) => line.textContent), '0/20');

    // Rebuilt cards count what they show: an inherited card the common label, an override its own.
    await page.selectOption('#actionScopeSelect', '2');
    assert.deepEqual(await countLine(page, 'A'), { text: `22/20 LINEには先頭の20文字「${SENT_LABEL}」だけが送られます`, over: true });
    await page.check('[data-action-override="A"]');
    await page.fill('[data-action-label="A"]', '予約');
    assert.deepEqual(await countLine(page, 'A'), { text: '2/20', over: false });
    await page.selectOption('#actionScopeSelect', 'common');
    assert.deepEqual(await countLine(page, 'A'), { text: `22/20 LINEには先頭の20文字「${SENT_LABEL}」だけが送られます`, over: true });
  });

  test('the preview keeps the whole label and strikes through the part that is not sent', TEST_OPTIONS, async (t) => {
    const { page } = await shared.harness.openFor(t);
    const previewBox = (letter) =>
      page.$$eval(
        '#templatePreview .preview-box',
        (boxes, wanted) => {
          const box = boxes.find((candidate) => candidate.textContent.startsWith(`${wanted}\n`));
          const unsent = box.querySelector('.label-unsent');
          const look = unsent && getComputedStyle(unsent);
          return {
            text: box.textContent,
            unsent: unsent && { text: unsent.textContent, line: look.textDecorationLine, opacity: look.opacity, tag: unsent.tagName },
          };
        },
        letter,
      );

    await setAction(page, 'A', { type: 'link', label: LONG_LABEL, value: 'https://example.com/r' });
    await setAction(page, 'B', SHOP_LINK);
    await setAction(page, 'C', { type: 'none', label: LONG_LABEL });
    await setAction(page, 'D', { type: 'text', label: `  ${LONG_LABEL}`, value: '予約' });
    assert.deepEqual(await previewBox('A'), {
      text: `A\n${LONG_LABEL}`,
      unsent: { text: UNSENT, line: 'line-through', opacity: '0.55', tag: 'S' },
    });
    assert.deepEqual(await previewBox('B'), { text: 'B\nお店', unsent: null });
    // A box without an action shows "設定なし" as always, whatever was typed.
    assert.deepEqual(await previewBox('C'), { text: 'C\n設定なし', unsent: null });
    // Leading blanks are not counted: the same four units are struck.
    assert.deepEqual((await previewBox('D')).unsent.text, UNSENT);

    // The struck part runs on in the label's line where there is room, in a wide box.
    await page.selectOption('#templateSelect', 'abc_de');
    await setAction(page, 'D', { type: 'link', label: 'Reserve a table online!!', value: 'https://example.com/r' });
    const sameLine = await page.$$eval('#templatePreview .preview-box', (boxes) => {
      const unsent = boxes[3].querySelector('.label-unsent');
      const kept = unsent.previousSibling;
      const lastKept = document.createRange();
      lastKept.setStart(kept, kept.length - 1);
      lastKept.setEnd(kept, kept.length);
      return [unsent.textContent, Math.abs(lastKept.getBoundingClientRect().top - unsent.getBoundingClientRect().top) < 1];
    });
    assert.deepEqual(sameLine, ['ne!!', true]);
    await page.selectOption('#templateSelect', 'abc_def');

    // An override marks only the status it belongs to.
    await page.selectOption('#actionScopeSelect', '3');
    await page.check('[data-action-override="B"]');
    await page.fill('[data-action-label="B"]', `お店${LONG_LABEL}`);
    assert.equal((await previewBox('B')).unsent.text, `お店${LONG_LABEL}`.slice(20));
    await page.selectOption('#previewImageSelect', '0');
    assert.deepEqual(await previewBox('B'), { text: 'B\nお店', unsent: null });
  });

  test('the pre-check names each shortened box and where, and the cut label is what is sent', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
    const { page, bridge } = session;
    await page.clock.setFixedTime(START);
    await scriptWorkingBridge(bridge);
    await chooseStatusPictures(session, shared.pictures);
    await setAction(page, 'A', { type: 'link', label: LONG_LABEL, value: 'https://example.com/r' });
    await setAction(page, 'B', SHOP_LINK);
    for (const status of ['2', '4']) {
      await page.selectOption('#actionScopeSelect', status);
      await page.check('[data-action-override="B"]');
      await page.fill('[data-action-label="B"]', `お店${LONG_LABEL}`);
    }
    await page.selectOption('#actionScopeSelect', 'common');

    // Without a token the pre-check stays on this computer: its lines are the OK and the notice.
    await page.click('#validateButton');
    const notice = shortenedNotice('A（全6種類）、B（ステータス3・ステータス5）');
    assert.deepEqual(await logLines(page, TOKEN_NEEDED), [PRECHECK_OK, notice, TOKEN_NEEDED]);
    // A notice, not a stop.
    assert.equal(await page.$eval('#registerButton', (button) => button.disabled), false);

    await enterToken(session, 'tok-123');
    await page.click('#validateButton');
    await page.waitForFunction(() => !document.getElementById('registerButton').disabled, null, { timeout: WAIT_MS });
    await page.click('#registerButton');
    await waitForCalls(page, 'upload_rich_menu_image', 6);
    const labels = (await bridge.calls('create_rich_menu')).map(({ args }) => args.body.areas.map((area) => area.action.label));
    const shortenedB = `お店${LONG_LABEL}`.slice(0, 20);
    assert.deepEqual(labels, [1, 2, 3, 4, 5, 6].map((n) => [SENT_LABEL, n === 3 || n === 5 ? shortenedB : 'お店']));
  });

  test('labels within the limit add nothing to the pre-check', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    await chooseStatusPictures(session, shared.pictures);
    await setAction(session.page, 'A', { type: 'link', label: SENT_LABEL, value: 'https://example.com/r' });
    await session.page.click('#validateButton');
    assert.deepEqual(await logLines(session.page, TOKEN_NEEDED), [PRECHECK_OK, TOKEN_NEEDED]);
  });
});

// The card's small copy of what it sends: its caption, the middle pixel of its picture, and
// whether that is drawn at the box's size.
function sentPictures(page) {
  return page.$$eval('#imageList .image-card', (cards) =>
    cards.map((card) => {
      const figure = card.querySelector('.picture-sent');
      if (!figure) return null;
      const canvas = figure.querySelector('canvas');
      const middle = canvas && Array.from(canvas.getContext('2d').getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data.slice(0, 3));
      const frame = figure.querySelector('.picture-thumbnail').getBoundingClientRect();
      return { caption: figure.querySelector('figcaption').textContent, middle, frame: [frame.width, frame.height] };
    }),
  );
}

const near = (actual, expected) => actual.every((value, index) => Math.abs(value - expected[index]) <= 2);

describe('picture cards show what they send', () => {
  test('each passed picture shows a small copy and its name; an NG or empty card shows none', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page } = session;
    await chooseStatusPictures(session, shared.pictures);
    const shown = await sentPictures(page);
    shown.forEach((picture, index) => {
      const grey = 0x30 + 0x20 * index;
      assert.equal(picture.caption, `送信する画像: status${index + 1}.png`);
      assert.ok(near(picture.middle, [grey, grey, grey]), `status ${index + 1}: ${picture.middle}`);
      assert.deepEqual(picture.frame, [96, 65]);
    });
    // The check line stays as it was, above the picture.
    assert.equal(await page.$eval('[data-status="0"] + .picture-sent', (figure) => figure.dataset.sent), '0');

    const tooTall = await renderPicture(page, { width: 2500, height: 1687 });
    await session.chooseFile('[data-image="1"]', { name: 'tall.png', type: 'image/png', bytes: tooTall });
    await page.waitForFunction(() => document.querySelector('[data-status="1"]').classList.contains('error'), null, { timeout: WAIT_MS });
    await session.chooseFile('[data-image="2"]', null);
    await page.waitForFunction(() => document.querySelector('[data-status="2"]').classList.contains('error'), null, { timeout: WAIT_MS });
    const after = await sentPictures(page);
    assert.equal(after[1], null);
    assert.equal(after[2], null);
    assert.deepEqual(after[0], shown[0]);
    assert.deepEqual(session.errors, []);
  });

  test('a fitted picture is shown by its own name and look; undoing takes it away', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await bridge.handle('fit_rich_menu_image', async () => {
      const canvas = new OffscreenCanvas(2500, 1686);
      const context = canvas.getContext('2d');
      context.fillStyle = '#06c755';
      context.fillRect(0, 0, 2500, 1686);
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      return { imageBytes: bytes, contentType: 'image/png', width: 2500, height: 1686, byteLength: bytes.length, encoding: 'png', quality: null, upscaled: false };
    });
    const tooTall = await renderPicture(page, { width: 2500, height: 1687 });
    await session.chooseFile('[data-image="0"]', { name: 'shop photo.png', type: 'image/png', bytes: tooTall });
    await page.click('.image-card .fit-button', { timeout: WAIT_MS });
    await page.waitForSelector('[data-image="0"] ~ .picture-sent', { timeout: WAIT_MS });

    const [fitted] = await sentPictures(page);
    assert.equal(fitted.caption, '送信する画像: shop photo-2500x1686.png');
    assert.ok(near(fitted.middle, [0x06, 0xc7, 0x55]), `${fitted.middle}`);
    // The file input still names the file that was chosen: the caption is what is sent.
    assert.equal(await page.$eval('[data-image="0"]', (input) => input.files[0].name), 'shop photo.png');

    await page.click('.image-card .fit-undo');
    await page.waitForFunction(() => document.querySelector('[data-status="0"]').classList.contains('error'), null, { timeout: WAIT_MS });
    assert.equal((await sentPictures(page))[0], null);
  });
});

describe('a loaded settings file names the pictures it remembers', () => {
  const remembered = (page) =>
    page.$$eval('#imageList .image-card', (cards) => cards.map((card) => card.querySelector('.picture-remembered')?.textContent ?? null));
  const loadSettings = (session, images) =>
    session.chooseFile('#loadConfigInput', {
      name: 'richmenu-config.json',
      type: 'application/json',
      bytes: Buffer.from(JSON.stringify({ template: 'abc_def', chatBarText: 'Menu', images, actions: {} })),
    });
  const LOADED = '設定ファイルを読み込みました。画像ファイルは再選択してください。';

  test('each card names its remembered file until it takes a picture; the next file replaces the names', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page } = session;
    // A card that holds a picture keeps it; the file's names are not checked, so odd entries are skipped.
    await session.chooseFile('[data-image="5"]', shared.pictures[5]);
    await page.waitForSelector('[data-image="5"] ~ .picture-sent', { timeout: WAIT_MS });
    await loadSettings(session, ['open-status-1-2500x1686.png', '', 'status-3.png', 42, '  ', 'closed.jpg']);
    await page.waitForFunction((text) => document.getElementById('actionStatus').textContent === text, LOADED, { timeout: WAIT_MS });

    assert.deepEqual(await remembered(page), [
      '設定ファイルの画像: open-status-1-2500x1686.png',
      null,
      '設定ファイルの画像: status-3.png',
      null,
      null,
      '設定ファイルの画像: closed.jpg',
    ]);
    // The cards' check lines stay as they were: the pictures themselves are not in the file.
    const lines = await page.$$eval('#imageList .status', (all) => all.map((line) => line.textContent));
    assert.deepEqual(lines.slice(0, 5), Array(5).fill('未選択'));
    assert.equal((await sentPictures(page))[5].caption, '送信する画像: status6.png');

    await session.chooseFile('[data-image="0"]', shared.pictures[0]);
    await page.waitForSelector('[data-image="0"] ~ .picture-sent', { timeout: WAIT_MS });
    assert.equal((await remembered(page))[0], null);

    await loadSettings(session, ['', '', '', '', '', 'other.png']);
    await page.waitForFunction(() => document.querySelector('[data-remembered="5"]')?.textContent === '設定ファイルの画像: other.png', null, {
      timeout: WAIT_MS,
    });
    assert.deepEqual(await remembered(page), [null, null, null, null, null, '設定ファイルの画像: other.png']);
  });

  test('a file that fails to load leaves the names as they were', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page } = session;
    await loadSettings(session, ['a.png', '', '', '', '', '']);
    await page.waitForSelector('[data-remembered="0"]', { timeout: WAIT_MS });
    await loadSettings(session, ['b.png', '', '', '', '']);
    await page.waitForFunction(() => document.getElementById('actionStatus').textContent === '画像は6枚指定してください', null, { timeout: WAIT_MS });
    assert.deepEqual(await remembered(page), ['設定ファイルの画像: a.png', null, null, null, null, null]);
  });
});
