// What the page shows of what is sent, in the real window against the Messaging API mock: a
// label over LINE's 20 units counted on its card, its unsent part struck through in the preview,
// the pre-check naming the box, LINE getting the first 20; every picture card showing a small
// copy of the picture it sends.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { clickInView, closeAppAndMock, fillRegistrationForm, logText, openAppWithMock, writeStatusPictures } from './app.mjs';

const TEST_TIMEOUT = { timeout: 180_000 };
const FLOW_WAIT_MS = 60_000;

// 24 units: LINE gets "ご予約・お問い合わせはこちらのフォームか", not "らどうぞ".
const LONG_LABEL = 'ご予約・お問い合わせはこちらのフォームからどうぞ';
const SENT_LABEL = LONG_LABEL.slice(0, 20);
const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
const SHORTENED = 'お知らせ: 次のボックスのラベルは20文字を超えるため、LINEには先頭の20文字だけが送られます: B（全6種類）';
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';

describe('what is sent, shown before it is sent', { timeout: 400_000 }, () => {
  let mock;
  let app;
  let pictures;

  before(async () => {
    ({ mock, app } = await openAppWithMock((home) => {
      pictures = writeStatusPictures(path.join(home, 'pictures'));
      return {};
    }));
  });
  after(() => closeAppAndMock({ app, mock }));

  const waitForLog = (ending) =>
    app
      .waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(ending)})`, { timeoutMs: FLOW_WAIT_MS })
      .catch(() => {});

  test('a 24-unit label is counted, its four unsent units struck through, the box named, and LINE gets 20', TEST_TIMEOUT, async () => {
    await fillRegistrationForm(app, mock.token, path.dirname(pictures[0].file));
    await app.execute(`const type = document.querySelector('[data-action-type="B"]');
      type.value = 'link';
      type.dispatchEvent(new Event('input', { bubbles: true }));
      type.dispatchEvent(new Event('change', { bubbles: true }));`);
    await app.sendKeys('[data-action-value="B"]', 'https://example.com/reserve');
    await app.sendKeys('[data-action-label="B"]', LONG_LABEL);

    const shown = await app.execute(`const unsent = document.querySelectorAll('#templatePreview .preview-box')[1].querySelector('.label-unsent');
      return {
        count: document.querySelector('[data-label-count="B"]').textContent,
        box: document.querySelectorAll('#templatePreview .preview-box')[1].textContent,
        unsent: unsent && [unsent.textContent, getComputedStyle(unsent).textDecorationLine],
      };`);
    assert.deepEqual(shown, {
      count: `24/20 LINEには先頭の20文字「${SENT_LABEL}」だけが送られます`,
      box: `B\n${LONG_LABEL}`,
      unsent: ['らどうぞ', 'line-through'],
    });

    await clickInView(app, '#validateButton');
    await waitForLog(`${LINE_OK}\n`);
    assert.equal(await logText(app), `${PRECHECK_OK}\n${SHORTENED}\n${LINE_OK}\n`);

    await clickInView(app, '#registerButton');
    await waitForLog(`${DONE_NOTE}\n`);
    assert.ok((await logText(app)).endsWith(`${DONE_NOTE}\n`), await logText(app));
    const labels = (await mock.menus()).map((menu) => menu.areas.map((area) => area.action.label));
    assert.deepEqual(labels, Array(6).fill(['お店', SENT_LABEL]));
  });

  test('every card shows a small copy of the picture it sends, and its name', TEST_TIMEOUT, async () => {
    const cards = await app.execute(`return Array.from(document.querySelectorAll('#imageList .image-card'), (card) => {
      const canvas = card.querySelector('.picture-sent canvas');
      const frame = card.querySelector('.picture-sent .picture-thumbnail')?.getBoundingClientRect();
      return {
        caption: card.querySelector('.picture-sent figcaption')?.textContent ?? null,
        middle: canvas && Array.from(canvas.getContext('2d').getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data.slice(0, 3)),
        frame: frame && [Math.round(frame.width), Math.round(frame.height)],
      };
    });`);
    cards.forEach((card, index) => {
      // writeStatusPictures draws status n in the grey 0x20 * n.
      const grey = 0x20 * (index + 1);
      assert.equal(card.caption, `送信する画像: ${pictures[index].name}`);
      assert.ok(card.middle?.every((value) => Math.abs(value - grey) <= 2), `status ${index + 1}: ${card.middle}`);
      assert.deepEqual(card.frame, [96, 65]);
    });
  });
});
