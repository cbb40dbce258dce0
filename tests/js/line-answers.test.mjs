import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { boxOfArea, createRichMenuBody } from '../../page/core.js';
import {
  LINE_ADVICE,
  accountText,
  areaIndexOf,
  lineAdvice,
  lineCheckPassedText,
  refusalLines,
  refusedItemsAdvice,
  statsFailureText,
  tokenRefusalText,
  withLineAdvice,
} from '../../page/model/line-answers.js';
import { TIME_LIMIT } from './time-limit.mjs';

const link = (value) => ({ type: 'link', label: '', value });

describe('box of an area in a built body', TIME_LIMIT, () => {
  test('boxes without an action leave no area, so the bounds decide', () => {
    const cases = [
      { templateKey: 'abc_def', boxes: ['B', 'E'] },
      { templateKey: 'abc_de', boxes: ['A', 'C', 'D', 'E'] },
      { templateKey: 'ab_cde', boxes: ['E'] },
      { templateKey: 'ab_cde', boxes: ['A', 'B', 'C', 'D', 'E'] },
    ];
    for (const { templateKey, boxes } of cases) {
      const actions = Object.fromEntries(boxes.map((box) => [box, link(`https://example.com/${box}`)]));
      const body = createRichMenuBody({ templateKey, actions, name: 'kobaro-1' });
      assert.deepEqual(
        body.areas.map((area) => boxOfArea(templateKey, area)),
        boxes,
        templateKey,
      );
    }
  });

  test('no box for bounds of another layout, an unknown template or no area', () => {
    const wideD = { bounds: { x: 0, y: 843, width: 1250, height: 843 } };
    assert.equal(boxOfArea('abc_de', wideD), 'D');
    assert.equal(boxOfArea('abc_def', wideD), null);
    assert.equal(boxOfArea('toString', wideD), null);
    assert.equal(boxOfArea('abc_def', undefined), null);
    assert.equal(boxOfArea('abc_def', { action: {} }), null);
  });
});

describe('area index of a property', TIME_LIMIT, () => {
  test('only properties inside areas[i] name an area', () => {
    const cases = [
      ['areas[0].action.uri', 0],
      ['areas[12].bounds.width', 12],
      ['areas[3]', 3],
      ['areas', null],
      ['size.width', null],
      ['chatBarText', null],
      ['richmenu.areas[1].action', null],
      ['areas[x].action', null],
      ['', null],
      [undefined, null],
    ];
    for (const [property, index] of cases) assert.equal(areaIndexOf(property), index, String(property));
  });
});

describe('lines of a refusal', TIME_LIMIT, () => {
  const boxes = ['B', 'E'];
  const boxOf = (index) => boxes[index] ?? null;
  const refusal = (status, body) => `LINE API error ${status}: ${JSON.stringify(body)}`;

  test('each detail is one line naming the status and, inside an area, its box', () => {
    const cases = [
      {
        text: refusal(400, {
          message: 'The request body has 1 error(s)',
          details: [{ message: 'invalid uri', property: 'areas[1].action.uri' }],
        }),
        lines: ['ステータス4 のEをLINEが受け付けません: invalid uri (areas[1].action.uri)'],
      },
      {
        text: refusal(400, {
          message: 'The request body has 2 error(s)',
          details: [
            { message: 'length must be between 0 and 14', property: 'chatBarText' },
            { message: 'length must be between 0 and 20', property: 'areas[0].action.label' },
          ],
        }),
        lines: [
          'ステータス4 をLINEが受け付けません: length must be between 0 and 14 (chatBarText)',
          'ステータス4 のBをLINEが受け付けません: length must be between 0 and 20 (areas[0].action.label)',
        ],
      },
      {
        // An area the body does not have: the status alone.
        text: refusal(400, { message: 'm', details: [{ message: 'invalid action type', property: 'areas[7].action.type' }] }),
        lines: ['ステータス4 をLINEが受け付けません: invalid action type (areas[7].action.type)'],
      },
      {
        // A detail without its own message or property takes LINE's message.
        text: refusal(400, { message: 'The request body has 1 error(s)', details: [{}] }),
        lines: ['ステータス4 をLINEが受け付けません: The request body has 1 error(s)'],
      },
    ];
    for (const { text, lines } of cases) assert.deepEqual(refusalLines(4, text, boxOf), lines);
  });

  test('without details the error stays whole; a transport failure is no refusal', () => {
    const cases = [
      [refusal(401, { message: 'Authentication failed' }), 'ステータス1 をLINEが受け付けません: LINE API error 401: {"message":"Authentication failed"}'],
      ['LINE API error 500: Internal Server Error\r\n', 'ステータス1 をLINEが受け付けません: LINE API error 500: Internal Server Error\r\n'],
      ['LINE API error 400: {"details":"not a list"}', 'ステータス1 をLINEが受け付けません: LINE API error 400: {"details":"not a list"}'],
      ['LINE API error 400: {"details":[null, 3]}', 'ステータス1 をLINEが受け付けません: LINE API error 400: {"details":[null, 3]}'],
      [
        'error sending request for url (https://api.line.me/v2/bot/richmenu/validate)',
        'ステータス1 をLINEで確認できません: error sending request for url (https://api.line.me/v2/bot/richmenu/validate)',
      ],
    ];
    for (const [text, line] of cases) assert.deepEqual(refusalLines(1, text, boxOf), [line]);
  });
});

