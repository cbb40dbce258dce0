// The account line under the token field, LINE's check of the six bodies in
// the pre-check and before a registration, and the hint after a rate limit,
// against a fake bridge.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LINE_ADVICE, refusedItemsAdvice } from '../../page/model/line-answers.js';
import { TEST_OPTIONS } from './harness.mjs';
import { answerMenuSources } from './menu-sources.mjs';
import {
  ACCOUNT_NAME,
  START,
  SNAPSHOT_NAME,
  STAMP,
  enterToken,
  envLines,
  logLines,
  flowHarness,
  prepareRegistration,
  scriptWorkingBridge,
  setAction,
} from './flows.mjs';

const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ 本店）';
const CHECKING = '登録先を確認しています…';
const RATE_LIMITED = 'LINE API error 429: {"message":"Too Many Requests"}';
const HINT =
  'LINEの利用回数の上限に達しました。リッチメニューの作成・削除は1時間あたりの回数に上限があります。しばらく（1時間ほど）待ってから、もう一度お試しください。';
const WAIT_MS = 15_000;

const shared = flowHarness();

const accountLine = (page) =>
  page.$eval('#accountStatus', (line) => ({ text: line.textContent, hidden: line.hidden, className: line.className }));

// Polled from Node, so that it works under the page's fake clock as well.
async function waitForAccountLine(page, text) {
  const until = Date.now() + WAIT_MS;
  let line = await accountLine(page);
  while (line.text !== text && Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    line = await accountLine(page);
  }
  assert.equal(line.text, text);
}

// Puts text into the token field as a paste does: the value changes, then one
// input event of that kind.
const pasteToken = (page, text) =>
  page.$eval(
    '#tokenInput',
    (field, pasted) => {
      field.value = pasted;
      field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste', data: pasted }));
    },
    text,
  );

const accountOf = (displayName, basicId) => ({ userId: 'U1', basicId, displayName, chatMode: 'chat', markAsReadMode: 'manual' });

