// Fault drills through the whole application against the loopback mock: a registration that
// LINE breaks part-way leaves every created menu named in its FAILED file, and a distinctive
// token used for a registration, a failed registration, the environment check and the smoke
// test shows up in no file under the home folder, on no output stream and nowhere on the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { clickInView, fillRegistrationForm, makeHome, saveFolder, testableBinary, writeStatusPictures } from './app.mjs';
import { startMock } from './mock.mjs';
import { startSession } from './webdriver.mjs';

// The mock accepts the first token and refuses the second.
const TOKEN = 'e2e-SECRET-51f0c9a7b3d2e8';
const REFUSED_TOKEN = 'e2e-SECRET-refused-7c44a1';
const FLOW_WAIT_MS = 60_000;
const TEST_TIMEOUT = { timeout: 150_000 };
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
// The pre-check's last line once LINE accepted the six bodies of the mock's account.
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const CLEAR = 'チェック項目クリア';

// The testable binary behind a script that sends its standard output and error (and those of
// the web view's helper processes, which inherit them) into `streamsFile`.
function capturingBinary(folder, streamsFile) {
  const wrapper = path.join(folder, 'kobaro-line-tool-testable');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec "${testableBinary}" "$@" >>"${streamsFile}" 2>&1\n`, { mode: 0o755 });
  return wrapper;
}

// Where the standard output and error of the application running with `home` lead.
function streamTargetsOf(home) {
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) !== fs.realpathSync(testableBinary)) continue;
      if (!fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) continue;
      return [1, 2].map((fd) => fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
    } catch {
      // The process ended meanwhile, or is not ours to read.
    }
  }
  return [];
}

function filesBelow(folder) {
  return fs.readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
}

describe('drills through the whole application', { timeout: 400_000 }, () => {
  let mock;
  let app;
  let home;
  let scratch;
  let streamsFile;

  before(async () => {
    mock = await startMock({ token: TOKEN });
    home = makeHome();
    scratch = makeHome();
    streamsFile = path.join(scratch, 'streams.txt');
    fs.writeFileSync(streamsFile, '');
    const pictures = path.join(scratch, 'pictures');
    writeStatusPictures(pictures);
    app = await startSession(capturingBinary(scratch, streamsFile), {
      XDG_CONFIG_HOME: '',
      ...mock.env,
      HOME: home,
      KOBARO_TEST_SAVE_DIALOG: path.join(home, 'richmenu-ids.json'),
    });
    await app.waitFor("return document.getElementById('runtimeStatus')?.textContent !== 'Runtime: checking...'");

    await fillRegistrationForm(app, TOKEN, pictures, { timeoutMs: FLOW_WAIT_MS });
  });
  after(async () => {
    await app?.close();
    await mock?.stop();
    for (const folder of [home, scratch]) if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  const paneText = (selector) => app.execute(`return document.querySelector(${JSON.stringify(selector)}).textContent`);
  const waitForLine = (selector, line) =>
    app
      .waitFor(`return document.querySelector(${JSON.stringify(selector)}).textContent.endsWith(${JSON.stringify(`${line}\n`)})`, {
        timeoutMs: FLOW_WAIT_MS,
      })
      .catch(() => {});
  const click = (selector) => clickInView(app, selector);
  async function register(lastLine) {
    await click('#validateButton');
    await waitForLine('#logOutput', LINE_OK);
    await click('#registerButton');
    await waitForLine('#logOutput', lastLine);
    return (await paneText('#logOutput')).replace(/\n$/, '').split('\n');
  }

  test('a registration that LINE breaks at the fourth creation names all three created menus', TEST_TIMEOUT, async () => {
    await mock.reset();
    const refusal = 'LINE API error 500: {"message":"drill: the fourth creation"}';
    await mock.script({
      method: 'POST',
      path: '/v2/bot/richmenu',
      answers: [{ repeat: 3 }, { status: 500, headers: { 'Content-Type': 'application/json' }, body: '{"message":"drill: the fourth creation"}' }],
    });
    const lines = await register(LINE_ADVICE.lineSide);
    assert.deepEqual(lines.slice(-2), [refusal, LINE_ADVICE.lineSide], lines.join('\n'));

    const failedName = fs.readdirSync(saveFolder(home)).find((name) => name.startsWith('richmenu-ids-FAILED-'));
    assert.ok(failedName, 'a FAILED file was written');
    const records = JSON.parse(fs.readFileSync(path.join(saveFolder(home), failedName), 'utf8'));
    const created = (await mock.menus()).map((menu) => menu.richMenuId);
    assert.equal(created.length, 3);
    assert.deepEqual(records.map(({ richMenuId }) => richMenuId), created);
    assert.deepEqual(records.map(({ uploadStatus }) => uploadStatus), ['ready', 'ready', 'ready']);
    assert.equal(lines.at(-4), `途中まで作成されたIDを保存しました: ${path.join(saveFolder(home), failedName)}`);
    // Three menus are no set the store service could switch by: only the bodies can be exported.
    assert.equal(await app.execute("return document.getElementById('downloadIdsButton').disabled"), true);
    assert.equal(await app.execute("return document.getElementById('downloadBodiesButton').disabled"), false);
  });

  test('the token is in no file, stream, request part or page text after every flow', TEST_TIMEOUT, async () => {
    await mock.reset();
    const lines = await register(DONE_NOTE);
    assert.equal(lines.at(-1), DONE_NOTE, lines.join('\n'));
    await click('#downloadIdsButton');
    await waitForLine('#logOutput', `Saved: ${path.join(home, 'richmenu-ids.json')}`);

    // Each run starts the pane afresh with its first line.
    const runs = [
      ['#envCheckButton', '環境チェックを開始します。'],
      ['#fullSmokeTestButton', 'フル疎通テストを開始します。'],
    ];
    const run = async ([button, firstLine], ending) => {
      await click(button);
      await app.waitFor(
        `const text = document.getElementById('envCheckOutput').textContent;
         return text.startsWith(${JSON.stringify(firstLine)}) && text.includes(${JSON.stringify(ending)})`,
        { timeoutMs: FLOW_WAIT_MS },
      );
      return paneText('#envCheckOutput');
    };
    await mock.reset();
    await app.execute("document.getElementById('envCheckDetails').open = true");
    for (const each of runs) assert.match(await run(each, CLEAR), /チェック項目クリア/);

    // With a token that LINE refuses, both end on LINE's error text shown to the page.
    await app.execute(`const field = document.getElementById('tokenInput');
      field.value = ${JSON.stringify(REFUSED_TOKEN)};
      field.dispatchEvent(new Event('input', { bubbles: true }));`);
    await app.waitFor("return document.getElementById('accountStatus').textContent.startsWith('トークンを確認できません: LINE API error 401: ')", {
      timeoutMs: FLOW_WAIT_MS,
    });
    for (const each of runs) assert.match(await run(each, 'LINE API error 401'), /エラー内容: LINE API error 401: /);

    const requests = await mock.requests();
    const bearer = (token) => ({ headers }) =>
      headers.some(([name, value]) => name.toLowerCase() === 'authorization' && value === `Bearer ${token}`);
    assert.equal(requests.filter(bearer(TOKEN)).length, 5, 'list, account, create, upload and delete with the accepted token');
    assert.equal(requests.filter(bearer(REFUSED_TOKEN)).length, 3, "the account line's query, list and create with the refused one");

    const files = filesBelow(home);
    assert.ok(files.some((file) => file.endsWith('richmenu-ids-latest.json')), files.join('\n'));
    assert.deepEqual(streamTargetsOf(home), [streamsFile, streamsFile], 'the application writes into the captured file');
    const streams = fs.readFileSync(streamsFile, 'utf8');
    const page = await app.execute('return document.documentElement.outerHTML + document.body.innerText');
    for (const token of [TOKEN, REFUSED_TOKEN]) {
      for (const { path: url, bodyBase64, headers } of requests) {
        assert.equal(url.includes(token), false, url);
        assert.equal(Buffer.from(bodyBase64, 'base64').includes(token), false, url);
        for (const [name, value] of headers) {
          if (name.toLowerCase() !== 'authorization') assert.equal(value.includes(token), false, name);
        }
      }
      for (const file of files) assert.equal(fs.readFileSync(file).includes(token), false, file);
      assert.equal(streams.includes(token), false, streams);
      assert.equal(page.includes(token), false);
    }
    assert.equal(await app.execute("return document.getElementById('tokenInput').value"), REFUSED_TOKEN);
  });
});
