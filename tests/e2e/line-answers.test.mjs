// LINE's refusal of a token and a connection that fails, through the whole application against
// the loopback mock: beside the error text the page shows as it came, a Japanese line says what
// it means, naming the token for a 401 and the connection, not the token, when nothing answers.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { once } from 'node:events';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { clickInView, openApp } from './app.mjs';
import { startMock } from './mock.mjs';

const FLOW_WAIT_MS = 60_000;
const TEST_TIMEOUT = { timeout: 120_000 };
const REFUSED_TOKEN = 'e2e-token-nobody-knows';

// A loopback port that nothing listens on: taken from the system, then given back.
async function closedLoopbackPort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// Types the token as one edit; the account line asks LINE once the typing pause is over.
const enterToken = (app, token) =>
  app.execute(`const field = document.getElementById('tokenInput');
    field.value = ${JSON.stringify(token)};
    field.dispatchEvent(new Event('input', { bubbles: true }));`);

// The account line's lines once it starts with `start` (or whatever it shows when the time is up).
async function accountLineStartingWith(app, start) {
  await app
    .waitFor(`return document.getElementById('accountStatus').textContent.startsWith(${JSON.stringify(start)})`, {
      timeoutMs: FLOW_WAIT_MS,
    })
    .catch(() => {});
  return app.execute("return document.getElementById('accountStatus').textContent.split('\\n')");
}

async function paneEndingWith(app, id, line) {
  await app
    .waitFor(`return document.getElementById(${JSON.stringify(id)}).textContent.endsWith(${JSON.stringify(`${line}\n`)})`, {
      timeoutMs: FLOW_WAIT_MS,
    })
    .catch(() => {});
  return (await app.execute(`return document.getElementById(${JSON.stringify(id)}).textContent`)).replace(/\n$/, '').split('\n');
}

describe('advice beside LINE\'s answers in the application', { timeout: 300_000 }, () => {
  let mock;
  let app;
  const homes = [];

  before(async () => {
    mock = await startMock();
    app = await openApp(mock.env);
    homes.push(app.home);
  });
  after(async () => {
    await app?.close();
    await mock?.stop();
    for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
  });

  test('a token LINE refuses: the account line and the listing say to check the token', TEST_TIMEOUT, async () => {
    await enterToken(app, REFUSED_TOKEN);
    const [refusal, advice, ...rest] = await accountLineStartingWith(app, 'トークンを確認できません: LINE API error 401: {');
    assert.match(refusal, /^トークンを確認できません: LINE API error 401: \{"message":"Authentication failed/);
    assert.equal(advice, LINE_ADVICE.token);
    assert.match(advice, /チャネルアクセストークン/);
    assert.deepEqual(rest, []);

    await clickInView(app, '#loadMenusButton');
    const [listed, listAdvice] = (await paneEndingWith(app, 'logOutput', LINE_ADVICE.token)).slice(-2);
    assert.match(listed, /^LINE API error 401: \{"message":"Authentication failed/);
    assert.equal(listAdvice, LINE_ADVICE.token);
  });

  test('with LINE out of reach: the account line and the environment check blame the connection', TEST_TIMEOUT, async () => {
    const port = await closedLoopbackPort();
    const offline = await openApp({
      ...mock.env,
      KOBARO_TEST_CONNECT_TO: `api.line.me:443:127.0.0.1:${port},api-data.line.me:443:127.0.0.1:${port}`,
    });
    homes.push(offline.home);
    try {
      await enterToken(offline, mock.token);
      const unreachable = 'error sending request for url (https://api.line.me/v2/bot/info)';
      const lines = await accountLineStartingWith(offline, `トークンを確認できません: ${unreachable}`);
      assert.deepEqual(lines, [`トークンを確認できません: ${unreachable}`, LINE_ADVICE.connection]);
      assert.match(lines[1], /接続できませんでした。トークンの問題ではありません。/);
      assert.equal(await offline.execute("return document.getElementById('accountStatus').className"), 'account-status error');

      await clickInView(offline, '#envCheckButton');
      const stopped = '処理を停止しました。上のNG項目と「次にやること」を確認してください。';
      const [ng, failure, advice] = (await paneEndingWith(offline, 'envCheckOutput', stopped)).slice(-5);
      assert.equal(ng, 'NG: LINE APIへの通信');
      assert.equal(failure, 'エラー内容: error sending request for url (https://api.line.me/v2/bot/richmenu/list)');
      assert.equal(advice, LINE_ADVICE.connection);
    } finally {
      await offline.close();
    }
  });
});
