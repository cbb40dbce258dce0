// Choosing and checking the six status pictures, and the generated test picture.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { gifOfRichMenuSize, padPng, renderPicture } from './fixtures.mjs';

const MAX_BYTES = 1024 * 1024;

let harness;
let pictures;
before(async () => {
  harness = await startHarness();
  const maker = await harness.open({ bridge: [] });
  const png = await renderPicture(maker.page, { width: 2500, height: 1686 });
  pictures = {
    png,
    pngAtLimit: padPng(png, MAX_BYTES),
    pngOverLimit: padPng(png, MAX_BYTES + 1),
    pngTooTall: await renderPicture(maker.page, { width: 2500, height: 1687 }),
    jpeg: await renderPicture(maker.page, { width: 2500, height: 1686, type: 'image/jpeg' }),
  };
  await maker.close();
}, TEST_OPTIONS);
after(() => harness?.close());

const input = (index) => `[data-image="${index}"]`;

// Waits for the card's status line to settle on the expected text, then
// reports what it shows so that a wrong text fails with the actual one.
async function statusLine(page, index, expected) {
  const selector = `[data-status="${index}"]`;
  await page
    .waitForFunction(([sel, text]) => document.querySelector(sel).textContent === text, [selector, expected], {
      timeout: 10_000,
    })
    .catch(() => {});
  return page.$eval(selector, (line) => ({ text: line.textContent, className: line.className }));
}

const previewBackground = (page) => page.$eval('#templatePreview', (area) => area.style.backgroundImage);

