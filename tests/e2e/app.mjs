// Starting the real application for end-to-end tests: a temporary home folder, the testable
// binary under WebKitWebDriver, and waiting for the page's start-up.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from './webdriver.mjs';

export const testableBinary = process.env.KOBARO_TESTABLE_BINARY;
export const shippedBinary = process.env.KOBARO_SHIPPED_BINARY;

export function makeHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-home-'));
}

export function saveFolder(home) {
  return path.join(home, 'Documents', 'KobaroLineTool');
}

// Opens the application with `env` added (HOME defaults to a fresh temporary folder) and waits
// until the page has written its runtime line.
export async function openApp(env = {}) {
  const home = env.HOME ?? makeHome();
  const session = await startSession(testableBinary, { XDG_CONFIG_HOME: '', ...env, HOME: home });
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

// Calls a bridge command from the page; answers { ok } or { error }.
export async function invoke(session, command, args) {
  return session.evaluate(
    `try { return { ok: await window.__KOBARO__.core.invoke(args[0], args[1]) }; }
     catch (error) { return { error }; }`,
    command,
    args,
  );
}
