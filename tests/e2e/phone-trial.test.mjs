// Trying a status menu on the owner's phone, through the whole application against the mock: the
// user id refused before any call, a trial linked and switched at the mock with the line at the
// top, a user who is not a friend shown the account's add-friend code (decoded by zbarimg), a trial
// that outlives a killed tool, one cleared elsewhere, "試しを終える", a deletion that unlinks first,
// and the kept user id in no file for the store service.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { clickInView, fillRegistrationForm, makeHome, openApp, saveFolder, testableBinary, writeStatusPictures } from './app.mjs';
import { startMock } from './mock.mjs';
import { applicationPid } from './processes.mjs';

const FLOW_WAIT_MS = 60_000;
const TEST_TIMEOUT = { timeout: 150_000 };
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const USER = `U${'4f0c9a7b3d2e851f'.repeat(2)}`;
const STRANGER = `U${'0000111122223333'.repeat(2)}`;
const TRIAL_FILE = 'kobaro-phone-trial.json';
const tried = (status) => `あなたのスマホにステータス${status}のメニューを表示しました（お試し中）`;
const ENDED = 'お試しを終えました。スマホには通常のメニュー（コバロが切り替えるメニュー）が表示されます。';
const KEPT_UNCONFIRMED = '前回の記録から表示しています。チャネルアクセストークンを入力すると、LINEに確認します。';
const USER_PATH = /^\/v2\/bot\/user\/U[0-9a-f]{32}\/richmenu/;

