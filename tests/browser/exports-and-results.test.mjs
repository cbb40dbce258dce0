// "③richMenuIdを書き出し" offers only a complete set of six that the tool has not deleted since,
// and says beside it what would open it; the results of registering, exporting, deleting and the
// clean-ups beside their buttons; section 6's list fetched again after changes made elsewhere.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import {
  IDS_DELETED,
  IDS_STOPPED,
  IDS_WAITING,
  STOPPED,
  buttonsEnabled,
  enterToken,
  flowHarness,
  idsExportHint,
  logLines,
  openReadyToRegister,
  resultBeside,
  runEnded,
  waitForCalls,
} from './flows.mjs';
import { answerMenuSources } from './menu-sources.mjs';
import { LINE_ADVICE } from '../../page/model/line-answers.js';

const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const COMPLETE = '6種類の登録が完了し、世代別IDを保存しました。';
const SIX = [1, 2, 3, 4, 5, 6].map((number) => `richmenu-${number}`);

const shared = flowHarness();
const openReady = (t) => openReadyToRegister(shared.harness, t, shared.pictures);

async function registerAll(session) {
  await session.page.click('#registerButton');
  await logLines(session.page, DONE_NOTE);
  await runEnded(session.page);
}

// The fake LINE holds `others` and every menu the page has created since, less those it deleted;
// it refuses to delete the menu named by window.__refusedDeletion.
async function answerListFromCalls(session, others = []) {
  await answerMenuSources(session);
  await session.page.evaluate((extra) => {
    window.__otherMenus = extra;
    window.__goneAtLine = new Set();
  }, others);
  await session.bridge.handle('list_rich_menus', () => {
    const created = window.__fakeBridge.calls
      .filter(({ command }) => command === 'create_rich_menu')
      .map(({ args }, index) => ({ richMenuId: `richmenu-${index + 1}`, name: args.body.name }));
    return { richmenus: [...window.__otherMenus, ...created].filter(({ richMenuId }) => !window.__goneAtLine.has(richMenuId)) };
  });
  await session.bridge.handle('delete_rich_menu', ({ richMenuId }) => {
    if (richMenuId === window.__refusedDeletion) throw 'LINE API error 404: {"message":"Not found"}';
    window.__goneAtLine.add(richMenuId);
    return null;
  });
}

