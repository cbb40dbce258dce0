// The application shell end to end: the real binary, its web view under Xvfb, the embedded
// page, the command bridge and the window, driven through WebKitWebDriver.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { invoke, makeHome, openApp, saveFolder, shippedBinary, testableBinary } from './app.mjs';
import { startMock } from './mock.mjs';
import { processesOf, webProcessesOf } from './processes.mjs';
import { startSession } from './webdriver.mjs';

const TITLE = 'コバロ LINE設定ツール';

// The shared objects the application's own process has mapped.
function applicationMaps(session) {
  const [pid] = processesOf(session.driverProcess.pid, 'kobaro-line-too');
  assert.ok(pid, 'the application process is not found');
  return fs.readFileSync(`/proc/${pid}/maps`, 'utf8');
}

describe('the testable application', { timeout: 180_000 }, () => {
  let app;
  before(async () => {
    app = await openApp();
  });
  after(async () => {
    await app?.close();
  });

  test('opens the embedded start page with the bridge in place', async () => {
    assert.equal(await app.url(), 'kobaro://app/index.html');
    assert.equal(await app.execute('return document.title'), TITLE);
    assert.equal(await app.text('#runtimeStatus'), 'Runtime: Kobaro command bridge is available.');
  });

  test('serves the page files with their types and the start page for any other path', async () => {
    const answers = await app.evaluate(`
      const read = async (path) => {
        const response = await fetch(path);
        return { type: response.headers.get('content-type'), text: await response.text() };
      };
      const start = await read('/index.html');
      const out = { start: start.type };
      for (const path of ['/styles.css', '/app.bundle.js']) out[path] = (await read(path)).type;
      const picture = await fetch('/assets/tool-overview.png');
      out.png = picture.headers.get('content-type');
      out.pngMagic = Array.from(new Uint8Array(await picture.arrayBuffer()).slice(1, 4));
      out.others = [];
      // The controller ships joined into app.bundle.js; its modules are not served one by one.
      for (const path of ['/', '/nope', '/index', '/assets/', '/deeper/path.js', '/app.js', '/core.js']) {
        out.others.push((await read(path)).text === start.text);
      }
      out.csp = (await fetch('/index.html')).headers.get('content-security-policy');
      return out;`);
    assert.match(answers.start, /^text\/html/);
    assert.match(answers['/styles.css'], /^text\/css/);
    assert.match(answers['/app.bundle.js'], /javascript/);
    assert.equal(answers.png, 'image/png');
    assert.deepEqual(answers.pngMagic, [0x50, 0x4e, 0x47]);
    assert.deepEqual(answers.others, [true, true, true, true, true, true, true]);
    assert.equal(answers.csp, null);
  });

  test('answers a file command with the path it wrote', async () => {
    const answer = await invoke(app, 'write_output_file', {
      filename: 'richmenu-ids-latest.json',
      contents: '[\n  "こんにちは"\n]',
    });
    const expected = path.join(saveFolder(app.home), 'richmenu-ids-latest.json');
    assert.deepEqual(answer, { ok: expected });
    assert.equal(fs.readFileSync(expected, 'utf8'), '[\n  "こんにちは"\n]');
  });

  test('refuses unknown commands, missing keys and shell facilities with their texts', async () => {
    const cases = [
      ['Write_output_file', { filename: 'a', contents: '' }, 'Command Write_output_file not found'],
      [
        'delete_rich_menu',
        { token: 't', rich_menu_id: 'x' },
        'invalid args `richMenuId` for command `delete_rich_menu`: ' +
          'command delete_rich_menu missing required key richMenuId',
      ],
      ['dialog:save', {}, 'Command dialog:save not allowed by ACL'],
      ['opener:open_url', { url: 'https://example.com/' }, 'Command opener:open_url not allowed by ACL'],
    ];
    for (const [command, args, text] of cases) {
      assert.deepEqual(await invoke(app, command, args), { error: text }, command);
    }
  });

  test('carries a typed array and a list of numbers to the same bytes', async () => {
    // An upload to a host that is not there fails after decoding: the refusal text shows how far
    // the bytes got, and both forms must get equally far.
    const refusals = await app.evaluate(`
      const invoke = window.__KOBARO__.core.invoke;
      const bytes = new Uint8Array([0, 1, 255]);
      const answers = [];
      for (const imageBytes of [bytes, Array.from(bytes), [0, 1, 256]]) {
        try { await invoke('upload_rich_menu_image',
                           { token: 't', richMenuId: 'r', imageBytes, contentType: 'image/png' });
              answers.push('ok'); }
        catch (error) { answers.push(error); }
      }
      return answers;`);
    assert.equal(refusals[0], refusals[1]);
    assert.doesNotMatch(refusals[0], /invalid args/);
    assert.match(refusals[2], /^invalid args `imageBytes` for command `upload_rich_menu_image`: /);
  });

  test('hands the bytes of an answer to the page as one message through the web process extension', async () => {
    const answers = await app.evaluate(`
      const canvas = Object.assign(document.createElement('canvas'), { width: 400, height: 270 });
      canvas.getContext('2d').fillRect(0, 0, 200, 135);
      const picture = new Uint8Array(await (await new Promise((done) => canvas.toBlob(done, 'image/png'))).arrayBuffer());
      const fitted = await window.__KOBARO__.core.invoke('fit_rich_menu_image', { imageBytes: picture, fit: 'cover' });
      // The same call as the transport makes it, once saying that the extension takes the
      // parts and once not.
      const head = new TextEncoder().encode(JSON.stringify({
        command: 'fit_rich_menu_image', args: { fit: 'cover' }, parts: [picture.length], binary: { imageBytes: 0 } }));
      const body = new Uint8Array(head.length + 1 + picture.length);
      body.set(head);
      body.set(picture, head.length + 1);
      const raw = async (headers) => {
        const response = await fetch('/__kobaro/invoke', { method: 'POST', body, headers });
        const bytes = new Uint8Array(await response.arrayBuffer());
        return { type: response.headers.get('content-type'), message: response.headers.get('x-kobaro-answer-parts-message'),
                 length: bytes.length, nul: bytes.indexOf(0), head: new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0) < 0 ? bytes.length : bytes.indexOf(0))) };
      };
      return {
        fitted: { isBytes: fitted.imageBytes instanceof Uint8Array, length: fitted.imageBytes.length, byteLength: fitted.byteLength,
                  magic: Array.from(fitted.imageBytes.subarray(0, 4)) },
        hidden: typeof window.__kobaroTakeAnswerParts,
        byMessage: await raw({ 'X-Kobaro-Answer-Parts': 'message' }),
        inline: await raw({}),
      };`);
    assert.deepEqual(answers.fitted, { isBytes: true, length: answers.fitted.byteLength, byteLength: answers.fitted.byteLength,
                                       magic: [0x89, 0x50, 0x4e, 0x47] });
    assert.equal(answers.hidden, 'undefined');
    const { byMessage, inline } = answers;
    assert.match(byMessage.type, /^application\/json/);
    assert.match(byMessage.message, /^[1-9][0-9]*$/);
    assert.equal(byMessage.nul, -1);
    const head = JSON.parse(byMessage.head);
    assert.deepEqual({ parts: head.parts, binary: head.binary }, { parts: [answers.fitted.byteLength], binary: { imageBytes: 0 } });
    assert.equal(inline.type, 'application/octet-stream');
    assert.equal(inline.message, null);
    assert.equal(inline.head, byMessage.head);
    assert.equal(inline.length, inline.nul + 1 + answers.fitted.byteLength);
    // The page's web process has the extension loaded from the folder beside the program.
    const folder = path.join(path.dirname(path.resolve(process.env.KOBARO_TESTABLE_BINARY)), 'web-extension');
    const mapped = webProcessesOf(app.driverProcess.pid).some((pid) =>
      fs.readFileSync(`/proc/${pid}/maps`, 'utf8').includes(path.join(folder, 'kobaro-answer-parts.so')));
    assert.ok(mapped, 'no web process of the application maps the extension');
  });

  test('never navigates away, loads no sub-frame and opens no window', async () => {
    const outcome = await app.evaluate(`
      const frames = [];
      for (const src of ['https://example.com/', 'kobaro://app/index.html']) {
        const frame = document.createElement('iframe');
        frame.src = src;
        document.body.append(frame);
        frames.push(frame);
      }
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const loaded = frames.map((frame) => {
        try { return frame.contentDocument?.body?.childElementCount ?? 0; } catch { return -1; }
      });
      frames.forEach((frame) => frame.remove());
      return { loaded, opened: window.open('kobaro://app/index.html') !== null };`);
    assert.deepEqual(outcome.loaded.map((count) => count > 0), [false, false]);
    assert.equal(outcome.opened, false);

    await app.execute("document.body.dataset.marker = 'still-here'");
    for (const target of ['https://example.com/', 'kobaro://app/other.html']) {
      await app.execute(`location.href = ${JSON.stringify(target)}`);
      await new Promise((resolve) => setTimeout(resolve, 700));
      assert.equal(await app.url(), 'kobaro://app/index.html');
      assert.equal(await app.execute('return document.body.dataset.marker'), 'still-here');
    }
  });

  test('denies permission requests', async () => {
    const answer = await app.evaluate('return await Notification.requestPermission();');
    assert.equal(answer, 'denied');
  });

  test('opens at 1180 x 820 and cannot be made smaller than 980 x 720', async () => {
    const innerSize = () => app.execute('return [window.innerWidth, window.innerHeight]');
    // The page hears of a new window size after the window has taken it; a size it never takes
    // fails on the size it has.
    const sizeAfterResizing = async ([width, height]) => {
      await app.waitFor(`return window.innerWidth === ${width} && window.innerHeight === ${height}`).catch(() => {});
      return innerSize();
    };
    assert.deepEqual(await innerSize(), [1180, 820]);
    await app.setWindowRect({ width: 600, height: 400 });
    assert.deepEqual(await sizeAfterResizing([980, 720]), [980, 720]);
    await app.setWindowRect({ width: 1400, height: 900 });
    assert.deepEqual(await sizeAfterResizing([1400, 900]), [1400, 900]);
  });
});

