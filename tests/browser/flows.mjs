// Shared set-up for the tests of the page's flows: six status pictures, filling
// the form as a user would, scripted bridge answers and waiting for the panes.

import { after, before } from 'node:test';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { makePng } from './png.mjs';

export const SAVE_FOLDER = '/home/tester/Documents/KobaroLineTool';

// A registration started at 09:15:02 in Japan on 2025-01-31, and the texts of its failure path.
export const START = Date.parse('2025-01-31T00:15:02.123Z');
export const STAMP = '20250131001502';
export const WARNING =
  '注意: 作成済みIDはLINE上に残っています。失敗ファイルを確認してから手動削除してください。';
export const STOPPED = '登録が途中で停止しました。現在使用中のIDは変更しないでください。';
// What the line beside a disabled "③richMenuIdを書き出し" says would open it.
export const IDS_WAITING = '6件の登録が終わると書き出せます';
export const IDS_STOPPED = '登録が途中で停止したため書き出せません。6件の登録が終わると書き出せます';
export const IDS_DELETED = '登録したリッチメニューをLINEから削除したため書き出せません。6件の登録が終わると書き出せます';
// Every registration first keeps its settings beside the ids files.
export const SNAPSHOT_NAME = `richmenu-config-${STAMP}.json`;
export const SNAPSHOT_WRITTEN = { result: `${SAVE_FOLDER}/${SNAPSHOT_NAME}` };
const WAIT_MS = 15_000;

// Six small pictures of the rich menu size in six greys, so that every upload
// can be matched to its status.
export function makeStatusPictures() {
  return Array.from({ length: 6 }, (_, index) => ({
    name: `status${index + 1}.png`,
    type: 'image/png',
    bytes: makePng({ width: 2500, height: 1686, shade: 0x30 + 0x20 * index }),
  }));
}

// One harness for all of a test file's flows and the six pictures they choose, both ready once the
// file's `before` has run.
export function flowHarness() {
  const shared = { harness: null, pictures: null };
  before(async () => {
    shared.harness = await startHarness();
    shared.pictures = makeStatusPictures();
  }, TEST_OPTIONS);
  after(() => shared.harness?.close());
  return shared;
}

export async function chooseStatusPictures(session, pictures) {
  for (const [index, picture] of pictures.entries()) {
    await session.chooseFile(`[data-image="${index}"]`, picture);
  }
  await session.page.waitForFunction(
    (count) => document.querySelectorAll('#imageList .status.ok').length === count,
    pictures.length,
    { timeout: WAIT_MS },
  );
}

export async function setAction(page, letter, { type, label = '', value = '' }) {
  await page.selectOption(`[data-action-type="${letter}"]`, type);
  await page.fill(`[data-action-label="${letter}"]`, label);
  await page.fill(`[data-action-value="${letter}"]`, value);
}

export const SHOP_LINK = { type: 'link', label: 'お店', value: 'https://example.com/shop' };

// Types a token, waits until the account line has had its answer, and forgets
// the calls made so far: the test then sees only the calls of its own flow.
export async function enterToken(session, token) {
  await session.page.fill('#tokenInput', token);
  await session.page.waitForFunction(() => document.getElementById('accountStatus').textContent !== '登録先を確認しています…', null, {
    timeout: WAIT_MS,
  });
  await session.bridge.forgetCalls();
}

// Pictures, a common link on box A and a token, then a passed pre-check, whose
// calls are forgotten.
export async function prepareRegistration(session, pictures, { token = 'tok-123' } = {}) {
  const { page } = session;
  await chooseStatusPictures(session, pictures);
  await setAction(page, 'A', SHOP_LINK);
  await enterToken(session, token);
  await page.click('#validateButton');
  await page.waitForFunction(() => !document.getElementById('registerButton').disabled, null, { timeout: WAIT_MS });
  await session.bridge.forgetCalls();
}

// How the page names the account that scriptAccount describes.
export const ACCOUNT_NAME = 'コバロ 本店（@216ru5ga）';

// The fake LINE names the shop's account for every token.
export async function scriptAccount(bridge) {
  await bridge.handle('get_bot_info', () => ({
    userId: 'U4af4980629',
    basicId: '@216ru5ga',
    displayName: 'コバロ 本店',
    chatMode: 'chat',
    markAsReadMode: 'manual',
  }));
}

