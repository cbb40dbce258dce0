// Two registrations compared box by box: by letter when both are of one template, by what the
// area does when their templates differ; areas only one set has stand alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { templates } from '../../page/core.js';
import { comparisonRows, differenceText } from '../../page/stats/stats-comparison.js';
import { summaryFigures } from '../../page/stats/stats-figures.js';
import { TIME_LIMIT } from './time-limit.mjs';

const area = (template, letter, label, uri) => ({ bounds: { ...templates[template].boxes[letter] }, action: { type: 'uri', label, uri } });
const menuOf = (areas) => ({ richMenuId: 'x', areas });
// Six statuses alike but for the figures; status 2 withheld in the other set.
const setOf = (areas) => Array.from({ length: 6 }, () => menuOf(areas));
const answerOf = (menu, impressions, clicks) => ({
  impression: { metrics: { count: impressions, uniqueUsers: impressions } },
  clicks: menu.areas.map((one, index) => ({ bounds: one.bounds, metrics: { count: clicks[index], uniqueUsers: clicks[index] } })),
});
const figuresOf = (menus, impressions, clicks) => menus.map((menu) => summaryFigures(menu, answerOf(menu, impressions, clicks)));

const rowsText = (rows) => rows.map((row) => `${row.status} ${row.name} ${row.rate?.toFixed(1) ?? '-'} | ${row.otherName} ${row.otherRate?.toFixed(1) ?? '-'}`);

test('one template: boxes are paired by letter, whatever they do', TIME_LIMIT, () => {
  const menus = setOf([area('abc_de', 'A', '予約', 'https://e.example/r'), area('abc_de', 'E', '地図', 'https://e.example/m')]);
  const other = setOf([area('abc_de', 'A', '予約（旧）', 'https://e.example/old'), area('abc_de', 'E', '地図', 'https://e.example/m')]);
  const rows = comparisonRows(menus, figuresOf(menus, 100, [10, 2]), other, figuresOf(other, 200, [10, 8]));
  assert.deepEqual(rowsText(rows.filter((row) => row.status === 1)), ['1 予約（A） 10.0 | 予約（旧）（A） 5.0', '1 地図（E） 2.0 | 地図（E） 4.0']);
  assert.equal(rows.length, 12);
  assert.equal(differenceText(rows[0].rate, rows[0].otherRate), '+5.0pt');
  assert.equal(differenceText(rows[1].rate, rows[1].otherRate), '-2.0pt');
});

test('different templates: boxes are paired by their action, the rest stands alone', TIME_LIMIT, () => {
  const menus = setOf([area('abc_de', 'A', '予約', 'https://e.example/r'), area('abc_de', 'D', 'クーポン', 'https://e.example/c')]);
  const other = setOf([area('abc_def', 'C', '予約', 'https://e.example/r'), area('abc_def', 'F', '電話', 'tel:0300000000')]);
  const otherFigures = figuresOf(other, 100, [30, 1]);
  otherFigures[1] = { withheld: true };
  const rows = comparisonRows(menus, figuresOf(menus, 100, [20, 5]), other, otherFigures);
  assert.deepEqual(rowsText(rows.filter((row) => row.status <= 2)), [
    '1 予約（A） 20.0 | 予約（C） 30.0',
    '1 クーポン（D） 5.0 | null -',
    '1 null - | 電話（F） 1.0',
    '2 予約（A） 20.0 | null -',
    '2 クーポン（D） 5.0 | null -',
  ]);
  assert.equal(differenceText(20, null), '');
});
