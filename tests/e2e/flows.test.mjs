// The page's flows end to end: the real application under Xvfb, driven through WebKitWebDriver,
// against the loopback Messaging API mock reached under LINE's real host names.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { LINE_ADVICE, refusedItemsAdvice } from '../../page/model/line-answers.js';
import { clickInView, closeAppAndMock, openAppWithMock, pastLastRegistrationSecond, saveFolder, setShopLink, writeStatusPictures } from './app.mjs';

const TEST_TIMEOUT = { timeout: 120_000 };
const FLOW_WAIT_MS = 60_000;
const MAX_IMAGE_BYTES = 1024 * 1024;

const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const WARNING = '注意: 作成済みIDはLINE上に残っています。失敗ファイルを確認してから手動削除してください。';
const CLEAR = 'チェック項目クリア';
// The account the mock describes for its token.
const ACCOUNT = 'コバロ テスト店（@216ru5ga）';
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';

// Status 1 is nearly as large as allowed, so that a big picture crosses the bridge; the others
// are small and each in its own grey.
const pictureOptions = (index) => ({ shade: 0x20 * (index + 1), noiseRows: index === 0 ? 400 : 0, seed: 7 });

const readJson = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

describe('the page flows against the Messaging API mock', { timeout: 600_000 }, () => {
  let mock;
  let app;
  let home;
  let pictures;
  let exportPath;

  before(async () => {
    ({ mock, home, app } = await openAppWithMock((folder) => {
      exportPath = path.join(folder, 'exported-richmenu-ids.json');
      pictures = writeStatusPictures(path.join(folder, 'pictures'), pictureOptions);
      return { KOBARO_TEST_SAVE_DIALOG: exportPath };
    }));
  });
  after(() => closeAppAndMock({ app, mock }));

  const paneLines = async (selector) => {
    const text = await app.execute(`return document.querySelector(${JSON.stringify(selector)}).textContent`);
    return text === '' ? [] : text.replace(/\n$/, '').split('\n');
  };
  // Waits for the pane's last line, then gives all its lines so that a wrong outcome fails on
  // the whole log rather than on the wait.
  const linesEndingWith = async (selector, line) => {
    await app
      .waitFor(
        `return document.querySelector(${JSON.stringify(selector)}).textContent.endsWith(${JSON.stringify(`${line}\n`)})`,
        { timeoutMs: FLOW_WAIT_MS },
      )
      .catch(() => {});
    return paneLines(selector);
  };
  const click = (selector) => clickInView(app, selector);
  const statusLine = () => app.execute("return document.getElementById('actionStatus').textContent");
  const savedFiles = () => fs.readdirSync(saveFolder(home)).sort();

  async function preCheck() {
    await click('#validateButton');
    assert.deepEqual(await linesEndingWith('#logOutput', LINE_OK), [PRECHECK_OK, LINE_OK]);
    assert.equal(await app.execute("return document.getElementById('registerButton').disabled"), false);
  }

  const broken = 'LINE API error 500: {"message":"mock broke the upload"}';
  // LINE accepts that many uploads, then refuses the next one with `broken`.
  function breakUploadAfter(accepted) {
    return mock.script({
      method: 'POST',
      host: 'api-data.line.me',
      pathPrefix: '/v2/bot/richmenu/',
      answers: [{ repeat: accepted }, { status: 500, headers: { 'Content-Type': 'application/json' }, body: '{"message":"mock broke the upload"}' }],
    });
  }

  async function register(lastLine) {
    await pastLastRegistrationSecond(home);
    await click('#registerButton');
    return linesEndingWith('#logOutput', lastLine);
  }

  test('registers six menus and saves their ids where the store service loads them', TEST_TIMEOUT, async () => {
    assert.ok(pictures[0].bytes.length > 900_000 && pictures[0].bytes.length <= MAX_IMAGE_BYTES);
    await app.sendKeys('#tokenInput', mock.token);
    // The account line names the mock's account once the typing pauses.
    await app.waitFor(`return document.getElementById('accountStatus').textContent === ${JSON.stringify(`登録先: ${ACCOUNT}`)}`, {
      timeoutMs: FLOW_WAIT_MS,
    });
    await setShopLink(app);
    for (const [index, { file }] of pictures.entries()) await app.sendKeys(`[data-image="${index}"]`, file);
    await app.waitFor("return document.querySelectorAll('#imageList .status.ok').length === 6", { timeoutMs: FLOW_WAIT_MS });

    await preCheck();
    const lines = await register(DONE_NOTE);
    assert.equal(lines.at(-1), DONE_NOTE, lines.join('\n'));
    assert.equal(await statusLine(), '6種類の登録が完了し、世代別IDを保存しました。');

    const history = savedFiles().find((name) => /^richmenu-ids-\d{14}\.json$/.test(name));
    assert.ok(history, savedFiles().join(', '));
    const stamp = history.slice('richmenu-ids-'.length, -'.json'.length);
    const historyPath = path.join(saveFolder(home), history);
    const latestPath = path.join(saveFolder(home), 'richmenu-ids-latest.json');
    assert.deepEqual(lines.slice(-3), [`履歴保存: ${historyPath}`, `最新版: ${latestPath}`, DONE_NOTE]);
    const historyText = fs.readFileSync(historyPath, 'utf8');
    assert.equal(fs.readFileSync(latestPath, 'utf8'), historyText);

    const records = JSON.parse(historyText);
    assert.equal(historyText, JSON.stringify(records, null, 2));
    const menus = await mock.menus();
    assert.equal(menus.length, 6);
    assert.deepEqual(
      records.map(({ createdAt, ...record }) => record),
      menus.map((menu, index) => ({
        number: index + 1,
        name: `kobaro-${stamp}-${index + 1}`,
        richMenuId: menu.richMenuId,
        imageName: pictures[index].name,
        template: 'abc_def',
        uploadStatus: 'ready',
      })),
    );
    for (const { createdAt } of records) assert.match(createdAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    for (const [index, menu] of menus.entries()) {
      assert.equal(menu.name, `kobaro-${stamp}-${index + 1}`);
      assert.equal(menu.content.contentType, 'image/png');
      assert.ok(Buffer.from(menu.content.bodyBase64, 'base64').equals(pictures[index].bytes), `picture ${index + 1}`);
    }

    // "③richMenuIdを書き出し" through the save dialog.
    await click('#downloadIdsButton');
    assert.equal((await linesEndingWith('#logOutput', `Saved: ${exportPath}`)).at(-1), `Saved: ${exportPath}`);
    assert.equal(fs.readFileSync(exportPath, 'utf8'), historyText);
  });

  test('a registration that LINE breaks at the third upload leaves its FAILED file', TEST_TIMEOUT, async () => {
    await mock.reset();
    await breakUploadAfter(2);
    const before = new Set(savedFiles());
    await preCheck();
    const lines = await register(LINE_ADVICE.lineSide);

    // Beside the FAILED file, the settings the run started from.
    const [kept, ...failed] = savedFiles().filter((name) => !before.has(name));
    assert.equal(failed.length, 1, failed.join(', '));
    assert.match(failed[0], /^richmenu-ids-FAILED-\d{14}\.json$/);
    assert.equal(kept, failed[0].replace('richmenu-ids-FAILED-', 'richmenu-config-'));
    const failedPath = path.join(saveFolder(home), failed[0]);
    assert.equal(await statusLine(), '登録が途中で停止しました。現在使用中のIDは変更しないでください。');

    const records = readJson(failedPath);
    const menus = await mock.menus();
    assert.deepEqual(
      records.map(({ number, richMenuId, uploadStatus }) => ({ number, richMenuId, uploadStatus })),
      menus.map((menu, index) => ({ number: index + 1, richMenuId: menu.richMenuId, uploadStatus: index === 2 ? 'created' : 'ready' })),
    );
    assert.deepEqual(menus.map((menu) => menu.content !== null), [true, true, false]);
    const [one, two, three] = records;
    assert.deepEqual(lines, [
      `Creating ${one.name}...`, `Created id: ${one.richMenuId}`, 'Uploading image 1...', `Created 1: ${one.richMenuId}`,
      `Creating ${two.name}...`, `Created id: ${two.richMenuId}`, 'Uploading image 2...', `Created 2: ${two.richMenuId}`,
      `Creating ${three.name}...`, `Created id: ${three.richMenuId}`, 'Uploading image 3...',
      `途中まで作成されたIDを保存しました: ${failedPath}`,
      WARNING,
      broken,
      LINE_ADVICE.lineSide,
    ]);
    assert.equal(failed[0], `richmenu-ids-FAILED-${one.name.split('-')[1]}.json`);
  });

  test('a body LINE refuses at status 4 stops the registration before anything is created', TEST_TIMEOUT, async () => {
    await mock.reset();
    await preCheck();
    // LINE's documented refusal, for the fourth of the six validations the run asks for.
    await mock.script({
      method: 'POST',
      path: '/v2/bot/richmenu/validate',
      answers: [
        { repeat: 3 },
        {
          status: 400,
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ message: 'The request body has 1 error(s)', details: [{ message: 'invalid uri', property: 'areas[0].action.uri' }] }),
        },
      ],
    });
    const before = savedFiles();
    const refused = [
      'ステータス4 のAをLINEが受け付けません: invalid uri (areas[0].action.uri)',
      refusedItemsAdvice(['ステータス4 のボックスA (areas[0].action.uri)']),
    ];
    assert.deepEqual(await register(refused.at(-1)), refused);
    const requests = (await mock.requests()).map(({ method, path: url }) => `${method} ${url}`);
    assert.deepEqual(requests, [
      'GET /v2/bot/info',
      ...Array(6).fill('POST /v2/bot/richmenu/validate'),
      ...Array(4).fill('POST /v2/bot/richmenu/validate'),
    ]);
    assert.deepEqual(await mock.menus(), []);
    assert.deepEqual(savedFiles(), before, 'no FAILED file');
  });

  test('the environment check passes with a token and leaves its record', TEST_TIMEOUT, async () => {
    await click('#envCheckButton');
    const lines = await linesEndingWith('#envCheckOutput', CLEAR);
    const recordPath = path.join(saveFolder(home), 'environment-check.json');
    assert.deepEqual(lines.slice(0, 3), ['環境チェックを開始します。', 'OK: アプリ本体の機能呼び出しが使えます。', `OK: 保存先に書き込みできます: ${recordPath}`]);
    assert.match(lines[3], /^OK: 画像処理ができます: 2500x1686, \d+ bytes$/);
    assert.deepEqual(lines.slice(4), [
      'OK: LINE APIへの通信経路があります: api.line.me=401, api-data.line.me=401',
      'OK: チャネルアクセストークンでLINE API認証できました。',
      `OK: 登録先アカウント: ${ACCOUNT}`,
      '環境チェック完了です。',
      CLEAR,
    ]);
    const record = readJson(recordPath);
    assert.deepEqual(Object.keys(record), ['checkedAt', 'app']);
    assert.equal(record.app, 'Kobaro LINE Tool');
    assert.match(record.checkedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.equal(await app.execute("return document.getElementById('envCheckClearStatus').hidden"), false);
  });

  test('the smoke test creates, uploads to and deletes one menu, leaving none', TEST_TIMEOUT, async () => {
    await mock.reset();
    await app.execute("document.getElementById('envCheckDetails').open = true");
    await click('#fullSmokeTestButton');
    const lines = await linesEndingWith('#envCheckOutput', CLEAR);
    assert.match(lines[1], /^Creating kobaro-env-test-\d{14}\.\.\.$/);
    assert.equal(lines.at(-2), 'フル疎通テスト完了です。このPC・トークン・LINE APIで作成から削除まで通ります。');
    assert.deepEqual(await mock.menus(), []);
    const requests = (await mock.requests()).map(({ method, servername, path: url }) => [method, servername, url.replace(/richmenu-[0-9a-f]+/, '{id}')]);
    assert.deepEqual(requests, [
      ['POST', 'api.line.me', '/v2/bot/richmenu'],
      ['POST', 'api-data.line.me', '/v2/bot/richmenu/{id}/content'],
      ['DELETE', 'api.line.me', '/v2/bot/richmenu/{id}'],
    ]);
  });

  test('lists the registered menus and deletes the ticked one after the confirmation', TEST_TIMEOUT, async () => {
    await mock.reset();
    const names = ['old-1', '<old & "2">'];
    for (const name of names) {
      const created = await app.evaluate(
        `return window.__KOBARO__.core.invoke('create_rich_menu', args[0]);`,
        {
          token: mock.token,
          body: {
            size: { width: 2500, height: 1686 },
            selected: true,
            name,
            chatBarText: 'Menu',
            areas: [{ bounds: { x: 0, y: 0, width: 833, height: 843 }, action: { type: 'uri', uri: 'https://example.com/' } }],
          },
        },
      );
      assert.match(created, /^richmenu-/);
    }
    const [first, second] = (await mock.menus()).map((menu) => menu.richMenuId);

    await click('#loadMenusButton');
    await app.waitFor("return document.querySelectorAll('#menuList .menu-item').length === 2", { timeoutMs: FLOW_WAIT_MS });
    assert.deepEqual(
      await app.execute("return Array.from(document.querySelectorAll('#menuList .menu-item'), (row) => [row.querySelector('strong').textContent, row.querySelector('input').value])"),
      [
        [names[0], first],
        [names[1], second],
      ],
    );

    await click('#menuList .menu-item input');
    await click('#deleteMenusButton');
    assert.equal(await app.alertText(), '1件のリッチメニューを削除します。よろしいですか？');
    await app.command('POST', '/alert/accept', {});
    const lines = await linesEndingWith('#logOutput', 'Delete done.');
    assert.deepEqual(lines.slice(-2), [`Deleting ${first}...`, 'Delete done.']);
    assert.deepEqual((await mock.menus()).map((menu) => menu.richMenuId), [second]);
    assert.deepEqual(
      await app.execute("return Array.from(document.querySelectorAll('#menuList .menu-item input'), (box) => [box.value, box.checked])"),
      [[second, false]],
    );
  });

  test('two registrations list as two groups with the pictures LINE holds; the older, which the store service may still use, goes after two questions', TEST_TIMEOUT, async () => {
    await mock.reset();
    await preCheck();
    await register(DONE_NOTE);
    await preCheck();
    await register(DONE_NOTE);
    const latest = readJson(path.join(saveFolder(home), 'richmenu-ids-latest.json')).map(({ richMenuId }) => richMenuId);
    const older = (await mock.menus()).map(({ richMenuId }) => richMenuId).filter((id) => !latest.includes(id));
    assert.equal(older.length, 6);

    await click('#loadMenusButton');
    await app.waitFor("return document.querySelectorAll('#menuList .menu-picture.is-shown').length === 12", { timeoutMs: FLOW_WAIT_MS });
    const groups = await app.execute(`return Array.from(document.querySelectorAll('#menuList .menu-group'), (group) => ({
      count: group.querySelector('.menu-group-count').textContent,
      rows: Array.from(group.querySelectorAll('.menu-item'), (row) => [row.querySelector('input').value, Array.from(row.querySelectorAll('.menu-mark'), (mark) => mark.textContent).join()]),
    }))`);
    // Nobody has said yet that the store service has the newer ids.
    assert.deepEqual(groups, [
      { count: '6件', rows: latest.map((id) => [id, 'コバロ読み込み未確認']) },
      { count: '6件', rows: older.map((id) => [id, 'コバロで使用中の可能性']) },
    ]);
    // Each picture as the page shows it: a thumbnail as wide as its box, made from the picture
    // uploaded for that status (each status has its own shade of grey).
    const shown = await app.evaluate(
      `return Array.from(document.querySelectorAll('#menuList .menu-group:first-child .menu-picture img'), (img) => {
        const canvas = Object.assign(document.createElement('canvas'), { width: img.naturalWidth, height: img.naturalHeight });
        const context = canvas.getContext('2d');
        context.drawImage(img, 0, 0);
        const [r, g, b] = context.getImageData(img.naturalWidth >> 1, img.naturalHeight >> 1, 1, 1).data;
        return { size: img.naturalWidth + 'x' + img.naturalHeight, centre: [r, g, b] };
      });`,
    );
    assert.deepEqual(shown, pictures.map((_, index) => ({ size: '96x65', centre: Array(3).fill(0x20 * (index + 1)) })));

    const olderTime = await app.execute(
      "return document.querySelector('#menuList .menu-group:nth-child(2) .menu-group-title').textContent.replace(' の登録', '')",
    );
    await click('#menuList .menu-group:nth-child(2) [data-group-tick]');
    await click('#deleteMenusButton');
    assert.equal(await app.alertText(), '6件のリッチメニューを削除します。よろしいですか？');
    await app.command('POST', '/alert/accept', {});
    assert.equal(
      await app.alertText(),
      `${olderTime} の登録の6件のリッチメニューをLINEから削除します。` +
        'コバロは、新しいIDのファイルを読み込むまで以前のIDを使い続けます。新しいIDをコバロに読み込んでから削除してください。よろしいですか？',
    );
    await app.command('POST', '/alert/accept', {});
    const lines = await linesEndingWith('#logOutput', 'Delete done.');
    assert.deepEqual(lines.slice(-7), [...older.map((id) => `Deleting ${id}...`), 'Delete done.']);
    assert.deepEqual((await mock.menus()).map(({ richMenuId }) => richMenuId), latest);
  });

  test('a registration stopped at status 4 is cleaned up with one click', TEST_TIMEOUT, async () => {
    await mock.reset();
    await breakUploadAfter(3);
    await preCheck();
    const lines = await register(LINE_ADVICE.lineSide);
    const failedName = lines.find((line) => line.startsWith('途中まで作成されたIDを保存しました: ')).split('/').at(-1);
    const records = readJson(path.join(saveFolder(home), failedName));
    assert.equal((await mock.menus()).length, 4);

    const button = `#cleanupActions button[data-failed-file="${failedName}"]`;
    assert.equal(await app.execute(`return document.querySelector(${JSON.stringify(button)}).textContent`), '作成済みの4件を削除');
    await click(button);
    assert.equal(await app.alertText(), `${failedName} に記録された4件のリッチメニューをLINEから削除します。よろしいですか？`);
    await app.command('POST', '/alert/accept', {});
    const done = `${failedName} のリッチメニューをすべて削除しました（ファイルは残しています）。`;
    assert.deepEqual((await linesEndingWith('#logOutput', done)).slice(-5), [...records.map(({ richMenuId }) => `Deleting ${richMenuId}...`), done]);
    assert.deepEqual(await mock.menus(), []);
    assert.equal(await app.execute(`return document.querySelector(${JSON.stringify(button)})`), null);
    assert.ok(fs.existsSync(path.join(saveFolder(home), failedName)), 'the FAILED file is kept');
  });

  test('the token is in no file the page wrote and nowhere on the page', TEST_TIMEOUT, async () => {
    const written = [...savedFiles().map((name) => path.join(saveFolder(home), name)), exportPath];
    assert.ok(written.length >= 5, written.join(', '));
    for (const file of written) assert.equal(fs.readFileSync(file, 'utf8').includes(mock.token), false, file);
    const shown = await app.execute("return document.body.innerText + document.getElementById('tokenInput').outerHTML");
    assert.equal(shown.includes(mock.token), false);
    assert.equal(await app.execute("return document.getElementById('tokenInput').value"), mock.token);
  });
});