// Resolves once `check()` holds, within the suite's usual bound.
async function until(check, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const listedIds = (page) => page.$$eval('#menuList .menu-item input', (boxes) => boxes.map((box) => box.value));
const listCalls = async (bridge) => (await bridge.calls('list_rich_menus')).length;

async function showList(page, count) {
  await page.click('#loadMenusButton');
  await page.waitForFunction((wanted) => document.querySelectorAll('#menuList .menu-item').length === wanted, count);
}

async function deleteInSection6(page, ids) {
  await page.evaluate((wanted) => {
    for (const box of document.querySelectorAll('#menuList .menu-item input')) box.checked = wanted.includes(box.value);
  }, ids);
  await page.click('#deleteMenusButton');
  await logLines(page, 'Delete done.');
}

describe('the ids export', () => {
  test('at load it is disabled, and the line beside it says that six registered menus open it', TEST_OPTIONS, async (t) => {
    const { page } = await shared.harness.openFor(t);
    assert.deepEqual(await idsExportHint(page), { hidden: false, text: IDS_WAITING });
    assert.equal(await page.isVisible('#idsExportHint'), true);
    // The line describes the button to assistive technology too; the button looks as drawn.
    const button = await page.$eval('#downloadIdsButton', (found) => ({
      disabled: found.disabled,
      describedBy: document.getElementById(found.getAttribute('aria-describedby'))?.textContent,
      className: found.className,
      opacity: getComputedStyle(found).opacity,
    }));
    assert.deepEqual(button, { disabled: true, describedBy: IDS_WAITING, className: 'export-primary', opacity: '0.55' });
  });

  test('a complete registration opens it; the next run closes it until its six are made, the bodies staying exportable', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    await registerAll(session);
    assert.deepEqual(await buttonsEnabled(page), { registerButton: false, downloadIdsButton: true, downloadBodiesButton: true });
    assert.deepEqual(await idsExportHint(page), { hidden: true, text: '' });
    assert.deepEqual(await resultBeside(page, 'registration'), { text: COMPLETE, className: 'result-line ok' });

    await page.click('#validateButton');
    await page.waitForFunction(() => !document.getElementById('registerButton').disabled);
    await bridge.answer('create_rich_menu', { result: 'richmenu-7', gate: 'held' });
    await page.click('#registerButton');
    await waitForCalls(page, 'create_rich_menu', 7);
    // The lists are being rebuilt: no ids of a set not yet whole; the bodies follow the lists.
    assert.deepEqual(await buttonsEnabled(page), { registerButton: false, downloadIdsButton: false, downloadBodiesButton: true });
    assert.deepEqual(await idsExportHint(page), { hidden: false, text: IDS_WAITING });
    assert.deepEqual(await resultBeside(page, 'registration'), { text: 'Registering rich menus...', className: 'result-line' });

    await bridge.release('held');
    await logLines(page, DONE_NOTE);
    assert.equal((await buttonsEnabled(page)).downloadIdsButton, true);
    assert.deepEqual(await idsExportHint(page), { hidden: true, text: '' });
  });

  const deletions = [
    { name: 'one of the registered six', deleted: 'richmenu-3', exportable: false },
    { name: 'a menu of no registration', deleted: 'richmenu-other', exportable: true },
  ];
  for (const { name, deleted, exportable } of deletions) {
    test(`deleting ${name} in section 6 ${exportable ? 'leaves the six exportable' : 'closes the ids export'}`, TEST_OPTIONS, async (t) => {
      const session = await openReady(t);
      const { page } = session;
      await registerAll(session);
      await answerListFromCalls(session, [{ richMenuId: 'richmenu-other', name: 'お店の古いメニュー' }]);
      await showList(page, 7);
      await deleteInSection6(page, [deleted]);

      assert.equal((await buttonsEnabled(page)).downloadIdsButton, exportable);
      assert.deepEqual(await idsExportHint(page), exportable ? { hidden: true, text: '' } : { hidden: false, text: IDS_DELETED });
      assert.deepEqual(await resultBeside(page, 'menu-deletion'), { text: '1件のリッチメニューを削除しました。', className: 'result-line ok' });
      // The ids stay in the state: only the export is closed.
      assert.deepEqual((await session.readState()).ids.map(({ richMenuId }) => richMenuId), SIX);
    });
  }

  test('six menus of which the last has no picture are no set to export', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    const broken = 'LINE API error 500: {"message":"broken upload"}';
    await bridge.answer('upload_rich_menu_image', ...Array(5).fill({ result: null }), { error: broken });
    await page.click('#registerButton');
    await logLines(page, LINE_ADVICE.lineSide);
    assert.deepEqual((await session.readState()).ids.map(({ uploadStatus }) => uploadStatus), [...Array(5).fill('ready'), 'created']);
    assert.equal((await buttonsEnabled(page)).downloadIdsButton, false);
    assert.deepEqual(await idsExportHint(page), { hidden: false, text: IDS_STOPPED });
  });

  test('after a stopped run it says why; the bodies export works; after the clean-up it stays closed', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    const broken = 'LINE API error 500: {"message":"broken upload"}';
    await bridge.answer('upload_rich_menu_image', { result: null }, { result: null }, { error: broken });
    await page.click('#registerButton');
    await logLines(page, LINE_ADVICE.lineSide);
    assert.deepEqual(await buttonsEnabled(page), { registerButton: false, downloadIdsButton: false, downloadBodiesButton: true });
    assert.deepEqual(await idsExportHint(page), { hidden: false, text: IDS_STOPPED });
    assert.deepEqual(await resultBeside(page, 'registration'), { text: `${STOPPED}\n${broken}\n${LINE_ADVICE.lineSide}`, className: 'result-line error' });

    await bridge.handle('save_output_file_dialog', (args) => `/home/tester/Desktop/${args.filename}`);
    await page.click('#downloadBodiesButton');
    await logLines(page, 'Saved: /home/tester/Desktop/richmenu-bodies.json');
    const saved = (await bridge.calls('save_output_file_dialog')).map(({ args }) => [args.filename, JSON.parse(args.contents).length]);
    assert.deepEqual(saved, [['richmenu-bodies.json', 3]]);
    assert.deepEqual(await resultBeside(page, 'richmenu-bodies.json'), {
      text: 'Saved: /home/tester/Desktop/richmenu-bodies.json',
      className: 'result-line ok',
    });

    await answerListFromCalls(session);
    await page.click('#cleanupActions button');
    const done = 'richmenu-ids-FAILED-20250131001502.json のリッチメニューをすべて削除しました（ファイルは残しています）。';
    await logLines(page, done);
    assert.deepEqual((await bridge.calls('delete_rich_menu')).map(({ args }) => args.richMenuId), SIX.slice(0, 3));
    assert.equal((await buttonsEnabled(page)).downloadIdsButton, false);
    assert.deepEqual(await idsExportHint(page), { hidden: false, text: IDS_DELETED });
    assert.deepEqual(await resultBeside(page, 'cleanup'), { text: done, className: 'result-line ok' });
  });
});