describe('the save dialog seam', { timeout: 120_000 }, () => {
  test('writes to the chosen path, or answers null when cancelled', async () => {
    const home = makeHome();
    const chosen = path.join(home, 'chosen.json');
    const app = await openApp({ HOME: home, KOBARO_TEST_SAVE_DIALOG: chosen });
    try {
      const answer = await invoke(app, 'save_output_file_dialog', {
        filename: 'richmenu-ids.json',
        contents: '[]',
      });
      assert.deepEqual(answer, { ok: chosen });
      assert.equal(fs.readFileSync(chosen, 'utf8'), '[]');
    } finally {
      await app.close();
    }
    const cancelled = await openApp({ KOBARO_TEST_SAVE_DIALOG: '' });
    try {
      assert.deepEqual(
        await invoke(cancelled, 'save_output_file_dialog', { filename: 'x.json', contents: '1' }),
        { ok: null },
      );
      assert.equal(fs.existsSync(saveFolder(cancelled.home)), false);
    } finally {
      await cancelled.close();
    }
  });
});

// The application's top-level window once it is shown: GTK also names a hidden leader window
// after the application, and that one exists first.
function shownWindowNamed(title) {
  let ids;
  try {
    ids = execFileSync('xdotool', ['search', '--name', title], { encoding: 'utf8' });
  } catch {
    return undefined; // xdotool exits non-zero while nothing matches
  }
  return ids
    .trim()
    .split('\n')
    .find((id) => {
      try {
        const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
        return /Map State: IsViewable/.test(info);
      } catch {
        return false; // gone again
      }
    });
}

