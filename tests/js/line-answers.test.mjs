import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { boxOfArea, createRichMenuBody } from '../../page/core.js';
import {
  RATE_LIMIT_HINT,
  accountText,
  areaIndexOf,
  lineCheckPassedText,
  refusalLines,
  tokenRefusalText,
  withRateLimitHint,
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

describe('rate limit hint', TIME_LIMIT, () => {
  test('follows any text carrying a 429 answer, and only such a text', () => {
    const limited = 'LINE API error 429: {"message":"Too Many Requests"}';
    assert.equal(withRateLimitHint(limited), `${limited}\n${RATE_LIMIT_HINT}`);
    const refused = `ステータス1 をLINEが受け付けません: ${limited}`;
    assert.equal(withRateLimitHint(refused), `${refused}\n${RATE_LIMIT_HINT}`);
    for (const text of ['LINE API error 400: {"message":"429"}', 'LINE API error 4290: x', 'richMenuId was not returned', '']) {
      assert.equal(withRateLimitHint(text), text);
    }
    assert.match(RATE_LIMIT_HINT, /1時間/);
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
