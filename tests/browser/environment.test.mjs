// The environment check and the full smoke test, each line of their log, the
// clear badge, and the smoke test's clean-up of its throw-away menu.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { LINE_ADVICE } from '../../page/model/line-answers.js';
import { ACCOUNT_NAME, SAVE_FOLDER, enterToken, envLines, scriptAccount } from './flows.mjs';

const NOW = Date.parse('2025-02-03T09:05:07.123Z');
const TEST_MENU = 'kobaro-env-test-20250203090507';
const REACHED = 'api.line.me=401, api-data.line.me=401';

const START_CHECK = '環境チェックを開始します。';
const BRIDGE_OK = 'OK: アプリ本体の機能呼び出しが使えます。';
const CHECK_DONE = ['環境チェック完了です。', 'チェック項目クリア'];
const STOPPED = '処理を停止しました。上のNG項目と「次にやること」を確認してください。';
const NO_BRIDGE = [
  'NG: アプリ本体の機能呼び出し',
  'エラー内容: Kobaro command bridge が使えません。',
  '次にやること: 最新版のアプリをインストールし直し、古いショートカットから起動していないか確認してください。',
];
const START_SMOKE = 'フル疎通テストを開始します。テスト用リッチメニューを1件作成し、画像アップロード後に削除します。';
const CLEAN_UP = '注意: テスト中にエラーが出たため、作成済みリッチメニューの削除を試みます。';
const NEXT = {
  saveFolder: 'ドキュメントフォルダの書き込み権限と、同期・セキュリティソフトの保護設定を確認してください。',
  network:
    'インターネット接続、社内ネットワーク制限、ファイアウォール、ウイルス対策ソフトで api.line.me / api-data.line.me がブロックされていないか確認してください。',
  token:
    'LINE DevelopersでMessaging APIチャネルの長期チャネルアクセストークンを再確認してください。別アカウントのトークン、期限切れ、コピー漏れがないか見直してください。',
  create: 'チャネルアクセストークンが正しいか、Messaging APIが有効か、LINE Developersで対象チャネルを開いているか確認してください。',
  upload:
    'api-data.line.meへの通信がブロックされていないか確認してください。画像アップロードだけ失敗する場合はネットワーク制限やウイルス対策ソフトの通信監視が原因になりやすいです。',
  delete: 'LINE Developersまたはこのアプリの「古いリッチメニュー削除」から、表示されたrichMenuIdを手動削除してください。',
};
// A failed step's lines; LINE's answers and failed transfers carry the advice line under the error.
const failure = (title, error, next, advice) => [
  `NG: ${title}`,
  `エラー内容: ${error}`,
  ...(advice ? [advice] : []),
  `次にやること: ${next}`,
];

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

async function openScripted(t, options) {
  const session = await harness.openFor(t, options);
  const { page, bridge } = session;
  await page.clock.setFixedTime(NOW);
  await bridge.handle('write_output_file', (args) => `/home/tester/Documents/KobaroLineTool/${args.filename}`);
  await bridge.handle('check_line_connectivity', () => 'api.line.me=401, api-data.line.me=401');
  await bridge.handle('list_rich_menus', () => ({ richmenus: [] }));
  await bridge.handle('create_rich_menu', () => 'richmenu-env');
  await bridge.handle('upload_rich_menu_image', () => null);
  await bridge.handle('delete_rich_menu', () => null);
  await scriptAccount(bridge);
  return session;
}

const testPictureBytes = (page) =>
  page.evaluate(async () => (await (await import('/app.js')).createSmokeTestImageBlob()).size);

// The button lives inside the panel, which the user opens first.
async function startSmokeTest(page) {
  if (!(await page.$eval('#envCheckDetails', (details) => details.open))) await page.click('#envCheckDetails > summary');
  await page.click('#fullSmokeTestButton');
}

const panelState = (page) =>
  page.evaluate(() => ({
    open: document.getElementById('envCheckDetails').open,
    badge: !document.getElementById('envCheckClearStatus').hidden,
  }));

