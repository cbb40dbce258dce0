// The pre-check, registering the six menus, the files a registration leaves
// and the two export buttons, against a fake bridge.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { TEST_OPTIONS } from './harness.mjs';
import {
  SAVE_FOLDER,
  SHOP_LINK,
  buttonsEnabled,
  logLines,
  flowHarness,
  openReadyToRegister,
  prepareRegistration,
  runEnded,
  scriptWorkingBridge,
  setAction,
  statusLine,
  waitForCalls,
  START,
  SNAPSHOT_NAME,
  SNAPSHOT_WRITTEN,
  STAMP,
  STOPPED,
  WARNING,
  IDS_STOPPED,
  idsExportHint,
  resultBeside,
} from './flows.mjs';

const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
const TOKEN_NEEDED = '②LINEに登録にはチャネルアクセストークンが必要です。「1. LINE設定」に入力してください。';
const BRIDGE_MISSING = 'Kobaro command bridge is not available. Please reinstall the latest build.';

const shared = flowHarness();

const box = (x, y, width, height) => ({ x, y, width, height });
const AREA_A = { bounds: box(0, 0, 833, 843), action: { type: 'uri', label: 'お店', uri: 'https://example.com/shop' } };
const AREA_B = { bounds: box(833, 0, 834, 843), action: { type: 'message', label: 'あいさつ', text: 'こんにちは' } };

const menuName = (number) => `kobaro-${STAMP}-${number}`;

function statusLog(number, { upload = 'ok' } = {}) {
  const lines = [`Creating ${menuName(number)}...`];
  if (upload === 'none') return lines;
  lines.push(`Created id: richmenu-${number}`, `Uploading image ${number}...`);
  if (upload === 'ok') lines.push(`Created ${number}: richmenu-${number}`);
  return lines;
}

const record = (number, uploadStatus = 'ready', createdAt = new Date(START).toISOString()) => ({
  number,
  name: menuName(number),
  richMenuId: `richmenu-${number}`,
  imageName: `status${number}.png`,
  template: 'abc_def',
  uploadStatus,
  createdAt,
});

const jsonText = (value) => JSON.stringify(value, null, 2);
const uploadArgs = (number) => {
  const bytes = { uint8Array: Array.from(shared.pictures[number - 1].bytes) };
  return {
    token: 'tok-123',
    richMenuId: `richmenu-${number}`,
    rich_menu_id: `richmenu-${number}`,
    imageBytes: bytes,
    image_bytes: bytes,
    contentType: 'image/png',
    content_type: 'image/png',
  };
};

const openReady = (t) => openReadyToRegister(shared.harness, t, shared.pictures);


describe('pre-check', () => {
  test('passes without a token, logs its line, says that registering needs one, and enables registering', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page } = session;
    await prepareRegistration(session, shared.pictures, { token: '' });
    assert.deepEqual(await logLines(page), [PRECHECK_OK, TOKEN_NEEDED]);
    assert.deepEqual(await buttonsEnabled(page), { registerButton: true, downloadIdsButton: false, downloadBodiesButton: false });
    assert.equal(await page.$eval('#registerButton', (button) => button.className), 'register-muted register-ready');
    assert.deepEqual(await session.bridge.calls(), [], 'the pre-check touches no native command');
  });

  test('reports the first problem only: status 2\'s picture before status 3\'s actions', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page } = session;
    await scriptWorkingBridge(session.bridge);
    await prepareRegistration(session, shared.pictures);
    await page.selectOption('#actionScopeSelect', '2');
    await page.check('[data-action-override="B"]');
    await setAction(page, 'B', { type: 'text' });
    await session.chooseFile('[data-image="1"]', null);

    await page.click('#validateButton');
    assert.deepEqual(await logLines(page, 'ステータス2の画像を選択してください'), ['ステータス2の画像を選択してください']);
    await session.chooseFile('[data-image="1"]', shared.pictures[1]);
    await page.click('#validateButton');
    assert.deepEqual(await logLines(page, 'B: テキストを入力してください'), ['B: テキストを入力してください']);
    assert.equal((await buttonsEnabled(page)).registerButton, false);
  });
});

