import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { buildLineAction, emptyActions, labelLimitOf, resolveActionsForMenu, shortenedLabelBoxes } from '../../page/core.js';
import { TIME_LIMIT } from './time-limit.mjs';

const kana = (count) => 'あいうえおかきくけこさしすせそたちつてと'.repeat(2).slice(0, count);
const EMOJI = '\u{1F600}'; // two UTF-16 units

describe('labelLimitOf: a typed label against the limit of 20 units', TIME_LIMIT, () => {
  const cases = [
    ['24 kana: 20 kept, 4 dropped', kana(24), { units: 24, kept: kana(20), dropped: kana(24).slice(20) }],
    ['exactly 20 stays whole', kana(20), { units: 20, kept: kana(20), dropped: '' }],
    ['blanks around do not count and a fitting label keeps them', `  ${kana(20)}\u3000`, { units: 20, kept: `  ${kana(20)}\u3000`, dropped: '' }],
    ['leading blanks stay in the kept part, trailing ones in the dropped part', ` ${kana(22)} `, { units: 22, kept: ` ${kana(20)}`, dropped: `${kana(22).slice(20)} ` }],
    ['an emoji counts as two units', EMOJI.repeat(10), { units: 20, kept: EMOJI.repeat(10), dropped: '' }],
    ['an emoji across the 20th unit goes whole to the dropped part', `${kana(19)}${EMOJI}`, { units: 21, kept: kana(19), dropped: EMOJI }],
    ['an empty label counts nothing', '', { units: 0, kept: '', dropped: '' }],
    ['a missing label counts nothing', undefined, { units: 0, kept: '', dropped: '' }],
    ['blanks only count nothing', '\u3000 \t', { units: 0, kept: '\u3000 \t', dropped: '' }],
  ];
  for (const [name, label, expected] of cases) {
    test(name, () => {
      assert.deepEqual(labelLimitOf(label), expected);
    });
  }

  test('the kept part, trimmed, is exactly the label LINE gets', () => {
    for (const label of [kana(24), ` ${kana(22)} `, `${kana(19)}${EMOJI}x`, `${kana(19)} xyz`, 'abc']) {
      const { kept, dropped } = labelLimitOf(label);
      assert.equal(kept + dropped, label);
      assert.equal(buildLineAction('A', { type: 'link', label, value: 'https://example.com' }).label, kept.trim() === '' ? 'A' : kept.trimStart());
    }
  });
});

describe('shortenedLabelBoxes: the boxes whose label LINE gets shortened', TIME_LIMIT, () => {
  const long = { type: 'link', label: kana(24), value: 'https://example.com' };
  const short = { type: 'link', label: 'お店', value: 'https://example.com' };
  const sixStatuses = (common, overrides = {}) =>
    Array.from({ length: 6 }, (_, index) => resolveActionsForMenu({ ...emptyActions(), ...common }, overrides[index] ?? {}));

  test('a common long label names its box for all six statuses, in box order', () => {
    assert.deepEqual(shortenedLabelBoxes('abc_def', sixStatuses({ C: long, A: long, B: short })), [
      { box: 'A', statuses: [1, 2, 3, 4, 5, 6] },
      { box: 'C', statuses: [1, 2, 3, 4, 5, 6] },
    ]);
  });

  test('overrides count per status: shortened in some, fixed in others', () => {
    const actions = sixStatuses({ A: short, B: long }, { 2: { A: long }, 4: { B: short }, 5: { B: { ...long, type: 'none' } } });
    assert.deepEqual(shortenedLabelBoxes('abc_def', actions), [
      { box: 'A', statuses: [3] },
      { box: 'B', statuses: [1, 2, 3, 4] },
    ]);
  });

  test('no box is named when nothing is cut, or the long label is not sent', () => {
    const cases = [
      ['labels within the limit', 'abc_def', { A: short, B: { ...short, label: kana(20) } }],
      ['a long label on a box of type none', 'abc_def', { A: short, B: { ...long, type: 'none' } }],
      ['a long label on a box of type missing', 'abc_def', { A: short, B: { label: kana(24) } }],
      ['a long label on box F of a template without F', 'abc_de', { A: short, F: long }],
    ];
    for (const [name, templateKey, common] of cases) {
      assert.deepEqual(shortenedLabelBoxes(templateKey, sixStatuses(common)), [], name);
    }
  });
});
