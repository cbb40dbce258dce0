// Saving and loading the settings file, and the save dialog's outcomes.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { gifOfRichMenuSize } from './fixtures.mjs';
import { SHOP_LINK, loadSettingsFile, logLines, setAction, statusLine } from './flows.mjs';

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

const none = { type: 'none', label: '', value: '' };
const DEFAULT_ACTIONS = Object.fromEntries(['A', 'B', 'C', 'D', 'E', 'F'].map((letter) => [letter, none]));
const LOADED = '設定ファイルを読み込みました。画像ファイルは再選択してください。';

// The form as the editor shows it, beside the state it holds.
async function editorView(session) {
  const { page } = session;
  const state = await session.readState();
  return {
    template: await page.inputValue('#templateSelect'),
    chatBarText: await page.inputValue('#chatBarTextInput'),
    actions: state.actions,
    actionOverrides: state.actionOverrides,
    files: state.files,
  };
}

async function saveSettings(session) {
  const { page, bridge } = session;
  await bridge.handle('save_output_file_dialog', (args) => `/home/tester/${args.filename}`);
  await page.click('#saveConfigButton');
  await logLines(page, 'Saved: /home/tester/richmenu-config.json');
  return (await bridge.calls('save_output_file_dialog')).at(-1).args;
}

describe('saving settings', () => {
  test('the default state is written in the two-space form', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const args = await saveSettings(session);
    assert.equal(args.filename, 'richmenu-config.json');
    assert.equal(
      args.contents,
      JSON.stringify(
        { template: 'abc_def', chatBarText: 'Menu', images: ['', '', '', '', '', ''], actions: DEFAULT_ACTIONS, actionOverrides: [{}, {}, {}, {}, {}, {}] },
        null,
        2,
      ),
    );
    assert.match(args.contents, /^\{\n {2}"template": "abc_def",\n {2}"chatBarText": "Menu",\n {2}"images": \[\n {4}"",/);
    assert.deepEqual(await statusLine(session.page), { text: 'Saved: /home/tester/richmenu-config.json', className: 'notice ok' });
  });

  test('a saved file loads back into a fresh page', TEST_OPTIONS, async (t) => {
    const first = await harness.openFor(t);
    const { page } = first;
    await page.fill('#chatBarTextInput', '  Shop ');
    await page.selectOption('#templateSelect', 'ab_cde');
    await setAction(page, 'A', SHOP_LINK);
    await setAction(page, 'C', { type: 'phone', label: ' 電話 ', value: '03-0000-0000' });
    await first.chooseFile('[data-image="1"]', { name: 'menu.gif', type: 'image/gif', bytes: gifOfRichMenuSize() });
    await page.selectOption('#actionScopeSelect', '2');
    await page.check('[data-action-override="B"]');
    await setAction(page, 'B', { type: 'text', label: 'あいさつ', value: 'こんにちは' });
    // A change the editor has not collected yet: saving must collect it first.
    await page.$eval('[data-action-value="B"]', (field) => {
      field.value = 'こんばんは';
    });

    const saved = JSON.parse((await saveSettings(first)).contents);
    assert.deepEqual(Object.keys(saved), ['template', 'chatBarText', 'images', 'actions', 'actionOverrides']);
    assert.equal(saved.chatBarText, 'Shop');
    assert.deepEqual(saved.images, ['', 'menu.gif', '', '', '', '']);
    assert.deepEqual(saved.actions, { ...DEFAULT_ACTIONS, A: SHOP_LINK, C: { type: 'phone', label: ' 電話 ', value: '03-0000-0000' } });
    assert.deepEqual(saved.actionOverrides, [{}, {}, { B: { type: 'text', label: 'あいさつ', value: 'こんばんは' } }, {}, {}, {}]);

    const second = await harness.openFor(t);
    await second.page.evaluate(async () => (await import('/app.js')).setRegisterReady(true));
    await loadSettingsFile(second, JSON.stringify(saved));
    assert.deepEqual(await statusLine(second.page), { text: LOADED, className: 'notice ok' });
    assert.deepEqual(await editorView(second), {
      template: 'ab_cde',
      chatBarText: 'Shop',
      actions: saved.actions,
      actionOverrides: saved.actionOverrides,
      files: [null, null, null, null, null, null],
    });
    assert.equal(await second.page.inputValue('[data-action-value="A"]'), SHOP_LINK.value, 'the cards are redrawn');
    assert.equal((await second.page.textContent('#templatePreview')).includes('お店'), true, 'the preview is redrawn');
    assert.equal(await second.page.$eval('#registerButton', (button) => button.disabled), false, 'loading leaves registering as it was');
  });
});

describe('loading settings', () => {
  test('merges common actions by letter, replaces overrides and takes a non-empty chat bar text unshortened', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    const base = { template: 'abc_def', images: ['', '', '', '', '', ''] };
    await loadSettingsFile(
      session,
      JSON.stringify({
        ...base,
        chatBarText: 'Menu',
        actions: { A: SHOP_LINK, B: SHOP_LINK },
        actionOverrides: [{ D: SHOP_LINK }, {}, {}, {}, {}, { A: none }],
      }),
    );
    assert.deepEqual(await statusLine(page), { text: LOADED, className: 'notice ok' });

    const text = { type: 'text', label: '', value: 'やあ' };
    await loadSettingsFile(session, JSON.stringify({ ...base, template: 'abc_de', chatBarText: '', actions: { B: text } }));
    assert.deepEqual(await editorView(session), {
      template: 'abc_de',
      chatBarText: 'Menu',
      actions: { ...DEFAULT_ACTIONS, A: SHOP_LINK, B: text },
      actionOverrides: [{}, {}, {}, {}, {}, {}],
      files: [null, null, null, null, null, null],
    });

    await loadSettingsFile(session, JSON.stringify({ ...base, chatBarText: '12345678901234567890' }));
    assert.equal(await page.inputValue('#chatBarTextInput'), '12345678901234567890');
    assert.equal(await page.inputValue('#templateSelect'), 'abc_def');
  });

  const rejected = [
    { name: 'not JSON', text: '{"template": abc_def}', message: null },
    { name: 'null', text: 'null', message: '設定ファイルが不正です' },
    { name: 'a list', text: '[]', message: '設定ファイルのtemplateが不正です' },
    { name: 'an unknown template', text: '{"template":"abc","images":["","","","","",""]}', message: '設定ファイルのtemplateが不正です' },
    { name: 'five pictures', text: '{"template":"abc_de","images":["","","","",""]}', message: '画像は6枚指定してください' },
    {
      name: 'null overrides',
      text: '{"template":"abc_de","images":["","","","","",""],"actionOverrides":null}',
      message: '状態別アクション設定は6件指定してください',
    },
    {
      name: 'an override that is a list',
      text: '{"template":"abc_de","images":["","","","","",""],"actionOverrides":[{},{},[],{},{},{}]}',
      message: '状態別アクション設定の形式が不正です',
    },
  ];
  test('a rejected file shows its message in the error look and changes nothing', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await page.fill('#chatBarTextInput', 'Before');
    await setAction(page, 'A', SHOP_LINK);
    await page.selectOption('#actionScopeSelect', '4');
    await page.check('[data-action-override="C"]');
    const before = await editorView(session);

    for (const { name, text, message } of rejected) {
      const expected =
        message ??
        (await page.evaluate((source) => {
          try {
            JSON.parse(source);
          } catch (error) {
            return error.message;
          }
          return 'parsed';
        }, text));
      await loadSettingsFile(session, text);
      assert.deepEqual(await statusLine(page), { text: expected, className: 'notice error' }, name);
      assert.deepEqual(await editorView(session), before, name);
    }
    assert.deepEqual(await logLines(page), [], 'nothing is logged');
  });
});

