// The made pictures' rules that need no canvas: contrast, the loaded design, and how a label is
// fitted (shrunk to the smallest size, then broken onto two lines between phrases, else refused).

import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { MIN_TEXT_PX, fitText } from '../../page/maker/picture-drawing.js';
import { usePhraseParser } from '../../page/maker/phrase-breaks.js';
import { Parser, model } from '../../tools/phrase-parser.js';
import { PICTURE_PALETTES, contrastRatio, defaultPictureStyle, normalizePictureStyle } from '../../page/model/picture-style.js';
import { TIME_LIMIT } from './time-limit.mjs';

describe('contrast', () => {
  test('WCAG ratios of known pairs', TIME_LIMIT, () => {
    const cases = [
      ['#000000', '#ffffff', 21],
      ['#ffffff', '#ffffff', 1],
      ['#777777', '#ffffff', 4.48],
      ['#767676', '#ffffff', 4.54],
      ['#cccccc', '#ffffff', 1.61],
    ];
    for (const [first, second, ratio] of cases) {
      assert.equal(Number(contrastRatio(first, second).toFixed(2)), ratio, `${first} on ${second}`);
      assert.equal(contrastRatio(second, first), contrastRatio(first, second));
    }
  });

  test('every ready palette keeps 4.5:1 for its labels and its band', TIME_LIMIT, () => {
    for (const [key, palette] of Object.entries(PICTURE_PALETTES)) {
      assert.ok(contrastRatio(palette.text, palette.tile) >= 4.5, `${key} labels`);
      assert.ok(contrastRatio(palette.bandText, palette.band) >= 4.5, `${key} band`);
    }
  });
});

describe('a design read from a settings file', () => {
  test('malformed fields keep their defaults, numbers are held to their range', TIME_LIMIT, () => {
    const style = normalizePictureStyle({
      palette: 'toString',
      background: 'red',
      tile: '#ABCDEF',
      gap: 500,
      radius: -3,
      dimming: 'dark',
      photo: 'yes',
      bandTexts: ['営業中', 7, null],
      extra: 'ignored',
    });
    const defaults = defaultPictureStyle();
    assert.equal(style.palette, defaults.palette);
    assert.equal(style.background, defaults.background);
    assert.equal(style.tile, '#abcdef');
    assert.equal(style.gap, 80);
    assert.equal(style.radius, 0);
    assert.equal(style.dimming, defaults.dimming);
    assert.equal(style.photo, false);
    assert.deepEqual(style.bandTexts, ['営業中', '', '', '', '', '']);
    assert.equal(Object.hasOwn(style, 'extra'), false);
    for (const raw of [null, [], 'style', 3]) assert.deepEqual(normalizePictureStyle(raw), defaults);
  });
});

describe('fitting a label', () => {
  // Every character is as wide as the size: a full-width face.
  const fullWidth = (text, px) => Array.from(text).length * px;
  const characters = (count) => count * MIN_TEXT_PX;
  const phrases = new Parser(model);
  before(() => usePhraseParser({ Parser, model }));

  test('one line at the largest size that fits, down to the smallest', TIME_LIMIT, () => {
    assert.deepEqual(fitText('お店', 700, 120, fullWidth), { lines: ['お店'], px: 120 });
    assert.deepEqual(fitText('ご予約はこちら', 700, 120, fullWidth), { lines: ['ご予約はこちら'], px: 100 });
    assert.deepEqual(fitText('あいうえおかきくけこ', characters(10), 120, fullWidth), { lines: ['あいうえおかきくけこ'], px: MIN_TEXT_PX });
  });

  // Each wraps between two of the phrases the parser finds, the longer line as short as those
  // breaks allow (the later of two equal ones); the even split would tear a phrase in each.
  const wrapped = [
    { label: '季節限定メニューとお得なクーポンのご案内', room: 12, lines: ['季節限定メニューと', 'お得なクーポンのご案内'] },
    { label: 'ショップカードを見てポイントを貯める', room: 10, lines: ['ショップカードを見て', 'ポイントを貯める'] },
    { label: 'ご予約・お問い合わせはお電話で', room: 11, lines: ['ご予約・お問い合わせは', 'お電話で'] },
    { label: 'お店までの道順とアクセス方法', room: 9, lines: ['お店までの道順と', 'アクセス方法'] },
    { label: '期間限定の特別なお知らせ', room: 8, lines: ['期間限定の', '特別なお知らせ'] },
  ];
  test('then two lines at the smallest size, broken only between phrases', TIME_LIMIT, () => {
    for (const { label, room, lines } of wrapped) {
      const fitted = fitText(label, characters(room), 120, fullWidth);
      assert.deepEqual(fitted, { lines, px: MIN_TEXT_PX }, label);
      assert.ok(phrases.parseBoundaries(label).includes(lines[0].length), `${label} breaks at a phrase boundary`);
    }
  });

  test('Latin words part at a space, which is dropped; the parser keeps them as one phrase', TIME_LIMIT, () => {
    const latin = (text, px) => text.length * px * 0.6;
    assert.deepEqual(phrases.parseBoundaries('Reserve a table'), []);
    assert.deepEqual(fitText('Reserve a table', 400, 120, latin), { lines: ['Reserve', 'a table'], px: MIN_TEXT_PX });
    assert.deepEqual(fitText('テイクアウト 注文', characters(6), 120, fullWidth), { lines: ['テイクアウト', '注文'], px: MIN_TEXT_PX });
  });

  test('a label the parser keeps as one phrase parts where Latin letters meet Japanese text', TIME_LIMIT, () => {
    // A Latin letter is half as wide as a Japanese character here.
    const mixed = (text, px) => Array.from(text).reduce((width, character) => width + (/[ -~]/.test(character) ? px / 2 : px), 0);
    const cases = [
      { label: 'Instagram公式アカウント', room: 8, lines: ['Instagram', '公式アカウント'] },
      { label: 'LINEクーポン500円OFF', room: 7, lines: ['LINEクーポン', '500円OFF'] },
      { label: '公式LINEアカウント', room: 6, lines: ['公式LINE', 'アカウント'] },
    ];
    for (const { label, room, lines } of cases) {
      const fits = (line) => mixed(line, MIN_TEXT_PX) <= characters(room);
      const phraseFits = phrases.parseBoundaries(label).filter((at) => fits(label.slice(0, at)) && fits(label.slice(at)));
      assert.deepEqual(phraseFits, [], `${label}: no break between phrases fits`);
      assert.deepEqual(fitText(label, characters(room), 120, mixed), { lines, px: MIN_TEXT_PX }, label);
    }
  });

  test('refused when no break between phrases fits, even where a torn Japanese phrase would', TIME_LIMIT, () => {
    // Two lines of ten would hold it, but its phrases give no break with a line under twelve.
    assert.equal(fitText('季節限定メニューとお得なクーポンのご案内', characters(10), 120, fullWidth), null);
    // Latin and Japanese meet, but neither side fits on a line of its own.
    assert.equal(fitText('Instagram公式アカウント', characters(6), 120, fullWidth), null);
    assert.equal(fitText('あ', MIN_TEXT_PX - 1, 120, fullWidth), null);
  });
});