describe('trying a status on the owner\'s phone against the Messaging API mock', { timeout: 900_000 }, () => {
  let mock;
  let app;
  let home;
  let ids;
  let stamp;

  const start = async () => {
    app = await openApp({ ...mock.env, HOME: home, KOBARO_TEST_SAVE_DIALOG: path.join(home, 'exported.json') });
  };
  // Ends the tool the way a crash or a kill does: no page code runs after it.
  const kill = async () => {
    const pid = applicationPid(testableBinary, home);
    assert.ok(pid, 'the application runs');
    process.kill(pid, 'SIGKILL');
    await app.close();
  };
  const click = (selector) => clickInView(app, selector);
  const text = (selector) => app.execute(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  const shown = (selector) => app.execute(`return document.querySelector(${JSON.stringify(selector)})?.checkVisibility() ?? false`);
  const setField = (selector, value) =>
    app.execute(
      `const field = document.querySelector(arguments[0]); field.value = arguments[1];
       field.dispatchEvent(new Event('input', { bubbles: true })); field.dispatchEvent(new Event('change', { bubbles: true }));`,
      selector,
      value,
    );
  // The user requests LINE got after the first `since` requests.
  const userRequests = async (since) =>
    (await mock.requests())
      .slice(since)
      .filter(({ path: route }) => USER_PATH.test(route))
      .map(({ method, path: route }) => `${method} ${route}`);
  const waitForFile = async (file) => {
    const deadline = Date.now() + FLOW_WAIT_MS;
    while (!fs.existsSync(file)) {
      if (Date.now() > deadline) throw new Error(`${file} was not written`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };
  const lineOf = (status, title) =>
    `お試し中: あなたのスマホにステータス${status}のメニュー（${title}）を表示しています。` +
    '試しを終えるまで、コバロのステータス切り替えはこのスマホに届きません。';
  let title;

  // Chooses `status` in the chooser `within` holds, presses "スマホで試す" and answers what it said.
  async function tryStatus(status, within = '#registeredTrial') {
    await setField(`${within} select`, String(status));
    await click(`${within} button`);
    await app.waitFor(
      `const said = document.querySelector(${JSON.stringify(`${within} .trial-result .result-line`)}).textContent;
       return said !== '' && said !== 'LINEに確認しています…' && !document.querySelector(${JSON.stringify(`${within} button`)}).disabled;`,
      { timeoutMs: FLOW_WAIT_MS },
    );
    return text(`${within} .trial-result .result-line`);
  }

  const waitForLine = (condition) =>
    app.waitFor(`const line = document.getElementById('trialLine'); const text = document.getElementById('trialLineText').textContent; return ${condition};`, {
      timeoutMs: FLOW_WAIT_MS,
    });

  before(async () => {
    mock = await startMock();
    home = makeHome();
    const pictures = fs.mkdtempSync(path.join(home, 'pictures-'));
    writeStatusPictures(pictures);
    await mock.friends([USER]);
    await start();
    await fillRegistrationForm(app, mock.token, pictures, { timeoutMs: FLOW_WAIT_MS });
    await click('#validateButton');
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${LINE_OK}\n`)})`, {
      timeoutMs: FLOW_WAIT_MS,
    });
    await click('#registerButton');
    await app.waitFor(`return document.getElementById('logOutput').textContent.includes(${JSON.stringify(DONE_NOTE)})`, {
      timeoutMs: FLOW_WAIT_MS,
    });
    await app.waitFor("return document.querySelector('#registeredTrial button') !== null", { timeoutMs: FLOW_WAIT_MS });
    const menus = (await mock.menus()).sort((a, b) => a.name.localeCompare(b.name));
    ids = menus.map(({ richMenuId }) => richMenuId);
    stamp = menus[0].name.split('-')[1];
    title = (await app.execute("return document.getElementById('registeredTrial').getAttribute('aria-label')")).replace(/^スマホで試す（(.*)）$/, '$1');
  });
  after(async () => {
    await app?.close();
    await mock?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('a user who never typed an id has no trial file, and the store service\'s files are as before', TEST_TIMEOUT, async () => {
    assert.equal(ids.length, 6);
    assert.equal(fs.existsSync(path.join(saveFolder(home), TRIAL_FILE)), false);
    assert.deepEqual(
      fs.readdirSync(saveFolder(home)).sort(),
      ['richmenu-config-', 'richmenu-ids-', 'richmenu-ids-latest'].map((name) => (name.endsWith('-') ? `${name}${stamp}.json` : `${name}.json`)).sort(),
    );
  });

  test('a malformed user id is refused in Japanese and nothing reaches LINE', TEST_TIMEOUT, async () => {
    const before = (await mock.requests()).length;
    await app.sendKeys('#userIdInput', 'U4f0c9a7b3d2e851');
    await app.waitFor("return document.getElementById('userIdCheck').checkVisibility()");
    const problem = 'ユーザーIDは「U」のあとに半角の0〜9・a〜fが32文字続きます（いまは「U」のあとに15文字）。LINE Developersの「あなたのユーザーID」をそのまま貼り付けてください。';
    assert.equal(await text('#userIdCheck'), problem);
    assert.equal(await tryStatus(3), problem);
    assert.equal((await mock.requests()).length, before, 'no request at all');
    assert.equal(await shown('#trialLine'), false);
  });

  test('a user who is not a friend is told why, with the add-friend code that zbarimg reads as the account\'s link', TEST_TIMEOUT, async () => {
    await setField('#userIdInput', STRANGER);
    const said = await tryStatus(3);
    assert.match(said, /^スマホにメニューを表示できませんでした（お試しは始まっていません）。/);
    assert.match(said, /友だち追加していない/);
    assert.deepEqual(await mock.userLinks(), {});
    assert.equal(await shown('#trialLine'), false);
    const basicId = (await mock.account({})).basicId;
    const link = `https://line.me/R/ti/p/${basicId.replace('@', '%40')}`;
    await app.waitFor("return document.querySelector('#registeredTrial .trial-code img')?.complete === true", { timeoutMs: FLOW_WAIT_MS });
    assert.equal(await text('#registeredTrial .add-friend-link'), link);
    assert.equal(await app.execute("return document.querySelector('#registeredTrial .trial-code img').alt"), `友だち追加のQRコード（${link}）`);
    // The code as the window shows it, read by a reader of its own.
    await app.execute("document.querySelector('#registeredTrial .trial-code img').scrollIntoView({ block: 'center' })");
    const element = await app.find('#registeredTrial .trial-code img');
    const picture = path.join(home, 'shown-code.png');
    fs.writeFileSync(picture, Buffer.from(await app.command('GET', `/element/${element}/screenshot`), 'base64'));
    const read = execFileSync('zbarimg', ['--quiet', '--raw', picture], { encoding: 'utf8', timeout: 30_000 }).trim();
    assert.equal(read, link);
    // The same code in the user id's help.
    assert.equal(await app.execute("return document.getElementById('addFriendCodeDetails').open"), true);
    assert.equal(await text('#addFriendCodeHelp .add-friend-link'), link);
  });

  test('trying status 3 links exactly that menu and the line appears; status 5 switches', TEST_TIMEOUT, async () => {
    await setField('#userIdInput', USER);
    const sent = (await mock.requests()).length;
    assert.equal(await tryStatus(3), tried(3));
    assert.deepEqual(await mock.userLinks(), { [USER]: ids[2] });
    assert.deepEqual(await userRequests(sent), [`POST /v2/bot/user/${USER}/richmenu/${ids[2]}`, `GET /v2/bot/user/${USER}/richmenu`]);
    await waitForLine(`line.checkVisibility() && text === ${JSON.stringify(lineOf(3, title))}`);
    assert.equal(await shown('#endTrialButton'), true);

    assert.equal(await tryStatus(5), tried(5));
    assert.deepEqual(await mock.userLinks(), { [USER]: ids[4] });
    await waitForLine(`text === ${JSON.stringify(lineOf(5, title))}`);
  });

  test('the kept user id appears in no file the tool writes for the store service', TEST_TIMEOUT, async () => {
    const exported = path.join(home, 'exported.json');
    const exports = [
      ['#downloadIdsButton', 'richmenu-ids.json'],
      ['#downloadBodiesButton', 'richmenu-bodies.json'],
      ['#saveConfigButton', 'richmenu-config.json'],
    ];
    for (const [button] of exports) {
      fs.rmSync(exported, { force: true });
      await click(button);
      await waitForFile(exported);
      assert.equal(fs.readFileSync(exported, 'utf8').includes(USER), false, button);
    }
    const folder = saveFolder(home);
    const written = fs.readdirSync(folder).filter((name) => name !== TRIAL_FILE);
    assert.ok(written.length >= 3, written.join(', '));
    for (const name of written) assert.equal(fs.readFileSync(path.join(folder, name), 'utf8').includes(USER), false, name);
    assert.equal(JSON.parse(fs.readFileSync(path.join(folder, TRIAL_FILE), 'utf8')).userId, USER);
  });

  test('killed during a trial, the tool shows the line again and asks LINE once the token is entered', TEST_TIMEOUT, async () => {
    await kill();
    const sent = (await mock.requests()).length;
    await start();
    await waitForLine(`line.checkVisibility() && text === ${JSON.stringify(`${lineOf(5, title)}\n${KEPT_UNCONFIRMED}`)}`);
    // The kept user id came back too.
    assert.equal(await app.execute("return document.getElementById('userIdInput').value"), USER);
    assert.deepEqual(await userRequests(sent), [], 'nothing asked before the token');
    await app.sendKeys('#tokenInput', mock.token);
    await waitForLine(`text === ${JSON.stringify(lineOf(5, title))}`);
    await app.waitFor(`return document.getElementById('accountStatus').textContent.startsWith('登録先')`, { timeoutMs: FLOW_WAIT_MS });
    assert.deepEqual(await userRequests(sent), [`GET /v2/bot/user/${USER}/richmenu`]);
    assert.deepEqual(await mock.userLinks(), { [USER]: ids[4] });
  });

  test('"試しを終える" leaves the user with no linked menu', TEST_TIMEOUT, async () => {
    const sent = (await mock.requests()).length;
    await click('#endTrialButton');
    await waitForLine(`text === ${JSON.stringify(ENDED)}`);
    assert.deepEqual(await mock.userLinks(), {});
    assert.deepEqual(await userRequests(sent), [`DELETE /v2/bot/user/${USER}/richmenu`, `GET /v2/bot/user/${USER}/richmenu`]);
    assert.equal(await shown('#endTrialButton'), false);
    assert.equal(JSON.parse(fs.readFileSync(path.join(saveFolder(home), TRIAL_FILE), 'utf8')).trial, null);
  });

  const listed = async () => {
    await click('#loadMenusButton');
    await app.waitFor(`return document.querySelector('#menuList [data-trial-of="${stamp}"] button') !== null`, { timeoutMs: FLOW_WAIT_MS });
    return `#menuList [data-trial-of="${stamp}"]`;
  };

  test('a trial cleared elsewhere clears the line at the next start', TEST_TIMEOUT, async () => {
    assert.equal(await tryStatus(2, await listed()), tried(2));
    await kill();
    await mock.setUserLink(USER, null);
    await start();
    await waitForLine('line.checkVisibility()');
    await app.sendKeys('#tokenInput', mock.token);
    await waitForLine('!line.checkVisibility()');
    assert.equal(JSON.parse(fs.readFileSync(path.join(saveFolder(home), TRIAL_FILE), 'utf8')).trial, null);
  });

  test('deleting a group whose menu is on the phone unlinks it first', TEST_TIMEOUT, async () => {
    const chooser = await listed();
    assert.equal(await tryStatus(1, chooser), tried(1));
    const sent = (await mock.requests()).length;
    await click(`#menuList [data-menu-group="${stamp}"] [data-group-tick]`);
    await click('#deleteMenusButton');
    assert.equal(await app.alertText(), '6件のリッチメニューを削除します。よろしいですか？');
    await app.command('POST', '/alert/accept', {});
    await app.alertText();
    await app.command('POST', '/alert/accept', {});
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify('Delete done.\n')})`, { timeoutMs: FLOW_WAIT_MS });
    const order = (await mock.requests())
      .slice(sent)
      .filter(({ method }) => method === 'DELETE')
      .map(({ path: route }) => route);
    assert.deepEqual(order, [`/v2/bot/user/${USER}/richmenu`, ...ids.map((id) => `/v2/bot/richmenu/${id}`)]);
    const log = await text('#logOutput');
    assert.match(log, new RegExp(`削除するメニュー（${ids[0]}）があなたのスマホに表示されているため、先にリンクを外します。`));
    assert.match(log, /リンクを外しました。スマホには通常のメニューが表示されます。/);
    assert.deepEqual(await mock.userLinks(), {});
    assert.deepEqual(await mock.menus(), []);
    await waitForLine(`text === ${JSON.stringify(ENDED)}`);
  });
});
