// Starting the real application for end-to-end tests: a temporary home folder, the testable
// binary under WebKitWebDriver, and waiting for the page's start-up.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makePng } from '../browser/png.mjs';
import { startMock } from './mock.mjs';
import { startSession } from './webdriver.mjs';

export const testableBinary = process.env.KOBARO_TESTABLE_BINARY;
export const shippedBinary = process.env.KOBARO_SHIPPED_BINARY;

export function makeHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-home-'));
}

export function saveFolder(home) {
  return path.join(home, 'Documents', 'KobaroLineTool');
}

// A registration names its files and menus by the second it begins in (UTC). A window moves its
// run to the next second after its own last one, but knows nothing of a window before it, as
// after a restart. Resolves once the clock has passed the second of every registration whose
// files are in the save folder of `home`.
export async function pastLastRegistrationSecond(home) {
  const folder = saveFolder(home);
  const stamps = fs.existsSync(folder)
    ? fs.readdirSync(folder).flatMap((name) => name.match(/-(\d{14})(?:-\d+)?\.json$/)?.slice(1) ?? [])
    : [];
  const last = stamps.sort().at(-1) ?? '';
  const now = () => new Date().toISOString().replace(/\D/g, '').slice(0, 14);
  while (now() <= last) await new Promise((resolve) => setTimeout(resolve, 20));
}

// Opens the application (the testable binary unless `binary` names another copy) with `env` added
// (HOME defaults to a fresh temporary folder) and waits until the page has written its runtime line.
export async function openApp(env = {}, { binary = testableBinary } = {}) {
  const home = env.HOME ?? makeHome();
  const session = await startSession(binary, { XDG_CONFIG_HOME: '', ...env, HOME: home });
  try {
    await session.waitFor(
      "return document.getElementById('runtimeStatus')?.textContent !== 'Runtime: checking...'",
    );
  } catch (error) {
    await session.close();
    throw error;
  }
  session.home = home;
  return session;
}

// A loopback mock of the Messaging API, a fresh home folder and the application opened on both.
// `prepare(home, mock)` runs before the start, for files the test needs there, and may answer
// more environment for the application.
export async function openAppWithMock(prepare = () => ({})) {
  const mock = await startMock();
  try {
    const home = makeHome();
    const env = await prepare(home, mock);
    const app = await openApp({ ...mock.env, HOME: home, ...env });
    return { mock, home, app };
  } catch (error) {
    await mock.stop();
    throw error;
  }
}

export async function closeAppAndMock({ app, mock }) {
  await app?.close();
  await mock?.stop();
}

// Writes status1.png … status6.png into `folder` (made if missing): 2500x1686 PNGs, each in a
// grey of its own unless `optionsOf(index)` gives other options of makePng.
export function writeStatusPictures(folder, optionsOf = (index) => ({ shade: 0x20 * (index + 1) })) {
  fs.mkdirSync(folder, { recursive: true });
  return Array.from({ length: 6 }, (_, index) => {
    const file = path.join(folder, `status${index + 1}.png`);
    const bytes = makePng({ width: 2500, height: 1686, ...optionsOf(index) });
    fs.writeFileSync(file, bytes);
    return { file, name: path.basename(file), bytes };
  });
}

// The registration log as the page shows it.
export function logText(session) {
  return session.execute("return document.getElementById('logOutput').textContent");
}

// Fills the registration form as a user would: the token, a link on box A for all statuses and
// the six status pictures status1.png … status6.png of `pictureFolder`; waits until all six are
// accepted.
export async function fillRegistrationForm(session, token, pictureFolder, { timeoutMs = 60_000 } = {}) {
  await session.sendKeys('#tokenInput', token);
  await setShopLink(session);
  for (let index = 0; index < 6; index += 1) {
    await session.sendKeys(`[data-image="${index}"]`, path.join(pictureFolder, `status${index + 1}.png`));
  }
  await session.waitFor("return document.querySelectorAll('#imageList .status.ok').length === 6", { timeoutMs });
}

// Calls a bridge command from the page; answers { ok } or { error }.
export async function invoke(session, command, args) {
  return session.evaluate(
    `try { return { ok: await window.__KOBARO__.core.invoke(args[0], args[1]) }; }
     catch (error) { return { error }; }`,
    command,
    args,
  );
}

// Clicks a control after bringing it to the middle of the window, as a user would scroll: the
// save bar sticks to the bottom and can cover a control scrolled just into view.
export async function clickInView(session, selector) {
  await session.execute(`document.querySelector(${JSON.stringify(selector)}).scrollIntoView({ block: 'center' })`);
  await session.click(selector);
}

// Area A opens the shop's page, which is what the pre-check needs of the actions.
export async function setShopLink(session) {
  await session.execute(`const type = document.querySelector('[data-action-type="A"]');
    type.value = 'link';
    type.dispatchEvent(new Event('input', { bubbles: true }));
    type.dispatchEvent(new Event('change', { bubbles: true }));`);
  await session.sendKeys('[data-action-label="A"]', 'お店');
  await session.sendKeys('[data-action-value="A"]', 'https://example.com/shop');
}