// A session (from harness.openFor) in Japan's time zone at START with a working
// bridge and a passed pre-check: ready to register.
export async function openReadyToRegister(harness, t, pictures, options = {}) {
  const session = await harness.openFor(t, { timezoneId: 'Asia/Tokyo', ...options });
  await session.page.clock.setFixedTime(START);
  await scriptWorkingBridge(session.bridge);
  await prepareRegistration(session, pictures);
  return session;
}

// The fake LINE: the shop's account, every body valid, ids richmenu-1,
// richmenu-2, ... in order of creation, every upload accepted, every automatic
// save answered with its path.
export async function scriptWorkingBridge(bridge) {
  await scriptAccount(bridge);
  await bridge.handle('validate_rich_menu', () => null);
  await bridge.handle('create_rich_menu', () => {
    const created = window.__fakeBridge.calls.filter((call) => call.command === 'create_rich_menu').length;
    return `richmenu-${created}`;
  });
  await bridge.handle('upload_rich_menu_image', () => null);
  await bridge.handle('write_output_file', (args) => `/home/tester/Documents/KobaroLineTool/${args.filename}`);
}

export function waitForCalls(page, command, count) {
  return page.waitForFunction(
    ([name, wanted]) => window.__fakeBridge.calls.filter((call) => call.command === name).length >= wanted,
    [command, count],
    { timeout: WAIT_MS },
  );
}

// Waits until the pane's last line is `lastLine`, then returns all its lines,
// so that a wrong outcome fails on the full log rather than on a time-out.
export async function paneLines(page, selector, lastLine) {
  if (lastLine !== undefined) {
    await page
      .waitForFunction(([sel, line]) => document.querySelector(sel).textContent.endsWith(`${line}\n`), [selector, lastLine], {
        timeout: WAIT_MS,
      })
      .catch(() => {});
  }
  const text = await page.textContent(selector);
  return text === '' ? [] : text.replace(/\n$/, '').split('\n');
}

export const logLines = (page, lastLine) => paneLines(page, '#logOutput', lastLine);
export const envLines = (page, lastLine) => paneLines(page, '#envCheckOutput', lastLine);

// The end of the completed run of `stamp`. Its closing line is logged before it loads its offers
// (modules of their own), and the last of them, to record that the store service has the new ids,
// ends the run: a pre-check or a registration clicked before that is ignored, and a list shown
// meanwhile is fetched again when it ends.
export function runEnded(page, stamp = STAMP) {
  return page.waitForSelector(`#storeServiceMark[data-registration="${stamp}"] button`, { timeout: WAIT_MS });
}

// Chooses a settings file as the user would and waits until the page has said how loading it
// went: the file is read a task or more after the choice, and the status line may hold the same
// text from an earlier load, so it is its being written again that counts.
export async function loadSettingsFile(session, text, name = 'richmenu-config.json') {
  const { page } = session;
  await page.evaluate(() => {
    window.__statusWritten = false;
    new MutationObserver((records, observer) => {
      window.__statusWritten = true;
      observer.disconnect();
    }).observe(document.getElementById('actionStatus'), { childList: true, characterData: true, subtree: true });
  });
  await session.chooseFile('#loadConfigInput', { name, type: 'application/json', bytes: Buffer.from(text) });
  await page.waitForFunction(() => window.__statusWritten, null, { timeout: WAIT_MS });
}

export function statusLine(page) {
  return page.$eval('#actionStatus', (line) => ({ text: line.textContent, className: line.className }));
}

export function idsExportHint(page) {
  return page.$eval('#idsExportHint', (line) => ({ hidden: line.hidden, text: line.textContent }));
}

// The line beside a control that tells what its last use came to; null before it had any.
export function resultBeside(page, key) {
  return page.evaluate((name) => {
    const line = document.querySelector(`[data-result-of="${name}"]`);
    return line && { text: line.textContent, className: line.className };
  }, key);
}

export function buttonsEnabled(page) {
  return page.evaluate(() =>
    Object.fromEntries(
      ['registerButton', 'downloadIdsButton', 'downloadBodiesButton'].map((id) => [id, !document.getElementById(id).disabled]),
    ),
  );
}