describe('a complete registration', () => {
  test('creates and uploads six menus in order, saves history and latest, enables the exports', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
    const { page, bridge } = session;
    await scriptWorkingBridge(bridge);
    await page.fill('#chatBarTextInput', '  お店メニュー ');
    // Status 3 gets an extra box B of its own.
    await page.selectOption('#actionScopeSelect', '2');
    await page.check('[data-action-override="B"]');
    await setAction(page, 'B', { type: 'text', label: 'あいさつ', value: 'こんにちは' });
    await page.selectOption('#actionScopeSelect', 'common');
    await prepareRegistration(session, shared.pictures, { token: '  tok-123\n' });

    // Each creation answers one second later than the one before; the names
    // keep the one timestamp taken when the run began.
    await page.clock.setFixedTime(START);
    for (let number = 1; number <= 6; number += 1) {
      await bridge.answer('create_rich_menu', { result: `richmenu-${number}`, gate: `create-${number}` });
    }
    await page.click('#registerButton');
    assert.deepEqual(await statusLine(page), { text: 'Registering rich menus...', className: 'notice' });
    assert.equal((await buttonsEnabled(page)).registerButton, false);
    for (let number = 1; number <= 6; number += 1) {
      await waitForCalls(page, 'create_rich_menu', number);
      await page.clock.setFixedTime(START + number * 1000);
      await bridge.release(`create-${number}`);
    }

    const historyPath = `${SAVE_FOLDER}/richmenu-ids-${STAMP}.json`;
    const latestPath = `${SAVE_FOLDER}/richmenu-ids-latest.json`;
    const lines = await logLines(page, DONE_NOTE);
    assert.deepEqual(lines, [
      ...[1, 2, 3, 4, 5, 6].flatMap((number) => statusLog(number)),
      `履歴保存: ${historyPath}`,
      `最新版: ${latestPath}`,
      DONE_NOTE,
    ]);

    const calls = await bridge.calls();
    // The journal follows every answer, and goes once history and latest are written.
    assert.deepEqual(
      calls.map(({ command }) => command),
      [
        ...Array(6).fill('validate_rich_menu'),
        'write_output_file',
        ...Array(6).fill(['create_rich_menu', 'write_registration_journal', 'upload_rich_menu_image', 'write_registration_journal']).flat(),
        'write_output_file',
        'write_output_file',
        'remove_registration_journal',
      ],
    );
    const records = [1, 2, 3, 4, 5, 6].map((number) => record(number, 'ready', new Date(START + number * 1000).toISOString()));
    const journalTexts = (await bridge.calls('write_registration_journal')).map(({ args }) => {
      assert.equal(args.timestamp, STAMP);
      return args.contents;
    });
    assert.deepEqual(
      journalTexts,
      records.flatMap((_, i) => [
        jsonText([...records.slice(0, i), { ...records[i], uploadStatus: 'created' }]),
        jsonText(records.slice(0, i + 1)),
      ]),
    );
    assert.deepEqual((await bridge.calls('remove_registration_journal')).map(({ args }) => args), [{ timestamp: STAMP }]);
    const bodies = [1, 2, 3, 4, 5, 6].map((number) => ({
      number,
      body: {
        size: { width: 2500, height: 1686 },
        selected: true,
        name: menuName(number),
        chatBarText: 'お店メニュー',
        areas: number === 3 ? [AREA_A, AREA_B] : [AREA_A],
      },
    }));
    // LINE checked exactly the bodies that were then created, before the first creation.
    for (let number = 1; number <= 6; number += 1) {
      assert.deepEqual(calls[number - 1].args, { token: 'tok-123', body: bodies[number - 1].body }, `validate ${number}`);
      assert.deepEqual(calls[4 * number + 3].args, { token: 'tok-123', body: bodies[number - 1].body }, `create ${number}`);
      assert.deepEqual(calls[4 * number + 5].args, uploadArgs(number), `upload ${number}`);
    }
    // The settings the six were built from, kept before the first creation as saving writes them.
    assert.equal(calls[6].args.filename, SNAPSHOT_NAME);
    const kept = JSON.parse(calls[6].args.contents);
    assert.equal(calls[6].args.contents, jsonText(kept));
    assert.deepEqual(
      { template: kept.template, chatBarText: kept.chatBarText, images: kept.images },
      { template: 'abc_def', chatBarText: 'お店メニュー', images: [1, 2, 3, 4, 5, 6].map((number) => `status${number}.png`) },
    );
    assert.deepEqual(kept.actions.A, SHOP_LINK);
    assert.deepEqual(kept.actionOverrides[2], { B: { type: 'text', label: 'あいさつ', value: 'こんにちは' } });
    assert.deepEqual(calls[31].args, { filename: `richmenu-ids-${STAMP}.json`, contents: jsonText(records) });
    assert.deepEqual(calls[32].args, { filename: 'richmenu-ids-latest.json', contents: jsonText(records) });
    assert.match(calls[31].args.contents, /^\[\n  \{\n    "number": 1,\n    "name": "kobaro-20250131001502-1",\n    "richMenuId"/);

    const state = await session.readState();
    assert.deepEqual(state.ids, records);
    assert.deepEqual(state.bodies, bodies);
    assert.deepEqual(await statusLine(page), { text: '6種類の登録が完了し、世代別IDを保存しました。', className: 'notice ok' });
    assert.deepEqual(await buttonsEnabled(page), { registerButton: false, downloadIdsButton: true, downloadBodiesButton: true });

    // The exports save the same lists through the save dialog.
    await bridge.handle('save_output_file_dialog', (args) => `/home/tester/Desktop/${args.filename}`);
    await page.click('#downloadIdsButton');
    await page.click('#downloadBodiesButton');
    await logLines(page, 'Saved: /home/tester/Desktop/richmenu-bodies.json');
    assert.deepEqual(await bridge.calls('save_output_file_dialog'), [
      { command: 'save_output_file_dialog', args: { filename: 'richmenu-ids.json', contents: jsonText(records) }, via: 'core' },
      { command: 'save_output_file_dialog', args: { filename: 'richmenu-bodies.json', contents: jsonText(bodies) }, via: 'core' },
    ]);
    assert.deepEqual((await logLines(page)).slice(-2), ['Saved: /home/tester/Desktop/richmenu-ids.json', 'Saved: /home/tester/Desktop/richmenu-bodies.json']);
    assert.deepEqual(await statusLine(page), { text: 'Saved: /home/tester/Desktop/richmenu-bodies.json', className: 'notice ok' });
    assert.deepEqual(session.errors, []);
  });

  test('a registration begun within the second of the one before takes the next second for its menus and files', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
    const { page, bridge } = session;
    await scriptWorkingBridge(bridge);
    await prepareRegistration(session, shared.pictures);
    // The clock stands still: both runs begin in the same second.
    await page.clock.setFixedTime(START);
    const nextStamp = '20250131001503';
    for (const stamp of [STAMP, nextStamp]) {
      await bridge.forgetCalls();
      await page.click('#validateButton');
      await page.waitForFunction(() => !document.getElementById('registerButton').disabled, null, { timeout: 15_000 });
      await page.click('#registerButton');
      await logLines(page, DONE_NOTE);
      await runEnded(page, stamp);
      const written = (await bridge.calls('write_output_file')).map(({ args }) => args.filename);
      assert.deepEqual(written, [`richmenu-config-${stamp}.json`, `richmenu-ids-${stamp}.json`, 'richmenu-ids-latest.json']);
      const names = (await bridge.calls('create_rich_menu')).map(({ args }) => args.body.name);
      assert.deepEqual(names, [1, 2, 3, 4, 5, 6].map((number) => `kobaro-${stamp}-${number}`));
    }
    assert.deepEqual(session.errors, []);
  });
});

