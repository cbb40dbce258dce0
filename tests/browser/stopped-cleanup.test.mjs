// Section 5: the button that deletes the menus of a stopped registration's FAILED file, and those
// of the same registration that LINE holds but no record names.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { logLines } from './flows.mjs';

const FILE = 'richmenu-ids-FAILED-20261216010203.json';
const RECORDS = [
  { number: 1, name: 'kobaro-20261216010203-1', richMenuId: 'richmenu-a', uploadStatus: 'ready' },
  { number: 2, name: 'kobaro-20261216010203-2', richMenuId: 'richmenu-b', uploadStatus: 'ready' },
  { number: 3, name: 'kobaro-20261216010203-3', richMenuId: 'richmenu-c', uploadStatus: 'created' },
];
const QUESTION = `${FILE} に記録された3件のリッチメニューをLINEから削除します。よろしいですか？`;
const DONE = `${FILE} のリッチメニューをすべて削除しました（ファイルは残しています）。`;
const NOT_FOUND = 'LINE API error 404: {"message":"Not found"}';
// Before the first deletion the menus' statistics go into a file, from the registration's day.
const KEPT = /^削除前にタップ数を保存しました: \/home\/tester\/Documents\/KobaroLineTool\/richmenu-stats-\d{14}-20261216-\d{8}\.csv$/;

// The log after the line that names the statistics file, which must come first.
async function linesAfterKept(page, lastLine) {
  const [kept, ...rest] = await logLines(page, lastLine);
  assert.match(kept, KEPT);
  return rest;
}

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

// LINE's list: the file's menus, and by default nothing else.
const LISTED = RECORDS.map(({ name, richMenuId }) => ({ name, richMenuId }));

async function offered(t, listed = LISTED) {
  const session = await harness.openFor(t);
  await session.page.fill('#tokenInput', 'tok-123');
  await session.bridge.handle('list_rich_menus', () => ({ richmenus: window.__listed }));
  await session.page.evaluate((menus) => {
    window.__listed = menus;
  }, listed);
  await session.page.evaluate(
    async ([file, records]) => (await import('/registration/stopped-cleanup.js')).offerCleanup(file, records),
    [FILE, RECORDS],
  );
  return session;
}

const buttons = (page) => page.$$eval('#cleanupActions button', (found) => found.map((button) => button.textContent));
const deleted = async (bridge) => (await bridge.calls('delete_rich_menu')).map(({ args }) => args.richMenuId);

test('one confirmation deletes exactly the file\'s menus, logs each, and the button goes', TEST_OPTIONS, async (t) => {
  const session = await offered(t);
  const { page, bridge } = session;
  assert.deepEqual(await buttons(page), ['作成済みの3件を削除']);
  // Offering the same file again adds no second button.
  await page.evaluate(async ([file, records]) => (await import('/registration/stopped-cleanup.js')).offerCleanup(file, records), [FILE, RECORDS]);
  assert.deepEqual(await buttons(page), ['作成済みの3件を削除']);

  await bridge.handle('delete_rich_menu', () => null);
  await page.click('#cleanupActions button');
  assert.deepEqual(await linesAfterKept(page, DONE), ['Deleting richmenu-a...', 'Deleting richmenu-b...', 'Deleting richmenu-c...', DONE]);
  assert.deepEqual(session.dialogs, [{ type: 'confirm', message: QUESTION }]);
  assert.deepEqual(await deleted(bridge), ['richmenu-a', 'richmenu-b', 'richmenu-c']);
  assert.deepEqual((await bridge.calls('delete_rich_menu'))[0].args.token, 'tok-123');
  assert.deepEqual(await buttons(page), []);
  const files = (await bridge.calls()).filter(({ command }) => command.includes('file'));
  assert.deepEqual(files.map(({ command, args }) => [command, args.filename.replace(/\d{14}/, 'T')]), [
    ['write_output_file', `richmenu-stats-T-20261216-${files[0]?.args.filename.slice(-12, -4)}.csv`],
  ], 'the FAILED file is kept, the statistics file written');
  assert.deepEqual((await bridge.calls('list_rich_menus')).map(({ args }) => args), [{ token: 'tok-123' }], 'LINE is asked first');
});

