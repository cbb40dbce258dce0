// A registration that leaves no record of any menu, end to end: LINE makes status 1's menu but its
// answer never reaches the tool, once cut in the middle (the run stops) and once held while the
// tool is killed. No FAILED file or journal exists then, only the settings kept before the first
// creation; section 6 still marks the menu 記録なし, and the clean-up deletes it and goes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { clickInView, fillRegistrationForm, logText, makeHome, openApp, saveFolder, testableBinary, writeStatusPictures } from './app.mjs';
import { startMock } from './mock.mjs';
import { applicationPid } from './processes.mjs';
import { formatLocalTime, registrationTime } from '../../page/menus/menu-groups.js';

const FLOW_WAIT_MS = 60_000;
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const WARNING = '注意: 作成済みIDはLINE上に残っています。失敗ファイルを確認してから手動削除してください。';
const RECOVERED = '前回の登録が途中で終了していたため、作成済みIDを保存しました: ';

describe("status 1's creation answer lost after LINE made the menu", { timeout: 400_000 }, () => {
  let mock;
  let home;
  let app;

  before(async () => {
    mock = await startMock();
    home = makeHome();
    writeStatusPictures(path.join(home, 'pictures'));
    app = await openApp({ ...mock.env, HOME: home });
    await fillRegistrationForm(app, mock.token, path.join(home, 'pictures'), { timeoutMs: FLOW_WAIT_MS });
  });
  after(async () => {
    await app?.close();
    await mock?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  // Starts a registration whose first creation gets `answer` from the mock.
  async function register(answer) {
    await clickInView(app, '#validateButton');
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${LINE_OK}\n`)})`, { timeoutMs: FLOW_WAIT_MS });
    await mock.script({ method: 'POST', path: '/v2/bot/richmenu', answers: [answer] });
    await clickInView(app, '#registerButton');
  }

  // The one menu LINE holds, once it holds one, and the registration's timestamp its name carries.
  async function madeMenu() {
    const deadline = Date.now() + FLOW_WAIT_MS;
    let menus = await mock.menus();
    while (menus.length === 0 && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      menus = await mock.menus();
    }
    assert.equal(menus.length, 1);
    const [{ name, richMenuId }] = menus;
    const [, stamp, number] = name.split('-');
    assert.equal(number, '1');
    return { richMenuId, stamp };
  }

  const cleanupButton = (stamp) => `#cleanupActions button[data-settings-file="richmenu-config-${stamp}.json"]`;

  // Section 6 lists the menu 記録なし and the clean-up deletes it; its button is gone afterwards.
  async function cleanUpFromSectionSix({ richMenuId, stamp }) {
    await clickInView(app, '#loadMenusButton');
    await app.waitFor("return document.querySelectorAll('#menuList .menu-item').length === 1", { timeoutMs: FLOW_WAIT_MS });
    const rows = await app.execute(`return Array.from(document.querySelectorAll('#menuList .menu-item'), (row) =>
      [row.querySelector('input').value, Array.from(row.querySelectorAll('.menu-mark'), (mark) => mark.textContent)])`);
    assert.deepEqual(rows, [[richMenuId, ['記録なし']]]);
    await app.waitFor(`return document.querySelector(${JSON.stringify(cleanupButton(stamp))}) !== null`, { timeoutMs: FLOW_WAIT_MS });
    assert.deepEqual(await app.execute("return Array.from(document.querySelectorAll('#cleanupActions button'), (button) => button.textContent)"), ['作成済みの1件を削除']);

    await clickInView(app, cleanupButton(stamp));
    const registration = `${formatLocalTime(registrationTime(stamp))} の登録`;
    assert.equal(await app.alertText(), `${registration}で作成された、記録にない1件のリッチメニューをLINEから削除します。よろしいですか？`);
    await app.command('POST', '/alert/accept', {});
    const done = `${registration}のリッチメニューをすべて削除しました。`;
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${done}\n`)})`, { timeoutMs: FLOW_WAIT_MS });
    assert.deepEqual((await logText(app)).trimEnd().split('\n').slice(-2), [`Deleting ${richMenuId}...`, done]);
    assert.deepEqual(await mock.menus(), []);
    assert.equal(await app.execute("return document.querySelectorAll('#cleanupActions button').length"), 0);
    cleanUps += 1;
  }

  // The save folder holds the kept settings of each registration so far and the statistics file
  // each clean-up wrote before deleting, and nothing else.
  let cleanUps = 0;
  function assertOnlySettingsKept(stamps) {
    const files = fs.readdirSync(saveFolder(home));
    const statistics = files.filter((name) => /^richmenu-stats-\d{14}-\d{8}-\d{8}\.csv$/.test(name));
    assert.equal(statistics.length, cleanUps, files.join());
    assert.deepEqual(files.filter((name) => !statistics.includes(name)).sort(), stamps.map((stamp) => `richmenu-config-${stamp}.json`).sort());
  }

  const stamps = [];

  test('after the stop', { timeout: 180_000 }, async () => {
    await register({ action: 'reset-mid-body' });
    const made = await madeMenu();
    stamps.push(made.stamp);
    // The stop looks at LINE and offers the clean-up at once.
    await app.waitFor(`return document.querySelector(${JSON.stringify(cleanupButton(made.stamp))}) !== null`, { timeoutMs: FLOW_WAIT_MS });
    assert.ok((await logText(app)).includes(`${WARNING}\n`), await logText(app));
    assertOnlySettingsKept(stamps);
    await cleanUpFromSectionSix(made);
  });

  test('after a kill and a restart', { timeout: 180_000 }, async () => {
    // LINE makes the menu, and its answer is held until the tool is gone.
    await register({ action: 'hang', hangMs: 60_000 });
    const made = await madeMenu();
    stamps.push(made.stamp);
    const pid = applicationPid(testableBinary, home);
    assert.ok(pid, 'the application runs');
    process.kill(pid, 'SIGKILL');
    await app.close();

    app = await openApp({ ...mock.env, HOME: home });
    assertOnlySettingsKept(stamps);
    assert.equal((await logText(app)).includes(RECOVERED), false, 'no journal was left to recover');
    assert.equal(await app.execute("return document.querySelectorAll('#cleanupActions button').length"), 0);
    await app.sendKeys('#tokenInput', mock.token);
    await cleanUpFromSectionSix(made);
  });
});
