// Drives the page in Debian's Chromium: a loopback server for page/, one
// browser per test file, and per test a fresh context whose command bridge is
// a scriptable fake that records every call.

import { execFile } from 'node:child_process';
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

const PAGE_DIR = fileURLToPath(new URL('../../page/', import.meta.url));
// The chart library the build places beside the shipped page, here straight from node_modules.
const CHART_DIST = fileURLToPath(new URL('../../node_modules/uplot/dist/', import.meta.url));
const VENDOR_FILES = { '/vendor/uplot.js': 'uPlot.esm.js', '/vendor/uplot.css': 'uPlot.min.css' };
// The phrase parser, joined from the same entry as the build joins it, once per test file.
const PHRASE_PARSER = '/vendor/budoux-ja.js';
const PHRASE_PARSER_ENTRY = fileURLToPath(new URL('../../tools/phrase-parser.js', import.meta.url));
let phraseParser = null;

function joinedPhraseParser() {
  phraseParser ??= promisify(execFile)('esbuild', [PHRASE_PARSER_ENTRY, '--bundle', '--format=esm', '--charset=utf8', '--log-level=warning'], {
    timeout: 10_000,
    encoding: 'buffer',
  }).then(({ stdout }) => stdout);
  return phraseParser;
}

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

const CHROMIUM_LAUNCH = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  timeout: 30_000,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

export const DESKTOP_VIEWPORT = { width: 1180, height: 820 };
const ACTION_TIMEOUT_MS = 10_000;

// Per-test bound for node:test: test(name, TEST_OPTIONS, fn).
export const TEST_OPTIONS = { timeout: 60_000 };

// ---------------------------------------------------------------------------
// Page server: the files of page/, and index.html for any other path, as the
// application shell answers them.

async function resolvePageFile(urlPath) {
  if (urlPath.split('?')[0] === PHRASE_PARSER) return { body: await joinedPhraseParser(), type: CONTENT_TYPES['.js'] };
  const vendored = VENDOR_FILES[urlPath.split('?')[0]];
  if (vendored) return { body: await readFile(path.join(CHART_DIST, vendored)), type: CONTENT_TYPES[path.extname(vendored)] };
  const relative = decodeURIComponent(urlPath.split('?')[0]).replace(/^\/+/, '');
  const candidate = path.resolve(PAGE_DIR, relative);
  const type = CONTENT_TYPES[path.extname(candidate)];
  if (candidate.startsWith(PAGE_DIR) && type) {
    try {
      return { body: await readFile(candidate), type };
    } catch {
      // Falls through to the start page.
    }
  }
  return { body: await readFile(path.join(PAGE_DIR, 'index.html')), type: CONTENT_TYPES['.html'] };
}