describe('results beside their buttons', () => {
  test('each export says what came of it next to its own button, the status line keeping its copy', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    await registerAll(session);
    const denied = 'Permission denied (os error 13)';
    await bridge.answer('save_output_file_dialog', { result: '/home/tester/richmenu-ids.json' }, { result: null }, { error: denied });
    await page.click('#downloadIdsButton');
    await logLines(page, 'Saved: /home/tester/richmenu-ids.json');
    await page.click('#downloadBodiesButton');
    await page.waitForFunction(() => document.getElementById('actionStatus').textContent === '保存をキャンセルしました');
    await page.click('#saveConfigButton');
    await logLines(page, denied);

    const beside = await page.evaluate(() =>
      Object.fromEntries(
        [
          ['richmenu-ids.json', 'downloadIdsButton', 'previousElementSibling'],
          ['richmenu-bodies.json', 'downloadBodiesButton', 'nextElementSibling'],
          ['richmenu-config.json', 'saveConfigButton', 'nextElementSibling'],
        ].map(([key, id, towardsButton]) => {
          const line = document.querySelector(`[data-result-of="${key}"]`);
          return [key, { text: line.textContent, className: line.className, role: line.getAttribute('role'), nextToButton: line[towardsButton].id === id }];
        }),
      ),
    );
    const line = (text, className) => ({ text, className, role: 'status', nextToButton: true });
    assert.deepEqual(beside, {
      'richmenu-ids.json': line('Saved: /home/tester/richmenu-ids.json', 'result-line ok'),
      'richmenu-bodies.json': line('保存をキャンセルしました', 'result-line'),
      'richmenu-config.json': line(denied, 'result-line error'),
    });
    // The save bar's line is seen beside its button.
    assert.equal(await page.isVisible('[data-result-of="richmenu-config.json"]'), true);
  });

  const stopsBeforeAnyCall = [
    {
      name: 'an empty token',
      reason: 'チャネルアクセストークンを入力してください',
      run: async ({ page }) => {
        await page.fill('#tokenInput', '');
        await page.click('#validateButton');
        await page.waitForFunction(() => !document.getElementById('registerButton').disabled);
        await page.click('#registerButton');
      },
    },
    {
      // The register button closes with the change; the run is started as its click would.
      name: 'a picture taken away since the pre-check',
      reason: 'ステータス5の画像を選択してください',
      run: async (session) => {
        await session.chooseFile('[data-image="4"]', null);
        await session.page.evaluate(async () => (await import('/app.js')).registerAll().catch(() => {}));
      },
    },
  ];
  for (const { name, reason, run } of stopsBeforeAnyCall) {
    test(`a registration stopped by ${name} says why in the status line and beside "②LINEに登録"`, TEST_OPTIONS, async (t) => {
      const session = await openReady(t);
      const { page } = session;
      await run(session);
      await page.waitForFunction((text) => document.getElementById('actionStatus').textContent === text, reason);
      assert.equal(await page.$eval('#actionStatus', (status) => status.className), 'notice error');
      assert.deepEqual(await resultBeside(page, 'registration'), { text: reason, className: 'result-line error' });
      assert.deepEqual(await session.bridge.calls('create_rich_menu'), []);
    });
  }

  test('section 6\'s deletion says beside its button what it came to', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await enterToken(session, 'tok-123');
    await answerListFromCalls(session, [
      { richMenuId: 'richmenu-a', name: 'a' },
      { richMenuId: 'richmenu-b', name: 'b' },
    ]);
    await showList(page, 2);
    const result = () => resultBeside(page, 'menu-deletion');

    await page.click('#deleteMenusButton');
    await logLines(page, '削除するリッチメニューを選択してください');
    assert.deepEqual(await result(), { text: '削除するリッチメニューを選択してください', className: 'result-line error' });

    // A declined question changes nothing beside the button either.
    session.answerDialogs(false);
    await page.check('#menuList .menu-item input[value="richmenu-a"]');
    await page.click('#deleteMenusButton');
    await until(() => session.dialogs.length === 1);
    assert.deepEqual(await result(), { text: '削除するリッチメニューを選択してください', className: 'result-line error' });

    await deleteInSection6(page, ['richmenu-a', 'richmenu-b']);
    assert.deepEqual(await result(), { text: '2件のリッチメニューを削除しました。', className: 'result-line ok' });
    assert.deepEqual(await listedIds(page), []);
    assert.deepEqual((await bridge.calls('delete_rich_menu')).map(({ args }) => args.richMenuId), ['richmenu-a', 'richmenu-b']);
  });
});

