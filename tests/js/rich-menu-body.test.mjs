import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { buildLineAction, createRichMenuBody, emptyActions, templates } from '../../page/core.js';
import { TIME_LIMIT } from './time-limit.mjs';

const shopLink = { type: 'link', label: 'お店', value: 'https://example.com/shop' };

function bodyFor(actions, templateKey = 'abc_def') {
  return createRichMenuBody({ templateKey, actions, name: 'validation-1', chatBarText: 'Menu' });
}

describe('createRichMenuBody: the object sent to LINE', TIME_LIMIT, () => {
  test('keys, values and their order as written out', () => {
    const body = createRichMenuBody({
      templateKey: 'abc_def',
      actions: {
        ...emptyActions(),
        A: { type: 'link', label: ' 予約 ', value: ' https://example.com/r ' },
        C: { type: 'text', label: '', value: '営業時間' },
        E: { type: 'phone', label: '電話', value: '+81 90-0000-0000' },
      },
      name: 'kobaro-20240101000000-1',
      chatBarText: 'メニュー',
    });
    // Written in the order LINE's object must keep when serialised.
    const expected = {
      size: { width: 2500, height: 1686 },
      selected: true,
      name: 'kobaro-20240101000000-1',
      chatBarText: 'メニュー',
      areas: [
        {
          bounds: { x: 0, y: 0, width: 833, height: 843 },
          action: { type: 'uri', label: '予約', uri: 'https://example.com/r' },
        },
        {
          bounds: { x: 1667, y: 0, width: 833, height: 843 },
          action: { type: 'message', label: 'C', text: '営業時間' },
        },
        {
          bounds: { x: 833, y: 843, width: 834, height: 843 },
          action: { type: 'uri', label: '電話', uri: 'tel:+819000000000' },
        },
      ],
    };
    assert.equal(JSON.stringify(body), JSON.stringify(expected));
  });

  test('chat bar text is "Menu" when the field is missing', () => {
    const body = createRichMenuBody({ templateKey: 'ab_cde', actions: { A: shopLink }, name: 'n' });
    assert.equal(body.chatBarText, 'Menu');
  });

  test('name and chat bar text pass unchecked and unshortened', () => {
    const chatBarText = 'とても長いチャットバーのテキストです';
    const body = createRichMenuBody({ templateKey: 'abc_de', actions: { A: shopLink }, name: '', chatBarText });
    assert.equal(body.chatBarText, chatBarText);
    assert.equal(body.name, '');
  });

  test('boxes set to none are skipped, areas keep box order', () => {
    const body = bodyFor({ C: { ...shopLink, label: 'C' }, B: { type: 'none' }, A: { ...shopLink, label: 'A' } });
    assert.deepEqual(
      body.areas.map((area) => [area.action.label, area.bounds]),
      [
        ['A', templates.abc_def.boxes.A],
        ['C', templates.abc_def.boxes.C],
      ],
    );
  });

  test('records of letters the template lacks are never looked at', () => {
    // F here would fail if it were built; abc_de has no F.
    const body = bodyFor({ A: shopLink, F: { type: 'link', value: '' } }, 'abc_de');
    assert.equal(body.areas.length, 1);
  });

  test('the body owns its bounds: editing it leaves the template alone', () => {
    const body = bodyFor({ A: shopLink });
    body.areas[0].bounds.x = 99;
    body.size.width = 1;
    assert.equal(templates.abc_def.boxes.A.x, 0);
    assert.equal(bodyFor({ A: shopLink }).size.width, 2500);
  });

  test('the actions given are not changed', () => {
    const actions = { A: { type: 'phone', label: '  電話  ', value: ' 03-0000-0000 ' } };
    const before = structuredClone(actions);
    bodyFor(actions);
    assert.deepEqual(actions, before);
  });
});

