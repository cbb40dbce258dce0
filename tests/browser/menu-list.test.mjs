// Section 6 grouped by registration: local times, marks, pictures, the group tick and the second
// confirmation before deleting menus the shop uses.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { logLines } from './flows.mjs';
import { answerMenuSources, listAndDeleteCalls, listMenus, releasePicture, setMenuSources } from './menu-sources.mjs';
import { makePng } from './png.mjs';

const OLDER = '20261215235959';
const NEWER = '20261216010203';
const menusOf = (stamp, count) =>
  Array.from({ length: count }, (_, i) => ({ richMenuId: `richmenu-${stamp}-${i + 1}`, name: `kobaro-${stamp}-${i + 1}` }));
// LINE lists in no promised order: registrations interleaved, others between them.
const MENUS = [
  { richMenuId: 'richmenu-shop', name: '<img src=x onerror="window.__injected=1">お店' },
  ...menusOf(OLDER, 2).reverse(),
  ...menusOf(NEWER, 3),
  { richMenuId: 'richmenu-<b>x</b>', name: 'kobaro-2026-<b>' },
];
const [NEWER_1, NEWER_2, NEWER_3] = menusOf(NEWER, 3).map(({ richMenuId }) => richMenuId);
const [OLDER_1, OLDER_2] = menusOf(OLDER, 2).map(({ richMenuId }) => richMenuId);
const recordsText = (ids) => JSON.stringify(ids.map((richMenuId, i) => ({ number: i + 1, richMenuId })), null, 2);
const PICTURE = { bytes: Array.from(makePng({ width: 250, height: 169, shade: 0x40 })), type: 'image/png' };
const LOADED_FILE = 'richmenu-loaded-in-kobaro.json';
// The owner's word that the store service has loaded these ids.
const saidLoaded = (ids) => ({ [LOADED_FILE]: JSON.stringify({ registration: NEWER, richMenuIds: ids }) });
// The newest ids, which the store service has loaded.
const LATEST = { 'richmenu-ids-latest.json': recordsText([NEWER_1, NEWER_2, NEWER_3]), ...saidLoaded([NEWER_1, NEWER_2, NEWER_3]) };

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

async function openListed(t, sources = {}, options = {}) {
  const session = await harness.openFor(t, options);
  await answerMenuSources(session, sources);
  await listMenus(session, MENUS);
  return session;
}

const groups = (page) =>
  page.$$eval('#menuList .menu-group', (sections) =>
    sections.map((section) => ({
      title: section.querySelector('.menu-group-title').textContent,
      count: section.querySelector('.menu-group-count').textContent,
      rows: Array.from(section.querySelectorAll('.menu-item'), (row) => [
        row.querySelector('strong').textContent,
        Array.from(row.querySelectorAll('.menu-mark'), (mark) => mark.textContent),
      ]),
    })),
  );

const tick = (page, ids) =>
  page.evaluate((wanted) => {
    for (const box of document.querySelectorAll('#menuList .menu-item input')) box.checked = wanted.includes(box.value);
  }, ids);

describe('grouping', () => {
  const zones = [
    { timezoneId: 'Asia/Tokyo', newer: '2026/12/16 10:02:03 の登録', older: '2026/12/16 08:59:59 の登録' },
    { timezoneId: 'America/New_York', newer: '2026/12/15 20:02:03 の登録', older: '2026/12/15 18:59:59 の登録' },
  ];
  for (const { timezoneId, newer, older } of zones) {
    test(`registrations newest first under their local time in ${timezoneId}, others last`, TEST_OPTIONS, async (t) => {
      const { page, errors } = await openListed(t, {}, { timezoneId });
      assert.deepEqual(await groups(page), [
        { title: newer, count: '3件', rows: menusOf(NEWER, 3).map(({ name }) => [name, []]) },
        { title: older, count: '2件', rows: menusOf(OLDER, 2).map(({ name }) => [name, []]) },
        { title: 'その他のリッチメニュー', count: '2件', rows: [[MENUS[0].name, []], [MENUS.at(-1).name, []]] },
      ]);
      // Names and ids stay text.
      assert.equal(await page.$$eval('#menuList b, #menuList img:not(.menu-picture img)', (found) => found.length), 0);
      assert.equal(await page.evaluate(() => window.__injected), undefined);
      assert.equal(await page.$eval('#menuList .menu-group:last-child .menu-item:last-child input', (box) => box.value), 'richmenu-<b>x</b>');
      assert.deepEqual(errors, []);
    });
  }
});