describe('the chosen settings file\'s name beside its button', () => {
  const fine = JSON.stringify({ template: 'abc_de', images: ['', '', '', '', '', ''] });
  // Each choice in turn on one page: the name is the chosen file's, whatever its load did.
  const choices = [
    { name: 'a loaded file', file: 'shop.json', text: fine },
    { name: 'a refused file', file: 'broken.json', text: '{"template":"abc"}' },
    { name: 'a file declined at the question', file: 'other shop.json', text: fine, declined: true },
  ];
  test('says nothing is chosen at start, then names each chosen file, loaded, refused or declined', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    const shown = () => page.$eval('.top-actions', (bar) => [bar.querySelector('.file-button').textContent, bar.querySelector('.settings-file-name').textContent]);
    assert.deepEqual(await shown(), ['設定ファイルを読み込み', '選択されていません']);
    for (const { name, file, text, declined } of choices) {
      if (declined) {
        await page.fill('#chatBarTextInput', 'まだ保存していない');
        session.answerDialogs(false);
        // Declined, the status line stays: the input emptied for the next choice says it is done.
        await session.chooseFile('#loadConfigInput', { name: file, type: 'application/json', bytes: Buffer.from(text) });
        await page.waitForFunction(() => document.getElementById('loadConfigInput').files.length === 0);
        assert.equal(session.dialogs.length, 1, name);
      } else await loadSettingsFile(session, text, file);
      assert.deepEqual(await shown(), ['設定ファイルを読み込み', file], name);
    }
    assert.equal(await page.inputValue('#chatBarTextInput'), 'まだ保存していない', 'the declined file loaded nothing');
  });
});

describe('the save dialog and the page without a bridge', () => {
  test('a cancelled dialog says so in the plain look and logs nothing', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    await session.bridge.answer('save_output_file_dialog', { result: null });
    await session.page.click('#saveConfigButton');
    await session.page.waitForFunction(() => document.getElementById('actionStatus').textContent === '保存をキャンセルしました');
    assert.deepEqual(await statusLine(session.page), { text: '保存をキャンセルしました', className: 'notice' });
    assert.deepEqual(await logLines(session.page), []);
  });

  test('a failed save logs the error text and leaves the status line', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const denied = 'Permission denied (os error 13)';
    await session.bridge.answer('save_output_file_dialog', { error: denied });
    const before = await statusLine(session.page);
    await session.page.click('#saveConfigButton');
    assert.deepEqual(await logLines(session.page, denied), [denied]);
    assert.deepEqual(await statusLine(session.page), before);
  });

  test('without a bridge the settings are downloaded by the page itself', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t, { bridge: [] });
    const { page } = session;
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#saveConfigButton')]);
    assert.equal(download.suggestedFilename(), 'richmenu-config.json');
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    const saved = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    assert.equal(saved.template, 'abc_def');
    assert.deepEqual(await statusLine(page), { text: 'Saved: richmenu-config.json', className: 'notice ok' });
    assert.deepEqual(await logLines(page), []);
  });
});
