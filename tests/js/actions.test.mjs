import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  createRichMenuBody,
  emptyActionOverrides,
  emptyActions,
  resolveActionsForMenu,
} from '../../page/core.js';
import { TIME_LIMIT } from './time-limit.mjs';

const LETTERS = ['A', 'B', 'C', 'D', 'E', 'F'];
const NONE = { type: 'none', label: '', value: '' };
const allNone = () => Object.fromEntries(LETTERS.map((letter) => [letter, NONE]));

const shopLink = { type: 'link', label: 'お店', value: 'https://example.com/shop' };
const callShop = { type: 'phone', label: '電話', value: '03-0000-0000' };
const greeting = { type: 'text', label: '', value: 'こんにちは' };

describe('emptyActions', TIME_LIMIT, () => {
  test('six letters in order, each type none with empty label and value', () => {
    assert.equal(
      JSON.stringify(emptyActions()),
      JSON.stringify(allNone()),
    );
  });

  test('every call and every letter gets its own record', () => {
    const first = emptyActions();
    const second = emptyActions();
    first.A.type = 'link';
    first.B.label = 'x';
    assert.deepEqual(second, allNone());
    assert.notEqual(first.C, first.D);
  });
});

describe('emptyActionOverrides', TIME_LIMIT, () => {
  test('six distinct empty maps, new on every call', () => {
    const overrides = emptyActionOverrides();
    assert.deepEqual(overrides, [{}, {}, {}, {}, {}, {}]);
    assert.equal(new Set(overrides).size, 6);
    overrides[0].A = shopLink;
    assert.deepEqual(emptyActionOverrides()[0], {});
  });
});

describe('resolveActionsForMenu', TIME_LIMIT, () => {
  const cases = [
    { name: 'no maps at all', common: undefined, override: undefined, expected: allNone() },
    { name: 'null maps', common: null, override: null, expected: allNone() },
    {
      name: 'common only',
      common: { A: shopLink, C: greeting },
      override: {},
      expected: { ...allNone(), A: shopLink, C: greeting },
    },
    {
      name: 'override only, common missing',
      common: null,
      override: { B: callShop },
      expected: { ...allNone(), B: callShop },
    },
    {
      name: 'override replaces the whole record, not single fields',
      common: { A: shopLink },
      override: { A: { type: 'link', value: 'https://example.com/sale' } },
      expected: { ...allNone(), A: { type: 'link', value: 'https://example.com/sale' } },
    },
    {
      name: 'override of type none switches the box off',
      common: { A: shopLink, B: callShop },
      override: { B: NONE },
      expected: { ...allNone(), A: shopLink },
    },
    {
      name: 'box F is carried along whatever the template',
      common: { F: greeting },
      override: undefined,
      expected: { ...allNone(), F: greeting },
    },
  ];

  for (const { name, common, override, expected } of cases) {
    test(name, () => {
      const commonBefore = structuredClone(common);
      const overrideBefore = structuredClone(override);
      const resolved = resolveActionsForMenu(common, override);
      assert.deepEqual(resolved, expected);
      assert.deepEqual(Object.keys(resolved), LETTERS);
      assert.deepEqual(common, commonBefore, 'common map untouched');
      assert.deepEqual(override, overrideBefore, 'override map untouched');
    });
  }

  test('letters come out A to F whatever order the maps hold them in', () => {
    const resolved = resolveActionsForMenu({ F: greeting, A: shopLink }, { D: callShop });
    assert.deepEqual(Object.keys(resolved), LETTERS);
  });

  test('the result is a new map, so editing it leaves the inputs alone', () => {
    const common = { A: shopLink };
    const resolved = resolveActionsForMenu(common, {});
    resolved.A = greeting;
    resolved.B = callShop;
    assert.deepEqual(common, { A: shopLink });
  });

  test('overriding box B of status 3 with none drops B from that status only', () => {
    const common = { ...emptyActions(), A: shopLink, B: callShop };
    const overrides = emptyActionOverrides();
    overrides[2].B = NONE;
    const areaBoxes = overrides.map((override, index) =>
      createRichMenuBody({
        templateKey: 'abc_def',
        actions: resolveActionsForMenu(common, override),
        name: `validation-${index + 1}`,
      }).areas.map((area) => area.bounds.x),
    );
    const withB = [0, 833];
    assert.deepEqual(areaBoxes, [withB, withB, [0], withB, withB, withB]);
  });
});