export async function startPageServer() {
  const server = http.createServer(async (request, response) => {
    try {
      const { body, type } = await resolvePageFile(request.url);
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      response.end(body);
    } catch (error) {
      response.writeHead(500, { 'Content-Type': 'text/plain' });
      response.end(String(error));
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

// ---------------------------------------------------------------------------
// Fake command bridge, installed before the page's own scripts run.
// `places` says where the shell would put invoke: 'core' (public interface,
// core group), 'public' (directly on the public interface), 'internal'.

function installFakeBridge(places) {
  // The registration journal's commands answer as on a healthy disk with no
  // journal left behind, unless a test says otherwise.
  const journalFolder = '/home/tester/Documents/KobaroLineTool';
  // Every deletion first keeps the menus' statistics: unless a test says otherwise, LINE withholds
  // them (as below its privacy threshold) and the statistics file is written.
  const handlers = {
    recover_registration_journals: () => [],
    write_registration_journal: ({ timestamp }) => `${journalFolder}/.richmenu-ids-journal-${timestamp}.json`,
    remove_registration_journal: () => null,
    // The save folder holds no file a test did not give it.
    read_output_file: () => null,
    get_rich_menu_stats_summary: ({ richMenuId }) => ({ richMenuId }),
    get_rich_menu_stats_daily: ({ richMenuId }) => ({ richMenuId }),
    write_output_file: ({ filename }) => {
      if (!/^richmenu-stats-/.test(filename)) throw `fake bridge: no answer scripted for write_output_file`;
      return `${journalFolder}/${filename}`;
    },
  };
  // pending: the calls not answered yet.
  const fake = { calls: [], queues: {}, handlers, gates: {}, pending: 0 };

  const gate = (name) => {
    fake.gates[name] ??= (() => {
      let open;
      const opened = new Promise((resolve) => {
        open = resolve;
      });
      return { opened, open };
    })();
    return fake.gates[name];
  };
  fake.release = (name) => gate(name).open();

  const answerFromQueue = async (answer) => {
    if (answer.delayMs) await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
    if (answer.gate) await gate(answer.gate).opened;
    if ('error' in answer) throw answer.error;
    return answer.result ?? null;
  };

  const answerCall = async (call) => {
    const queued = fake.queues[call.command]?.shift();
    if (queued) return answerFromQueue(queued);
    const handler = fake.handlers[call.command];
    if (handler) return handler(call.args, call);
    throw `fake bridge: no answer scripted for ${call.command}`;
  };

  // Like the real bridge: resolves with a JSON-shaped result or rejects with a text.
  const invoke = (via) => async (command, args) => {
    const call = { command, args, via, index: fake.calls.length };
    fake.calls.push(call);
    fake.pending += 1;
    try {
      return await answerCall(call);
    } finally {
      fake.pending -= 1;
    }
  };

  window.__fakeBridge = fake;
  if (places.includes('core') || places.includes('public')) window.__KOBARO__ = {};
  if (places.includes('core')) window.__KOBARO__.core = { invoke: invoke('core') };
  if (places.includes('public')) window.__KOBARO__.invoke = invoke('public');
  if (places.includes('internal')) window.__KOBARO_INTERNALS__ = { invoke: invoke('internal') };
}

// Copies recorded calls into plain JSON; byte arrays sent as Uint8Array come
// back as { uint8Array: [...] } so that tests can tell them from plain lists.
function readCalls(command) {
  const plain = (value) => {
    if (value instanceof Uint8Array) return { uint8Array: Array.from(value) };
    if (Array.isArray(value)) return value.map(plain);
    if (value && typeof value === 'object') {
      return Object.fromEntries(Object.entries(value).map(([key, entry]) => [key, plain(entry)]));
    }
    return value;
  };
  return window.__fakeBridge.calls
    .filter((call) => command === undefined || call.command === command)
    .map(({ command: name, args, via }) => ({ command: name, args: plain(args), via }));
}

function bridgeControl(page) {
  return {
    // Queues answers for a command, used one per call in order:
    // { result } or { error }, optionally with delayMs or gate (held until release(gate)).
    answer: (command, ...answers) =>
      page.evaluate(
        ([name, list]) => {
          const queues = window.__fakeBridge.queues;
          queues[name] = [...(queues[name] ?? []), ...list];
        },
        [command, answers],
      ),
    // Sets a function, run inside the page, for calls of a command once its
    // queue is empty: (args, call) => result; throw a text to reject.
    handle: (command, handler) =>
      page.evaluate(
        ([name, source]) => {
          window.__fakeBridge.handlers[name] = (0, eval)(`(${source})`);
        },
        [command, handler.toString()],
      ),
    release: (gate) => page.evaluate((name) => window.__fakeBridge.release(name), gate),
    // Waits until every call made so far has had its answer; the page's own steps that follow an
    // answer run before the next task, so they have run too.
    settled: () => page.waitForFunction(() => window.__fakeBridge.pending === 0),
    // Empties the record, so that a test sees only the calls of the flow it is about.
    forgetCalls: () => page.evaluate(() => window.__fakeBridge?.calls.splice(0)),
    calls: (command) => page.evaluate(readCalls, command),
  };
}

// ---------------------------------------------------------------------------
// Sessions

async function openSession(browser, baseUrl, { bridge = ['core'], viewport = DESKTOP_VIEWPORT, timezoneId, beforeLoad } = {}) {
  const context = await browser.newContext({ viewport, timezoneId });
  const page = await context.newPage();
  page.setDefaultTimeout(ACTION_TIMEOUT_MS);
  page.setDefaultNavigationTimeout(ACTION_TIMEOUT_MS);

  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });

  // alert / confirm: recorded, and answered from a queue (accept when empty).
  const dialogs = [];
  const dialogWaits = [];
  const dialogAnswers = [];
  page.on('dialog', (dialog) => {
    dialogs.push({ type: dialog.type(), message: dialog.message() });
    const accept = dialogAnswers.length > 0 ? dialogAnswers.shift() : true;
    (accept ? dialog.accept() : dialog.dismiss()).catch(() => {});
    [...dialogWaits].forEach((wait) => wait());
  });
  // Resolves once the page has asked `count` questions in all; one may follow an answer of the bridge.
  const waitForDialogs = (count) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${dialogs.length} of ${count} dialogs in ${ACTION_TIMEOUT_MS} ms`)), ACTION_TIMEOUT_MS);
      const wait = () => {
        if (dialogs.length < count) return;
        clearTimeout(timer);
        dialogWaits.splice(dialogWaits.indexOf(wait), 1);
        resolve();
      };
      dialogWaits.push(wait);
      wait();
    });

  if (bridge.length > 0) await page.addInitScript(installFakeBridge, bridge);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(baseUrl);
  await page.waitForFunction(() => document.getElementById('runtimeStatus')?.textContent !== 'Runtime: checking...');
  // What the page asked while it started; calls() then holds only what followed.
  const startupCalls = bridge.length > 0 ? await page.evaluate(() => window.__fakeBridge.calls.splice(0)) : [];

  return {
    page,
    bridge: bridgeControl(page),
    startupCalls,
    errors,
    dialogs,
    answerDialogs: (...answers) => dialogAnswers.push(...answers),
    waitForDialogs,
    // Calls an export of the controller module (the page's own instance).
    callApp: (name, ...args) =>
      page.evaluate(async ([exportName, list]) => (await import('/app.js'))[exportName](...list), [name, args]),
    // The controller's state as JSON; chosen files appear as their names.
    readState: () =>
      page.evaluate(async () => {
        const { state } = await import('/app.js');
        return JSON.parse(JSON.stringify({ ...state, files: state.files.map((file) => file?.name ?? null) }));
      }),
    // Puts a file into a file input as if the user chose it; null empties it.
    chooseFile: (selector, file) => chooseFile(page, selector, file),
    close: () => context.close(),
  };
}

async function chooseFile(page, selector, file) {
  const payload = file && { name: file.name, type: file.type ?? '', base64: Buffer.from(file.bytes).toString('base64') };
  await page.locator(selector).evaluate((input, chosen) => {
    const transfer = new DataTransfer();
    if (chosen) {
      const bytes = Uint8Array.from(atob(chosen.base64), (character) => character.charCodeAt(0));
      transfer.items.add(new File([bytes], chosen.name, { type: chosen.type }));
    }
    input.files = transfer.files;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, payload);
}

// One server and one browser for a test file; open() gives each test its own
// context. Options of open(): bridge (list of places, [] for none), viewport,
// timezoneId (the browser's local time zone), beforeLoad(page) for routes or init scripts of its own. openFor(t, options)
// also closes the session when the test ends.
export async function startHarness() {
  const server = await startPageServer();
  const browser = await chromium.launch(CHROMIUM_LAUNCH);
  const open = (options) => openSession(browser, server.url, options);
  return {
    baseUrl: server.url,
    browser,
    open,
    openFor: async (t, options) => {
      const session = await open(options);
      t.after(() => session.close());
      return session;
    },
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
