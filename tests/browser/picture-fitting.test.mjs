// Fitting an NG status picture from its card: the offer, both modes, the card's texts, the way
// back to the chosen file, and a refusal. The fake bridge answers fit_rich_menu_image with a
// picture the page's canvas draws, as bytes.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { renderPicture } from './fixtures.mjs';

let harness;
let pictures;
before(async () => {
  harness = await startHarness();
  const maker = await harness.open({ bridge: [] });
  pictures = {
    right: await renderPicture(maker.page, { width: 2500, height: 1686 }),
    tooTall: await renderPicture(maker.page, { width: 2500, height: 1687 }),
    small: await renderPicture(maker.page, { width: 400, height: 270, type: 'image/jpeg' }),
  };
  await maker.close();
}, TEST_OPTIONS);
after(() => harness?.close());

const input = (index) => `[data-image="${index}"]`;
const card = (index) => `.image-card:has(${input(index)})`;

// Answers like the native command: a real 2500x1686 picture as a Uint8Array, JPEG for cover and a
// PNG for contain, and upscaled when the chosen picture is a JPEG (the small one here).
async function scriptFitting(bridge) {
  await bridge.handle('fit_rich_menu_image', async ({ imageBytes, fit }) => {
    const canvas = new OffscreenCanvas(2500, 1686);
    const context = canvas.getContext('2d');
    context.fillStyle = '#06c755';
    context.fillRect(0, 0, 2500, 1686);
    const jpeg = fit === 'cover';
    const blob = await canvas.convertToBlob({ type: jpeg ? 'image/jpeg' : 'image/png' });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return {
      imageBytes: bytes,
      contentType: blob.type,
      width: 2500,
      height: 1686,
      byteLength: bytes.length,
      encoding: jpeg ? 'jpeg' : 'png-palette',
      quality: jpeg ? 87 : null,
      upscaled: imageBytes[0] === 0xff,
    };
  });
}

async function openWithFitting(t) {
  const session = await harness.openFor(t);
  await scriptFitting(session.bridge);
  return session;
}

// The card's texts once its status line shows `expected` (or after a bounded wait).
async function cardTexts(page, index, expected) {
  await page
    .waitForFunction(([sel, text]) => document.querySelector(sel).textContent === text, [`[data-status="${index}"]`, expected], {
      timeout: 10_000,
    })
    .catch(() => {});
  return page.$eval(card(index), (element) => ({
    status: element.querySelector('.status').textContent,
    look: element.querySelector('.status').className,
    note: element.querySelector('.fit-note')?.textContent ?? null,
    offer: Boolean(element.querySelector('.fit-button')),
    undo: Boolean(element.querySelector('.fit-undo')),
  }));
}

