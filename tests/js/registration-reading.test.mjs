// Reading a registered set back into settings: from the kept settings or from LINE's six objects,
// and the exact check that the editor would build the same six bodies again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { emptyActionOverrides, emptyActions } from '../../page/core.js';
import {
  bodiesOfConfig,
  checkRebuilt,
  completeConfig,
  configFromLineMenus,
  sixStatusMenus,
} from '../../page/menus/registration-reading.js';

const STAMP = '20261217010203';
const LABEL_20 = 'あいうえおかきくけこさしすせそたちつてと';

function config(template, actions, overrides = {}, chatBarText = 'お店メニュー') {
  const actionOverrides = emptyActionOverrides();
  for (const [index, map] of Object.entries(overrides)) actionOverrides[index] = map;
  return { template, chatBarText, images: Array(6).fill(''), actions: { ...emptyActions(), ...actions }, actionOverrides };
}

const link = (label, value) => ({ type: 'link', label, value });
const CASES = [
  {
    name: 'every action type on abc_def, overrides in three statuses, one to none',
    config: config(
      'abc_def',
      {
        A: link('予約', 'https://example.com/reserve'),
        B: { type: 'phone', label: '電話', value: '+81 90-1234-5678' },
        C: { type: 'coupon', label: 'クーポン', value: 'https://example.com/coupon' },
        D: { type: 'text', label: LABEL_20, value: '営業時間を教えてください' },
        E: { type: 'shopCard', label: 'カード', value: 'line://shopcard/1' },
      },
      {
        1: { A: link('休業中', 'https://example.com/closed') },
        3: { B: { type: 'none', label: '', value: '' }, F: { type: 'text', label: '', value: 'F' } },
        5: { A: link('休業中', 'https://example.com/closed') },
      },
    ),
    commonTypes: { A: 'link', B: 'phone', C: 'link', D: 'text', E: 'link', F: 'none' },
  },
  {
    name: 'abc_de with a phone typed as a tel: link and a label left empty',
    config: config('abc_de', { A: link('', 'tel:0300000000'), D: { type: 'text', label: '  ', value: 'こんにちは' } }, {}, 'Menu'),
    commonTypes: { A: 'phone', B: 'none', C: 'none', D: 'text', E: 'none', F: 'none' },
  },
  {
    name: 'ab_cde where most statuses override the common action',
    config: config(
      'ab_cde',
      { A: link('通常', 'https://example.com/a') },
      { 1: { A: link('別', 'https://example.com/b') }, 2: { A: link('別', 'https://example.com/b') }, 3: { A: link('別', 'https://example.com/b') }, 4: { A: link('別', 'https://example.com/b') } },
    ),
    commonTypes: { A: 'link', B: 'none', C: 'none', D: 'none', E: 'none', F: 'none' },
  },
];

const lineObjects = (settings) => bodiesOfConfig(completeConfig(settings), STAMP).map((body, index) => ({ richMenuId: `richmenu-${index}`, ...body }));

for (const { name, config: settings, commonTypes } of CASES) {
  test(`the kept settings and LINE's objects both rebuild the six bodies: ${name}`, () => {
    const line = lineObjects(settings);
    // The kept settings pass the check as they are.
    checkRebuilt(completeConfig(settings), line, STAMP);
    // LINE's objects give settings that build the very same bodies.
    const read = completeConfig(configFromLineMenus(line));
    checkRebuilt(read, line, STAMP);
    assert.equal(read.template, settings.template);
    assert.equal(read.chatBarText, settings.chatBarText);
    assert.deepEqual(bodiesOfConfig(read, STAMP), bodiesOfConfig(completeConfig(settings), STAMP));
    // Coupon and shop card come back as links, everything else with its own type.
    assert.deepEqual(Object.fromEntries(Object.entries(read.actions).map(([box, { type }]) => [box, type])), commonTypes);
  });
}

test('the common action is the one most statuses share, ties going to the lowest status', () => {
  const a = link('a', 'https://example.com/a');
  const b = link('b', 'https://example.com/b');
  const none = { type: 'none', label: '', value: '' };
  // Box A: a in 2, b in 2, none in 2 -> a (status 1); box B: none in 4 statuses -> none.
  const settings = config('abc_def', { A: a, B: none, C: link('c', 'https://example.com/c') }, { 2: { A: b, B: b }, 3: { A: b }, 4: { A: none }, 5: { A: none, B: a } });
  const read = configFromLineMenus(lineObjects(settings));
  assert.deepEqual(read.actions.A, a);
  assert.deepEqual(read.actions.B, none);
  assert.deepEqual(read.actionOverrides, [{}, {}, { A: b, B: b }, { A: b }, { A: none }, { A: none, B: a }]);
  // A phone number with "+" is a phone action again, with the number as the builder left it.
  const phone = configFromLineMenus(lineObjects(config('abc_def', { C: { type: 'phone', label: 'T', value: '+81 (90) 0000-0000' } })));
  assert.deepEqual(phone.actions.C, { type: 'phone', label: 'T', value: '+819000000000' });
});

