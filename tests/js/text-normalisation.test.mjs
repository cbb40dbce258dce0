import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { normalizeLabel, normalizePhoneValue, normalizeUriValue, validateUriValue } from '../../page/core.js';
import { TIME_LIMIT } from './time-limit.mjs';

// Everything the page counts as white space at either end of a text.
const BLANKS = ' \t\n\r\v\f\u00a0\ufeff\u3000\u2003\u202f\u2028\u2029';

const kana = (count) => 'あいうえおかきくけこさしすせそたちつてと'.repeat(2).slice(0, count);
const EMOJI = '\u{1F600}'; // two UTF-16 units

describe('normalizeLabel', TIME_LIMIT, () => {
  const cases = [
    ['blanks of every kind trimmed at both ends', `${BLANKS}予約${BLANKS}`, '予約'],
    ['inner blanks kept', ' 今日の\u3000予約 ', '今日の\u3000予約'],
    ['empty label gives the fallback', '', 'B'],
    ['missing label gives the fallback', undefined, 'B'],
    ['null label gives the fallback', null, 'B'],
    ['blank label gives the fallback', ' \t\n ', 'B'],
    ['full-width spaces only give the fallback', '\u3000\u3000\u3000', 'B'],
    ['a number is taken as text', 42, '42'],
    ['25 kana give the first 20', kana(25), kana(20)],
    ['20 kana stay whole', kana(20), kana(20)],
    ['21 ASCII letters lose the last', 'abcdefghijklmnopqrstu', 'abcdefghijklmnopqrst'],
    ['trimming happens before counting', `   ${kana(20)}   `, kana(20)],
    ['blank brought to the end by the cut stays', `${kana(19)} x`, `${kana(19)} `],
    ['an emoji across the 20th unit is dropped whole', `${kana(19)}${EMOJI}x`, kana(19)],
    ['an emoji ending at the 20th unit stays', `${kana(18)}${EMOJI}x`, `${kana(18)}${EMOJI}`],
    ['a label of only emoji stops at a whole one', EMOJI.repeat(11), EMOJI.repeat(10)],
  ];
  for (const [name, label, expected] of cases) {
    test(name, () => {
      assert.equal(normalizeLabel(label, 'B'), expected);
    });
  }

  test('the emoji cut leaves 19 units and no lone surrogate', () => {
    const label = normalizeLabel(`${'a'.repeat(19)}${EMOJI}`, 'A');
    assert.equal(label.length, 19);
    assert.equal(label.isWellFormed(), true);
  });
});

describe('normalizeUriValue', TIME_LIMIT, () => {
  const cases = [
    ['a web address is only trimmed', `${BLANKS}HTTPS://Example.com/a b${BLANKS}`, 'HTTPS://Example.com/a b'],
    ['TEL: with hyphens', 'TEL:03-0000-0000', 'tel:0300000000'],
    ['Tel: with blanks and brackets', ' Tel: (03) 0000 0000 ', 'tel:0300000000'],
    ['full-width digits are removed, not converted', 'tel:０３-1234', 'tel:1234'],
    ['a "+" is kept wherever it stands', 'tel:+81-3+0000', 'tel:+813+0000'],
    ['tel: alone stays tel:', 'tel:', 'tel:'],
    ['tel without colon is not cleaned', 'TEL 03-0000', 'TEL 03-0000'],
    ['missing value', undefined, ''],
  ];
  for (const [name, value, expected] of cases) {
    test(name, () => {
      assert.equal(normalizeUriValue(value), expected);
    });
  }
});

describe('validateUriValue', TIME_LIMIT, () => {
  const passing = [
    ['upper-case scheme kept, blanks trimmed', '  HTTPS://Example.com/x  ', 'HTTPS://Example.com/x'],
    ['http', 'http://example.com', 'http://example.com'],
    ['line', 'line://ti/p/@shop', 'line://ti/p/@shop'],
    ['bare line', 'line', 'line'],
    ['bare http', 'http', 'http'],
    ['bare https', 'https', 'https'],
    ['nothing after the scheme is checked, only its spaces escaped', 'https:not a url', 'https:not%20a%20url'],
    ['TEL: with hyphens', 'TEL:03-0000-0000', 'tel:0300000000'],
    ['TEL: with full-width digits and hyphens', 'TEL:０３-0000-0000', 'tel:00000000'],
    ['tel: with a leading "+"', 'tel:+81 3-0000-0000', 'tel:+81300000000'],
  ];
  for (const [name, value, expected] of passing) {
    test(`passes: ${name}`, () => {
      assert.equal(validateUriValue('A', value), expected);
    });
  }

  const scheme = 'URLは http / https / line / tel で始めてください';
  const telFormat = '電話番号は tel:0000000000 の形式で入力してください';
  const failing = [
    ['mailto:', 'mailto:shop@example.com', scheme],
    ['a bare host', 'example.com', scheme],
    ['a host with a path', 'www.example.com/menu', scheme],
    ['ftp', 'ftp://example.com', scheme],
    ['empty', '', scheme],
    ['tel: alone', 'tel:', telFormat],
    ['"+" inside a tel: number', 'tel:03+0000', telFormat],
    ['bare tel', 'tel', telFormat],
    ['bare TEL', 'TEL', telFormat],
    ['tel: with full-width digits only', 'tel:０３', telFormat],
    ['tel: with only a "+"', 'tel:+', telFormat],
  ];
  for (const [name, value, reason] of failing) {
    test(`fails: ${name}`, () => {
      assert.throws(() => validateUriValue('D', value), { message: `D: ${reason}` });
    });
  }
});

describe('normalizePhoneValue', TIME_LIMIT, () => {
  const passing = [
    ['international with blanks and hyphens', '+81 90-0000-0000', 'tel:+819000000000'],
    ['a tel: URI', 'tel:0300000000', 'tel:0300000000'],
    ['brackets and full-width blanks', '\u3000(03) 0000-0000\u3000', 'tel:0300000000'],
    ['full-width digits are removed', '０３0000', 'tel:0000'],
  ];
  for (const [name, value, expected] of passing) {
    test(`passes: ${name}`, () => {
      assert.equal(normalizePhoneValue('E', value), expected);
    });
  }

  const failing = [
    ['"+" inside the number', '090+0000'],
    ['two leading "+"', '++81900000000'],
    ['"+" alone', '+'],
    ['empty', ''],
    ['blank', ' \u3000\t'],
    ['missing', undefined],
    ['no digits', 'お店の番号'],
    ['full-width digits only', '０９０'],
  ];
  for (const [name, value] of failing) {
    test(`fails: ${name}`, () => {
      assert.throws(() => normalizePhoneValue('E', value), { message: 'E: 電話番号を入力してください' });
    });
  }
});