async function waitFor(check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) return undefined;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

describe('the shipped application', { timeout: 120_000 }, () => {
  test('opens its window, ignores arguments, and ends normally on Ctrl+Q', async () => {
    const child = spawn(shippedBinary, ['--automation', 'ignored'], {
      env: { ...process.env, HOME: makeHome() },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    try {
      const windowId = await waitFor(() => shownWindowNamed(TITLE), 20_000);
      assert.ok(windowId, 'the main window appears');
      // Xvfb runs no window manager, so the key goes to the window directly. The window may be
      // shown before GTK handles keys (on two busy cores, seconds before), so the key is repeated
      // until the process ends, within the suite's usual bound.
      let code = 'still running';
      const deadline = Date.now() + 60_000;
      while (code === 'still running' && Date.now() < deadline) {
        spawn('xdotool', ['windowfocus', windowId, 'key', '--window', windowId, 'ctrl+q'], {
          stdio: 'ignore',
        });
        code = await Promise.race([
          exited,
          new Promise((resolve) => setTimeout(() => resolve('still running'), 1_000)),
        ]);
      }
      assert.equal(code, 0, stderr);
    } finally {
      child.kill('SIGKILL');
    }
  });

  test('ends with status 101 and a message when there is no display', async () => {
    const env = { ...process.env, HOME: makeHome() };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(shippedBinary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.equal(code, 101);
    assert.match(stderr, /^error while running application: /m);
  });
});

describe('the HTTP module', { timeout: 120_000 }, () => {
  let mock;
  before(async () => {
    mock = await startMock();
  });
  after(async () => {
    await mock?.stop();
  });

  test('is mapped with libcurl only by the first Messaging API call', async () => {
    const app = await openApp(mock.env);
    try {
      const atStart = applicationMaps(app);
      assert.doesNotMatch(atStart, /libcurl|kobaro-http\.so/);
      const answer = await invoke(app, 'get_bot_info', { token: mock.token });
      assert.equal(answer.ok?.displayName, 'コバロ テスト店');
      const module = path.join(path.dirname(path.resolve(testableBinary)), 'kobaro-http.so');
      const afterCall = applicationMaps(app);
      assert.ok(afterCall.includes(module), 'the module beside the program is not mapped');
      assert.match(afterCall, /libcurl/);
    } finally {
      await app.close();
    }
  });

  test('missing, every Messaging API call fails as a client that cannot be built', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-alone-'));
    const binary = path.join(folder, path.basename(testableBinary));
    fs.copyFileSync(testableBinary, binary);
    fs.chmodSync(binary, 0o755);
    const app = await startSession(binary, { ...mock.env, XDG_CONFIG_HOME: '', HOME: makeHome() });
    try {
      await app.waitFor("return document.getElementById('runtimeStatus')?.textContent.includes('is available')");
      assert.deepEqual(await invoke(app, 'get_bot_info', { token: mock.token }), { error: 'builder error' });
      assert.deepEqual(await invoke(app, 'list_rich_menus', { token: mock.token }), { error: 'builder error' });
    } finally {
      await app.close();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
});