describe('a registration that stops', () => {
  const refusal = 'LINE API error 400: {"message":"The request body has 1 error(s)"}';
  const unreachable = 'error sending request for url (https://api-data.line.me/v2/bot/richmenu/richmenu-4/content)';
  const cases = [
    {
      name: 'LINE refusing status 1\'s creation writes no failure file and leaves only the bodies exportable',
      script: (bridge) => bridge.answer('create_rich_menu', { error: refusal }),
      log: [...statusLog(1, { upload: 'none' }), WARNING, refusal, LINE_ADVICE.refused],
      failedRecords: null,
      exports: { downloadIdsButton: false, downloadBodiesButton: true },
      bodies: 1,
    },
    {
      name: 'the upload of status 4 failing saves four records, the fourth "created"',
      script: (bridge) =>
        bridge.answer('upload_rich_menu_image', { result: null }, { result: null }, { result: null }, { error: unreachable }),
      log: [
        ...[1, 2, 3].flatMap((number) => statusLog(number)),
        ...statusLog(4, { upload: 'failed' }),
        `途中まで作成されたIDを保存しました: ${SAVE_FOLDER}/richmenu-ids-FAILED-${STAMP}.json`,
        WARNING,
        unreachable,
        LINE_ADVICE.connection,
      ],
      failedRecords: [record(1), record(2), record(3), record(4, 'created')],
      exports: { downloadIdsButton: false, downloadBodiesButton: true },
      bodies: 4,
    },
    {
      name: 'a failure file that cannot be written is not mentioned',
      script: async (bridge) => {
        await bridge.answer('upload_rich_menu_image', { result: null }, { error: unreachable });
        await bridge.answer('write_output_file', SNAPSHOT_WRITTEN, { error: 'Permission denied (os error 13)' });
      },
      log: [...statusLog(1), ...statusLog(2, { upload: 'failed' }), WARNING, unreachable, LINE_ADVICE.connection],
      failedRecords: [record(1), record(2, 'created')],
      exports: { downloadIdsButton: false, downloadBodiesButton: true },
      bodies: 2,
    },
  ];
  for (const { name, script, log, failedRecords, exports, bodies } of cases) {
    test(name, TEST_OPTIONS, async (t) => {
      const session = await openReady(t);
      const { page, bridge } = session;
      await script(bridge);
      await page.click('#registerButton');

      assert.deepEqual(await logLines(page, log.at(-1)), log);
      assert.deepEqual(await statusLine(page), { text: STOPPED, className: 'notice error' });
      assert.deepEqual(await buttonsEnabled(page), { registerButton: false, ...exports });
      // Only a complete set may reach the store service: the ids export says why it is closed.
      assert.deepEqual(await idsExportHint(page), { hidden: false, text: IDS_STOPPED });
      // Beside "②LINEに登録": the stop and the failure's text with its advice, as the log ends.
      const failure = log.slice(log.indexOf(WARNING) + 1).join('\n');
      assert.deepEqual(await resultBeside(page, 'registration'), { text: `${STOPPED}\n${failure}`, className: 'result-line error' });
      const [snapshot, ...writes] = await bridge.calls('write_output_file');
      assert.equal(snapshot.args.filename, SNAPSHOT_NAME);
      if (failedRecords) {
        assert.deepEqual(writes.map(({ args }) => args), [
          { filename: `richmenu-ids-FAILED-${STAMP}.json`, contents: jsonText(failedRecords) },
        ]);
      } else {
        assert.deepEqual(writes, []);
      }
      // The menus made so far can be deleted with one click.
      const cleanup = await page.$$eval('#cleanupActions button', (found) => found.map((button) => button.textContent));
      assert.deepEqual(cleanup, failedRecords ? [`作成済みの${failedRecords.length}件を削除`] : []);
      const state = await session.readState();
      assert.deepEqual(state.ids, failedRecords ?? []);
      assert.equal(state.bodies.length, bodies);
      assert.deepEqual(state.bodies.map(({ number }) => number), Array.from({ length: bodies }, (_, i) => i + 1));
    });
  }

  test('status 1\'s creation answer lost after LINE made the menu: the kept settings stand for the run, and its clean-up deletes the menu', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    const lost = 'error decoding response body';
    await bridge.answer('create_rich_menu', { error: lost });
    await bridge.handle('list_rich_menus', () => ({ richmenus: window.__lineMenus }));
    await page.evaluate((stamp) => {
      window.__lineMenus = [
        { name: 'kobaro-20250130120000-1', richMenuId: 'richmenu-other-run' },
        { name: `kobaro-${stamp}-1`, richMenuId: 'richmenu-lost' },
      ];
    }, STAMP);
    await page.click('#registerButton');
    assert.deepEqual(await logLines(page, LINE_ADVICE.connection), [...statusLog(1, { upload: 'none' }), WARNING, lost, LINE_ADVICE.connection]);
    await page.waitForSelector('#cleanupActions button');
    assert.deepEqual(
      await page.$$eval('#cleanupActions button', (found) => found.map((button) => [button.textContent, button.dataset.settingsFile])),
      [['作成済みの1件を削除', SNAPSHOT_NAME]],
    );
    assert.deepEqual((await bridge.calls('write_output_file')).map(({ args }) => args.filename), [SNAPSHOT_NAME], 'no FAILED file');

    await bridge.handle('delete_rich_menu', () => null);
    await page.click('#cleanupActions button');
    const done = '2025/01/31 09:15:02 の登録のリッチメニューをすべて削除しました。';
    assert.deepEqual((await logLines(page, done)).slice(-2), ['Deleting richmenu-lost...', done]);
    assert.deepEqual(session.dialogs, [
      { type: 'confirm', message: '2025/01/31 09:15:02 の登録で作成された、記録にない1件のリッチメニューをLINEから削除します。よろしいですか？' },
    ]);
    assert.deepEqual((await bridge.calls('delete_rich_menu')).map(({ args }) => args.richMenuId), ['richmenu-lost']);
    assert.equal(await page.$$eval('#cleanupActions button', (found) => found.length), 0);
  });

  test('a first creation that made nothing at LINE offers no clean-up, nor does a list LINE does not give', TEST_OPTIONS, async (t) => {
    const lists = [
      { result: { richmenus: [{ name: 'kobaro-20250130120000-1', richMenuId: 'richmenu-other-run' }] } },
      { error: 'LINE API error 500: {"message":"down"}' },
    ];
    for (const list of lists) {
      const session = await openReady(t);
      const { page, bridge } = session;
      const refusal = 'LINE API error 400: {"message":"The request body has 1 error(s)"}';
      await bridge.answer('create_rich_menu', { error: refusal });
      await bridge.answer('list_rich_menus', list);
      await page.click('#registerButton');
      assert.deepEqual(await logLines(page, LINE_ADVICE.refused), [...statusLog(1, { upload: 'none' }), WARNING, refusal, LINE_ADVICE.refused]);
      // The fake answers at once: by the time the call is seen, the page has read the answer.
      await waitForCalls(page, 'list_rich_menus', 1);
      assert.equal(await page.$$eval('#cleanupActions button', (found) => found.length), 0, JSON.stringify(list));
      assert.deepEqual((await logLines(page)).at(-1), LINE_ADVICE.refused);
    }
  });

  test('settings that cannot be kept stop the registration before anything is created', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    const denied = 'Permission denied (os error 13)';
    await bridge.answer('write_output_file', { error: denied });
    await page.click('#registerButton');

    assert.deepEqual(await logLines(page, denied), [denied]);
    assert.deepEqual(await bridge.calls('create_rich_menu'), []);
    assert.deepEqual(await bridge.calls('write_registration_journal'), []);
    assert.deepEqual((await bridge.calls('write_output_file')).map(({ args }) => args.filename), [SNAPSHOT_NAME]);
  });

  test('a history file that cannot be written is logged, and the six ids stay exportable', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    const denied = 'Permission denied (os error 13)';
    await bridge.answer('write_output_file', SNAPSHOT_WRITTEN, { error: denied });
    await page.click('#registerButton');

    const lines = await logLines(page, denied);
    assert.deepEqual(lines, [...[1, 2, 3, 4, 5, 6].flatMap((number) => statusLog(number)), denied]);
    assert.deepEqual(
      (await bridge.calls('write_output_file')).map(({ args }) => args.filename),
      [SNAPSHOT_NAME, `richmenu-ids-${STAMP}.json`],
      'the latest file is not written after the history file failed',
    );
    // Nothing goes on any more, so the status line says why instead of "Registering rich menus...".
    assert.deepEqual(await statusLine(page), { text: denied, className: 'notice error' });
    assert.deepEqual(await buttonsEnabled(page), { registerButton: false, downloadIdsButton: true, downloadBodiesButton: true });
    assert.equal((await idsExportHint(page)).hidden, true);
    assert.deepEqual((await session.readState()).ids, [1, 2, 3, 4, 5, 6].map((number) => record(number)));
  });
});