describe('advice beside a failed call', TIME_LIMIT, () => {
  const refusal = (status, body) => `LINE API error ${status}: ${JSON.stringify(body)}`;
  const detailed = (...properties) =>
    refusal(400, {
      message: `The request body has ${properties.length} error(s)`,
      details: properties.map((property) => ({ message: 'invalid', property })),
    });
  const limited = 'LINE API error 429: {"message":"Too Many Requests"}';
  const unreachable = 'error sending request for url (https://api.line.me/v2/bot/info)';

  test('each kind of answer gets its line, alone or inside the page\'s wording of it', () => {
    const cases = [
      [refusal(401, { message: 'Authentication failed due to the following reason: invalid token.' }), LINE_ADVICE.token],
      [tokenRefusalText('LINE API error 401: {}'), LINE_ADVICE.token],
      [refusal(403, { message: 'Access to this API is not available for your account' }), LINE_ADVICE.permission],
      [limited, LINE_ADVICE.rateLimit],
      [`ステータス1 をLINEが受け付けません: ${limited}`, LINE_ADVICE.rateLimit],
      [tokenRefusalText(limited), LINE_ADVICE.rateLimit],
      [refusal(400, { message: 'An image has already been uploaded to the richmenu' }), LINE_ADVICE.refused],
      // A number in the body is no status.
      ['LINE API error 400: {"message":"429"}', LINE_ADVICE.refused],
      ['LINE API error 400: not json', LINE_ADVICE.refused],
      ['LINE API error 400: {"details":"not a list"}', LINE_ADVICE.refused],
      ['LINE API error 400: {"message":"m","details":[{"message":"no property"}, null]}', LINE_ADVICE.refused],
      ['LINE API error 500: Internal Server Error\r\n', LINE_ADVICE.lineSide],
      ['LINE API error 502: ', LINE_ADVICE.lineSide],
      ['LINE API error 599: {}', LINE_ADVICE.lineSide],
      [unreachable, LINE_ADVICE.connection],
      [tokenRefusalText(unreachable), LINE_ADVICE.connection],
      ['ステータス2 をLINEで確認できません: error sending request for url (https://api.line.me/v2/bot/richmenu/validate)', LINE_ADVICE.connection],
      ['error following redirect for url (https://api.line.me/v2/bot/richmenu/list)', LINE_ADVICE.connection],
      ['response body larger than 16 MiB refused for url (https://api.line.me/v2/bot/richmenu/list)', LINE_ADVICE.connection],
      ['error decoding response body', LINE_ADVICE.connection],
      ['builder error', LINE_ADVICE.unformed],
      [tokenRefusalText('builder error'), LINE_ADVICE.unformed],
      // LINE answered: its status decides, whatever its body says.
      ['LINE API error 404: error sending request for url (x)', null],
      ['LINE API error 404: {"message":"Not found"}', null],
      ['LINE API error 415: {"message":"Unsupported Media Type"}', null],
      ['LINE API error 304: ', null],
      ['LINE API error 4290: x', null],
      ['richMenuId was not returned', null],
      ['syntax error while parsing value at line 1 column 1', null],
      ['no builder errors', null],
      ['チャネルアクセストークンを入力してください', null],
      ['', null],
      [undefined, null],
    ];
    for (const [text, advice] of cases) assert.equal(lineAdvice(text), advice, String(text));
  });

  test('a refusal\'s details name each member once, with the box and status where the page knows them', () => {
    const menu = { statusNumber: 3, boxOfArea: (index) => ['A', 'C', 'E'][index] ?? null };
    const cases = [
      { text: detailed('areas[1].action.uri'), menu, items: ['ステータス3 のボックスC (areas[1].action.uri)'] },
      {
        text: detailed('areas[2].action.label', 'chatBarText', 'areas[2].action.label', 'areas[0].action.uri'),
        menu,
        items: ['ステータス3 のボックスE (areas[2].action.label)', 'チャットバー表示名 (chatBarText)', 'ステータス3 のボックスA (areas[0].action.uri)'],
      },
      // An area the body does not have, and members outside the areas: the status and the member.
      { text: detailed('areas[7].action.type', 'size.width', 'areas'), menu, items: ['ステータス3 のareas[7].action.type', 'ステータス3 のsize.width', 'ステータス3 のareas'] },
      // Inside the pre-check's wording of it.
      { text: `ステータス3 をLINEが受け付けません: ${detailed('areas[0].action.text')}`, menu, items: ['ステータス3 のボックスA (areas[0].action.text)'] },
      // Where the page knows no menu, the members as LINE names them.
      { text: detailed('areas[2].action.uri', 'chatBarText'), menu: undefined, items: ['areas[2].action.uri', 'チャットバー表示名 (chatBarText)'] },
      { text: detailed('areas[2].action.uri'), menu: { statusNumber: 5 }, items: ['ステータス5 のareas[2].action.uri'] },
    ];
    for (const { text, menu: known, items } of cases) assert.equal(lineAdvice(text, known), refusedItemsAdvice(items), text);
    assert.equal(
      lineAdvice(detailed('areas[1].action.uri'), menu),
      'LINEが受け付けない設定があります: ステータス3 のボックスC (areas[1].action.uri)。その設定を直してから、もう一度お試しください。',
    );
  });

  test('the advice goes on the line after the text; a text without advice stays as it is', () => {
    assert.equal(withLineAdvice(limited), `${limited}\n${LINE_ADVICE.rateLimit}`);
    assert.equal(withLineAdvice(tokenRefusalText(unreachable)), `トークンを確認できません: ${unreachable}\n${LINE_ADVICE.connection}`);
    // The log's wording of a refusal, advised by LINE's own text.
    const worded = 'ステータス4 のCをLINEが受け付けません: invalid (areas[1].action.uri)';
    const menu = { statusNumber: 4, boxOfArea: () => 'C' };
    assert.equal(
      withLineAdvice(worded, detailed('areas[1].action.uri'), menu),
      `${worded}\n${refusedItemsAdvice(['ステータス4 のボックスC (areas[1].action.uri)'])}`,
    );
    for (const text of ['richMenuId was not returned', 'LINE API error 404: ', '']) assert.equal(withLineAdvice(text), text);
  });

  test('each line names what the user looks at', () => {
    const cases = [
      ['token', /チャネルアクセストークン/],
      ['permission', /権限/],
      ['rateLimit', /1時間/],
      ['refused', /受け付けませんでした/],
      ['lineSide', /LINE側.*トークンや設定の問題ではありません.*しばらく待って/],
      ['connection', /接続できませんでした.*トークンの問題ではありません.*プロキシ/],
      ['unformed', /改行/],
    ];
    for (const [kind, words] of cases) assert.match(LINE_ADVICE[kind], words, kind);
  });
});