describe('account line', () => {
  test('typing asks LINE once the typing pauses, and shows the account', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await page.clock.install();
    // The page's clock moves only when the test moves it: on a busy machine the real time between
    // typing and the first look could otherwise end the typing pause by itself.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await bridge.answer('get_bot_info', { result: accountOf('コバロ 本店', '@216ru5ga') });
    assert.deepEqual(await accountLine(page), { text: '', hidden: true, className: 'account-status' });

    await page.type('#tokenInput', 'tok-1');
    assert.deepEqual(await accountLine(page), { text: CHECKING, hidden: false, className: 'account-status' });
    await page.clock.runFor(450);
    assert.deepEqual(await bridge.calls(), [], 'no call while the user may still be typing');
    await page.clock.runFor(100);
    await waitForAccountLine(page, `登録先: ${ACCOUNT_NAME}`);
    assert.deepEqual(await bridge.calls(), [{ command: 'get_bot_info', args: { token: 'tok-1' }, via: 'core' }]);
    assert.equal((await accountLine(page)).className, 'account-status ok');

    // Spaces around the same token name the same account: nothing is asked again.
    await page.type('#tokenInput', '  ');
    await page.clock.runFor(1000);
    assert.equal((await bridge.calls()).length, 1);
    assert.equal((await accountLine(page)).text, `登録先: ${ACCOUNT_NAME}`);
    assert.deepEqual(session.errors, []);
  });

  test('a paste asks at once; a refusal and an empty field are shown as such', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await page.clock.install();
    const refusal = 'LINE API error 401: {"message":"Authentication failed due to the following reason: invalid token."}';
    await bridge.answer('get_bot_info', { error: refusal }, { result: accountOf('カフェ <b>&</b>', '@cafe') });

    await pasteToken(page, 'wrong-token');
    await waitForAccountLine(page, `トークンを確認できません: ${refusal}\n${LINE_ADVICE.token}`);
    assert.equal((await accountLine(page)).className, 'account-status error');

    await pasteToken(page, ' right-token\n');
    await waitForAccountLine(page, '登録先: カフェ <b>&</b>（@cafe）');
    assert.equal(await page.$$eval('#accountStatus *', (children) => children.length), 0, 'the name is text, not markup');

    await page.fill('#tokenInput', ' \n');
    assert.deepEqual(await accountLine(page), { text: '', hidden: true, className: 'account-status' });
    await page.clock.runFor(2000);
    assert.deepEqual(
      (await bridge.calls()).map(({ args }) => args.token),
      ['wrong-token', 'right-token'],
    );
    assert.deepEqual(session.errors, []);
  });

  test('a slower earlier answer never overwrites a later one', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await bridge.answer(
      'get_bot_info',
      { result: accountOf('古い店', '@old'), gate: 'first' },
      { result: accountOf('新しい店', '@new'), gate: 'second' },
    );
    await pasteToken(page, 'token-a');
    await pasteToken(page, 'token-b');
    await bridge.release('second');
    await waitForAccountLine(page, '登録先: 新しい店（@new）');
    await bridge.release('first');
    await bridge.settled();
    assert.equal((await accountLine(page)).text, '登録先: 新しい店（@new）');

    // Emptying the field drops an answer still on its way.
    await bridge.answer('get_bot_info', { result: accountOf('消えた店', '@gone'), gate: 'third' });
    await pasteToken(page, 'token-c');
    await page.fill('#tokenInput', '');
    await bridge.release('third');
    await bridge.settled();
    assert.deepEqual(await accountLine(page), { text: '', hidden: true, className: 'account-status' });
  });

  test('each failure has its advice under it: the connection, the permission, a token that cannot be sent', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    const cases = [
      ['error sending request for url (https://api.line.me/v2/bot/info)', LINE_ADVICE.connection],
      ['error decoding response body', LINE_ADVICE.connection],
      ['LINE API error 403: {"message":"Access to this API is not available for your account"}', LINE_ADVICE.permission],
      ['LINE API error 503: ', LINE_ADVICE.lineSide],
      ['builder error', LINE_ADVICE.unformed],
      // An answer the table has no advice for stays alone.
      ['LINE API error 404: {"message":"Not found"}', null],
    ];
    for (const [index, [error, advice]] of cases.entries()) {
      await bridge.answer('get_bot_info', { error });
      await pasteToken(page, `tok-${index}`);
      const refused = `トークンを確認できません: ${error}`;
      await waitForAccountLine(page, advice === null ? refused : `${refused}\n${advice}`);
      assert.equal((await accountLine(page)).className, 'account-status error', error);
    }
  });

  test('a rate limit adds the hint under the refusal', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await bridge.answer('get_bot_info', { error: RATE_LIMITED });
    await pasteToken(page, 'tok-1');
    await waitForAccountLine(page, `トークンを確認できません: ${RATE_LIMITED}\n${HINT}`);
  });
});

// Pictures, box A's link, box B a message for status 4 only, and a token.
async function openFilled(t) {
  const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
  const { page, bridge } = session;
  await page.clock.setFixedTime(START);
  await scriptWorkingBridge(bridge);
  await page.selectOption('#actionScopeSelect', '3');
  await page.check('[data-action-override="C"]');
  await setAction(page, 'C', { type: 'link', label: '予約', value: 'https://example.com/reserve' });
  await page.selectOption('#actionScopeSelect', 'common');
  return session;
}

const refusalOf = (property, message = 'invalid uri') =>
  `LINE API error 400: ${JSON.stringify({ message: 'The request body has 1 error(s)', details: [{ message, property }] })}`;

