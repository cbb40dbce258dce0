// Section 5's "コバロに読み込み済みにする" after a registration: the owner's word that the store
// service has the new ids, kept in a file, and section 6's marks following it.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import { STAMP, flowHarness, logLines, openReadyToRegister } from './flows.mjs';
import { answerMenuSources } from './menu-sources.mjs';

const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const LOADED_FILE = 'richmenu-loaded-in-kobaro.json';
const HINT = 'コバロで新しいIDを読み込んで保存したら押してください。押すまでは、以前の登録を削除する前に確認します。';
const MARKED = '2025/01/31 09:15:02 の登録をコバロで使用中として記録しました。';
const IDS = [1, 2, 3, 4, 5, 6].map((number) => `richmenu-${number}`);

const shared = flowHarness();

// A session that has just registered the six menus richmenu-1 … richmenu-6 at START; what the page
// writes lands among the files section 6 reads, and LINE lists what was created.
async function openRegistered(t) {
  const session = await openReadyToRegister(shared.harness, t, shared.pictures);
  const { page, bridge } = session;
  await answerMenuSources(session, {});
  await bridge.handle('write_output_file', ({ filename, contents }) => {
    window.__menuSources.files[filename] = contents;
    return `/home/tester/Documents/KobaroLineTool/${filename}`;
  });
  await bridge.handle('list_rich_menus', () => ({
    richmenus: window.__fakeBridge.calls
      .filter(({ command }) => command === 'create_rich_menu')
      .map(({ args }, index) => ({ richMenuId: `richmenu-${index + 1}`, name: args.body.name })),
  }));
  await page.click('#registerButton');
  await logLines(page, DONE_NOTE);
  await page.waitForSelector('#storeServiceMark button');
  return session;
}

const control = (page) =>
  page.$eval('#storeServiceMark', (place) => ({
    inExportStep: place.parentElement.classList.contains('export-step'),
    button: place.querySelector('button')?.textContent ?? null,
    lines: Array.from(place.querySelectorAll('p'), (line) => line.textContent),
  }));
const marks = (page) => page.$$eval('#menuList .menu-item', (rows) => rows.map((row) => row.querySelector('.menu-mark')?.textContent ?? ''));

describe('saying the store service has the new ids', () => {
  test('offered under the ids export after a registration; pressed, it writes the file and says so', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openRegistered(t);
    assert.deepEqual(await control(page), { inExportStep: true, button: 'コバロに読み込み済みにする', lines: [HINT] });
    await bridge.forgetCalls();

    await page.click('#storeServiceMark button');
    await page.waitForFunction(() => !document.querySelector('#storeServiceMark button'));
    assert.deepEqual(await control(page), { inExportStep: true, button: null, lines: [MARKED] });
    assert.deepEqual(await bridge.calls('write_output_file'), [
      {
        command: 'write_output_file',
        args: { filename: LOADED_FILE, contents: JSON.stringify({ registration: STAMP, richMenuIds: IDS }, null, 2) },
        via: 'core',
      },
    ]);
  });

  test('a listed section 6 is listed again with the new set in use; its own button says the same', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openRegistered(t);
    await page.click('#loadMenusButton');
    await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-item').length === 6);
    assert.deepEqual(await marks(page), Array(6).fill('コバロ読み込み未確認'));
    assert.deepEqual(await page.$$eval('[data-mark-loaded]', (buttons) => buttons.map((button) => button.dataset.markLoaded)), [STAMP]);

    await page.click('#storeServiceMark button');
    await page.waitForFunction(() => document.querySelector('#menuList .menu-mark')?.textContent === '使用中');
    assert.deepEqual(await marks(page), Array(6).fill('使用中'));
    assert.equal(await page.$$eval('[data-mark-loaded]', (buttons) => buttons.length), 0);
    assert.equal((await bridge.calls('list_rich_menus')).length, 2);
  });

  test('pressed in section 6 instead, the control under the export says it is recorded', TEST_OPTIONS, async (t) => {
    const { page } = await openRegistered(t);
    await page.click('#loadMenusButton');
    await page.click(`[data-mark-loaded="${STAMP}"]`);
    await page.waitForFunction(() => !document.querySelector('#storeServiceMark button'));
    assert.deepEqual((await control(page)).lines, [MARKED]);
    await page.waitForFunction(() => document.querySelector('#menuList .menu-mark')?.textContent === '使用中');
  });

  test('a write that fails is logged and the button can be pressed again', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openRegistered(t);
    const full = 'No space left on device (os error 28)';
    await bridge.answer('write_output_file', { error: full });
    await page.click('#storeServiceMark button');
    assert.equal((await logLines(page, full)).at(-1), full);
    assert.deepEqual(await control(page), { inExportStep: true, button: 'コバロに読み込み済みにする', lines: [HINT] });
    assert.equal(await page.$eval('#storeServiceMark button', (button) => button.disabled), false);
    await page.click('#storeServiceMark button');
    await page.waitForFunction(() => !document.querySelector('#storeServiceMark button'));
    assert.equal((await bridge.calls('write_output_file')).at(-1).args.filename, LOADED_FILE);
  });
});
