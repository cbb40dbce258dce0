import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { describeFitting, fittedFileName } from '../../page/pictures/picture-fitting.js';
import { TIME_LIMIT } from './time-limit.mjs';

describe('the name of a fitted picture', TIME_LIMIT, () => {
  const cases = [
    ['IMG_0042.HEIC', 'image/jpeg', 'IMG_0042-2500x1686.jpg'],
    ['menu.final.png', 'image/png', 'menu.final-2500x1686.png'],
    ['お店の写真.jpeg', 'image/png', 'お店の写真-2500x1686.png'],
    ['noextension', 'image/jpeg', 'noextension-2500x1686.jpg'],
    ['.hidden', 'image/png', '.hidden-2500x1686.png'],
  ];
  for (const [original, type, expected] of cases) {
    test(`${original} as ${type}`, () => assert.equal(fittedFileName(original, type), expected));
  }
});

describe('what the card says was done', TIME_LIMIT, () => {
  const cases = [
    ['cover', { encoding: 'jpeg', quality: 91, upscaled: false }, '自動調整済み: 切り抜き・JPEG品質91'],
    ['contain', { encoding: 'png', quality: null, upscaled: false }, '自動調整済み: 余白・PNG'],
    ['cover', { encoding: 'png-palette', quality: null, upscaled: false }, '自動調整済み: 切り抜き・PNG（減色）'],
    ['contain', { encoding: 'jpeg', quality: 60, upscaled: true }, '自動調整済み: 余白・JPEG品質60。元の画像より拡大しています'],
  ];
  for (const [fit, answer, expected] of cases) {
    test(expected, () => assert.equal(describeFitting(fit, answer), expected));
  }
});