test('marks: in use from the latest ids once said loaded, the default, and menus of stopped registrations', TEST_OPTIONS, async (t) => {
  const files = {
    ...LATEST,
    [`richmenu-ids-FAILED-${OLDER}.json`]: recordsText([OLDER_1]),
    'richmenu-ids-FAILED-20261101000000.json': recordsText(['richmenu-shop']),
    'richmenu-ids-FAILED-broken.json': '{not json',
    'unrelated.json': recordsText([OLDER_2]),
  };
  const { page, bridge } = await openListed(t, { defaultId: NEWER_2, files });
  const marks = (await groups(page)).flatMap(({ rows }) => rows.map(([, found]) => found));
  // The older registration has a file of its own that does not name its second menu; a file that
  // is no registration's (unrelated.json) is not read.
  assert.deepEqual(marks, [['使用中'], ['使用中', 'デフォルト'], ['使用中'], ['途中停止'], ['記録なし'], ['途中停止'], []]);
  const reads = (await bridge.calls('read_output_file')).map(({ args }) => args.filename).sort();
  assert.deepEqual(reads, [
    'richmenu-ids-FAILED-20261101000000.json',
    `richmenu-ids-FAILED-${OLDER}.json`,
    'richmenu-ids-FAILED-broken.json',
    'richmenu-ids-latest.json',
    LOADED_FILE,
  ]);
  assert.deepEqual(await bridge.calls('get_default_rich_menu'), [{ command: 'get_default_rich_menu', args: { token: 'tok-123' }, via: 'core' }]);
});

test('記録なし marks the menus of a registration with files that no file names, inside their group', TEST_OPTIONS, async (t) => {
  const files = {
    // The newer run completed, but its history file lacks the third menu; the older one stopped
    // and its FAILED file (recovered under a "-2" name) holds both of its menus.
    [`richmenu-ids-${NEWER}.json`]: recordsText([NEWER_1, NEWER_2]),
    [`richmenu-ids-FAILED-${OLDER}-2.json`]: recordsText([OLDER_1, OLDER_2]),
  };
  const { page } = await openListed(t, { files }, { timezoneId: 'Asia/Tokyo' });
  assert.deepEqual(await groups(page), [
    // The newer run's history file stands for the newest set, which the store service has not been
    // said to have loaded.
    { title: '2026/12/16 10:02:03 の登録', count: '3件', rows: menusOf(NEWER, 3).map(({ name }, i) => [name, i === 2 ? ['記録なし'] : ['コバロ読み込み未確認']]) },
    { title: '2026/12/16 08:59:59 の登録', count: '2件', rows: menusOf(OLDER, 2).map(({ name }) => [name, ['途中停止']]) },
    { title: 'その他のリッチメニュー', count: '2件', rows: [[MENUS[0].name, []], [MENUS.at(-1).name, []]] },
  ]);

  // A registration without any file of its own (made elsewhere) is not marked.
  await setMenuSources(page, { files: { [`richmenu-ids-${NEWER}.json`]: recordsText([NEWER_1, NEWER_2]) } });
  await page.click('#loadMenusButton');
  await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-mark').length === 3);
  assert.deepEqual((await groups(page))[1].rows, menusOf(OLDER, 2).map(({ name }) => [name, []]));
});

