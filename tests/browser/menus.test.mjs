// Section 6: listing the menus registered at LINE and deleting the ticked ones.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { enterToken, logLines } from './flows.mjs';
import { answerMenuSources, listAndDeleteCalls } from './menu-sources.mjs';

const NO_BRIDGE = 'Kobaro command bridge is not available. Please reinstall the latest build.';
const NO_TOKEN = 'チャネルアクセストークンを入力してください';

const MENUS = [
  { richMenuId: 'richmenu-1', name: '<b>Menu & "1"</b><img src=x onerror="window.__injected=1">', chatBarText: 'Menu' },
  { richMenuId: 'richmenu-"2"<i>&amp;', name: "O'Brien's" },
  { richMenuId: 'richmenu-3' },
];

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

const rows = (page) =>
  page.$$eval('#menuList .menu-item', (elements) =>
    elements.map((row) => ({
      tag: row.tagName,
      className: row.className,
      value: row.querySelector('input[type="checkbox"]')?.value,
      checked: row.querySelector('input[type="checkbox"]')?.checked,
      name: row.querySelector('strong')?.textContent,
      text: row.lastElementChild.textContent,
    })),
  );

async function openListed(t, menus = MENUS) {
  const session = await harness.openFor(t);
  await answerMenuSources(session);
  await enterToken(session, ' tok-123 ');
  await session.bridge.answer('list_rich_menus', { result: { richmenus: menus } });
  await session.page.click('#loadMenusButton');
  await session.page.waitForFunction((count) => document.querySelectorAll('#menuList .menu-item').length === count, menus.length);
  return session;
}

const tick = (page, ids) =>
  page.evaluate((wanted) => {
    for (const box of document.querySelectorAll('#menuList input[type="checkbox"]')) box.checked = wanted.includes(box.value);
  }, ids);

describe('listing', () => {
  test('shows each menu as a row, names and ids as plain text, in LINE\'s order', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page, bridge } = session;
    await answerMenuSources(session);
    await enterToken(session, ' tok-123 ');
    await bridge.answer('list_rich_menus', { result: { richmenus: MENUS }, gate: 'list' });
    await page.click('#loadMenusButton');
    assert.equal(await page.textContent('#menuList'), 'Loading...');
    await bridge.release('list');
    await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-item').length === 3);

    assert.deepEqual(
      await rows(page),
      MENUS.map(({ richMenuId, name = '' }) => ({
        tag: 'LABEL',
        className: 'menu-item',
        value: richMenuId,
        checked: false,
        name,
        text: `${name}${richMenuId}`,
      })),
    );
    assert.equal(await page.$$eval('#menuList b, #menuList i, #menuList img', (found) => found.length), 0);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(await bridge.calls('list_rich_menus'), [{ command: 'list_rich_menus', args: { token: 'tok-123' }, via: 'core' }]);
    assert.deepEqual(await logLines(page), []);

    // The whole row is the checkbox's label.
    await page.locator('#menuList .menu-item strong').nth(1).click();
    assert.deepEqual((await rows(page)).map(({ checked }) => checked), [false, true, false]);
  });

  const outcomes = [
    { name: 'an empty list leaves the area empty and logs nothing', answer: { result: { richmenus: [] } }, area: '', log: [] },
    { name: 'an answer without richmenus counts as empty', answer: { result: {} }, area: '', log: [] },
    {
      name: 'a refusal is logged and leaves "Loading..."',
      answer: { error: 'LINE API error 401: {"message":"Authentication failed"}' },
      area: 'Loading...',
      log: ['LINE API error 401: {"message":"Authentication failed"}', LINE_ADVICE.token],
    },
  ];
  for (const { name, answer, area, log } of outcomes) {
    test(name, TEST_OPTIONS, async (t) => {
      const session = await openListed(t);
      const { page, bridge } = session;
      await bridge.answer('list_rich_menus', answer);
      await page.click('#loadMenusButton');
      await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-item').length === 0);
      if (log.length > 0) await logLines(page, log.at(-1));
      else await page.waitForFunction((text) => document.getElementById('menuList').textContent === text, area);
      assert.equal(await page.textContent('#menuList'), area);
      assert.deepEqual(await logLines(page), log);
    });
  }

  const refusals = [
    { name: 'without a bridge', bridge: [], token: 'tok-123', message: NO_BRIDGE },
    { name: 'with an empty token', bridge: ['core'], token: ' \u3000 ', message: NO_TOKEN },
  ];
  for (const { name, bridge, token, message } of refusals) {
    test(`listing ${name} shows "Loading..." and logs why`, TEST_OPTIONS, async (t) => {
      const session = await harness.openFor(t, { bridge });
      await enterToken(session, token);
      await session.page.click('#loadMenusButton');
      assert.deepEqual(await logLines(session.page, message), [message]);
      assert.equal(await session.page.textContent('#menuList'), 'Loading...');
      if (bridge.length > 0) assert.deepEqual(await session.bridge.calls(), []);
    });
  }
});

