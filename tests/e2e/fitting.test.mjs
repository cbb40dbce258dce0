// A phone photo chosen in the real window, fitted by the native picture fitter, pre-checked and
// registered against the loopback Messaging API mock, which must receive a picture of the menu
// size within LINE's byte limit. The photo on disk stays as it was.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makePng } from '../browser/png.mjs';
import { pictureSize } from '../support/mock/picture-size.mjs';
import { clickInView, closeAppAndMock, logText, openAppWithMock, setShopLink } from './app.mjs';

const TEST_TIMEOUT = { timeout: 240_000 };
const FLOW_WAIT_MS = 120_000;
const MAX_IMAGE_BYTES = 1024 * 1024;
const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';

// A 4032x3024 JPEG of about 3 MB, as a phone takes it.
function writePhoneJpeg(file) {
  execFileSync('convert', ['-size', '4032x3024', 'gradient:#2a6f97-#f4a261', '-attenuate', '0.25', '+noise', 'Gaussian', '-quality', '90', file], {
    timeout: 180_000,
  });
  return fs.readFileSync(file);
}

describe('fitting a phone photo in the real window', { timeout: 600_000 }, () => {
  let mock;
  let app;
  let home;

  before(async () => ({ mock, home, app } = await openAppWithMock()));
  after(() => closeAppAndMock({ app, mock }));

  const click = (selector) => clickInView(app, selector);

  test('a 3 MB photo becomes a menu picture that LINE takes', TEST_TIMEOUT, async () => {
    const folder = path.join(home, 'pictures');
    fs.mkdirSync(folder);
    const photoPath = path.join(folder, 'IMG_0042.jpg');
    const photo = writePhoneJpeg(photoPath);
    assert.ok(photo.length > 2_500_000, `the photo has ${photo.length} bytes`);
    const others = Array.from({ length: 5 }, (_, index) => {
      const file = path.join(folder, `status${index + 2}.png`);
      fs.writeFileSync(file, makePng({ width: 2500, height: 1686, shade: 0x30 * (index + 1) }));
      return file;
    });

    await app.sendKeys('#tokenInput', mock.token);
    await setShopLink(app);
    await app.sendKeys('[data-image="0"]', photoPath);
    for (const [index, file] of others.entries()) await app.sendKeys(`[data-image="${index + 1}"]`, file);

    // Too many bytes for LINE: NG, with the offer to fit.
    await app.waitFor("return document.querySelector('.image-card .fit-button') !== null", { timeoutMs: FLOW_WAIT_MS });
    assert.match(await app.execute("return document.querySelector('[data-status=\"0\"]').textContent"), /^ステータス1: \d+ bytesです。1MB以下にしてください$/);
    await click('.image-card .fit-button');
    await app.waitFor("return document.querySelectorAll('#imageList .status.ok').length === 6", { timeoutMs: FLOW_WAIT_MS });
    const card = await app.execute(`const card = document.querySelector('[data-image="0"]').closest('.image-card');
      const small = card.querySelector('.picture-sent canvas');
      return {
        status: card.querySelector('.status').textContent,
        note: card.querySelector('.fit-note').textContent,
        sent: card.querySelector('.picture-sent figcaption').textContent,
        drawn: small.getContext('2d').getImageData(0, 0, small.width, small.height).data.some((value, at) => at % 4 !== 3 && value !== 0),
      };`);
    assert.match(card.status, /^OK: 2500x1686, \d+ bytes$/);
    assert.match(card.note, /^自動調整済み: 切り抜き・JPEG品質\d+$/);
    // The card names and shows the fitted picture it sends, not the photo that was chosen.
    assert.equal(card.sent, '送信する画像: IMG_0042-2500x1686.jpg');
    assert.equal(card.drawn, true);

    await click('#validateButton');
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${PRECHECK_OK}\n${LINE_OK}\n`)})`, {
      timeoutMs: FLOW_WAIT_MS,
    });
    await click('#registerButton');
    await app
      .waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${DONE_NOTE}\n`)})`, { timeoutMs: FLOW_WAIT_MS })
      .catch(() => {});
    assert.ok((await logText(app)).endsWith(`${DONE_NOTE}\n`), await logText(app));

    const [first] = await mock.menus();
    assert.equal(first.content.contentType, 'image/jpeg');
    const uploaded = Buffer.from(first.content.bodyBase64, 'base64');
    assert.ok(uploaded.length <= MAX_IMAGE_BYTES, `${uploaded.length} bytes`);
    assert.deepEqual(pictureSize('image/jpeg', uploaded), { width: 2500, height: 1686 });
    assert.equal(Number(card.status.match(/, (\d+) bytes$/)[1]), uploaded.length);
    assert.ok(fs.readFileSync(photoPath).equals(photo), 'the chosen photo is untouched');
  });
});