test('a registration that left only its kept settings: 記録なし, and its clean-up under the log until its menus are gone', TEST_OPTIONS, async (t) => {
  const settingsFile = `richmenu-config-${NEWER}.json`;
  const failedFile = `richmenu-ids-FAILED-${OLDER}.json`;
  const files = { [settingsFile]: '{"template":"abc_def"}', [failedFile]: recordsText([OLDER_1, OLDER_2]) };
  const { page, bridge } = await openListed(t, { files }, { timezoneId: 'Asia/Tokyo' });
  // Section 5 follows each listing once section 6 has shown it: waits for the buttons' texts.
  const cleanups = async (...texts) => {
    await page.waitForFunction(
      (wanted) => Array.from(document.querySelectorAll('#cleanupActions button'), (button) => button.textContent).join('|') === wanted,
      texts.join('|'),
    );
    return page.$$eval('#cleanupActions button', (found) => found.map(({ textContent, dataset }) => [textContent, { ...dataset }]));
  };
  const relist = async (menus, rows) => {
    await page.evaluate((listed) => {
      window.__menus = listed;
    }, menus);
    await page.click('#loadMenusButton');
    await page.waitForFunction((count) => document.querySelectorAll('#menuList .menu-item').length === count, rows);
  };

  assert.deepEqual((await groups(page)).slice(0, 2), [
    { title: '2026/12/16 10:02:03 の登録', count: '3件', rows: menusOf(NEWER, 3).map(({ name }) => [name, ['記録なし']]) },
    { title: '2026/12/16 08:59:59 の登録', count: '2件', rows: menusOf(OLDER, 2).map(({ name }) => [name, ['途中停止']]) },
  ]);
  // Section 6 offers the clean-up only where no file records a menu; the kept settings are not read.
  assert.deepEqual(await cleanups('作成済みの3件を削除'), [['作成済みの3件を削除', { settingsFile }]]);
  assert.equal((await bridge.calls('read_output_file')).some(({ args }) => args.filename === settingsFile), false);

  // The stopped run's own clean-up, offered when it stopped.
  await page.evaluate(async ([file, ids]) => (await import('/registration/stopped-cleanup.js')).offerCleanup(file, ids.map((richMenuId) => ({ richMenuId }))), [failedFile, [OLDER_1, OLDER_2]]);
  // Deleted elsewhere: one menu of each registration is left, and the count follows LINE's.
  await relist([MENUS[0], menusOf(NEWER, 3)[1], menusOf(OLDER, 2)[0]], 3);
  assert.deepEqual(await cleanups('作成済みの1件を削除', '作成済みの2件を削除'), [['作成済みの1件を削除', { settingsFile }], ['作成済みの2件を削除', { failedFile }]]);
  // Once LINE holds no menu of a registration, its clean-up goes.
  await relist([MENUS[0]], 1);
  assert.deepEqual(await cleanups(), []);
  assert.deepEqual(await logLines(page), []);
});

