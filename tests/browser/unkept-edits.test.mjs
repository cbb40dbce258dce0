// "設定ファイルを読み込み" and "この登録を編集に読み込む" ask once before they replace edits that
// were not saved, loaded or registered since; declining changes nothing.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import { SHOP_LINK, flowHarness, logLines, openReadyToRegister, setAction, statusLine } from './flows.mjs';
import { answerMenuSources } from './menu-sources.mjs';
import { makePng } from './png.mjs';
import { emptyActionOverrides, emptyActions } from '../../page/core.js';
import { bodiesOfConfig, completeConfig } from '../../page/menus/registration-reading.js';

const QUESTION = '保存も登録もしていない変更があります。読み込むと、今の編集内容が置き換わります。よろしいですか？';
const FILE_LOADED = '設定ファイルを読み込みました。画像ファイルは再選択してください。';
const SETTINGS = {
  template: 'ab_cde',
  chatBarText: '読み込んだメニュー',
  images: Array(6).fill(''),
  actions: { ...emptyActions(), A: { type: 'text', label: '読込', value: '読み込みました' } },
  actionOverrides: emptyActionOverrides(),
};
const SETTINGS_FILE = { name: 'richmenu-config.json', type: 'application/json', bytes: Buffer.from(JSON.stringify(SETTINGS)) };

// A registered set in section 6, made from SETTINGS, with its six pictures.
const STAMP = '20261216010203';
const SET_LOADED = '2026/12/16 10:02:03 の登録を読み込みました。';
const MENUS = bodiesOfConfig(completeConfig(SETTINGS), STAMP).map((body, index) => ({ richMenuId: `richmenu-set-${index + 1}`, ...body }));
const PICTURES = Object.fromEntries(
  MENUS.map(({ richMenuId }, index) => [richMenuId, { bytes: Array.from(makePng({ width: 2500, height: 1686, shade: 0x40 + 0x10 * index })), type: 'image/png' }]),
);

const shared = flowHarness();

// The calls of reading the set back: its kept settings and its six whole pictures (section 6's
// thumbnails are no whole pictures).
const isLoadingCall = ({ command, args }) =>
  (command === 'read_output_file' && args.filename === `richmenu-config-${STAMP}.json`) ||
  (command === 'download_rich_menu_image' && args.decoded === true);

async function openEditor(t, options = {}) {
  const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo', ...options });
  await answerMenuSources(session, { pictures: PICTURES });
  await session.bridge.handle('list_rich_menus', () => ({ richmenus: window.__menus }));
  await session.page.evaluate((menus) => {
    window.__menus = menus;
  }, MENUS);
  return session;
}

// What the editor holds, as the user sees it.
const editor = (session) =>
  session.page.evaluate(async () => {
    const { state } = await import('/app.js');
    return {
      template: document.getElementById('templateSelect').value,
      chatBar: document.getElementById('chatBarTextInput').value,
      actions: JSON.stringify([state.actions, state.actionOverrides]),
      files: state.files.map((file) => file?.name ?? null),
      cards: Array.from(document.querySelectorAll('#imageList .status'), (line) => line.textContent),
    };
  });

const loadSettingsFile = (session, file = SETTINGS_FILE) => session.chooseFile('#loadConfigInput', file);

async function loadSetBack(session, { lastLine = SET_LOADED } = {}) {
  const { page } = session;
  if ((await page.$$(`[data-load-registration="${STAMP}"]`)).length === 0) {
    await page.fill('#tokenInput', 'tok-123');
    await page.click('#loadMenusButton');
    await page.waitForSelector(`[data-load-registration="${STAMP}"]`);
  }
  await page.click(`[data-load-registration="${STAMP}"]`);
  if (lastLine) await logLines(page, lastLine);
}

// Waits until the editor shows what SETTINGS hold.
const settingsShown = (page) => page.waitForFunction((chatBar) => document.getElementById('chatBarTextInput').value === chatBar, SETTINGS.chatBarText);

