import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { MAX_IMAGE_BYTES, RICH_MENU_SIZE, actionTypes, templates } from '../../page/core.js';
import { TIME_LIMIT } from './time-limit.mjs';

const MENU_AREA = RICH_MENU_SIZE.width * RICH_MENU_SIZE.height;

function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

describe('limits', TIME_LIMIT, () => {
  test('rich menu size and largest picture', () => {
    assert.deepEqual(RICH_MENU_SIZE, { width: 2500, height: 1686 });
    assert.equal(MAX_IMAGE_BYTES, 1_048_576);
  });
});

describe('templates', TIME_LIMIT, () => {
  test('keys and labels in chooser order', () => {
    assert.deepEqual(
      Object.entries(templates).map(([key, { label }]) => [key, label]),
      [
        ['abc_def', 'ABC / DEF'],
        ['abc_de', 'ABC / DE'],
        ['ab_cde', 'AB / CDE'],
      ],
    );
  });

  // [key, box, x, y, width, height], in the order the boxes must come.
  const expectedBoxes = [
    ['abc_def', 'A', 0, 0, 833, 843],
    ['abc_def', 'B', 833, 0, 834, 843],
    ['abc_def', 'C', 1667, 0, 833, 843],
    ['abc_def', 'D', 0, 843, 833, 843],
    ['abc_def', 'E', 833, 843, 834, 843],
    ['abc_def', 'F', 1667, 843, 833, 843],
    ['abc_de', 'A', 0, 0, 833, 843],
    ['abc_de', 'B', 833, 0, 834, 843],
    ['abc_de', 'C', 1667, 0, 833, 843],
    ['abc_de', 'D', 0, 843, 1250, 843],
    ['abc_de', 'E', 1250, 843, 1250, 843],
    ['ab_cde', 'A', 0, 0, 1250, 843],
    ['ab_cde', 'B', 1250, 0, 1250, 843],
    ['ab_cde', 'C', 0, 843, 833, 843],
    ['ab_cde', 'D', 833, 843, 834, 843],
    ['ab_cde', 'E', 1667, 843, 833, 843],
  ];

  test('boxes in order with exact bounds and key order', () => {
    const actual = Object.entries(templates).flatMap(([key, { boxes }]) =>
      Object.entries(boxes).map(([box, bounds]) => [key, box, ...Object.values(bounds)]),
    );
    assert.deepEqual(actual, expectedBoxes);
    for (const { boxes } of Object.values(templates)) {
      for (const bounds of Object.values(boxes)) {
        assert.deepEqual(Object.keys(bounds), ['x', 'y', 'width', 'height']);
      }
    }
  });

  for (const [key, { boxes }] of Object.entries(templates)) {
    test(`${key} tiles the whole picture with no gap or overlap`, () => {
      const list = Object.entries(boxes);
      for (const [box, b] of list) {
        assert.ok(b.x >= 0 && b.y >= 0, `${box} starts inside`);
        assert.ok(b.x + b.width <= RICH_MENU_SIZE.width, `${box} ends inside horizontally`);
        assert.ok(b.y + b.height <= RICH_MENU_SIZE.height, `${box} ends inside vertically`);
        assert.equal(b.height, 843, `${box} is one row high`);
      }
      for (let i = 0; i < list.length; i += 1) {
        for (let j = i + 1; j < list.length; j += 1) {
          assert.ok(!overlaps(list[i][1], list[j][1]), `${list[i][0]} and ${list[j][0]} overlap`);
        }
      }
      // Inside, pairwise disjoint and adding up to the whole area: a tiling.
      const covered = list.reduce((sum, [, b]) => sum + b.width * b.height, 0);
      assert.equal(covered, MENU_AREA);
    });
  }

  test('only abc_def has a box F', () => {
    assert.deepEqual(
      Object.keys(templates).filter((key) => Object.hasOwn(templates[key].boxes, 'F')),
      ['abc_def'],
    );
  });

  test('callers cannot alter a layout', () => {
    assert.throws(() => {
      templates.abc_def.boxes.A.x = 5;
    }, TypeError);
    assert.throws(() => {
      templates.abc_de.boxes.F = { x: 0, y: 0, width: 1, height: 1 };
    }, TypeError);
    assert.equal(templates.abc_def.boxes.A.x, 0);
  });
});

describe('action types', TIME_LIMIT, () => {
  test('six types in chooser order with their labels', () => {
    assert.deepEqual(
      Object.entries(actionTypes).map(([key, { label }]) => [key, label]),
      [
        ['none', '設定なし'],
        ['link', 'リンク(URL)'],
        ['phone', '電話番号'],
        ['coupon', 'クーポン'],
        ['text', 'テキスト'],
        ['shopCard', 'ショップカード'],
      ],
    );
  });
});