test('pictures arrive out of order, at most three at a time, fail quietly and are kept for the session', TEST_OPTIONS, async (t) => {
  const pictures = Object.fromEntries([NEWER_1, NEWER_2, NEWER_3, OLDER_1].map((id) => [id, PICTURE]));
  const { page, bridge, errors } = await openListed(t, { pictures, holdPictures: true });
  const state = () =>
    page.$$eval('#menuList .menu-picture', (holders) =>
      Object.fromEntries(holders.map((holder) => [holder.dataset.menuPicture, holder.classList.contains('is-shown') ? 'shown' : holder.textContent || 'waiting'])),
    );
  await page.waitForFunction(() => window.__fakeBridge.calls.filter(({ command }) => command === 'download_rich_menu_image').length === 3);
  await page.waitForTimeout(150);
  assert.equal((await bridge.calls('download_rich_menu_image')).length, 3, 'a fourth waits for a free place');
  // Each asks for a thumbnail as wide as the picture box in the screen's pixels (96 at scale 1).
  assert.ok((await bridge.calls('download_rich_menu_image')).every(({ args }) =>
    args.token === 'tok-123' && typeof args.richMenuId === 'string' && args.thumbnailWidth === 96), 'thumbnails of the box width');

  await releasePicture(page, NEWER_3);
  await page.waitForFunction((id) => document.querySelector(`[data-menu-picture="${id}"]`).classList.contains('is-shown'), NEWER_3);
  assert.equal((await state())[NEWER_1], 'waiting');
  for (const id of [NEWER_2, OLDER_2, NEWER_1, OLDER_1, 'richmenu-shop', 'richmenu-<b>x</b>']) await releasePicture(page, id);
  await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-picture.is-loading, #menuList .menu-picture:not(.is-missing):not(.is-shown)').length === 0);
  assert.deepEqual(await state(), {
    [NEWER_1]: 'shown', [NEWER_2]: 'shown', [NEWER_3]: 'shown',
    [OLDER_1]: 'shown', [OLDER_2]: '画像なし', 'richmenu-shop': '画像なし', 'richmenu-<b>x</b>': '画像なし',
  });
  assert.deepEqual(await logLines(page), [], 'a missing picture is no error');

  // Listing again shows every known picture at once without asking LINE again.
  await page.click('#loadMenusButton');
  await page.waitForFunction((count) => document.querySelectorAll('#menuList .menu-item').length === count, MENUS.length);
  await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-picture.is-shown').length === 4);
  assert.equal((await bridge.calls('download_rich_menu_image')).length, MENUS.length);
  assert.deepEqual(errors, []);
});

test('a group tick ticks and clears its rows only', TEST_OPTIONS, async (t) => {
  const { page } = await openListed(t);
  const ticked = () => page.$$eval('#menuList .menu-item input:checked', (boxes) => boxes.map((box) => box.value));
  await page.click('.menu-group:nth-child(2) [data-group-tick]');
  assert.deepEqual(await ticked(), [OLDER_1, OLDER_2]);
  await page.locator('.menu-group:nth-child(1) .menu-item input').first().click();
  assert.equal(await page.$eval('.menu-group:nth-child(1) [data-group-tick]', (box) => box.indeterminate), true);
  await page.click('.menu-group:nth-child(2) [data-group-tick]');
  assert.deepEqual(await ticked(), [NEWER_1]);
});

describe('deleting menus the shop uses', () => {
  const first = (count) => `${count}件のリッチメニューを削除します。よろしいですか？`;
  const tail = '削除すると、新しいIDをコバロに読み込むまで、お店のLINEメニューが切り替わらなくなります。本当に削除しますか？';
  const cases = [
    { name: 'in use', ticks: [NEWER_1, OLDER_1], second: `選択に「使用中」1件が含まれています。${tail}` },
    { name: 'the default', ticks: ['richmenu-shop'], second: `選択に「デフォルト」1件が含まれています。${tail}` },
    { name: 'both', ticks: [NEWER_1, NEWER_3, 'richmenu-shop'], second: `選択に「使用中」2件と「デフォルト」1件が含まれています。${tail}` },
    { name: 'neither', ticks: [OLDER_1, OLDER_2], second: null },
  ];
  for (const { name, ticks, second } of cases) {
    test(`${name}: ${second ? 'a second confirmation names them' : 'one confirmation'}, then the deletion runs`, TEST_OPTIONS, async (t) => {
      const session = await openListed(t, { defaultId: 'richmenu-shop', files: LATEST });
      const { page, bridge } = session;
      await tick(page, ticks);
      await bridge.handle('delete_rich_menu', () => null);
      await page.click('#deleteMenusButton');
      await logLines(page, 'Delete done.');
      const expected = [{ type: 'confirm', message: first(ticks.length) }];
      if (second) expected.push({ type: 'confirm', message: second });
      assert.deepEqual(session.dialogs, expected);
      assert.deepEqual((await bridge.calls('delete_rich_menu')).map(({ args }) => args.richMenuId), ticks);
    });
  }

  for (const [name, answers] of [['the first', [false]], ['the second', [true, false]]]) {
    test(`cancelling ${name} confirmation deletes nothing`, TEST_OPTIONS, async (t) => {
      const session = await openListed(t, { defaultId: 'richmenu-shop', files: LATEST });
      const { page, bridge } = session;
      await tick(page, [NEWER_2, 'richmenu-shop']);
      session.answerDialogs(...answers);
      await page.click('#deleteMenusButton');
      await session.waitForDialogs(answers.length);
      assert.equal(session.dialogs.length, answers.length);
      assert.deepEqual((await listAndDeleteCalls(bridge)).map(({ command }) => command), ['list_rich_menus']);
      assert.deepEqual(await logLines(page), []);
    });
  }

  test('marks follow the newest listing', TEST_OPTIONS, async (t) => {
    const session = await openListed(t, { files: LATEST });
    const { page, bridge } = session;
    await setMenuSources(page, {});
    await page.click('#loadMenusButton');
    // The click empties the list at once; the new listing comes with LINE's answer.
    await page.waitForFunction(
      (count) => document.querySelectorAll('#menuList .menu-item').length === count && document.querySelectorAll('#menuList .menu-mark').length === 0,
      MENUS.length,
    );
    await tick(page, [NEWER_1]);
    await bridge.handle('delete_rich_menu', () => null);
    await page.click('#deleteMenusButton');
    await logLines(page, 'Delete done.');
    assert.equal(session.dialogs.length, 1);
  });
});

