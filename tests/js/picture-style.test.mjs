// The made pictures' rules that need no canvas: contrast, the loaded design, and how a label is
// fitted (shrunk to the smallest size, then broken onto two lines, else refused).

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { MIN_TEXT_PX, fitText } from '../../page/maker/picture-drawing.js';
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

  test('one line at the largest size that fits, down to the smallest', TIME_LIMIT, () => {
    assert.deepEqual(fitText('お店', 700, 120, fullWidth), { lines: ['お店'], px: 120 });
    assert.deepEqual(fitText('ご予約はこちら', 700, 120, fullWidth), { lines: ['ご予約はこちら'], px: 100 });
    assert.deepEqual(fitText('あいうえおかきくけこ', 640, 120, fullWidth), { lines: ['あいうえおかきくけこ'], px: MIN_TEXT_PX });
  });

  test('then two lines at the smallest size, the longer line as short as it can be', TIME_LIMIT, () => {
    assert.deepEqual(fitText('あいうえおかきくけこさ', 640, 120, fullWidth), {
      lines: ['あいうえおか', 'きくけこさ'],
      px: MIN_TEXT_PX,
    });
    // A space at the break is dropped, and a word is not torn while another break fits.
    const latin = (text, px) => text.length * px * 0.6;
    assert.deepEqual(fitText('Reserve a table', 400, 120, latin), { lines: ['Reserve', 'a table'], px: MIN_TEXT_PX });
    // A closing mark does not begin a line.
    assert.deepEqual(fitText('あいうえお、かきくけ', 384, 120, fullWidth).lines, ['あいうえお、', 'かきくけ']);
  });

  test('refused when two lines at the smallest size do not fit', TIME_LIMIT, () => {
    assert.equal(fitText('あいうえおかきくけこさしすせそ', 448, 120, fullWidth), null);
    assert.equal(fitText('あ', 60, 120, fullWidth), null);
  });
});