describe('account texts', TIME_LIMIT, () => {
  test('name, basic id and the pre-check line', () => {
    const account = { userId: 'U1', basicId: '@216ru5ga', displayName: 'コバロ <本店>', chatMode: 'chat' };
    assert.equal(accountText(account), 'コバロ <本店>（@216ru5ga）');
    assert.equal(accountText({ displayName: 'x' }), 'x（）');
    assert.equal(lineCheckPassedText(6, account), 'LINE側の確認OK: 6件（登録先: コバロ <本店>）');
    assert.equal(tokenRefusalText('LINE API error 401: {}'), 'トークンを確認できません: LINE API error 401: {}');
  });
});

test('a statistics request that failed keeps its text and says in Japanese what it means', TIME_LIMIT, () => {
  const transfer = 'error sending request for url (https://api.line.me/v2/bot/insight/richmenu/x/summary)';
  const cases = [
    ['LINE API error 400: {"message":"bad period"}', 'LINEがこの期間の数字を出せません。期間が正しいか（昨日まで、3年以内、長すぎないか）を確認してください。'],
    ['LINE API error 404: {"message":"Not found"}', 'このリッチメニューはLINEにありません。削除された可能性があります。'],
    ['LINE API error 429: {"message":"Too Many Requests"}', 'LINEへの問い合わせが多すぎます。しばらく待ってから、もう一度お試しください。'],
    ['LINE API error 401: {"message":"Authentication failed"}', LINE_ADVICE.token],
    ['LINE API error 503: {}', LINE_ADVICE.lineSide],
    [transfer, LINE_ADVICE.connection],
    ['something else', 'LINEからタップ数を受け取れませんでした。しばらく待ってから、もう一度お試しください。'],
  ];
  for (const [text, advice] of cases) assert.equal(statsFailureText(text), `${text}\n${advice}`);
});
