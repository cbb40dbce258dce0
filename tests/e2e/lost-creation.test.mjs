// A creation whose answer LINE never delivered, end to end: the mock creates status 3's menu and
// then cuts the connection, so the registration stops with two records in its FAILED file while
// three menus of the run exist at LINE. Section 6 marks the third 記録なし, and the clean-up deletes
// all three, counting it apart. On the way: a Japanese link reaches LINE percent-encoded, and the
// start-up swept the temporary file a killed write had left in the save folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { clickInView, closeAppAndMock, fillRegistrationForm, logText, openAppWithMock, saveFolder, writeStatusPictures } from './app.mjs';

const FLOW_WAIT_MS = 60_000;
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const WARNING = '注意: 作成済みIDはLINE上に残っています。失敗ファイルを確認してから手動削除してください。';
const LEFT_TEMP = '.kobaro-write-4242-0.tmp';
const USERS_FILE = '.kobaro-write-notes.tmp';
const RESERVATION = 'https://例え.jp/予約?店=渋谷';
const RESERVATION_SENT = 'https://xn--r8jz45g.jp/%E4%BA%88%E7%B4%84?%E5%BA%97=%E6%B8%8B%E8%B0%B7';

describe('a creation answer lost after LINE created the menu', { timeout: 300_000 }, () => {
  let mock;
  let app;
  let home;

  before(async () => {
    ({ mock, home, app } = await openAppWithMock((folder) => {
      writeStatusPictures(path.join(folder, 'pictures'));
      // What a write killed before its rename leaves, and a file of the user's own with a like name.
      fs.mkdirSync(saveFolder(folder), { recursive: true });
      const anHourAgo = new Date(Date.now() - 3_600_000);
      for (const name of [LEFT_TEMP, USERS_FILE]) {
        fs.writeFileSync(path.join(saveFolder(folder), name), '[');
        fs.utimesSync(path.join(saveFolder(folder), name), anHourAgo, anHourAgo);
      }
    }));
    await fillRegistrationForm(app, mock.token, path.join(home, 'pictures'), { timeoutMs: FLOW_WAIT_MS });
    await app.execute(`const type = document.querySelector('[data-action-type="B"]');
      type.value = 'link';
      type.dispatchEvent(new Event('change', { bubbles: true }));
      const value = document.querySelector('[data-action-value="B"]');
      value.value = arguments[0];
      value.dispatchEvent(new Event('input', { bubbles: true }));`, RESERVATION);
  });
  after(() => closeAppAndMock({ app, mock }));

  test('the start-up swept the left temporary file and nothing else', { timeout: 60_000 }, async () => {
    const deadline = Date.now() + FLOW_WAIT_MS;
    while (fs.existsSync(path.join(saveFolder(home), LEFT_TEMP)) && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(fs.readdirSync(saveFolder(home)), [USERS_FILE]);
  });

  test('the clean-up deletes the recorded menus and the one no file names', { timeout: 180_000 }, async () => {
    await clickInView(app, '#validateButton');
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${LINE_OK}\n`)})`, { timeoutMs: FLOW_WAIT_MS });

    // LINE creates status 3's menu, then the connection breaks in the middle of the answer.
    await mock.script({ method: 'POST', path: '/v2/bot/richmenu', answers: [{ repeat: 2 }, { action: 'reset-mid-body' }] });
    await clickInView(app, '#registerButton');
    await app.waitFor("return document.querySelector('#cleanupActions button') !== null", { timeoutMs: FLOW_WAIT_MS });
    assert.ok((await logText(app)).includes(`${WARNING}\n`), await logText(app));

    const failedName = fs.readdirSync(saveFolder(home)).find((name) => name.startsWith('richmenu-ids-FAILED-'));
    const stamp = failedName.slice('richmenu-ids-FAILED-'.length, -'.json'.length);
    const records = JSON.parse(fs.readFileSync(path.join(saveFolder(home), failedName), 'utf8'));
    const menus = await mock.menus();
    assert.deepEqual(menus.map(({ name }) => name), [1, 2, 3].map((n) => `kobaro-${stamp}-${n}`));
    assert.deepEqual(records.map(({ richMenuId }) => richMenuId), menus.slice(0, 2).map(({ richMenuId }) => richMenuId));
    const lost = menus[2].richMenuId;
    for (const menu of menus) assert.equal(menu.areas[1].action.uri, RESERVATION_SENT, 'LINE received the link encoded');

    await clickInView(app, '#loadMenusButton');
    await app.waitFor("return document.querySelectorAll('#menuList .menu-item').length === 3", { timeoutMs: FLOW_WAIT_MS });
    const rows = await app.execute(`return Array.from(document.querySelectorAll('#menuList .menu-group .menu-item'), (row) =>
      [row.querySelector('input').value, Array.from(row.querySelectorAll('.menu-mark'), (mark) => mark.textContent)])`);
    assert.deepEqual(rows, [...records.map(({ richMenuId }) => [richMenuId, ['途中停止']]), [lost, ['記録なし']]]);

    await clickInView(app, `#cleanupActions button[data-failed-file="${failedName}"]`);
    assert.equal(
      await app.alertText(),
      `${failedName} に記録された3件のリッチメニューをLINEから削除します。記録にない1件を含みます。よろしいですか？`,
    );
    await app.command('POST', '/alert/accept', {});
    const done = `${failedName} のリッチメニューをすべて削除しました（ファイルは残しています）。`;
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${done}\n`)})`, { timeoutMs: FLOW_WAIT_MS });
    const lines = (await logText(app)).replace(/\n$/, '').split('\n');
    assert.deepEqual(lines.slice(-4), [...records.map(({ richMenuId }) => `Deleting ${richMenuId}...`), `Deleting ${lost}...`, done]);
    assert.deepEqual(await mock.menus(), []);
  });
});
