import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { inferMimeFromName } from '../../page/core.js';
import { TIME_LIMIT } from './time-limit.mjs';

describe('inferMimeFromName', TIME_LIMIT, () => {
  const cases = [
    ['status1.jpg', 'image/jpeg'],
    ['STATUS1.JPG', 'image/jpeg'],
    ['menu.jpeg', 'image/jpeg'],
    ['Menu.JpEg', 'image/jpeg'],
    ['ステータス2.png', 'image/png'],
    ['closed.PNG', 'image/png'],
    ['.png', 'image/png'],
    ['photo.png.txt', ''],
    ['anim.gif', ''],
    ['photo.jpe', ''],
    ['png', ''],
    ['', ''],
    [undefined, ''],
    [null, ''],
  ];
  for (const [name, expected] of cases) {
    test(`${JSON.stringify(name) ?? 'no name'} gives ${JSON.stringify(expected)}`, () => {
      assert.equal(inferMimeFromName(name), expected);
    });
  }
});