test('menus of the registration that no record names are deleted too, counted apart in the confirmation', TEST_OPTIONS, async (t) => {
  const listed = [
    { name: 'kobaro-20261216010203-5', richMenuId: 'richmenu-lost-5' },
    ...LISTED,
    { name: 'kobaro-20261216010203-4', richMenuId: 'richmenu-lost-4' },
    { name: 'kobaro-20261215000000-4', richMenuId: 'richmenu-other-run' },
    { name: 'お店のメニュー', richMenuId: 'richmenu-shop' },
  ];
  const session = await offered(t, listed);
  const { page, bridge } = session;
  await bridge.handle('delete_rich_menu', () => null);
  await page.click('#cleanupActions button');
  const ids = ['richmenu-a', 'richmenu-b', 'richmenu-c', 'richmenu-lost-4', 'richmenu-lost-5'];
  assert.deepEqual(await linesAfterKept(page, DONE), [...ids.map((id) => `Deleting ${id}...`), DONE]);
  assert.deepEqual(session.dialogs, [
    { type: 'confirm', message: `${FILE} に記録された5件のリッチメニューをLINEから削除します。記録にない2件を含みます。よろしいですか？` },
  ]);
  assert.deepEqual(await deleted(bridge), ids);
  assert.deepEqual(await buttons(page), []);
});

test('without LINE\'s list nothing is deleted and the button stays', TEST_OPTIONS, async (t) => {
  const session = await offered(t);
  const { page, bridge } = session;
  const failure = 'LINE API error 500: {"message":"down"}';
  await bridge.answer('list_rich_menus', { error: failure });
  await page.click('#cleanupActions button');
  assert.deepEqual(await logLines(page, LINE_ADVICE.lineSide), [failure, LINE_ADVICE.lineSide]);
  assert.deepEqual(session.dialogs, []);
  assert.deepEqual(await deleted(bridge), []);
  await page.waitForFunction(() => !document.querySelector('#cleanupActions button').disabled);
  assert.deepEqual(await buttons(page), ['作成済みの3件を削除']);
});

test('a failure half-way stops there; the button stays for the rest', TEST_OPTIONS, async (t) => {
  const session = await offered(t);
  const { page, bridge } = session;
  await bridge.answer('delete_rich_menu', { result: null }, { error: NOT_FOUND });
  await page.click('#cleanupActions button');
  assert.deepEqual(await linesAfterKept(page, NOT_FOUND), ['Deleting richmenu-a...', 'Deleting richmenu-b...', NOT_FOUND]);
  await page.waitForFunction(() => !document.querySelector('#cleanupActions button').disabled);
  assert.deepEqual(await buttons(page), ['作成済みの2件を削除']);
  assert.deepEqual(await deleted(bridge), ['richmenu-a', 'richmenu-b']);

  // Trying again deletes what is left, starting where it stopped.
  await bridge.handle('delete_rich_menu', () => null);
  await page.click('#cleanupActions button');
  await logLines(page, DONE);
  assert.deepEqual(await deleted(bridge), ['richmenu-a', 'richmenu-b', 'richmenu-b', 'richmenu-c']);
  assert.equal(session.dialogs.at(-1).message, `${FILE} に記録された2件のリッチメニューをLINEから削除します。よろしいですか？`);
  assert.deepEqual(await buttons(page), []);
});

test('cancelling deletes nothing and keeps the button', TEST_OPTIONS, async (t) => {
  const session = await offered(t);
  const { page, bridge } = session;
  session.answerDialogs(false);
  await page.click('#cleanupActions button');
  // The question follows LINE's list.
  await session.waitForDialogs(1);
  assert.deepEqual(session.dialogs, [{ type: 'confirm', message: QUESTION }]);
  // Only the list was asked for, besides the account line (about the token typed) whenever its
  // pause ended.
  assert.deepEqual((await bridge.calls()).filter(({ command }) => command !== 'get_bot_info').map(({ command }) => command), ['list_rich_menus']);
  assert.deepEqual(await logLines(page), []);
  assert.deepEqual(await buttons(page), ['作成済みの3件を削除']);
});