describe('createRichMenuBody: errors', TIME_LIMIT, () => {
  const noAreas = '少なくとも1つのボックスにアクションを設定してください';
  const cases = [
    { name: 'unknown template key', templateKey: 'abc', actions: { A: shopLink }, message: 'テンプレートを選択してください' },
    { name: 'no template key', templateKey: undefined, actions: { A: shopLink }, message: 'テンプレートを選択してください' },
    { name: 'inherited name as key', templateKey: 'toString', actions: { A: shopLink }, message: 'テンプレートを選択してください' },
    { name: 'template checked before actions', templateKey: 'x', actions: { A: { type: 'text' } }, message: 'テンプレートを選択してください' },
    { name: 'every box none', templateKey: 'abc_def', actions: emptyActions(), message: noAreas },
    { name: 'actions missing', templateKey: 'abc_def', actions: undefined, message: noAreas },
    { name: 'only F set on abc_de', templateKey: 'abc_de', actions: { F: shopLink }, message: noAreas },
    { name: 'only F set on ab_cde', templateKey: 'ab_cde', actions: { F: shopLink }, message: noAreas },
    {
      name: 'first failing box in template order wins',
      templateKey: 'abc_def',
      actions: { D: { type: 'text', value: '' }, B: { type: 'link', value: 'mailto:a@example.com' } },
      message: 'B: URLは http / https / line / tel で始めてください',
    },
  ];
  for (const { name, templateKey, actions, message } of cases) {
    test(name, () => {
      assert.throws(() => createRichMenuBody({ templateKey, actions, name: 'n' }), { name: 'Error', message });
    });
  }

  // Each message carries the failing box's letter; the boxes differ on purpose.
  const boxCases = [
    ['text with empty value', 'A', { type: 'text', label: 'x', value: '' }, 'テキストを入力してください'],
    ['text with blanks only', 'B', { type: 'text', value: ' \u3000\n' }, 'テキストを入力してください'],
    ['text with value missing', 'C', { type: 'text' }, 'テキストを入力してください'],
    ['phone with empty value', 'D', { type: 'phone', value: '' }, '電話番号を入力してください'],
    ['phone with blanks only', 'E', { type: 'phone', value: '\u3000 ' }, '電話番号を入力してください'],
    ['phone with "+" inside', 'F', { type: 'phone', value: '090+0000' }, '電話番号を入力してください'],
    ['link with empty value', 'A', { type: 'link', value: '  ' }, 'URLまたは電話番号を入力してください'],
    ['coupon with empty value', 'B', { type: 'coupon', value: '' }, 'URLまたは電話番号を入力してください'],
    ['shop card with value missing', 'C', { type: 'shopCard' }, 'URLまたは電話番号を入力してください'],
    ['unknown type with empty value', 'D', { type: 'menu', value: '' }, 'URLまたは電話番号を入力してください'],
    ['link with a mailto scheme', 'E', { type: 'link', value: 'mailto:a@example.com' }, 'URLは http / https / line / tel で始めてください'],
    ['coupon with a bare host', 'F', { type: 'coupon', value: 'example.com' }, 'URLは http / https / line / tel で始めてください'],
    ['link with tel: alone', 'A', { type: 'link', value: 'tel:' }, '電話番号は tel:0000000000 の形式で入力してください'],
    ['shop card with "+" inside a tel:', 'B', { type: 'shopCard', value: 'tel:03+0000' }, '電話番号は tel:0000000000 の形式で入力してください'],
  ];
  for (const [name, box, action, reason] of boxCases) {
    test(`${name} names box ${box}`, () => {
      assert.throws(() => bodyFor({ ...emptyActions(), [box]: action }), { message: `${box}: ${reason}` });
    });
  }
});

describe('buildLineAction', TIME_LIMIT, () => {
  const none = [
    ['type none', { type: 'none', label: 'x', value: 'https://example.com' }],
    ['type missing', { label: 'x', value: 'https://example.com' }],
    ['type empty', { type: '', value: 'https://example.com' }],
    ['type null', { type: null, value: 'https://example.com' }],
    ['record missing', undefined],
    ['record null', null],
  ];
  for (const [name, action] of none) {
    test(`${name} gives no action`, () => {
      assert.equal(buildLineAction('A', action), null);
    });
  }

  const uriTypes = ['link', 'coupon', 'shopCard', 'reservation'];
  for (const type of uriTypes) {
    test(`type ${type} is built as a link`, () => {
      assert.deepEqual(buildLineAction('C', { type, label: 'L', value: ' line://ti/p/@shop ' }), {
        type: 'uri',
        label: 'L',
        uri: 'line://ti/p/@shop',
      });
    });
  }

  test('a link keeps the upper-case scheme typed and loses the blanks', () => {
    const action = buildLineAction('A', { type: 'link', label: 'x', value: '  HTTPS://Example.com/Path?q=1  ' });
    assert.equal(action.uri, 'HTTPS://Example.com/Path?q=1');
  });

  test('a link TEL: value is cleaned', () => {
    assert.equal(buildLineAction('A', { type: 'link', value: 'TEL:03-0000-0000' }).uri, 'tel:0300000000');
  });

  test('a text keeps its whole value however long, trimmed, with the box letter as label', () => {
    const longText = 'あ'.repeat(500);
    assert.deepEqual(buildLineAction('E', { type: 'text', label: ' ', value: `\n${longText}\u3000` }), {
      type: 'message',
      label: 'E',
      text: longText,
    });
  });

  test('a phone gives a tel: URI with the label cut to 20 units', () => {
    assert.deepEqual(buildLineAction('D', { type: 'phone', label: 'お電話はこちらからどうぞよろしくお願いします', value: '(03) 0000-0000' }), {
      type: 'uri',
      label: 'お電話はこちらからどうぞよろしくお願いし',
      uri: 'tel:0300000000',
    });
  });
});