describe('the sets the store service may use', () => {
  const OLDER_TIME = '2026/12/16 08:59:59';
  const NEWER_TIME = '2026/12/16 10:02:03';
  // Two completed registrations, the newer in the latest file; nothing said about the store service.
  const REGISTERED = {
    [`richmenu-ids-${OLDER}.json`]: recordsText([OLDER_1, OLDER_2]),
    [`richmenu-ids-${NEWER}.json`]: recordsText([NEWER_1, NEWER_2, NEWER_3]),
    'richmenu-ids-latest.json': recordsText([NEWER_1, NEWER_2, NEWER_3]),
  };
  const mayBeInUse = (time, count) =>
    `${time} の登録の${count}件のリッチメニューをLINEから削除します。` +
    'コバロは、新しいIDのファイルを読み込むまで以前のIDを使い続けます。新しいIDをコバロに読み込んでから削除してください。';
  const unconfirmed = (time, count) =>
    `${time} の登録の${count}件のリッチメニューをLINEから削除します。` +
    'この登録のIDをコバロに読み込んでいた場合、削除するとお店のLINEメニューが切り替わらなくなります。';
  const first = (count) => `${count}件のリッチメニューを削除します。よろしいですか？`;

  async function openRegistered(t, { defaultId = null } = {}) {
    const session = await openListed(t, { files: structuredClone(REGISTERED), defaultId }, { timezoneId: 'Asia/Tokyo' });
    // What the page writes lands among the files section 6 reads.
    await session.bridge.handle('write_output_file', ({ filename, contents }) => {
      window.__menuSources.files[filename] = contents;
      return `/home/tester/Documents/KobaroLineTool/${filename}`;
    });
    await session.bridge.handle('delete_rich_menu', () => null);
    return session;
  }
  const markButtons = (page) =>
    page.$$eval('#menuList [data-mark-loaded]', (buttons) => buttons.map((button) => [button.closest('.menu-group').dataset.menuGroup, button.textContent]));
  const deletedIds = async (bridge) => (await bridge.calls('delete_rich_menu')).map(({ args }) => args.richMenuId);

  test('the set before the newest is guarded until the owner says the newest is loaded, which is kept in a file', TEST_OPTIONS, async (t) => {
    const session = await openRegistered(t);
    const { page, bridge } = session;
    const rowsOf = async () => (await groups(page)).map(({ rows }) => rows.map(([, marks]) => marks));
    assert.deepEqual(await rowsOf(), [
      [['コバロ読み込み未確認'], ['コバロ読み込み未確認'], ['コバロ読み込み未確認']],
      [['コバロで使用中の可能性'], ['コバロで使用中の可能性']],
      [[], []],
    ]);
    assert.deepEqual(await markButtons(page), [[NEWER, 'コバロに読み込み済みにする']]);

    // The Part's question first, then the one that names the registration; declining it deletes nothing.
    await page.click('.menu-group:nth-child(2) [data-group-tick]');
    session.answerDialogs(true, false);
    await page.click('#deleteMenusButton');
    await session.waitForDialogs(2);
    assert.deepEqual(session.dialogs, [
      { type: 'confirm', message: first(2) },
      { type: 'confirm', message: `${mayBeInUse(OLDER_TIME, 2)}よろしいですか？` },
    ]);

    await page.click(`[data-mark-loaded="${NEWER}"]`);
    // The mark is written, then section 6 is listed again: the new listing has no such button.
    await page.waitForFunction(
      (count) => document.querySelectorAll('#menuList .menu-item').length === count && !document.querySelector('#menuList [data-mark-loaded]'),
      MENUS.length,
    );
    const written = (await bridge.calls('write_output_file')).map(({ args }) => args);
    assert.deepEqual(written, [
      { filename: 'richmenu-loaded-in-kobaro.json', contents: JSON.stringify({ registration: NEWER, richMenuIds: [NEWER_1, NEWER_2, NEWER_3] }, null, 2) },
    ]);
    assert.deepEqual(await rowsOf(), [[['使用中'], ['使用中'], ['使用中']], [[], []], [[], []]]);

    // Now the older set goes after the one question of the Part.
    session.dialogs.length = 0;
    await page.click('.menu-group:nth-child(2) [data-group-tick]');
    await page.click('#deleteMenusButton');
    await logLines(page, 'Delete done.');
    assert.deepEqual(session.dialogs, [{ type: 'confirm', message: first(2) }]);
    assert.deepEqual(await deletedIds(bridge), [OLDER_1, OLDER_2]);
  });

  const selections = [
    {
      name: 'a menu of the unconfirmed newest set',
      ticks: [NEWER_2],
      questions: [first(1), `${unconfirmed(NEWER_TIME, 1)}よろしいですか？`],
    },
    {
      name: 'both sets and the default menu',
      ticks: [NEWER_1, NEWER_2, NEWER_3, OLDER_1, OLDER_2, 'richmenu-shop'],
      questions: [
        first(6),
        `${unconfirmed(NEWER_TIME, 3)}\n${mayBeInUse(OLDER_TIME, 2)}よろしいですか？`,
        '選択に「デフォルト」1件が含まれています。削除すると、新しいIDをコバロに読み込むまで、お店のLINEメニューが切り替わらなくなります。本当に削除しますか？',
      ],
    },
    { name: 'a menu of no guarded set', ticks: ['richmenu-<b>x</b>'], questions: [first(1)] },
  ];
  for (const { name, ticks, questions } of selections) {
    test(`${name}: ${questions.length} questions, then the deletion`, TEST_OPTIONS, async (t) => {
      const session = await openRegistered(t, { defaultId: 'richmenu-shop' });
      await tick(session.page, ticks);
      await session.page.click('#deleteMenusButton');
      await logLines(session.page, 'Delete done.');
      assert.deepEqual(session.dialogs.map(({ message }) => message), questions);
      assert.deepEqual(await deletedIds(session.bridge), ticks);
    });
  }

  test('a mark that cannot be written is logged, and the button and the marks stay', TEST_OPTIONS, async (t) => {
    const session = await openRegistered(t);
    const { page, bridge } = session;
    const denied = 'Permission denied (os error 13)';
    await bridge.answer('write_output_file', { error: denied });
    await page.click(`[data-mark-loaded="${NEWER}"]`);
    assert.deepEqual(await logLines(page, denied), [denied]);
    assert.equal(await page.$eval(`[data-mark-loaded="${NEWER}"]`, (button) => button.disabled), false);
    assert.equal(await page.$$eval('#menuList .menu-mark', (marks) => marks.filter((mark) => mark.textContent === '使用中').length), 0);
    assert.equal((await bridge.calls('list_rich_menus')).length, 1, 'the list is not fetched again');
  });
});