describe('picture checks in the cards', () => {
  test('a PNG of 2500x1686 and exactly 1,048,576 bytes passes and becomes the preview', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await page.evaluate(async () => (await import('/app.js')).setRegisterReady(true));
    await session.chooseFile(input(2), { name: 'status3.png', type: 'image/png', bytes: pictures.pngAtLimit });

    assert.deepEqual(await statusLine(page, 2, 'OK: 2500x1686, 1048576 bytes'), {
      text: 'OK: 2500x1686, 1048576 bytes',
      className: 'status ok',
    });
    const state = await session.readState();
    assert.deepEqual(state.fileMeta[2], { mime: 'image/png', width: 2500, height: 1686, bytes: MAX_BYTES, name: 'status3.png' });
    assert.equal(state.files[2], 'status3.png');
    assert.match(state.previewUrls[2], /^blob:/);
    assert.equal(await page.inputValue('#previewImageSelect'), '2');
    assert.equal(await previewBackground(page), `url("${state.previewUrls[2]}")`);
    const look = await page.$eval('#templatePreview', (area) => {
      const style = getComputedStyle(area);
      return [style.backgroundSize, style.backgroundPosition, style.backgroundRepeat];
    });
    assert.deepEqual(look, ['100% 100%', '50% 50%', 'no-repeat']);
    assert.equal(await page.$eval('#registerButton', (button) => button.disabled), true);
    assert.equal(await page.$eval('[data-status="2"]', (line) => getComputedStyle(line).color), 'rgb(15, 118, 87)');
  });

  test('an upper-case .JPG without a reported type is taken as JPEG', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    await session.chooseFile(input(5), { name: 'MENU.JPG', type: '', bytes: pictures.jpeg });
    const expected = `OK: 2500x1686, ${pictures.jpeg.length} bytes`;
    assert.deepEqual(await statusLine(session.page, 5, expected), { text: expected, className: 'status ok' });
    assert.equal((await session.readState()).fileMeta[5].mime, 'image/jpeg');
  });

  const failures = [
    {
      name: 'a PNG of 1,048,577 bytes',
      index: 0,
      file: () => ({ name: 'big.png', type: 'image/png', bytes: pictures.pngOverLimit }),
      message: 'ステータス1: 1048577 bytesです。1MB以下にしてください',
    },
    {
      name: 'a PNG of 2500x1687',
      index: 1,
      file: () => ({ name: 'tall.png', type: 'image/png', bytes: pictures.pngTooTall }),
      message: 'ステータス2: 2500x1687です。2500x1686にしてください',
    },
    {
      name: 'a GIF of the right size',
      index: 3,
      file: () => ({ name: 'menu.gif', type: 'image/gif', bytes: gifOfRichMenuSize() }),
      message: 'ステータス4: JPGまたはPNGを選択してください',
    },
    {
      name: 'a PNG whose reported type is not PNG or JPEG',
      index: 4,
      file: () => ({ name: 'menu.png', type: 'image/webp', bytes: pictures.png }),
      message: 'ステータス5: JPGまたはPNGを選択してください',
    },
    {
      name: 'a file with neither type nor a picture name',
      index: 5,
      file: () => ({ name: 'menu', type: '', bytes: pictures.png }),
      message: 'ステータス6: JPGまたはPNGを選択してください',
    },
  ];
  for (const { name, index, file, message } of failures) {
    test(`${name} fails with its message, in the card only`, TEST_OPTIONS, async (t) => {
      const session = await harness.openFor(t);
      const { page } = session;
      const chosen = file();
      await session.chooseFile(input(index), chosen);

      assert.deepEqual(await statusLine(page, index, message), { text: message, className: 'status error' });
      assert.equal(await page.$eval(`[data-status="${index}"]`, (line) => getComputedStyle(line).color), 'rgb(181, 43, 43)');
      const state = await session.readState();
      assert.equal(state.fileMeta[index], null);
      assert.equal(state.files[index], chosen.name, 'a failed picture stays chosen');
      assert.match(state.previewUrls[index], /^blob:/, 'and stays its status preview');
      assert.equal(await page.inputValue('#previewImageSelect'), '0', 'the previewed status does not move');
      assert.equal(await page.textContent('#actionStatus'), '自動保存先: ドキュメント/KobaroLineTool');
      assert.equal(await page.textContent('#logOutput'), '');

      await page.selectOption('#previewImageSelect', String(index));
      assert.equal(await previewBackground(page), `url("${state.previewUrls[index]}")`);
    });
  }

  test('a picture that cannot be decoded shows the decoder message unchanged', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    const bytes = Buffer.from('this is not a picture');
    const decoderMessage = await page.evaluate(
      (text) => createImageBitmap(new Blob([text], { type: 'image/png' })).then(() => 'decoded', (error) => error.message),
      bytes.toString(),
    );
    assert.notEqual(decoderMessage, 'decoded');
    await session.chooseFile(input(1), { name: 'broken.png', type: 'image/png', bytes });
    assert.deepEqual(await statusLine(page, 1, decoderMessage), { text: decoderMessage, className: 'status error' });
  });

  test('an emptied input drops the file and its preview', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await session.chooseFile(input(2), { name: 'first.png', type: 'image/png', bytes: pictures.png });
    await statusLine(page, 2, `OK: 2500x1686, ${pictures.png.length} bytes`);
    const firstUrl = (await session.readState()).previewUrls[2];

    await session.chooseFile(input(2), null);
    assert.deepEqual(await statusLine(page, 2, 'ステータス3の画像を選択してください'), {
      text: 'ステータス3の画像を選択してください',
      className: 'status error',
    });
    const state = await session.readState();
    assert.equal(state.files[2], null);
    assert.equal(state.previewUrls[2], '');
    assert.equal(state.fileMeta[2]?.name, 'first.png', 'a failed check leaves the last passed description');
    // A failed check does not redraw; the next drawing of status 3 has no picture.
    await page.selectOption('#previewImageSelect', '0');
    await page.selectOption('#previewImageSelect', '2');
    assert.equal(await previewBackground(page), '');
    assert.equal(await page.evaluate((url) => fetch(url).then(() => 'alive', () => 'revoked'), firstUrl), 'revoked');
  });

  test('a new choice revokes the status previous object URL', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    const urls = [];
    for (const [name, bytes] of [['one.png', pictures.png], ['two.jpg', pictures.jpeg]]) {
      await session.chooseFile(input(4), { name, type: '', bytes });
      await statusLine(page, 4, `OK: 2500x1686, ${bytes.length} bytes`);
      urls.push((await session.readState()).previewUrls[4]);
    }
    const alive = await page.evaluate((list) => Promise.all(list.map((url) => fetch(url).then(() => true, () => false))), urls);
    assert.deepEqual(alive, [false, true]);
    assert.equal(await previewBackground(page), `url("${urls[1]}")`);
  });

  test('the latest choice wins over a slower earlier one', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    // Counts the decodings that have ended, so that the test can wait for the slow one.
    await page.evaluate(() => {
      const decode = window.createImageBitmap;
      window.__decoded = 0;
      window.createImageBitmap = (...args) => decode(...args).finally(() => {
        window.__decoded += 1;
      });
    });
    // Both changes in one go: the PNG still decodes when the GIF fails.
    await page.evaluate(
      ([pngBase64, gifBase64]) => {
        const field = document.querySelector('[data-image="1"]');
        const choose = (base64, name, type) => {
          const bytes = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
          const transfer = new DataTransfer();
          transfer.items.add(new File([bytes], name, { type }));
          field.files = transfer.files;
          field.dispatchEvent(new Event('change', { bubbles: true }));
        };
        choose(pngBase64, 'slow.png', 'image/png');
        choose(gifBase64, 'fast.gif', 'image/gif');
      },
      [pictures.png.toString('base64'), gifOfRichMenuSize().toString('base64')],
    );
    await statusLine(page, 1, 'ステータス2: JPGまたはPNGを選択してください');
    // The PNG's check ends with its decoding; what it found comes after that, before the next task.
    await page.waitForFunction(() => window.__decoded === 1);
    assert.deepEqual(await statusLine(page, 1, 'ステータス2: JPGまたはPNGを選択してください'), {
      text: 'ステータス2: JPGまたはPNGを選択してください',
      className: 'status error',
    });
    const state = await session.readState();
    assert.equal(state.fileMeta[1], null);
    assert.equal(state.files[1], 'fast.gif');
    assert.equal(await page.inputValue('#previewImageSelect'), '0');
  });
});