test('refusals name the status and the box', () => {
  const line = () => lineObjects(CASES[0].config);
  const cases = [
    {
      name: 'a postback action',
      change: (menus) => {
        menus[2].areas[1].action = { type: 'postback', label: 'p', data: 'x=1' };
      },
      message: 'ステータス3のボックスB: アクション「postback」はこのツールでは作れません。この登録は編集に読み込めません',
    },
    {
      name: 'bounds of no template',
      change: (menus) => {
        menus[1].areas[0].bounds = { x: 0, y: 0, width: 1000, height: 843 };
      },
      message: 'ステータス2の1番目のボックス（x=0, y=0, 幅1000, 高さ843）: どのテンプレートのボックスとも一致しません。この登録は編集に読み込めません',
    },
    {
      name: 'boxes of two templates',
      change: (menus) => {
        menus[4].areas = [{ bounds: { x: 0, y: 843, width: 1250, height: 843 }, action: { type: 'message', label: 'x', text: 'x' } }];
      },
      message: 'ステータス5の1番目のボックス（x=0, y=843, 幅1250, 高さ843）: テンプレート「ABC / DEF」の他のボックスとそろいません。この登録は編集に読み込めません',
    },
    {
      name: 'a compact menu',
      change: (menus) => {
        menus[5].size = { width: 2500, height: 843 };
      },
      message: 'ステータス6: 大きさが2500x843です（2500x1686のみ）。この登録は編集に読み込めません',
    },
    {
      name: 'a label the builder would trim',
      change: (menus) => {
        menus[0].areas[0].action.label = ' 予約';
      },
      message: 'ステータス1のボックスA: LINEの設定（{"type":"uri","label":" 予約","uri":"https://example.com/reserve"}）を作り直せません。この登録は編集に読み込めません',
    },
    {
      name: 'a second chat bar text',
      change: (menus) => {
        menus[3].chatBarText = '別';
      },
      message: 'ステータス4: チャットバーのテキスト（"別"）を作り直せません。この登録は編集に読み込めません',
    },
  ];
  for (const { name, change, message } of cases) {
    const menus = line();
    change(menus);
    assert.throws(() => checkRebuilt(completeConfig(configFromLineMenus(menus)), menus, STAMP), { message }, name);
  }
});

test('kept settings that no longer match LINE fail the check at the differing box', () => {
  const line = lineObjects(CASES[0].config);
  const edited = structuredClone(CASES[0].config);
  edited.actions.E.value = 'line://shopcard/2';
  assert.throws(() => checkRebuilt(completeConfig(edited), line, STAMP), {
    message: 'ステータス1のボックスE: LINEの設定（{"type":"uri","label":"カード","uri":"line://shopcard/1"}）を作り直せません。この登録は編集に読み込めません',
  });
  assert.throws(() => checkRebuilt(completeConfig(CASES[0].config), line, '20261217010204'), /^Error: ステータス1: メニュー名/);
});

test('complete settings leave nothing to the editor and keep members they do not know', () => {
  const partial = { template: 'abc_de', chatBarText: '  ', images: Array(6).fill(''), actions: { B: link('b', 'https://b') }, pictureStyle: { background: '#fff' } };
  const complete = completeConfig(partial);
  assert.equal(complete.chatBarText, 'Menu');
  assert.deepEqual(Object.keys(complete.actions), ['A', 'B', 'C', 'D', 'E', 'F']);
  assert.deepEqual(complete.actions.B, link('b', 'https://b'));
  assert.deepEqual(complete.actionOverrides, emptyActionOverrides());
  assert.deepEqual(complete.pictureStyle, { background: '#fff' });
  assert.throws(() => completeConfig({ template: 'abc_def', images: [] }), { message: '画像は6枚指定してください' });
});

test('only a group of statuses 1 to 6 of one registration is a set to read back', () => {
  const menus = (names) => names.map((name) => ({ name }));
  const six = [1, 2, 3, 4, 5, 6].map((n) => `kobaro-${STAMP}-${n}`);
  assert.deepEqual(sixStatusMenus(menus([...six].reverse())).map(({ name }) => name), six);
  assert.equal(sixStatusMenus(menus(six.slice(0, 5))), null);
  assert.equal(sixStatusMenus(menus([...six.slice(0, 5), six[0]])), null);
  assert.equal(sixStatusMenus(menus([...six.slice(0, 5), `kobaro-${STAMP}-7`])), null);
  assert.equal(sixStatusMenus(menus([...six.slice(0, 5), 'kobaro-20261217010204-6'])), null);
});