describe('pre-check at LINE', () => {
  test('with a token: the account, then the six bodies one after another, then both OK lines', TEST_OPTIONS, async (t) => {
    const session = await openFilled(t);
    const { page, bridge } = session;
    await prepareRegistration(session, shared.pictures);
    // prepareRegistration forgets the pre-check's calls; run it once more to see them.
    await page.click('#validateButton');
    assert.deepEqual(await logLines(page, LINE_OK), [PRECHECK_OK, LINE_OK]);
    const calls = await bridge.calls();
    assert.deepEqual(calls.map(({ command }) => command), ['get_bot_info', ...Array(6).fill('validate_rich_menu')]);
    assert.deepEqual(calls[0].args, { token: 'tok-123' });
    assert.deepEqual(
      calls.slice(1).map(({ args }) => [args.token, args.body.name, args.body.areas.length]),
      [1, 2, 3, 4, 5, 6].map((number) => ['tok-123', `kobaro-${STAMP}-${number}`, number === 4 ? 2 : 1]),
    );
    assert.equal(await page.isEnabled('#registerButton'), true);
    assert.deepEqual(session.errors, []);
  });

  test('without a token nothing goes to LINE', TEST_OPTIONS, async (t) => {
    const session = await openFilled(t);
    const { page, bridge } = session;
    await prepareRegistration(session, shared.pictures, { token: ' ' });
    await page.click('#validateButton');
    // The one line more says that the registration will need the token.
    const tokenNeeded = '②LINEに登録にはチャネルアクセストークンが必要です。「1. LINE設定」に入力してください。';
    assert.deepEqual(await logLines(page, tokenNeeded), [PRECHECK_OK, tokenNeeded]);
    await page.waitForFunction(() => !document.getElementById('registerButton').disabled);
    assert.deepEqual(await bridge.calls(), []);
  });

  const refusals = [
    {
      name: 'a property in the second area of status 4 names box C',
      status: 4,
      error: refusalOf('areas[1].action.uri'),
      lines: [
        'ステータス4 のCをLINEが受け付けません: invalid uri (areas[1].action.uri)',
        refusedItemsAdvice(['ステータス4 のボックスC (areas[1].action.uri)']),
      ],
    },
    {
      name: 'a property in the first area of status 2 names box A',
      status: 2,
      error: refusalOf('areas[0].action.label', 'length must be between 0 and 20'),
      lines: [
        'ステータス2 のAをLINEが受け付けません: length must be between 0 and 20 (areas[0].action.label)',
        refusedItemsAdvice(['ステータス2 のボックスA (areas[0].action.label)']),
      ],
    },
    {
      name: 'a property about no area names the status alone',
      status: 5,
      error: refusalOf('chatBarText', 'length must be between 0 and 14'),
      lines: [
        'ステータス5 をLINEが受け付けません: length must be between 0 and 14 (chatBarText)',
        refusedItemsAdvice(['チャットバー表示名 (chatBarText)']),
      ],
    },
    {
      name: 'a refusal without details keeps the error whole',
      status: 1,
      error: 'LINE API error 500: Internal Server Error',
      lines: ['ステータス1 をLINEが受け付けません: LINE API error 500: Internal Server Error', LINE_ADVICE.lineSide],
    },
    {
      name: 'a rate limit adds the hint',
      status: 3,
      error: RATE_LIMITED,
      lines: [`ステータス3 をLINEが受け付けません: ${RATE_LIMITED}`, HINT],
    },
  ];
  for (const { name, status, error, lines } of refusals) {
    test(name, TEST_OPTIONS, async (t) => {
      const session = await openFilled(t);
      const { page, bridge } = session;
      await prepareRegistration(session, shared.pictures);
      const accepted = Array.from({ length: status - 1 }, () => ({ result: null }));
      await bridge.answer('validate_rich_menu', ...accepted, { error });
      await page.click('#validateButton');
      assert.deepEqual(await logLines(page, lines.at(-1)), lines);
      assert.deepEqual(
        (await bridge.calls()).map(({ command }) => command),
        ['get_bot_info', ...Array(status).fill('validate_rich_menu')],
        'the first refusal stops the check',
      );
      assert.equal(await page.isEnabled('#registerButton'), false);
    });
  }

  test('a token LINE does not know stops before any body is sent', TEST_OPTIONS, async (t) => {
    const session = await openFilled(t);
    const { page, bridge } = session;
    await prepareRegistration(session, shared.pictures);
    const refusal = 'LINE API error 401: {"message":"Authentication failed"}';
    await bridge.answer('get_bot_info', { error: refusal });
    await page.click('#validateButton');
    assert.deepEqual(await logLines(page, LINE_ADVICE.token), [`トークンを確認できません: ${refusal}`, LINE_ADVICE.token]);
    assert.deepEqual((await bridge.calls()).map(({ command }) => command), ['get_bot_info']);
    assert.equal(await page.isEnabled('#registerButton'), false);
  });
});

