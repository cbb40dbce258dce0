import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { createDefaultConfig, validateConfig } from '../../page/core.js';
import { TIME_LIMIT } from './time-limit.mjs';

const NONE = { type: 'none', label: '', value: '' };
const SIX_NAMES = ['1.png', '2.png', '3.jpg', '', '', ''];

describe('createDefaultConfig', TIME_LIMIT, () => {
  test('default settings with their keys in order', () => {
    const expected = {
      template: 'abc_def',
      chatBarText: 'Menu',
      imageSize: { width: 2500, height: 1686 },
      maxImageBytes: 1048576,
      images: ['', '', '', '', '', ''],
      actions: { A: NONE, B: NONE, C: NONE, D: NONE, E: NONE, F: NONE },
      actionOverrides: [{}, {}, {}, {}, {}, {}],
    };
    assert.equal(JSON.stringify(createDefaultConfig()), JSON.stringify(expected));
  });

  test('every call returns new records that can be edited freely', () => {
    const first = createDefaultConfig();
    first.actions.A.type = 'link';
    first.actionOverrides[2].B = { type: 'text', label: '', value: 'x' };
    first.images[0] = 'a.png';
    first.imageSize.width = 1;
    const second = createDefaultConfig();
    assert.deepEqual(second.actions.A, NONE);
    assert.deepEqual(second.actionOverrides[2], {});
    assert.equal(second.images[0], '');
    assert.equal(second.imageSize.width, 2500);
  });

  test('the defaults pass the settings check', () => {
    assert.equal(validateConfig(createDefaultConfig()), true);
  });
});

describe('validateConfig', TIME_LIMIT, () => {
  const accepted = [
    ['template and images only', { template: 'abc_de', images: SIX_NAMES }],
    ['image entries are not looked at', { template: 'ab_cde', images: [null, 1, {}, [], true, ''] }],
    ['actions and chat bar text are not looked at', { template: 'abc_def', images: SIX_NAMES, actions: 'x', chatBarText: 7 }],
    ['override records are not looked at', { template: 'abc_def', images: SIX_NAMES, actionOverrides: [{ A: 5 }, {}, {}, {}, {}, { G: null }] }],
    ['unknown keys are ignored', { template: 'abc_def', images: SIX_NAMES, token: 'x', extra: [1] }],
  ];
  for (const [name, config] of accepted) {
    test(`accepts: ${name}`, () => {
      assert.equal(validateConfig(config), true);
    });
  }

  const invalid = '設定ファイルが不正です';
  const badTemplate = '設定ファイルのtemplateが不正です';
  const badImages = '画像は6枚指定してください';
  const badCount = '状態別アクション設定は6件指定してください';
  const badEntry = '状態別アクション設定の形式が不正です';
  const valid = { template: 'abc_def', images: SIX_NAMES };
  const sixOverrides = (replaceAt, entry) => [{}, {}, {}, {}, {}, {}].map((map, i) => (i === replaceAt ? entry : map));

  const rejected = [
    ['null', null, invalid],
    ['a text', 'abc_def', invalid],
    ['a number', 6, invalid],
    ['a boolean', true, invalid],
    ['nothing', undefined, invalid],
    ['a list', [valid], badTemplate],
    ['an empty object', {}, badTemplate],
    ['an unknown template', { ...valid, template: 'abc_abc' }, badTemplate],
    ['a template key in the wrong case', { ...valid, template: 'ABC_DEF' }, badTemplate],
    ['an inherited name as template', { ...valid, template: 'constructor' }, badTemplate],
    ['wrong template before wrong images', { template: 'x', images: [] }, badTemplate],
    ['five images', { ...valid, images: SIX_NAMES.slice(0, 5) }, badImages],
    ['seven images', { ...valid, images: [...SIX_NAMES, ''] }, badImages],
    ['images missing', { template: 'abc_def' }, badImages],
    ['images as an object', { ...valid, images: { length: 6 } }, badImages],
    ['wrong images before wrong overrides', { template: 'abc_def', images: [], actionOverrides: null }, badImages],
    ['actionOverrides null', { ...valid, actionOverrides: null }, badCount],
    ['actionOverrides with five entries', { ...valid, actionOverrides: [{}, {}, {}, {}, {}] }, badCount],
    ['actionOverrides as an object', { ...valid, actionOverrides: { 0: {} } }, badCount],
    ['count checked before entries', { ...valid, actionOverrides: [[], {}, {}, {}, {}] }, badCount],
    ['an override entry that is a list', { ...valid, actionOverrides: sixOverrides(3, []) }, badEntry],
    ['an override entry that is null', { ...valid, actionOverrides: sixOverrides(0, null) }, badEntry],
    ['an override entry that is a text', { ...valid, actionOverrides: sixOverrides(5, 'A') }, badEntry],
    ['an override entry that is a number', { ...valid, actionOverrides: sixOverrides(1, 0) }, badEntry],
    // A hole is not an object: it must not slip through as a skipped entry.
    ['an override list with a hole', { ...valid, actionOverrides: [{}, , {}, {}, {}, {}] }, badEntry],
  ];
  for (const [name, config, message] of rejected) {
    test(`rejects: ${name}`, () => {
      assert.throws(() => validateConfig(config), { name: 'Error', message });
    });
  }

  test('a settings file read back from JSON text is checked the same way', () => {
    const parsed = JSON.parse('{"template":"abc_def","images":["","","","","",""],"actionOverrides":[{},{},{},[],{},{}]}');
    assert.throws(() => validateConfig(parsed), { message: badEntry });
    assert.throws(() => validateConfig(JSON.parse('null')), { message: invalid });
  });
});