describe('section 6 follows changes made elsewhere', () => {
  for (const shown of [true, false]) {
    test(`a registration ${shown ? 'fetches a shown list again' : 'fetches no list that was never shown'}`, TEST_OPTIONS, async (t) => {
      const session = await openReady(t);
      const { page, bridge } = session;
      await answerListFromCalls(session);
      if (shown) {
        await page.click('#loadMenusButton');
        await waitForCalls(page, 'list_rich_menus', 1);
        await page.waitForFunction(() => document.getElementById('menuList').textContent === '');
      }
      await registerAll(session);
      if (shown) {
        await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-item').length === 6);
        assert.deepEqual(await listedIds(page), SIX);
        assert.equal(await listCalls(bridge), 2);
      } else {
        // The user's own first fetch is then the only one.
        await showList(page, 6);
        assert.equal(await listCalls(bridge), 1);
      }
      assert.equal((await logLines(page)).at(-1), DONE_NOTE, 'nothing logged after the registration');
    });
  }

  test('a clean-up stopped half-way fetches a shown list again and says why under its row', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    const broken = 'LINE API error 500: {"message":"broken upload"}';
    await bridge.answer('upload_rich_menu_image', { result: null }, { result: null }, { error: broken });
    await page.click('#registerButton');
    await logLines(page, LINE_ADVICE.lineSide);
    await answerListFromCalls(session);
    await showList(page, 3);

    const notFound = 'LINE API error 404: {"message":"Not found"}';
    await page.evaluate(() => {
      window.__refusedDeletion = 'richmenu-2';
    });
    await page.click('#cleanupActions button');
    await logLines(page, notFound);
    // The first is gone at LINE, and from the list that was on screen.
    await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-item').length === 2);
    assert.deepEqual(await listedIds(page), ['richmenu-2', 'richmenu-3']);
    assert.deepEqual(await resultBeside(page, 'cleanup'), { text: notFound, className: 'result-line error' });
    assert.deepEqual(await idsExportHint(page), { hidden: false, text: IDS_DELETED });
    assert.deepEqual(await page.$$eval('#cleanupActions button', (found) => found.map((button) => button.textContent)), ['作成済みの2件を削除']);
  });

  test('"以前の6件を削除" says under its row what it deleted, with the list fetched again', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await enterToken(session, 'tok-123');
    const stamp = '20261216010203';
    const old = [1, 2, 3, 4, 5, 6].map((number) => ({ richMenuId: `richmenu-old-${number}`, name: `kobaro-${stamp}-${number}` }));
    await answerListFromCalls(session, old);
    await showList(page, 6);
    await page.evaluate(
      async ([set]) => {
        const { rememberLoadedSet } = await import('/base/loaded-set.js');
        const { loadLineMenus } = await import('/app.js');
        rememberLoadedSet({ ...set, relist: loadLineMenus });
        (await import('/registration/registration-retire.js')).offerRetiring();
      },
      [{ stamp, time: '2026/12/16 19:02:03', ids: old.map(({ richMenuId }) => richMenuId), menus: old }],
    );
    await page.click(`#cleanupActions button[data-retire-set="${stamp}"]`);
    await logLines(page, 'Delete done.');
    assert.deepEqual(await resultBeside(page, 'cleanup'), {
      text: '2026/12/16 19:02:03 の登録のリッチメニューをすべて削除しました。',
      className: 'result-line ok',
    });
    assert.deepEqual(await listedIds(page), []);
    assert.equal(await listCalls(bridge), 2, 'listed once by the user and once after the deletion');
  });

  test('of two fetches under way, the newer draws the list', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await answerMenuSources(session);
    await enterToken(session, 'tok-123');
    await bridge.answer(
      'list_rich_menus',
      { result: { richmenus: [{ richMenuId: 'richmenu-before', name: 'before' }] }, gate: 'older' },
      { result: { richmenus: [{ richMenuId: 'richmenu-after', name: 'after' }] } },
    );
    const older = page.evaluate(async () => (await import('/app.js')).loadLineMenus());
    await waitForCalls(page, 'list_rich_menus', 1);
    await showList(page, 1);
    await bridge.release('older');
    await older;
    assert.deepEqual(await listedIds(page), ['richmenu-after']);
    assert.deepEqual(await logLines(page), []);
  });
});