describe('fitting a status picture', () => {
  test('the offer appears only under NG cards, for the pixels and for the type', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await session.chooseFile(input(0), { name: 'ok.png', type: 'image/png', bytes: pictures.right });
    await session.chooseFile(input(1), { name: 'tall.png', type: 'image/png', bytes: pictures.tooTall });
    await session.chooseFile(input(2), { name: 'photo.heic', type: 'image/heic', bytes: pictures.small });

    assert.deepEqual(await cardTexts(page, 0, 'OK: 2500x1686, ' + pictures.right.length + ' bytes'), {
      status: `OK: 2500x1686, ${pictures.right.length} bytes`,
      look: 'status ok',
      note: null,
      offer: false,
      undo: false,
    });
    await page.waitForSelector(`${card(1)} .fit-button`);
    const tall = await cardTexts(page, 1, 'ステータス2: 2500x1687です。2500x1686にしてください');
    assert.deepEqual(tall, {
      status: 'ステータス2: 2500x1687です。2500x1686にしてください',
      look: 'status error',
      note: null,
      offer: true,
      undo: false,
    });
    await page.waitForSelector(`${card(2)} .fit-button`);
    assert.equal((await cardTexts(page, 2, 'ステータス3: JPGまたはPNGを選択してください')).offer, true);
    assert.equal(await page.textContent(`${card(1)} .fit-button`), 'サイズを自動調整');
    // Two offers at once, each named for its own status.
    for (const index of [1, 2]) {
      assert.deepEqual(
        await page.$$eval(`${card(index)} .picture-fitting :is(select, button)`, (controls) => controls.map((control) => control.getAttribute('aria-label'))),
        [`ステータス${index + 1}の自動調整の方法`, `ステータス${index + 1}のサイズを自動調整`],
      );
    }
    assert.deepEqual(
      await page.$$eval(`${card(1)} .fit-mode option`, (options) => options.map((option) => [option.value, option.textContent])),
      [['cover', '切り抜き'], ['contain', '余白']],
    );
    assert.equal(await page.inputValue(`${card(1)} .fit-mode`), 'cover');
    // Emptying the input takes the offer away with the picture.
    await session.chooseFile(input(1), null);
    await cardTexts(page, 1, 'ステータス2の画像を選択してください');
    assert.equal(await page.$(`${card(1)} .fit-button`), null);
    assert.deepEqual(session.errors, []);
  });

  test('cover: the fitted JPEG replaces the picture in memory and the card says what was done', TEST_OPTIONS, async (t) => {
    const session = await openWithFitting(t);
    const { page, bridge } = session;
    await session.chooseFile(input(3), { name: 'shop front.v2.png', type: 'image/png', bytes: pictures.tooTall });
    await page.click(`${card(3)} .fit-button`);
    await page.waitForSelector(`${card(3)} .fit-undo`);

    const calls = await bridge.calls('fit_rich_menu_image');
    assert.equal(calls.length, 1);
    assert.deepEqual(Object.keys(calls[0].args).sort(), ['fit', 'imageBytes']);
    assert.equal(calls[0].args.fit, 'cover');
    assert.deepEqual(calls[0].args.imageBytes.uint8Array, Array.from(pictures.tooTall));

    const state = await session.readState();
    assert.equal(state.files[3], 'shop front.v2-2500x1686.jpg');
    assert.equal(state.fileMeta[3].mime, 'image/jpeg');
    assert.equal(state.fileMeta[3].width, 2500);
    assert.match(state.previewUrls[3], /^blob:/);
    assert.deepEqual(await cardTexts(page, 3, `OK: 2500x1686, ${state.fileMeta[3].bytes} bytes`), {
      status: `OK: 2500x1686, ${state.fileMeta[3].bytes} bytes`,
      look: 'status ok',
      note: '自動調整済み: 切り抜き・JPEG品質87',
      offer: false,
      undo: true,
    });
    assert.deepEqual(await page.$eval(`${card(3)} .fit-undo`, (undo) => [undo.textContent, undo.getAttribute('aria-label')]), ['元に戻す', 'ステータス4の画像を元に戻す']);
    assert.equal(await page.inputValue('#previewImageSelect'), '3');
    // The fitted picture is what the pre-check and the registration read.
    const checked = await page.evaluate(async () => {
      const { state: live, validateImageFile } = await import('/app.js');
      const meta = await validateImageFile(3, live.files[3]);
      return { type: live.files[3].type, meta };
    });
    assert.equal(checked.type, 'image/jpeg');
    assert.equal(checked.meta.name, 'shop front.v2-2500x1686.jpg');
    assert.deepEqual(session.errors, []);
  });

  test('contain of a small picture: palette PNG, upscaled, and undo brings back the NG', TEST_OPTIONS, async (t) => {
    const session = await openWithFitting(t);
    const { page, bridge } = session;
    await session.chooseFile(input(0), { name: 'logo.jpg', type: 'image/jpeg', bytes: pictures.small });
    const ng = 'ステータス1: 400x270です。2500x1686にしてください';
    await page.waitForSelector(`${card(0)} .fit-button`);
    await page.selectOption(`${card(0)} .fit-mode`, 'contain');
    await page.click(`${card(0)} .fit-button`);
    await page.waitForSelector(`${card(0)} .fit-undo`);

    assert.equal((await bridge.calls('fit_rich_menu_image'))[0].args.fit, 'contain');
    const fitted = await session.readState();
    assert.equal(fitted.files[0], 'logo-2500x1686.png');
    assert.equal(
      (await cardTexts(page, 0, `OK: 2500x1686, ${fitted.fileMeta[0].bytes} bytes`)).note,
      '自動調整済み: 余白・PNG（減色）。元の画像より拡大しています',
    );

    await page.click(`${card(0)} .fit-undo`);
    assert.deepEqual(await cardTexts(page, 0, ng), { status: ng, look: 'status error', note: null, offer: true, undo: false });
    const restored = await session.readState();
    assert.equal(restored.files[0], 'logo.jpg');
    // The chosen file is offered again, unchanged.
    await page.click(`${card(0)} .fit-button`);
    await page.waitForSelector(`${card(0)} .fit-undo`);
    const calls = await bridge.calls('fit_rich_menu_image');
    assert.equal(calls.length, 2);
    assert.deepEqual(calls[1].args.imageBytes.uint8Array, Array.from(pictures.small));
    assert.deepEqual(session.errors, []);
  });

  test('a refusal is shown on the card, which keeps its offer', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page, bridge } = session;
    await bridge.answer('fit_rich_menu_image', { error: '画像ファイルが壊れているか、途中で切れています' });
    await session.chooseFile(input(4), { name: 'cut.png', type: 'image/png', bytes: pictures.tooTall });
    await page.click(`${card(4)} .fit-button`);
    const refused = 'ステータス5: 画像ファイルが壊れているか、途中で切れています';
    assert.deepEqual(await cardTexts(page, 4, refused), { status: refused, look: 'status error', note: null, offer: true, undo: false });
    assert.equal(await page.$eval(`${card(4)} .fit-button`, (button) => button.disabled), false);
    assert.equal((await session.readState()).files[4], 'cut.png');
  });
});
