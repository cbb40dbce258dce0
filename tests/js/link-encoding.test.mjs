// Links as the body carries them: percent-encoded UTF-8, international domains in their ASCII
// form, typed escapes kept, and LINE's 1000-character limit counted on that form.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { createRichMenuBody, emptyActions, uriAsSent, validateUriValue } from '../../page/core.js';
import { isRfc3986Uri } from '../support/rfc3986.mjs';
import { TIME_LIMIT } from './time-limit.mjs';

// [what, as typed, as sent]
const SENT = [
  ['Japanese path and query', 'https://example.com/予約?店=渋谷', 'https://example.com/%E4%BA%88%E7%B4%84?%E5%BA%97=%E6%B8%8B%E8%B0%B7'],
  ['a Japanese domain', 'https://例え.jp/パス', 'https://xn--r8jz45g.jp/%E3%83%91%E3%82%B9'],
  ['a Japanese domain with a port, user and an ideographic full stop', 'http://店長@例え。jp:8080/', 'http://%E5%BA%97%E9%95%B7@xn--r8jz45g.jp:8080/'],
  ['a space in path, query and fragment', 'https://example.com/a b?c d#e f', 'https://example.com/a%20b?c%20d#e%20f'],
  ['an existing escape kept, in either case', 'https://example.com/%E3%81%82/%e3%81%82あ', 'https://example.com/%E3%81%82/%e3%81%82%E3%81%82'],
  ['a "%" that starts no escape', 'https://example.com/100%?off=5%', 'https://example.com/100%25?off=5%25'],
  ['tel: with country code', 'tel:+81-3-1234-5678', 'tel:+81312345678'],
  ['line: with Japanese text', 'line://msg/text/こんにちは', 'line://msg/text/%E3%81%93%E3%82%93%E3%81%AB%E3%81%A1%E3%81%AF'],
  ['line: keeps its host as it is, only escaped', 'line://店/p', 'line://%E5%BA%97/p'],
  ['upper-case scheme and host kept as typed', 'HTTPS://Example.COM/Path?Q=1', 'HTTPS://Example.COM/Path?Q=1'],
  ['characters RFC 3986 does not allow there', 'https://example.com/a|b[c]{d}^`\\?q=<x>"#frag#ment', 'https://example.com/a%7Cb%5Bc%5D%7Bd%7D%5E%60%5C?q=%3Cx%3E%22#frag%23ment'],
  ['an IPv6 literal with a port', 'https://[2001:db8::1]:8443/予', 'https://[2001:db8::1]:8443/%E4%BA%88'],
  ['an emoji', 'https://example.com/🍜', 'https://example.com/%F0%9F%8D%9C'],
  ['an ASCII link unchanged', "https://example.com/a-b_c.d~e/!$&'()*+,;=:@?x=/?#y", "https://example.com/a-b_c.d~e/!$&'()*+,;=:@?x=/?#y"],
];

describe('links as the body carries them', TIME_LIMIT, () => {
  for (const [what, typed, sent] of SENT) {
    test(what, () => {
      assert.equal(validateUriValue('A', typed), sent);
      assert.ok(isRfc3986Uri(sent), `${sent} is a URI by RFC 3986`);
    });
  }

  test('link, coupon and shop card values all go as sent, and every built body passes RFC 3986', () => {
    for (const type of ['link', 'coupon', 'shopCard']) {
      for (const [what, typed, sent] of SENT) {
        const actions = { ...emptyActions(), B: { type, label: 'x', value: ` ${typed} ` }, E: { type: 'phone', value: '03-0000-0000' } };
        const body = createRichMenuBody({ templateKey: 'abc_def', actions, name: 'validation-1' });
        assert.deepEqual(body.areas.map((area) => area.action.uri), [sent, 'tel:0300000000'], `${type}: ${what}`);
        for (const area of body.areas) assert.ok(isRfc3986Uri(area.action.uri), `${type}: ${area.action.uri}`);
      }
    }
  });

  test('the preview is told the URI as sent, and nothing for what opens none or fails', () => {
    assert.equal(uriAsSent('A', { type: 'coupon', value: 'https://例え.jp/' }), 'https://xn--r8jz45g.jp/');
    assert.equal(uriAsSent('A', { type: 'phone', value: '+81 3-0000' }), 'tel:+8130000');
    assert.equal(uriAsSent('A', { type: 'text', value: 'https://example.com/' }), '');
    assert.equal(uriAsSent('A', { type: 'none', value: 'https://example.com/' }), '');
    assert.equal(uriAsSent('A', { type: 'link', value: 'mailto:a@example.com' }), '');
  });
});

describe('LINE\'s 1000 characters, counted as sent', TIME_LIMIT, () => {
  const base = 'https://example.com/';
  const tooLong = (box, length) =>
    `${box}: URLは送信する形で1000文字以内にしてください（日本語や空白は%XXに変換して数えます。現在${length}文字）`;

  test('exactly 1000 characters as sent pass', () => {
    const uri = `${base}${'a'.repeat(1000 - base.length - 9)}%E3%81%82`;
    assert.equal(uri.length, 1000);
    assert.equal(validateUriValue('A', uri), uri);
    // 326 kana are 2934 characters as sent: the typed length does not count.
    const kana = `${base}${'a'.repeat(1000 - base.length - 9)}あ`;
    assert.equal(validateUriValue('A', kana), uri);
  });

  test('one more, or a short typed link that grows past it, is refused naming the box', () => {
    const typed = `${base}${'予'.repeat(327)}`;
    assert.ok(typed.length < 1000);
    assert.throws(() => validateUriValue('D', typed), { message: tooLong('D', base.length + 327 * 9) });
    assert.throws(() => validateUriValue('A', `${base}${'a'.repeat(1001 - base.length)}`), { message: tooLong('A', 1001) });
    const spaced = `${base} ${'a'.repeat(1001 - base.length - 3)}`;
    assert.equal(spaced.length, 999);
    assert.throws(() => validateUriValue('F', spaced), { message: tooLong('F', 1001) }, 'a space counts as %20');
  });

  test('the body of a status with such a link is not built', () => {
    const actions = { ...emptyActions(), A: { type: 'link', value: 'https://example.com/' }, C: { type: 'shopCard', value: `${base}${'店'.repeat(200)}` } };
    assert.throws(() => createRichMenuBody({ templateKey: 'abc_def', actions, name: 'n' }), { message: tooLong('C', base.length + 1800) });
  });
});

describe('the RFC 3986 check the tests rely on', TIME_LIMIT, () => {
  test('takes URIs and refuses what the grammar does not allow', () => {
    for (const uri of ['https://example.com', 'tel:+81312345678', 'line://ti/p/@shop', 'https://[::1]:80/a', 'http://1.2.3.4/', 'https://u:p@h/%E3%81%82?q=/?#f/?']) {
      assert.ok(isRfc3986Uri(uri), uri);
    }
    for (const text of ['https://example.com/あ', 'https://example.com/a b', 'https://e.com/%E3%8', 'https://e.com/#a#b', '1http://x', 'https://[::g]/', 'https://e.com/[x]', 'https://e.com/a|b', 'http']) {
      assert.ok(!isRfc3986Uri(text), text);
    }
  });
});