describe('registration checked at LINE first', () => {
  test('a refusal of status 4 creates nothing and writes no FAILED file', TEST_OPTIONS, async (t) => {
    const session = await openFilled(t);
    const { page, bridge } = session;
    await prepareRegistration(session, shared.pictures);
    await bridge.answer('validate_rich_menu', ...Array(3).fill({ result: null }), { error: refusalOf('areas[1].action.uri') });
    await page.click('#registerButton');
    const lines = [
      'ステータス4 のCをLINEが受け付けません: invalid uri (areas[1].action.uri)',
      refusedItemsAdvice(['ステータス4 のボックスC (areas[1].action.uri)']),
    ];
    assert.deepEqual(await logLines(page, lines.at(-1)), lines);
    assert.deepEqual((await bridge.calls()).map(({ command }) => command), Array(4).fill('validate_rich_menu'));
    const state = await session.readState();
    assert.deepEqual(state.ids, []);
    assert.equal(await page.isEnabled('#downloadIdsButton'), false);
  });

  test('a creation LINE refuses keeps LINE\'s text, and the advice names the box of that status', TEST_OPTIONS, async (t) => {
    const session = await openFilled(t);
    const { page, bridge } = session;
    await prepareRegistration(session, shared.pictures);
    // Status 4 has boxes A and C, so its second area is box C.
    const refusal = refusalOf('areas[1].action.uri');
    await bridge.answer('create_rich_menu', ...[1, 2, 3].map((n) => ({ result: `richmenu-${n}` })), { error: refusal });
    await page.click('#registerButton');
    const advice = refusedItemsAdvice(['ステータス4 のボックスC (areas[1].action.uri)']);
    const lines = await logLines(page, advice);
    assert.deepEqual(lines.slice(-4), [
      `途中まで作成されたIDを保存しました: /home/tester/Documents/KobaroLineTool/richmenu-ids-FAILED-${STAMP}.json`,
      '注意: 作成済みIDはLINE上に残っています。失敗ファイルを確認してから手動削除してください。',
      refusal,
      advice,
    ]);
  });

  test('a rate limit during the run keeps its failure path and adds the hint', TEST_OPTIONS, async (t) => {
    const session = await openFilled(t);
    const { page, bridge } = session;
    await prepareRegistration(session, shared.pictures);
    await bridge.answer('create_rich_menu', { result: 'richmenu-1' }, { error: RATE_LIMITED });
    await page.click('#registerButton');
    const lines = await logLines(page, HINT);
    assert.deepEqual(lines.slice(-4), [
      `途中まで作成されたIDを保存しました: /home/tester/Documents/KobaroLineTool/richmenu-ids-FAILED-${STAMP}.json`,
      '注意: 作成済みIDはLINE上に残っています。失敗ファイルを確認してから手動削除してください。',
      RATE_LIMITED,
      HINT,
    ]);
    assert.deepEqual(
      (await bridge.calls('write_output_file')).map(({ args }) => args.filename),
      [SNAPSHOT_NAME, `richmenu-ids-FAILED-${STAMP}.json`],
    );
  });
});

describe('rate limit hint in the other flows', () => {
  test('listing and the environment check show it after their error line', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const { page, bridge } = session;
    await bridge.handle('get_bot_info', () => {
      throw 'LINE API error 429: {"message":"Too Many Requests"}';
    });
    await enterToken(session, 'tok-1');
    await answerMenuSources(session);
    await bridge.answer('list_rich_menus', { error: RATE_LIMITED });
    await page.click('#loadMenusButton');
    assert.deepEqual(await logLines(page, HINT), [RATE_LIMITED, HINT]);

    await bridge.handle('write_output_file', (args) => `/home/tester/Documents/KobaroLineTool/${args.filename}`);
    await bridge.handle('check_line_connectivity', () => 'api.line.me=401, api-data.line.me=401');
    await bridge.handle('list_rich_menus', () => ({ richmenus: [] }));
    await page.click('#envCheckButton');
    const stopped = '処理を停止しました。上のNG項目と「次にやること」を確認してください。';
    const lines = await envLines(page, stopped);
    assert.deepEqual(lines.slice(-6), [
      'OK: チャネルアクセストークンでLINE API認証できました。',
      'NG: 登録先アカウントの確認',
      `エラー内容: ${RATE_LIMITED}`,
      HINT,
      lines.at(-2),
      stopped,
    ]);
    assert.match(lines.at(-2), /^次にやること: /);
  });
});