describe('generated test picture', () => {
  test('is a fresh 2500x1686 PNG drawn as described, passing as status 1', TEST_OPTIONS, async (t) => {
    const { page } = await harness.openFor(t);
    const result = await page.evaluate(async () => {
      const app = await import('/app.js');
      const blob = await app.createSmokeTestImageBlob();
      const again = await app.createSmokeTestImageBlob();
      const meta = await app.validateImageFile(0, new File([blob], 'environment-check.png', { type: 'image/png' }));

      const bitmap = await createImageBitmap(blob);
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const pixel = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data);
      const darkPixels = (x, y, width, height) => {
        const data = context.getImageData(x, y, width, height).data;
        let count = 0;
        for (let offset = 0; offset < data.length; offset += 4) {
          if (data[offset] < 0x60 && data[offset + 1] < 0x60 && data[offset + 2] < 0x60) count += 1;
        }
        return count;
      };
      return {
        type: blob.type,
        fresh: again !== blob && again.size === blob.size,
        meta: { ...meta, bytesMatch: meta.bytes === blob.size },
        band: [pixel(5, 5), pixel(2495, 179)],
        background: [pixel(5, 181), pixel(2495, 1680)],
        title: darkPixels(160, 300, 1400, 125),
        subtitle: darkPixels(160, 490, 2300, 90),
        leftMargin: darkPixels(0, 181, 150, 1505),
        belowText: darkPixels(0, 600, 2500, 1086),
      };
    });
    assert.equal(result.type, 'image/png');
    assert.equal(result.fresh, true);
    assert.deepEqual(result.meta, {
      mime: 'image/png',
      width: 2500,
      height: 1686,
      bytes: result.meta.bytes,
      name: 'environment-check.png',
      bytesMatch: true,
    });
    assert.ok(result.meta.bytes <= MAX_BYTES);
    assert.deepEqual(result.band, [[6, 199, 85, 255], [6, 199, 85, 255]]);
    assert.deepEqual(result.background, [[247, 250, 247, 255], [247, 250, 247, 255]]);
    assert.ok(result.title > 1000, `title drawn: ${result.title}`);
    assert.ok(result.subtitle > 1000, `subtitle drawn: ${result.subtitle}`);
    assert.equal(result.leftMargin, 0);
    assert.equal(result.belowText, 0);
  });
});
