// The window's defences end to end, on the testable binary under WebKitWebDriver: text from LINE
// never becomes markup, the view leaves its page for nothing, the page is granted no permission,
// and nothing native is in its reach but the eight commands.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { closeAppAndMock, invoke, openAppWithMock } from './app.mjs';

const TEST_TIMEOUT = { timeout: 60_000 };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('the window against hostile input', { timeout: 300_000 }, () => {
  let mock;
  let app;
  before(async () => ({ mock, app } = await openAppWithMock()));
  after(() => closeAppAndMock({ app, mock }));

  test('menu names and ids from LINE holding markup are shown as text', TEST_TIMEOUT, async () => {
    const menus = [
      { richMenuId: 'richmenu-1', name: '<img src=x onerror=window.__pwned=1>' },
      { richMenuId: '"><img src=x onerror=window.__pwned=2>', name: '</strong><script>window.__pwned=3</script>' },
      { richMenuId: 'richmenu-3', name: '<svg onload=window.__pwned=4>&amp;' },
    ];
    await mock.reset();
    await mock.script({
      method: 'GET',
      path: '/v2/bot/richmenu/list',
      answers: [{ status: 200, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ richmenus: menus }) }],
    });
    const accountName = '<img src=x onerror=window.__pwned=6>';
    await mock.account({ displayName: accountName });
    await app.sendKeys('#tokenInput', mock.token);
    await app.waitFor("return document.getElementById('accountStatus').textContent.startsWith('登録先: ')", { timeoutMs: 20_000 });
    await app.execute("document.getElementById('loadMenusButton').scrollIntoView({ block: 'center' })");
    await app.click('#loadMenusButton');
    await app.waitFor("return document.querySelectorAll('#menuList .menu-item').length === 3", { timeoutMs: 20_000 });
    await sleep(500); // time for an injected handler to have run
    const shown = await app.execute(`
      const rows = Array.from(document.querySelectorAll('#menuList .menu-item'));
      return {
        rows: rows.map((row) => ({ name: row.querySelector('strong').textContent, id: row.querySelector('input').value })),
        account: document.getElementById('accountStatus').textContent,
        injected: document.querySelectorAll('#menuList img:not(.menu-picture img), #menuList script, #menuList svg, #accountStatus *').length,
        pwned: window.__pwned ?? null,
      };`);
    assert.deepEqual(shown, {
      rows: menus.map(({ richMenuId, name }) => ({ name, id: richMenuId })),
      account: `登録先: ${accountName}（@216ru5ga）`,
      injected: 0,
      pwned: null,
    });

    // LINE's refusal is shown as it came, as text, in the log.
    const body = '<img src=x onerror=window.__pwned=5><b>refused</b>';
    await mock.script({ method: 'GET', path: '/v2/bot/richmenu/list', answers: [{ status: 400, body }] });
    await app.click('#loadMenusButton');
    const refusal = `LINE API error 400: ${body}`;
    await app.waitFor(
      `return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${refusal}\n${LINE_ADVICE.refused}\n`)})`,
    );
    await sleep(500);
    assert.deepEqual(
      await app.execute("return [document.querySelectorAll('#logOutput *').length, window.__pwned ?? null]"),
      [0, null],
    );
  });

  test('a link, a form, a refresh or an embedded object leaves the page in place', TEST_TIMEOUT, async () => {
    await app.execute("document.body.dataset.marker = 'still-here'");
    const attempts = [
      `const link = Object.assign(document.createElement('a'), { href: 'https://example.com/', target: '_blank', id: 'outLink' });
       link.textContent = 'out'; document.body.prepend(link);`,
      `const link = Object.assign(document.createElement('a'), { href: 'kobaro://app/other.html', id: 'outLink' });
       link.textContent = 'out'; document.body.prepend(link);`,
    ];
    for (const script of attempts) {
      await app.execute(script);
      await app.click('#outLink'); // a real click, as a user would make
      await sleep(700);
      await app.execute("document.getElementById('outLink')?.remove()");
      assert.equal(await app.url(), 'kobaro://app/index.html');
      assert.equal(await app.execute('return document.body.dataset.marker'), 'still-here');
    }
    await app.execute(`
      const form = Object.assign(document.createElement('form'), { action: 'https://example.com/form', method: 'post' });
      document.body.append(form);
      form.submit();
      const refresh = Object.assign(document.createElement('meta'), { httpEquiv: 'refresh', content: '0;url=https://example.com/' });
      document.head.append(refresh);
      for (const tag of ['object', 'embed']) {
        const element = document.createElement(tag);
        element.setAttribute(tag === 'object' ? 'data' : 'src', 'kobaro://app/index.html');
        element.className = 'probe';
        document.body.append(element);
      }`);
    await sleep(1500);
    assert.equal(await app.url(), 'kobaro://app/index.html');
    assert.equal(await app.execute('return document.body.dataset.marker'), 'still-here');
    const embedded = await app.execute(`return Array.from(document.querySelectorAll('.probe'), (element) => {
      try { return element.contentDocument?.body?.childElementCount ?? 0; } catch { return -1; }
    });`);
    assert.deepEqual(embedded.map((count) => count > 0), [false, false]);
    await app.execute("document.querySelectorAll('.probe, form, meta[http-equiv]').forEach((element) => element.remove())");
  });

  test('requests for location, camera, microphone and the clipboard are refused', TEST_TIMEOUT, async () => {
    const answers = await app.evaluate(`
      const settle = (promise) => Promise.race([
        promise.then(() => 'granted', (error) => 'refused: ' + (error?.name ?? error?.code ?? error)),
        new Promise((resolve) => setTimeout(() => resolve('no answer'), 10000)),
      ]);
      const position = () => new Promise((resolve, reject) => {
        if (!navigator.geolocation) return reject({ name: 'unavailable' });
        navigator.geolocation.getCurrentPosition(resolve, (error) => reject({ name: 'code ' + error.code }));
      });
      const media = (constraints) => navigator.mediaDevices?.getUserMedia
        ? navigator.mediaDevices.getUserMedia(constraints)
        : Promise.reject({ name: 'unavailable' });
      const clipboard = () => navigator.clipboard?.readText
        ? navigator.clipboard.readText()
        : Promise.reject({ name: 'unavailable' });
      return {
        location: await settle(position()),
        camera: await settle(media({ video: true })),
        microphone: await settle(media({ audio: true })),
        clipboard: await settle(clipboard()),
      };`);
    // A position request reaches the shell's permission handler, which denies it (code 1,
    // PERMISSION_DENIED; a missing location service would answer code 2).
    assert.equal(answers.location, 'refused: code 1');
    assert.equal(answers.clipboard, 'refused: NotAllowedError');
    // On a machine without capture devices the engine stops these before asking; either way the
    // page gets no stream.
    assert.match(answers.camera, /^refused: /);
    assert.match(answers.microphone, /^refused: /);
  });

  test('shell facilities are refused by name and the window stays open', TEST_TIMEOUT, async () => {
    const calls = [
      ['core:window:close', {}],
      ['core:webview:create_webview_window', { label: 'other', url: 'https://example.com/' }],
      ['core:event:emit', { event: 'x' }],
      ['core:path:resolve_directory', { directory: 'Home' }],
      ['dialog:open', {}],
      ['dialog:message', { message: 'x' }],
      ['opener:reveal_item_in_dir', { path: '/etc' }],
    ];
    for (const [command, args] of calls) {
      assert.deepEqual(await invoke(app, command, args), { error: `Command ${command} not allowed by ACL` }, command);
    }
    const unknown = ['plugin:fs|read_file', 'read_file', 'eval', '__proto__', 'constructor', 'toString'];
    for (const command of unknown) {
      assert.deepEqual(await invoke(app, command, { path: '/etc/passwd' }), { error: `Command ${command} not found` }, command);
    }
    assert.equal(await app.execute('return document.title'), 'コバロ LINE設定ツール');
  });

  test('the page holds only invoke: no message handlers, no file access', TEST_TIMEOUT, async () => {
    const reach = await app.evaluate(`
      const tryFetch = async (url) => {
        try { const response = await fetch(url); return 'read ' + (await response.text()).length; }
        catch (error) { return 'refused'; }
      };
      const tryXhr = (url) => new Promise((resolve) => {
        const request = new XMLHttpRequest();
        request.onload = () => resolve('read ' + request.responseText.length);
        request.onerror = () => resolve('refused');
        try { request.open('GET', url); request.send(); } catch { resolve('refused'); }
      });
      return {
        handlers: window.webkit?.messageHandlers ? Object.keys(window.webkit.messageHandlers) : [],
        publicKeys: Object.keys(window.__KOBARO__),
        coreKeys: Object.keys(window.__KOBARO__.core),
        internalKeys: Object.keys(window.__KOBARO_INTERNALS__),
        frozen: Object.isFrozen(window.__KOBARO__) && Object.isFrozen(window.__KOBARO__.core),
        fetchFile: await tryFetch('file:///etc/passwd'),
        xhrFile: await tryXhr('file:///etc/passwd'),
      };`);
    assert.deepEqual(reach.handlers, []);
    assert.deepEqual([reach.publicKeys, reach.coreKeys, reach.internalKeys], [['core'], ['invoke'], ['invoke']]);
    assert.equal(reach.frozen, true);
    assert.equal(reach.fetchFile, 'refused');
    assert.equal(reach.xhrFile, 'refused');
    assert.deepEqual(await invoke(app, 'write_output_file', { filename: '../escape.json', contents: '{}' }), {
      error: 'ファイル名が不正です: ../escape.json',
    });
  });
});
