// The registration journal as the page uses it: a run's records follow each
// answer to disk, a journal that cannot be written stops the run through its
// failure path, the journal goes only once a file holds the ids, and at
// start-up a journal left by a run that died is reported in the log.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import {
  SAVE_FOLDER,
  logLines,
  flowHarness,
  openReadyToRegister,
  statusLine,
  waitForCalls,
  SNAPSHOT_NAME,
  SNAPSHOT_WRITTEN,
  STAMP,
  STOPPED,
  WARNING,
} from './flows.mjs';

const shared = flowHarness();

const RECOVERED = '前回の登録が途中で終了していたため、作成済みIDを保存しました: ';
const LEFT_RECORDS = [{ number: 1, name: 'kobaro-20250130120000-1', richMenuId: 'richmenu-a', uploadStatus: 'created' }];

// Sets the start-up answer of the recovery before the page's scripts run.
const recoveryAnswer = (answer) => (page) =>
  page.addInitScript((scripted) => {
    window.__fakeBridge.queues.recover_registration_journals = [scripted];
  }, answer);

const openReady = (t, options) => openReadyToRegister(shared.harness, t, shared.pictures, options);

describe('start-up recovery', () => {
  test('asks once at start and names each FAILED file made from a left journal', TEST_OPTIONS, async (t) => {
    const left = [
      { fileName: 'richmenu-ids-FAILED-20250130120000.json', contents: JSON.stringify(LEFT_RECORDS, null, 2) },
      { fileName: 'richmenu-ids-FAILED-20250130130000-2.json', contents: '[]' },
    ].map((file) => ({ ...file, path: `${SAVE_FOLDER}/${file.fileName}` }));
    const session = await shared.harness.openFor(t, { beforeLoad: recoveryAnswer({ result: left }) });
    assert.deepEqual(
      session.startupCalls.map(({ command, args }) => [command, args]),
      // Besides the phone trial's record, read once at every start.
      [
        ['recover_registration_journals', {}],
        ['read_output_file', { filename: 'kobaro-phone-trial.json' }],
      ],
    );
    const lines = left.map(({ path }) => `${RECOVERED}${path}`);
    assert.deepEqual(await logLines(session.page, lines.at(-1)), lines);
    assert.deepEqual(session.errors, []);
  });

  test('a recovery that fails is logged with the system text and the page works on', TEST_OPTIONS, async (t) => {
    const denied = 'Permission denied (os error 13)';
    const session = await shared.harness.openFor(t, { beforeLoad: recoveryAnswer({ error: denied }) });
    const line = `前回の登録の記録を確認できませんでした: ${denied}`;
    assert.deepEqual(await logLines(session.page, line), [line]);
  });

  test('a registration waits until the recovery has settled', TEST_OPTIONS, async (t) => {
    const session = await openReady(t, { beforeLoad: recoveryAnswer({ result: [], gate: 'recovery' }) });
    const { page, bridge } = session;
    await page.click('#registerButton');
    await page.waitForTimeout(300);
    assert.deepEqual(await bridge.calls('create_rich_menu'), []);
    await bridge.release('recovery');
    await waitForCalls(page, 'create_rich_menu', 6);
  });
});

describe('journal during a run', () => {
  test('a journal that cannot be written stops the run and the FAILED file keeps the ids', TEST_OPTIONS, async (t) => {
    const full = 'No space left on device (os error 28)';
    const session = await openReady(t);
    const { page, bridge } = session;
    // The journal after creation 1 and upload 1 is written; the one after creation 2 is not.
    await bridge.answer('write_registration_journal', { result: 'j' }, { result: 'j' }, { error: full });
    await page.click('#registerButton');

    const failedPath = `${SAVE_FOLDER}/richmenu-ids-FAILED-${STAMP}.json`;
    assert.deepEqual((await logLines(page, full)).slice(-4), [
      `Creating kobaro-${STAMP}-2...`,
      `途中まで作成されたIDを保存しました: ${failedPath}`,
      WARNING,
      full,
    ]);
    assert.deepEqual(await statusLine(page), { text: STOPPED, className: 'notice error' });
    const [snapshot, failed] = (await bridge.calls('write_output_file')).map(({ args }) => args);
    assert.equal(snapshot.filename, SNAPSHOT_NAME);
    assert.equal(failed.filename, `richmenu-ids-FAILED-${STAMP}.json`);
    assert.deepEqual(
      JSON.parse(failed.contents).map(({ richMenuId, uploadStatus }) => [richMenuId, uploadStatus]),
      [['richmenu-1', 'ready'], ['richmenu-2', 'created']],
    );
    assert.equal((await bridge.calls('remove_registration_journal')).length, 1);
  });

  test('when the FAILED file cannot be written the journal stays for the next start', TEST_OPTIONS, async (t) => {
    const session = await openReady(t);
    const { page, bridge } = session;
    const unreachable = 'error sending request for url (https://api-data.line.me/v2/bot/richmenu/richmenu-2/content)';
    await bridge.answer('upload_rich_menu_image', { result: null }, { error: unreachable });
    await bridge.answer('write_output_file', SNAPSHOT_WRITTEN, { error: 'Permission denied (os error 13)' });
    await page.click('#registerButton');
    await logLines(page, unreachable);
    const journals = await bridge.calls('write_registration_journal');
    assert.equal(journals.length, 3, 'after creation 1, upload 1 and creation 2');
    assert.deepEqual(
      JSON.parse(journals.at(-1).args.contents).map(({ uploadStatus }) => uploadStatus),
      ['ready', 'created'],
    );
    assert.deepEqual(await bridge.calls('remove_registration_journal'), []);
  });
});