test('the statistics of the menus to go are kept before the first deletion; without LINE it asks once more', TEST_OPTIONS, async (t) => {
  const session = await offered(t);
  const { page, bridge } = session;
  await bridge.handle('delete_rich_menu', () => null);
  await page.click('#cleanupActions button');
  await logLines(page, DONE);
  const order = (await bridge.calls()).map(({ command, args }) => (command === 'delete_rich_menu' ? `delete ${args.richMenuId}` : command));
  const firstDelete = order.indexOf('delete richmenu-a');
  assert.ok(order.lastIndexOf('write_output_file') < firstDelete, order.join());
  const summaries = (await bridge.calls('get_rich_menu_stats_summary')).map(({ args }) => args.richMenuId);
  assert.deepEqual(summaries.sort(), ['richmenu-a', 'richmenu-b', 'richmenu-c']);

  // LINE cannot be asked: one more question, and declining it deletes nothing.
  const again = await offered(t);
  const down = 'error sending request for url (https://api.line.me/v2/bot/insight/richmenu/richmenu-a/summary)';
  await again.bridge.handle('get_rich_menu_stats_summary', () => {
    throw 'error sending request for url (https://api.line.me/v2/bot/insight/richmenu/richmenu-a/summary)';
  });
  again.answerDialogs(true, false);
  await again.page.click('#cleanupActions button');
  await again.page.waitForFunction(() => !document.querySelector('#cleanupActions button').disabled);
  assert.deepEqual(again.dialogs.map(({ message }) => message), [
    QUESTION,
    `削除するリッチメニューのタップ数をLINEから取得できませんでした。\n${down}\n${LINE_ADVICE.connection}\n取得できなかった数字は削除すると失われます。このまま削除しますか？`,
  ]);
  assert.deepEqual(await deleted(again.bridge), []);
  assert.deepEqual(await buttons(again.page), ['作成済みの3件を削除']);
});

test('records without ids offer nothing', TEST_OPTIONS, async (t) => {
  const { page } = await harness.openFor(t);
  await page.evaluate(async (file) => (await import('/registration/stopped-cleanup.js')).offerCleanup(file, [{ number: 1 }, null]), FILE);
  assert.deepEqual(await buttons(page), []);
});

describe('a registration that left only its kept settings', () => {
  const SETTINGS = 'richmenu-config-20261216010203.json';
  const TIME = '2026/12/16 10:02:03 の登録';

  async function offeredWithoutRecords(t, listed) {
    const session = await harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
    await session.page.fill('#tokenInput', 'tok-123');
    await session.bridge.handle('list_rich_menus', () => ({ richmenus: window.__listed }));
    await session.page.evaluate((menus) => {
      window.__listed = menus;
    }, listed);
    await session.page.evaluate(async (file) => (await import('/registration/stopped-cleanup.js')).offerCleanupWithoutRecords(file), SETTINGS);
    return session;
  }

  test('the menus LINE holds under its name are offered, asked about by its time and deleted', TEST_OPTIONS, async (t) => {
    const listed = [
      { name: 'kobaro-20261216010203-2', richMenuId: 'richmenu-lost-2' },
      { name: 'kobaro-20261215000000-1', richMenuId: 'richmenu-other-run' },
      { name: 'kobaro-20261216010203-1', richMenuId: 'richmenu-lost-1' },
    ];
    const session = await offeredWithoutRecords(t, listed);
    const { page, bridge } = session;
    assert.deepEqual(await buttons(page), ['作成済みの2件を削除']);
    await bridge.handle('delete_rich_menu', () => null);
    await page.click('#cleanupActions button');
    const done = `${TIME}のリッチメニューをすべて削除しました。`;
    assert.deepEqual(await linesAfterKept(page, done), ['Deleting richmenu-lost-1...', 'Deleting richmenu-lost-2...', done]);
    assert.deepEqual(session.dialogs, [
      { type: 'confirm', message: `${TIME}で作成された、記録にない2件のリッチメニューをLINEから削除します。よろしいですか？` },
    ]);
    assert.deepEqual(await deleted(bridge), ['richmenu-lost-1', 'richmenu-lost-2']);
    assert.deepEqual(await buttons(page), []);
  });

  test('nothing of it at LINE offers nothing', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await offeredWithoutRecords(t, [{ name: 'kobaro-20261215000000-1', richMenuId: 'richmenu-other-run' }]);
    assert.equal((await bridge.calls('list_rich_menus')).length, 1);
    assert.deepEqual(await buttons(page), []);
  });

  test('menus gone before the click: it says so, asks nothing and goes', TEST_OPTIONS, async (t) => {
    const session = await offeredWithoutRecords(t, [{ name: 'kobaro-20261216010203-1', richMenuId: 'richmenu-lost-1' }]);
    const { page, bridge } = session;
    await page.evaluate(() => {
      window.__listed = [];
    });
    await page.click('#cleanupActions button');
    const gone = `${TIME}のリッチメニューはLINEに残っていません。`;
    assert.deepEqual(await logLines(page, gone), [gone]);
    assert.deepEqual(session.dialogs, []);
    assert.deepEqual(await deleted(bridge), []);
    assert.deepEqual(await buttons(page), []);
  });
});