describe('environment check', () => {
  test('with a token every step passes, the record is written and the badge shows', TEST_OPTIONS, async (t) => {
    const session = await openScripted(t);
    const { page, bridge } = session;
    await enterToken(session, ' tok-123 ');
    const bytes = await testPictureBytes(page);
    await page.click('#envCheckButton');

    assert.deepEqual(await envLines(page, CHECK_DONE.at(-1)), [
      START_CHECK,
      BRIDGE_OK,
      `OK: 保存先に書き込みできます: ${SAVE_FOLDER}/environment-check.json`,
      `OK: 画像処理ができます: 2500x1686, ${bytes} bytes`,
      `OK: LINE APIへの通信経路があります: ${REACHED}`,
      'OK: チャネルアクセストークンでLINE API認証できました。',
      `OK: 登録先アカウント: ${ACCOUNT_NAME}`,
      ...CHECK_DONE,
    ]);
    assert.deepEqual(await bridge.calls(), [
      {
        command: 'write_output_file',
        args: {
          filename: 'environment-check.json',
          contents: '{\n  "checkedAt": "2025-02-03T09:05:07.123Z",\n  "app": "Kobaro LINE Tool"\n}',
        },
        via: 'core',
      },
      { command: 'check_line_connectivity', args: undefined, via: 'core' },
      { command: 'list_rich_menus', args: { token: 'tok-123' }, via: 'core' },
      { command: 'get_bot_info', args: { token: 'tok-123' }, via: 'core' },
    ]);
    assert.deepEqual(await panelState(page), { open: true, badge: true });
    assert.deepEqual(session.errors, []);
  });

  test('without a token the authentication is skipped and the check still passes', TEST_OPTIONS, async (t) => {
    const session = await openScripted(t);
    const { page, bridge } = session;
    await enterToken(session, ' \n ');
    await page.click('#envCheckButton');
    const lines = await envLines(page, CHECK_DONE.at(-1));
    assert.deepEqual(lines.slice(5), [
      'SKIP: チャネルアクセストークン未入力のため、認証チェックは省略しました。',
      '次にやること: 契約先のLINE公式アカウントでMessaging APIを有効化し、チャネルアクセストークンを貼り付けて再チェックしてください。',
      ...CHECK_DONE,
    ]);
    assert.deepEqual(await bridge.calls('list_rich_menus'), []);
    assert.deepEqual(await panelState(page), { open: true, badge: true });
  });

  const failingSteps = [
    {
      name: 'the save folder',
      command: 'write_output_file',
      error: 'Permission denied (os error 13)',
      passed: 0,
      lines: failure('保存先フォルダへの書き込み', 'Permission denied (os error 13)', NEXT.saveFolder),
    },
    {
      name: 'the connectivity check',
      command: 'check_line_connectivity',
      error: 'error sending request for url (https://api.line.me/v2/bot/richmenu/list)',
      passed: 2,
      lines: failure('LINE APIへの通信', 'error sending request for url (https://api.line.me/v2/bot/richmenu/list)', NEXT.network, LINE_ADVICE.connection),
    },
    {
      name: 'the token',
      command: 'list_rich_menus',
      error: 'LINE API error 401: {"message":"Authentication failed"}',
      passed: 3,
      lines: failure('チャネルアクセストークン認証', 'LINE API error 401: {"message":"Authentication failed"}', NEXT.token, LINE_ADVICE.token),
    },
  ];
  for (const { name, command, error, passed, lines } of failingSteps) {
    test(`a failing step (${name}) stops the check without the badge`, TEST_OPTIONS, async (t) => {
      const session = await openScripted(t);
      const { page, bridge } = session;
      await enterToken(session, 'tok-123');
      await bridge.answer(command, { error });
      await page.click('#envCheckButton');
      const logged = await envLines(page, STOPPED);
      assert.equal(logged.length, 2 + passed + lines.length + 1, logged.join('\n'));
      assert.deepEqual(logged.slice(0, 2), [START_CHECK, BRIDGE_OK]);
      assert.equal(logged.slice(2, 2 + passed).every((line) => line.startsWith('OK: ')), true);
      assert.deepEqual(logged.slice(2 + passed), [...lines, STOPPED]);
      assert.deepEqual(await panelState(page), { open: true, badge: false });
    });
  }

  test('a failure outside every step adds its own error line, once', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await page.evaluate(async () => {
      const { clearEnvLog, logEnvironmentStopped } = await import('/app.js');
      clearEnvLog();
      logEnvironmentStopped(new Error('A: URLまたは電話番号を入力してください'));
      logEnvironmentStopped('second');
    });
    assert.deepEqual(await envLines(page), [STOPPED, 'エラー内容: A: URLまたは電話番号を入力してください', STOPPED]);
  });

  test('without a bridge both runs report the missing bridge and nothing else', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t, { bridge: [] });
    const { page } = session;
    await enterToken(session, 'tok-123');
    await page.click('#envCheckButton');
    assert.deepEqual(await envLines(page, NO_BRIDGE.at(-1)), [START_CHECK, ...NO_BRIDGE]);
    await startSmokeTest(page);
    await page.waitForFunction(() => !document.getElementById('envCheckOutput').textContent.startsWith('環境'));
    assert.deepEqual(await envLines(page, NO_BRIDGE.at(-1)), NO_BRIDGE);
    assert.deepEqual(await panelState(page), { open: true, badge: false });
  });
});

