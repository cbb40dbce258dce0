// What "③richMenuIdを書き出し" offers, through the whole application against the mock: nothing
// before six menus are made, and never a set that a registration left half-made or that the tool
// has deleted since, with a line beside it saying what would open it; the bodies export follows
// what was sent; a registration without a token says why in the status line; section 6's list
// follows a registration made while it was on screen.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { clickInView, closeAppAndMock, openAppWithMock, saveFolder, setShopLink, writeStatusPictures } from './app.mjs';

const TEST_TIMEOUT = { timeout: 120_000 };
const FLOW_WAIT_MS = 60_000;

const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
const TOKEN_NEEDED = '②LINEに登録にはチャネルアクセストークンが必要です。「1. LINE設定」に入力してください。';
const TOKEN_MISSING = 'チャネルアクセストークンを入力してください';
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const IDS_WAITING = '6件の登録が終わると書き出せます';
const IDS_STOPPED = '登録が途中で停止したため書き出せません。6件の登録が終わると書き出せます';
const IDS_DELETED = '登録したリッチメニューをLINEから削除したため書き出せません。6件の登録が終わると書き出せます';
const BROKEN = 'LINE API error 500: {"message":"mock broke the upload"}';

describe('the exports against the Messaging API mock', { timeout: 600_000 }, () => {
  let mock;
  let app;
  let home;
  let pictures;
  let exportPath;

  before(async () => {
    ({ mock, home, app } = await openAppWithMock((folder) => {
      exportPath = path.join(folder, 'exported.json');
      pictures = writeStatusPictures(path.join(folder, 'pictures'));
      return { KOBARO_TEST_SAVE_DIALOG: exportPath };
    }));
    await setShopLink(app);
    for (const [index, { file }] of pictures.entries()) await app.sendKeys(`[data-image="${index}"]`, file);
    await app.waitFor("return document.querySelectorAll('#imageList .status.ok').length === 6", { timeoutMs: FLOW_WAIT_MS });
  });
  after(() => closeAppAndMock({ app, mock }));

  const click = (selector) => clickInView(app, selector);
  const logLines = async () => (await app.execute("return document.getElementById('logOutput').textContent")).replace(/\n$/, '').split('\n');
  const waitForLastLine = (line) =>
    app
      .waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${line}\n`)})`, { timeoutMs: FLOW_WAIT_MS })
      .catch(() => {});
  // The ids export as the user meets it: whether it can be clicked, and the line beside it as shown.
  const idsExport = () =>
    app.execute(`const hint = document.getElementById('idsExportHint');
      return { disabled: document.getElementById('downloadIdsButton').disabled, hint: hint.hidden ? null : hint.innerText,
        hintShown: hint.getBoundingClientRect().height > 0 };`);
  const resultBeside = (key) =>
    app.execute(`const line = document.querySelector('[data-result-of="${key}"]'); return line && [line.innerText, line.className];`);

  async function preCheck(lastLine) {
    await click('#validateButton');
    await waitForLastLine(lastLine);
    await app.waitFor("return !document.getElementById('registerButton').disabled");
  }

  async function register(lastLine) {
    await click('#registerButton');
    await waitForLastLine(lastLine);
    return logLines();
  }

  test('at start the ids export is closed and says that six registered menus open it', TEST_TIMEOUT, async () => {
    assert.deepEqual(await idsExport(), { disabled: true, hint: IDS_WAITING, hintShown: true });
  });

  test('without a token the pre-check says that registering needs one, and the stopped registration says why', TEST_TIMEOUT, async () => {
    await preCheck(TOKEN_NEEDED);
    assert.deepEqual(await logLines(), [PRECHECK_OK, TOKEN_NEEDED]);
    assert.deepEqual(await register(TOKEN_MISSING), [TOKEN_MISSING]);
    // The status line no longer claims that the registration goes on.
    assert.deepEqual(await app.execute("const line = document.getElementById('actionStatus'); return [line.textContent, line.className]"), [
      TOKEN_MISSING,
      'notice error',
    ]);
    assert.deepEqual(await resultBeside('registration'), [TOKEN_MISSING, 'result-line error']);
    assert.deepEqual((await mock.requests()).filter(({ path: url }) => url.startsWith('/v2/bot/richmenu')), []);
    assert.deepEqual(await idsExport(), { disabled: true, hint: IDS_WAITING, hintShown: true });
  });

  test('after LINE breaks the third upload the ids export says why it is closed, and the bodies export works', TEST_TIMEOUT, async () => {
    await app.sendKeys('#tokenInput', mock.token);
    await preCheck(LINE_OK);
    await mock.script({
      method: 'POST',
      host: 'api-data.line.me',
      pathPrefix: '/v2/bot/richmenu/',
      answers: [{ repeat: 2 }, { status: 500, headers: { 'Content-Type': 'application/json' }, body: '{"message":"mock broke the upload"}' }],
    });
    assert.deepEqual((await register(LINE_ADVICE.lineSide)).slice(-2), [BROKEN, LINE_ADVICE.lineSide]);
    const menus = await mock.menus();
    assert.deepEqual(menus.map((menu) => menu.content !== null), [true, true, false]);
    assert.deepEqual(await idsExport(), { disabled: true, hint: IDS_STOPPED, hintShown: true });

    await click('#downloadBodiesButton');
    await waitForLastLine(`Saved: ${exportPath}`);
    const bodies = JSON.parse(fs.readFileSync(exportPath, 'utf8'));
    assert.deepEqual(bodies.map(({ number, body }) => [number, body.name]), menus.map((menu, index) => [index + 1, menu.name]));
    assert.deepEqual(await resultBeside('richmenu-bodies.json'), [`Saved: ${exportPath}`, 'result-line ok']);
  });

  test('after the clean-up deleted the stopped registration\'s menus, none of their ids can be exported', TEST_TIMEOUT, async () => {
    const failedName = fs.readdirSync(saveFolder(home)).find((name) => name.startsWith('richmenu-ids-FAILED-'));
    await click(`#cleanupActions button[data-failed-file="${failedName}"]`);
    assert.equal(await app.alertText(), `${failedName} に記録された3件のリッチメニューをLINEから削除します。よろしいですか？`);
    await app.command('POST', '/alert/accept', {});
    const done = `${failedName} のリッチメニューをすべて削除しました（ファイルは残しています）。`;
    await waitForLastLine(done);
    assert.deepEqual(await mock.menus(), []);
    assert.deepEqual(await idsExport(), { disabled: true, hint: IDS_DELETED, hintShown: true });
    assert.deepEqual(await resultBeside('cleanup'), [done, 'result-line ok']);
    // Nothing was exported since the bodies: the save dialog's file still holds them.
    assert.equal(JSON.parse(fs.readFileSync(exportPath, 'utf8'))[0].body.name.startsWith('kobaro-'), true);
    assert.equal(JSON.parse(fs.readFileSync(exportPath, 'utf8')).length, 3);
  });

  test('a complete set is exported; once section 6 deleted one of it, the ids export closes', TEST_TIMEOUT, async () => {
    // The list is on screen while the set is registered: it is fetched again to show the six.
    await click('#loadMenusButton');
    await app.waitFor("return document.getElementById('menuList').textContent === ''", { timeoutMs: FLOW_WAIT_MS });
    await preCheck(LINE_OK);
    await register(DONE_NOTE);
    const six = (await mock.menus()).map(({ richMenuId }) => richMenuId);
    await app.waitFor("return document.querySelectorAll('#menuList .menu-item').length === 6", { timeoutMs: FLOW_WAIT_MS });
    assert.deepEqual(await app.execute("return Array.from(document.querySelectorAll('#menuList .menu-item input'), (box) => box.value)"), six);
    assert.deepEqual(await idsExport(), { disabled: false, hint: null, hintShown: false });

    await click('#downloadIdsButton');
    await waitForLastLine(`Saved: ${exportPath}`);
    assert.deepEqual(JSON.parse(fs.readFileSync(exportPath, 'utf8')).map(({ richMenuId }) => richMenuId), six);

    await click(`#menuList .menu-item input[value="${six[5]}"]`);
    await click('#deleteMenusButton');
    assert.equal(await app.alertText(), '1件のリッチメニューを削除します。よろしいですか？');
    await app.command('POST', '/alert/accept', {});
    // The shop's latest ids file holds it: the second question.
    await app.alertText();
    await app.command('POST', '/alert/accept', {});
    await waitForLastLine('Delete done.');
    assert.deepEqual((await mock.menus()).map(({ richMenuId }) => richMenuId), six.slice(0, 5));
    assert.deepEqual(await idsExport(), { disabled: true, hint: IDS_DELETED, hintShown: true });
    assert.deepEqual(await resultBeside('menu-deletion'), ['1件のリッチメニューを削除しました。', 'result-line ok']);
  });
});
