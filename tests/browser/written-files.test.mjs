// Everything a shop's registration writes, to the byte: the kept settings, the ids files, the
// exports and the saved settings file, compared with what this tool wrote before the phone trial
// came (written-files.json). The store service and a shop's own tools read these files, so a
// user who never tries a menu on a phone must get exactly the same bytes, and no other file.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { TEST_OPTIONS } from './harness.mjs';
import { flowHarness, logLines, openReadyToRegister, runEnded, setAction } from './flows.mjs';

const EXPECTED = JSON.parse(fs.readFileSync(new URL('./fixtures/written-files.json', import.meta.url), 'utf8'));
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';

const shared = flowHarness();

test('a registration, its exports and the saved settings write the same bytes as before, and nothing else', TEST_OPTIONS, async (t) => {
  const session = await openReadyToRegister(shared.harness, t, shared.pictures);
  const { page, bridge } = session;
  // A shop's usual settings: a chat bar text of its own, a common text action and one status's own.
  await page.fill('#chatBarTextInput', 'お店メニュー');
  await setAction(page, 'B', { type: 'text', label: 'あいさつ', value: 'こんにちは' });
  await page.selectOption('#actionScopeSelect', '2');
  await page.check('[data-action-override="C"]');
  await setAction(page, 'C', { type: 'link', label: '休業のお知らせ', value: 'https://example.com/closed' });
  await page.click('#validateButton');
  await page.waitForFunction(() => !document.getElementById('registerButton').disabled, null, { timeout: 15_000 });
  await page.click('#registerButton');
  await logLines(page, DONE_NOTE);
  await runEnded(page);

  await bridge.handle('save_output_file_dialog', (args) => `/home/tester/Desktop/${args.filename}`);
  for (const button of ['#downloadIdsButton', '#downloadBodiesButton', '#saveConfigButton']) await page.click(button);
  await page.waitForFunction(() => window.__fakeBridge.calls.filter((call) => call.command === 'save_output_file_dialog').length === 3, null, {
    timeout: 15_000,
  });

  const written = (await bridge.calls()).filter(({ command }) => ['write_output_file', 'save_output_file_dialog', 'write_text_file'].includes(command));
  assert.deepEqual(
    written.map(({ command, args }) => ({ command, filename: args.filename ?? args.path, contents: args.contents })),
    EXPECTED,
  );
  assert.deepEqual(session.errors, []);
});