describe('deleting', () => {
  test('after the confirmation, deletes the ticked menus one by one and lists again', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page, bridge } = session;
    const [first, second, third] = MENUS.map(({ richMenuId }) => richMenuId);
    await tick(page, [first, third]);
    await bridge.answer('delete_rich_menu', { result: null, gate: 'first' }, { result: null });
    await bridge.answer('list_rich_menus', { result: { richmenus: [MENUS[1]] } });
    await page.click('#deleteMenusButton');

    await page.waitForFunction(() => window.__fakeBridge.calls.some(({ command }) => command === 'delete_rich_menu'));
    await page.waitForTimeout(200);
    assert.equal((await bridge.calls('delete_rich_menu')).length, 1, 'the second waits for the first');
    await bridge.release('first');

    assert.deepEqual(await logLines(page, 'Delete done.'), [`Deleting ${first}...`, `Deleting ${third}...`, 'Delete done.']);
    assert.deepEqual(session.dialogs, [{ type: 'confirm', message: '2件のリッチメニューを削除します。よろしいですか？' }]);
    assert.deepEqual(
      (await listAndDeleteCalls(bridge)).map(({ command, args }) => [command, args]),
      [
        ['list_rich_menus', { token: 'tok-123' }],
        ['delete_rich_menu', { token: 'tok-123', richMenuId: first, rich_menu_id: first }],
        ['delete_rich_menu', { token: 'tok-123', richMenuId: third, rich_menu_id: third }],
        ['list_rich_menus', { token: 'tok-123' }],
      ],
    );
    assert.deepEqual((await rows(page)).map(({ value, checked }) => [value, checked]), [[second, false]]);
  });

  test('a cancelled confirmation deletes nothing, logs nothing and keeps the ticks', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page, bridge } = session;
    await tick(page, [MENUS[1].richMenuId]);
    session.answerDialogs(false);
    await page.click('#deleteMenusButton');
    await session.waitForDialogs(1);
    assert.deepEqual(session.dialogs, [{ type: 'confirm', message: '1件のリッチメニューを削除します。よろしいですか？' }]);
    assert.deepEqual((await listAndDeleteCalls(bridge)).map(({ command }) => command), ['list_rich_menus']);
    assert.deepEqual(await logLines(page), []);
    assert.deepEqual((await rows(page)).map(({ checked }) => checked), [false, true, false]);
  });

  test('the first failed deletion stops the rest and the list is not fetched again', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page, bridge } = session;
    const ids = MENUS.map(({ richMenuId }) => richMenuId);
    await tick(page, ids);
    const notFound = 'LINE API error 404: {"message":"Not found"}';
    await bridge.answer('delete_rich_menu', { result: null }, { error: notFound });
    await page.click('#deleteMenusButton');

    assert.deepEqual(await logLines(page, notFound), [`Deleting ${ids[0]}...`, `Deleting ${ids[1]}...`, notFound]);
    await page.waitForTimeout(200);
    assert.deepEqual(
      (await listAndDeleteCalls(bridge)).map(({ command, args }) => [command, args.richMenuId]),
      [
        ['list_rich_menus', undefined],
        ['delete_rich_menu', ids[0]],
        ['delete_rich_menu', ids[1]],
      ],
    );
    assert.deepEqual((await rows(page)).map(({ checked }) => checked), [true, true, true], 'deleted rows stay listed and ticked');
  });

  test('a deletion LINE forbids is logged with the advice about the channel\'s permission', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page, bridge } = session;
    await tick(page, [MENUS[2].richMenuId]);
    const forbidden = 'LINE API error 403: {"message":"Access to this API is not available for your account"}';
    await bridge.answer('delete_rich_menu', { error: forbidden });
    await page.click('#deleteMenusButton');
    assert.deepEqual(await logLines(page, LINE_ADVICE.permission), [
      `Deleting ${MENUS[2].richMenuId}...`,
      forbidden,
      LINE_ADVICE.permission,
    ]);
  });

  test('a failed list after the deletions is logged instead of "Delete done."', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page, bridge } = session;
    await tick(page, [MENUS[0].richMenuId]);
    await bridge.answer('delete_rich_menu', { result: null });
    await bridge.answer('list_rich_menus', { error: 'error sending request for url (https://api.line.me/v2/bot/richmenu/list)' });
    await page.click('#deleteMenusButton');
    const lines = await logLines(page, LINE_ADVICE.connection);
    assert.deepEqual(lines, [
      `Deleting ${MENUS[0].richMenuId}...`,
      'error sending request for url (https://api.line.me/v2/bot/richmenu/list)',
      LINE_ADVICE.connection,
    ]);
    assert.equal(await page.textContent('#menuList'), 'Loading...');
  });

  const refusals = [
    { name: 'no tick', bridge: ['core'], token: 'tok-123', ticks: false, message: '削除するリッチメニューを選択してください' },
    { name: 'an empty token', bridge: ['core'], token: '', ticks: true, message: NO_TOKEN },
    { name: 'no bridge', bridge: [], token: 'tok-123', ticks: true, message: NO_BRIDGE },
  ];
  for (const { name, bridge, token, ticks, message } of refusals) {
    test(`with ${name} nothing is asked or deleted`, TEST_OPTIONS, async (t) => {
      const session = await harness.openFor(t, { bridge });
      const { page } = session;
      // Rows as a listing would leave them, drawn directly so that the bridge-less page has some too.
      await page.evaluate((ticked) => {
        document.getElementById('menuList').innerHTML =
          `<label class="menu-item"><input type="checkbox" value="richmenu-1"${ticked ? ' checked' : ''}><span><strong>a</strong><br>richmenu-1</span></label>`;
      }, ticks);
      await enterToken(session, token);
      await page.click('#deleteMenusButton');
      assert.deepEqual(await logLines(page, message), [message]);
      assert.deepEqual(session.dialogs, []);
      if (bridge.length > 0) assert.deepEqual(await session.bridge.calls(), []);
    });
  }
});