describe('registration guards', () => {
  test('a failed validation at registration leaves the previous lists exportable', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    await page.click('#registerButton');
    await logLines(page, DONE_NOTE);
    await runEnded(page);
    const before = await session.readState();
    const sent = (await bridge.calls()).length;

    // A pre-check passes without a token; the registration then needs one.
    await page.fill('#tokenInput', ' ');
    await page.click('#validateButton');
    await logLines(page, TOKEN_NEEDED);
    await page.click('#registerButton');
    assert.deepEqual(await logLines(page, 'チャネルアクセストークンを入力してください'), ['チャネルアクセストークンを入力してください']);
    assert.deepEqual(await statusLine(page), { text: 'チャネルアクセストークンを入力してください', className: 'notice error' });
    assert.equal((await bridge.calls()).length, sent, 'nothing more was sent');

    const after = await session.readState();
    assert.deepEqual([after.ids, after.bodies], [before.ids, before.bodies]);
    assert.deepEqual(await buttonsEnabled(page), { registerButton: false, downloadIdsButton: true, downloadBodiesButton: true });
    await bridge.answer('save_output_file_dialog', { result: '/home/tester/richmenu-ids.json' });
    await page.click('#downloadIdsButton');
    await logLines(page, 'Saved: /home/tester/richmenu-ids.json');
    const [exported] = await bridge.calls('save_output_file_dialog');
    assert.equal(exported.args.contents, jsonText(before.ids));
  });

  test('without the bridge the registration stops with the bridge message', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t, { bridge: [] });
    const { page } = session;
    await prepareRegistration(session, shared.pictures);
    await page.click('#registerButton');
    assert.deepEqual(await logLines(page, BRIDGE_MISSING), [BRIDGE_MISSING]);
    assert.deepEqual(await statusLine(page), { text: BRIDGE_MISSING, className: 'notice error' });
    assert.deepEqual(await buttonsEnabled(page), { registerButton: false, downloadIdsButton: false, downloadBodiesButton: false });
  });

  test('a pre-check cannot start a second registration while one runs', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    // Hold the decoding of the next picture, so that a pre-check started now
    // is still running when a registration begins.
    await page.evaluate(() => {
      const decode = window.createImageBitmap;
      const held = new Promise((resolve) => {
        window.__releaseDecode = resolve;
      });
      let holdNext = true;
      window.__decoded = 0;
      window.createImageBitmap = async (...args) => {
        if (holdNext) {
          holdNext = false;
          await held;
        }
        const bitmap = await decode(...args);
        window.__decoded += 1;
        return bitmap;
      };
    });
    await page.click('#validateButton'); // held in its first picture
    await page.click('#validateButton'); // passes
    await logLines(page, PRECHECK_OK);

    await bridge.answer('create_rich_menu', { result: 'richmenu-1', gate: 'first' });
    await page.click('#registerButton');
    await waitForCalls(page, 'create_rich_menu', 1);
    // The held pre-check now checks its six pictures while the registration waits for LINE:
    // 6 for the passed pre-check, 6 for the registration, 6 for the held one.
    await page.evaluate(() => window.__releaseDecode());
    await page.waitForFunction(() => window.__decoded === 18);
    await page.click('#validateButton'); // while the registration runs
    await page.waitForTimeout(300);
    assert.deepEqual(await logLines(page), [`Creating ${menuName(1)}...`]);
    assert.equal((await buttonsEnabled(page)).registerButton, false);

    await bridge.release('first');
    const lines = await logLines(page, DONE_NOTE);
    assert.equal(lines.filter((line) => line.startsWith('Creating ')).length, 6);
    assert.equal(lines.includes(PRECHECK_OK), false);
    assert.equal((await bridge.calls('create_rich_menu')).length, 6);
    assert.equal((await buttonsEnabled(page)).registerButton, false, 'no pre-check result re-enabled registering');
  });
});
