// Log panes, the status line, the register permission and the two text helpers.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

test('escapeHtml replaces & < > and " and nothing else', TEST_OPTIONS, async (t) => {
  const session = await harness.openFor(t);
  const cases = await session.page.evaluate(async () => {
    const { escapeHtml } = await import('/app.js');
    const inputs = [`<a href="x">Tom & 'Jerry'</a>`, '&lt;', null, undefined, 0, 'プレーン'];
    return inputs.map((input) => escapeHtml(input));
  });
  assert.deepEqual(cases, [
    `&lt;a href=&quot;x&quot;&gt;Tom &amp; 'Jerry'&lt;/a&gt;`,
    '&amp;lt;',
    '',
    '',
    '0',
    'プレーン',
  ]);
});

test('formatError turns every failure value into one text', TEST_OPTIONS, async (t) => {
  const session = await harness.openFor(t);
  const cases = await session.page.evaluate(async () => {
    const { formatError } = await import('/app.js');
    const circular = {};
    circular.self = circular;
    return [
      formatError(new Error('A: テキストを入力してください')),
      formatError(new DOMException('The source image could not be decoded.', 'InvalidStateError')),
      formatError('Command nope not found'),
      formatError({ message: 'not an Error', code: 3 }),
      formatError(42),
      formatError(null),
      formatError(undefined),
      formatError(circular),
    ];
  });
  assert.deepEqual(cases, [
    'A: テキストを入力してください',
    'The source image could not be decoded.',
    'Command nope not found',
    '{"message":"not an Error","code":3}',
    '42',
    'null',
    'undefined',
    '[object Object]',
  ]);
});

test('setActionStatus switches between the plain, ok and error looks', TEST_OPTIONS, async (t) => {
  const session = await harness.openFor(t);
  const looks = await session.page.evaluate(async () => {
    const { setActionStatus } = await import('/app.js');
    const line = document.getElementById('actionStatus');
    const seen = [];
    for (const [message, stateName] of [
      ['保存しました', 'ok'],
      ['失敗しました', 'error'],
      ['読み込み中', undefined],
      ['別の状態', 'warning'],
    ]) {
      setActionStatus(message, stateName);
      seen.push([line.textContent, line.className, getComputedStyle(line).color]);
    }
    return seen;
  });
  assert.deepEqual(looks, [
    ['保存しました', 'notice ok', 'rgb(15, 118, 87)'],
    ['失敗しました', 'notice error', 'rgb(181, 43, 43)'],
    ['読み込み中', 'notice', 'rgb(101, 113, 107)'],
    ['別の状態', 'notice', 'rgb(101, 113, 107)'],
  ]);
});

test('log panes append lines, follow the end and clear', TEST_OPTIONS, async (t) => {
  const session = await harness.openFor(t);
  const result = await session.page.evaluate(async () => {
    const { log, envLog, clearLog, clearEnvLog } = await import('/app.js');
    const pane = document.getElementById('logOutput');
    const envPane = document.getElementById('envCheckOutput');
    const badge = document.getElementById('envCheckClearStatus');
    document.getElementById('envCheckDetails').open = true;

    for (let line = 1; line <= 60; line += 1) log(`line ${line} <b>&</b>`);
    const atEnd = Math.abs(pane.scrollTop + pane.clientHeight - pane.scrollHeight) <= 1;
    const registrationText = pane.textContent;
    const markupCreated = pane.querySelector('b') !== null;

    envLog('OK: 1');
    envLog('NG: 2');
    const envText = envPane.textContent;
    badge.hidden = false;
    clearEnvLog();
    const afterEnvClear = [envPane.textContent, badge.hidden, pane.textContent.length > 0];
    clearLog();
    return { atEnd, firstLines: registrationText.split('\n').slice(0, 2), lineCount: registrationText.split('\n').length, markupCreated, envText, afterEnvClear, cleared: pane.textContent };
  });
  assert.deepEqual(result, {
    atEnd: true,
    firstLines: ['line 1 <b>&</b>', 'line 2 <b>&</b>'],
    lineCount: 61,
    markupCreated: false,
    envText: 'OK: 1\nNG: 2\n',
    afterEnvClear: ['', true, true],
    cleared: '',
  });
});

test('setRegisterReady enables the register button only for true', TEST_OPTIONS, async (t) => {
  const session = await harness.openFor(t);
  const seen = await session.page.evaluate(async () => {
    const { setRegisterReady } = await import('/app.js');
    const button = document.getElementById('registerButton');
    return [true, false, true, 'yes', true, undefined].map((flag) => {
      setRegisterReady(flag);
      return [button.disabled, button.className];
    });
  });
  assert.deepEqual(seen, [
    [false, 'register-muted register-ready'],
    [true, 'register-muted'],
    [false, 'register-muted register-ready'],
    [true, 'register-muted'],
    [false, 'register-muted register-ready'],
    [true, 'register-muted'],
  ]);
});