const EDITS = [
  { name: 'a chosen template', edit: (session) => session.page.selectOption('#templateSelect', 'abc_de') },
  { name: 'a typed label', edit: (session) => session.page.fill('[data-action-label="A"]', 'お店') },
  { name: 'a typed chat bar text', edit: (session) => session.page.fill('#chatBarTextInput', 'お店') },
  { name: 'a status\'s own action', edit: (session) => session.page.selectOption('#actionScopeSelect', '3').then(() => session.page.check('[data-action-override="B"]')) },
  {
    name: 'a chosen picture',
    edit: (session) => session.chooseFile('[data-image="2"]', { name: 'mine.png', type: 'image/png', bytes: makePng({ width: 25, height: 17, shade: 0x80 }) }),
  },
];

describe('loading a settings file over edits', () => {
  for (const { name, edit } of EDITS) {
    test(`${name} is asked about; declining keeps the editor and the status line`, TEST_OPTIONS, async (t) => {
      const session = await openEditor(t);
      await edit(session);
      session.answerDialogs(false);
      await loadSettingsFile(session);
      await session.waitForDialogs(1);
      // Declined: choosing the same file again asks again, and accepting replaces the editor.
      await loadSettingsFile(session);
      await settingsShown(session.page);
      assert.deepEqual(session.dialogs, [{ type: 'confirm', message: QUESTION }, { type: 'confirm', message: QUESTION }]);
      assert.equal((await editor(session)).template, SETTINGS.template);
      assert.deepEqual(await statusLine(session.page), { text: FILE_LOADED, className: 'notice ok' });
    });
  }

  test('declining leaves the editor exactly as it was', TEST_OPTIONS, async (t) => {
    const session = await openEditor(t);
    await setAction(session.page, 'A', SHOP_LINK);
    const before = { editor: await editor(session), status: await statusLine(session.page) };
    session.answerDialogs(false);
    await loadSettingsFile(session);
    await session.waitForDialogs(1);
    // The same question is what the next load asks; nothing else has run in between.
    session.answerDialogs(false);
    await loadSettingsFile(session);
    await session.waitForDialogs(2);
    assert.deepEqual({ editor: await editor(session), status: await statusLine(session.page) }, before);
    assert.deepEqual(await logLines(session.page), []);
  });

  // Each ends with the editor kept; `asked` is how many questions that took.
  const kept = [
    { name: 'a fresh page', keep: async () => {}, asked: 0 },
    {
      name: 'edits saved as a settings file',
      keep: async (session) => {
        await session.page.fill('#chatBarTextInput', 'お店');
        await session.bridge.handle('save_output_file_dialog', ({ filename }) => `/home/tester/${filename}`);
        await session.page.click('#saveConfigButton');
        await logLines(session.page, 'Saved: /home/tester/richmenu-config.json');
      },
      asked: 0,
    },
    {
      name: 'edits replaced by a settings file',
      keep: async (session) => {
        await session.page.fill('#chatBarTextInput', 'お店');
        await loadSettingsFile(session);
        await settingsShown(session.page);
      },
      asked: 1,
    },
    {
      name: 'edits replaced by a set loaded back',
      keep: async (session) => {
        await session.page.fill('#chatBarTextInput', 'お店');
        await loadSetBack(session);
      },
      asked: 1,
    },
  ];
  const OTHER_FILE = { ...SETTINGS_FILE, bytes: Buffer.from(JSON.stringify({ ...SETTINGS, chatBarText: 'ほかの設定' })) };
  for (const { name, keep, asked } of kept) {
    test(`after ${name}, loading a file asks nothing`, TEST_OPTIONS, async (t) => {
      const session = await openEditor(t);
      await keep(session);
      assert.deepEqual(session.dialogs.map(({ message }) => message), Array(asked).fill(QUESTION));
      await loadSettingsFile(session, OTHER_FILE);
      await session.page.waitForFunction(() => document.getElementById('chatBarTextInput').value === 'ほかの設定');
      assert.equal(session.dialogs.length, asked);
    });
  }

  test('a cancelled save keeps nothing, an edit after a save counts again', TEST_OPTIONS, async (t) => {
    const session = await openEditor(t);
    const { page, bridge } = session;
    await page.fill('#chatBarTextInput', 'お店');
    await bridge.answer('save_output_file_dialog', { result: null });
    await page.click('#saveConfigButton');
    await page.waitForFunction(() => document.getElementById('actionStatus').textContent === '保存をキャンセルしました');
    session.answerDialogs(false);
    await loadSettingsFile(session);
    await session.waitForDialogs(1);

    await bridge.handle('save_output_file_dialog', ({ filename }) => `/home/tester/${filename}`);
    await page.click('#saveConfigButton');
    await logLines(page, 'Saved: /home/tester/richmenu-config.json');
    await page.fill('[data-action-value="A"]', 'https://example.com/');
    await loadSettingsFile(session);
    await settingsShown(page);
    assert.deepEqual(session.dialogs.map(({ message }) => message), [QUESTION, QUESTION]);
  });

  test('a file that would be refused asks nothing and says why', TEST_OPTIONS, async (t) => {
    const session = await openEditor(t);
    await session.page.fill('#chatBarTextInput', 'お店');
    await loadSettingsFile(session, { ...SETTINGS_FILE, bytes: Buffer.from('{"template":"abc"}') });
    await session.page.waitForFunction(() => document.getElementById('actionStatus').classList.contains('error'));
    assert.deepEqual(await statusLine(session.page), { text: '設定ファイルのtemplateが不正です', className: 'notice error' });
    assert.deepEqual(session.dialogs, []);
  });
});