describe('full smoke test', () => {
  test('creates, uploads to and deletes one test menu named in UTC, then shows the badge', TEST_OPTIONS, async (t) => {
    const session = await openScripted(t, { timezoneId: 'America/Los_Angeles' });
    const { page, bridge } = session;
    await enterToken(session, 'tok-123');
    const bytes = await testPictureBytes(page);
    await startSmokeTest(page);

    assert.deepEqual(await envLines(page, 'チェック項目クリア'), [
      START_SMOKE,
      `Creating ${TEST_MENU}...`,
      'OK: リッチメニュー作成: richmenu-env',
      `Uploading test image... ${bytes} bytes`,
      'OK: 画像アップロード完了',
      'Deleting test rich menu...',
      'OK: テスト用リッチメニューを削除しました。',
      'フル疎通テスト完了です。このPC・トークン・LINE APIで作成から削除まで通ります。',
      'チェック項目クリア',
    ]);
    const [create, upload, remove, ...more] = await bridge.calls();
    assert.deepEqual(more, []);
    assert.deepEqual(create.args, {
      token: 'tok-123',
      body: {
        size: { width: 2500, height: 1686 },
        selected: true,
        name: TEST_MENU,
        chatBarText: 'Test',
        areas: [{ bounds: { x: 0, y: 0, width: 833, height: 843 }, action: { type: 'uri', label: 'テスト', uri: 'https://example.com/' } }],
      },
    });
    const { imageBytes, image_bytes: snakeBytes, ...rest } = upload.args;
    assert.deepEqual(rest, {
      token: 'tok-123',
      richMenuId: 'richmenu-env',
      rich_menu_id: 'richmenu-env',
      contentType: 'image/png',
      content_type: 'image/png',
    });
    assert.equal(imageBytes.uint8Array.length, bytes);
    assert.deepEqual(imageBytes.uint8Array.slice(0, 8), [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.deepEqual(snakeBytes, imageBytes);
    assert.deepEqual(remove, {
      command: 'delete_rich_menu',
      args: { token: 'tok-123', richMenuId: 'richmenu-env', rich_menu_id: 'richmenu-env' },
      via: 'core',
    });
    assert.deepEqual(await panelState(page), { open: true, badge: true });
  });

  const deleteError = 'LINE API error 500: {"message":"Internal error"}';
  const cleanUpCases = [
    {
      name: 'a failed upload is cleaned up by deleting the test menu',
      answers: { upload_rich_menu_image: [{ error: 'error sending request for url (https://api-data.line.me/x)' }] },
      commands: ['create_rich_menu', 'upload_rich_menu_image', 'delete_rich_menu'],
      tail: [
        'Uploading test image...',
        ...failure('テスト画像アップロード', 'error sending request for url (https://api-data.line.me/x)', NEXT.upload, LINE_ADVICE.connection),
        CLEAN_UP,
        STOPPED,
      ],
    },
    {
      name: 'a deletion failing twice names the id to delete by hand',
      answers: { delete_rich_menu: [{ error: deleteError }, { error: 'LINE API error 404: ' }] },
      commands: ['create_rich_menu', 'upload_rich_menu_image', 'delete_rich_menu', 'delete_rich_menu'],
      tail: [
        'Deleting test rich menu...',
        ...failure('テスト用リッチメニュー削除', deleteError, NEXT.delete, LINE_ADVICE.lineSide),
        CLEAN_UP,
        '削除に失敗しました。LINE Developersで手動削除してください: richmenu-env',
        'エラー内容: LINE API error 404: ',
        '次にやること: このアプリの「古いリッチメニュー削除」またはLINE Developersから、上記richMenuIdを削除してください。',
        STOPPED,
      ],
    },
    {
      name: 'a refused creation leaves nothing to clean up',
      answers: { create_rich_menu: [{ error: 'LINE API error 401: {"message":"invalid token"}' }] },
      commands: ['create_rich_menu'],
      tail: [
        `Creating ${TEST_MENU}...`,
        ...failure('テスト用リッチメニュー作成', 'LINE API error 401: {"message":"invalid token"}', NEXT.create, LINE_ADVICE.token),
        STOPPED,
      ],
    },
  ];
  for (const { name, answers, commands, tail } of cleanUpCases) {
    test(name, TEST_OPTIONS, async (t) => {
      const session = await openScripted(t);
      const { page, bridge } = session;
      await enterToken(session, 'tok-123');
      for (const [command, list] of Object.entries(answers)) await bridge.answer(command, ...list);
      await startSmokeTest(page);
      const lines = await envLines(page, STOPPED);
      const tailFrom = lines.findIndex((line) => line.startsWith(tail[0]));
      assert.notEqual(tailFrom, -1, lines.join('\n'));
      assert.deepEqual(lines.slice(tailFrom + 1), tail.slice(1));
      assert.equal(lines[0], START_SMOKE);
      assert.deepEqual((await bridge.calls()).map(({ command }) => command), commands);
      assert.deepEqual(
        (await bridge.calls('delete_rich_menu')).map(({ args }) => args.richMenuId),
        commands.filter((command) => command === 'delete_rich_menu').map(() => 'richmenu-env'),
      );
      assert.deepEqual(await panelState(page), { open: true, badge: false });
    });
  }

  test('without a token it says so and calls nothing', TEST_OPTIONS, async (t) => {
    const session = await openScripted(t);
    const { page, bridge } = session;
    await startSmokeTest(page);
    assert.deepEqual(await envLines(page, '次にやること: LINE Developersで長期チャネルアクセストークンを発行し、1. LINE設定に貼り付けてください。'), [
      'NG: フル疎通テストにはチャネルアクセストークンが必要です。',
      '次にやること: LINE Developersで長期チャネルアクセストークンを発行し、1. LINE設定に貼り付けてください。',
    ]);
    assert.deepEqual(await bridge.calls(), []);
    assert.deepEqual(await panelState(page), { open: true, badge: false });
  });

  test('a new run hides the badge at once and shows it again only when it passes', TEST_OPTIONS, async (t) => {
    const session = await openScripted(t);
    const { page, bridge } = session;
    await enterToken(session, 'tok-123');
    await startSmokeTest(page);
    await envLines(page, 'チェック項目クリア');
    assert.equal((await panelState(page)).badge, true);

    await bridge.answer('write_output_file', { result: `${SAVE_FOLDER}/environment-check.json`, gate: 'write' });
    await page.click('#envCheckButton');
    assert.deepEqual(await envLines(page), [START_CHECK, BRIDGE_OK]);
    assert.equal((await panelState(page)).badge, false);
    await bridge.release('write');
    await envLines(page, 'チェック項目クリア');
    assert.equal((await panelState(page)).badge, true);
  });
});
