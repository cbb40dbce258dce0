// A registration broken at each of its twelve calls in turn (creation n refused, upload n
// failing): the FAILED file, the lists, the export buttons and the log follow the failure path,
// and every menu that LINE created is named in the FAILED file.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { TEST_OPTIONS } from './harness.mjs';
import {
  SAVE_FOLDER,
  buttonsEnabled,
  logLines,
  flowHarness,
  prepareRegistration,
  scriptWorkingBridge,
  statusLine,
  START,
  SNAPSHOT_NAME,
  STAMP,
  STOPPED,
  WARNING,
} from './flows.mjs';

const FAILED_PATH = `${SAVE_FOLDER}/richmenu-ids-FAILED-${STAMP}.json`;

const shared = flowHarness();

const jsonText = (value) => JSON.stringify(value, null, 2);

// The calls of a registration in order; the failing one is given as its kind and status.
const CALLS = [1, 2, 3, 4, 5, 6].flatMap((number) => [
  { kind: 'create', number },
  { kind: 'upload', number },
]);

// The log the failure path must leave when the call `failing` fails with `error`.
function expectedLog({ kind, number }, error) {
  const lines = [];
  for (let n = 1; n < number; n += 1) {
    lines.push(`Creating kobaro-${STAMP}-${n}...`, `Created id: richmenu-${n}`, `Uploading image ${n}...`, `Created ${n}: richmenu-${n}`);
  }
  lines.push(`Creating kobaro-${STAMP}-${number}...`);
  if (kind === 'upload') lines.push(`Created id: richmenu-${number}`, `Uploading image ${number}...`);
  const created = kind === 'upload' ? number : number - 1;
  if (created > 0) lines.push(`途中まで作成されたIDを保存しました: ${FAILED_PATH}`);
  // LINE's side failed: the advice says so and to try later.
  lines.push(WARNING, error, LINE_ADVICE.lineSide);
  return lines;
}

for (const failing of CALLS) {
  const name = `${failing.kind} ${failing.number} failing`;
  test(name, TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
    const { page, bridge } = session;
    await page.clock.setFixedTime(START);
    await scriptWorkingBridge(bridge);
    await prepareRegistration(session, shared.pictures);

    // The calls before the failing one succeed; LINE's refusal of a creation creates nothing.
    const error = `LINE API error 500: {"message":"drill: ${name}"}`;
    const succeeding = failing.number - 1;
    const command = failing.kind === 'create' ? 'create_rich_menu' : 'upload_rich_menu_image';
    const before = Array.from({ length: succeeding }, (_, i) => ({ result: failing.kind === 'create' ? `richmenu-${i + 1}` : null }));
    await bridge.answer(command, ...before, { error });
    await page.click('#registerButton');

    const log = expectedLog(failing, error);
    assert.deepEqual(await logLines(page, log.at(-1)), log);
    assert.deepEqual(await statusLine(page), { text: STOPPED, className: 'notice error' });

    // The calls stop at the failing one; what LINE holds is every creation answered with an id.
    const calls = await bridge.calls();
    const failingIndex = CALLS.indexOf(failing);
    // Every answered call is followed by the journal; once the FAILED file is written the journal
    // goes. Without any record, LINE's list tells whether the first creation made a menu after all.
    assert.deepEqual(
      calls.map(({ command: called }) => called),
      [
        ...Array(6).fill('validate_rich_menu'),
        'write_output_file',
        ...CALLS.slice(0, failingIndex).flatMap(({ kind }) => [
          kind === 'create' ? 'create_rich_menu' : 'upload_rich_menu_image',
          'write_registration_journal',
        ]),
        failing.kind === 'create' ? 'create_rich_menu' : 'upload_rich_menu_image',
        ...(failingIndex > 0 ? ['write_output_file', 'remove_registration_journal'] : ['list_rich_menus']),
      ],
    );
    const creations = Math.floor(failingIndex / 2) + (failing.kind === 'upload' ? 1 : 0);
    const createdAtLine = Array.from({ length: creations }, (_, i) => `richmenu-${i + 1}`);
    const state = await session.readState();
    assert.deepEqual(state.ids.map(({ richMenuId }) => richMenuId), createdAtLine);
    assert.deepEqual(
      state.ids.map(({ uploadStatus }) => uploadStatus),
      createdAtLine.map((_, i) => (failing.kind === 'upload' && i === failing.number - 1 ? 'created' : 'ready')),
    );
    assert.deepEqual(state.bodies.map(({ number }) => number), Array.from({ length: failing.number }, (_, i) => i + 1));

    const [snapshot, ...writes] = (await bridge.calls('write_output_file')).map(({ args }) => args);
    assert.equal(snapshot.filename, SNAPSHOT_NAME);
    if (createdAtLine.length > 0) {
      assert.deepEqual(writes, [{ filename: `richmenu-ids-FAILED-${STAMP}.json`, contents: jsonText(state.ids) }]);
      assert.deepEqual(JSON.parse(writes[0].contents).map(({ richMenuId }) => richMenuId), createdAtLine);
    } else {
      assert.deepEqual(writes, [], 'nothing was created, so no FAILED file');
    }
    // A set short of six never goes to the store service; the bodies, for registering by hand, do.
    assert.deepEqual(await buttonsEnabled(page), { registerButton: false, downloadIdsButton: false, downloadBodiesButton: true });

    // The bodies export hands over exactly what the list holds.
    await bridge.handle('save_output_file_dialog', (args) => `/home/tester/Desktop/${args.filename}`);
    await page.click('#downloadBodiesButton');
    await logLines(page, 'Saved: /home/tester/Desktop/richmenu-bodies.json');
    const exported = (await bridge.calls('save_output_file_dialog')).map(({ args }) => args);
    assert.deepEqual(exported, [{ filename: 'richmenu-bodies.json', contents: jsonText(state.bodies) }]);
    assert.deepEqual(session.errors, []);
  });
}