describe('loading a registered set back over edits', () => {
  test('asks first; declining reads nothing and keeps the editor, accepting loads the set', TEST_OPTIONS, async (t) => {
    const session = await openEditor(t);
    const { page, bridge } = session;
    await page.fill('#tokenInput', 'tok-123');
    await page.click('#loadMenusButton');
    await page.waitForSelector(`[data-load-registration="${STAMP}"]`);
    await setAction(page, 'B', SHOP_LINK);
    const before = await editor(session);
    await bridge.forgetCalls();

    session.answerDialogs(false);
    await page.click(`[data-load-registration="${STAMP}"]`);
    await session.waitForDialogs(1);
    // A second click is not refused as "still loading": the declined one has ended.
    await page.click(`[data-load-registration="${STAMP}"]`);
    await logLines(page, SET_LOADED);
    assert.deepEqual(session.dialogs, [{ type: 'confirm', message: QUESTION }, { type: 'confirm', message: QUESTION }]);
    assert.notDeepEqual((await editor(session)).files, before.files);
    assert.equal((await editor(session)).template, SETTINGS.template);
    assert.equal((await bridge.calls()).filter(isLoadingCall).length, 7, 'one read of the kept settings and six pictures, for the accepted load');
  });

  test('declined, the editor, the cards and the log stay as they were', TEST_OPTIONS, async (t) => {
    const session = await openEditor(t);
    const { page, bridge } = session;
    await session.chooseFile('[data-image="0"]', { name: 'mine.png', type: 'image/png', bytes: makePng({ width: 25, height: 17, shade: 0x80 }) });
    await page.waitForFunction(() => document.querySelector('[data-status="0"]').textContent !== '未選択');
    await page.fill('#tokenInput', 'tok-123');
    await page.click('#loadMenusButton');
    await page.waitForSelector(`[data-load-registration="${STAMP}"]`);
    const before = { editor: await editor(session), log: await logLines(page) };
    await bridge.forgetCalls();
    session.answerDialogs(false);
    await page.click(`[data-load-registration="${STAMP}"]`);
    await session.waitForDialogs(1);
    // Listing again is the next thing the page does; the declined load did nothing before it.
    await page.click('#loadMenusButton');
    await page.waitForSelector(`[data-load-registration="${STAMP}"]`);
    assert.deepEqual({ editor: await editor(session), log: await logLines(page) }, before);
    assert.deepEqual((await bridge.calls()).filter(isLoadingCall), []);
  });

  test('after a completed registration nothing is asked', TEST_OPTIONS, async (t) => {
    const session = await openReadyToRegister(shared.harness, t, shared.pictures);
    const { page } = session;
    await answerMenuSources(session, { pictures: PICTURES });
    await session.bridge.handle('list_rich_menus', () => ({ richmenus: window.__menus }));
    await page.evaluate((menus) => {
      window.__menus = menus;
    }, MENUS);
    await page.click('#registerButton');
    await logLines(page, '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。');
    await loadSetBack(session);
    assert.deepEqual(session.dialogs, []);
    // An edit after the load is one the next load asks about.
    await page.fill('#chatBarTextInput', 'お店');
    session.answerDialogs(false);
    await page.click(`[data-load-registration="${STAMP}"]`);
    await session.waitForDialogs(1);
  });
});
