// LINE's statistics of a menu matched to its areas: clicks by bounds, tap rates, one shading scale
// for all statuses, the sentence under a status, and the daily series from several ranges.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { templates } from '../../page/core.js';
import {
  WITHHELD_TEXT,
  areasOfMenu,
  busiestRate,
  dailyFigures,
  shadeOf,
  statusSentence,
  summaryFigures,
} from '../../page/stats/stats-figures.js';
import { TIME_LIMIT } from './time-limit.mjs';

const box = (letter, label, template = 'abc_def') => ({
  bounds: { ...templates[template].boxes[letter] },
  action: { type: 'uri', label, uri: `https://example.com/${letter}` },
});

// abc_def without C (no action): B and D come before E, as a built body emits them.
const menu = { richMenuId: 'rm-1', size: { width: 2500, height: 1686 }, areas: [box('A', 'お知らせ'), box('B', '予約'), box('D', '地図'), box('E', 'クーポン'), box('F', '')] };

const metrics = (count, uniqueUsers = count) => ({ count, uniqueUsers });
const click = (letter, count) => ({ bounds: { ...templates.abc_def.boxes[letter] }, metrics: metrics(count) });

// LINE lists clicks in an order of its own; E's before B's here.
const summary = {
  richMenuId: 'rm-1',
  impression: { metrics: metrics(1000, 400) },
  clicks: [click('E', 2), click('B', 123), click('A', 40), click('D', 11), click('F', 0)],
};

test('clicks are matched to the areas by bounds, with the box letter of the template', TIME_LIMIT, () => {
  const figures = summaryFigures(menu, summary);
  assert.equal(figures.impressions, 1000);
  assert.deepEqual(
    figures.areas.map(({ box: letter, clicks, rate }) => [letter, clicks, rate.toFixed(6)]),
    [['A', 40, '4.000000'], ['B', 123, '12.300000'], ['D', 11, '1.100000'], ['E', 2, '0.200000'], ['F', 0, '0.000000']],
  );
});

test('an area LINE lists no clicks for counts none; a menu without impressions has no rates', TIME_LIMIT, () => {
  const figures = summaryFigures(menu, { richMenuId: 'rm-1', impression: { metrics: metrics(0) }, clicks: [click('B', 0)] });
  assert.deepEqual(figures.areas.map((area) => [area.clicks, area.rate]), Array(5).fill([0, null]));
  assert.equal(statusSentence(figures), '');
});

test('an answer of only the menu id is withheld, and its sentence says nothing', TIME_LIMIT, () => {
  const figures = summaryFigures(menu, { richMenuId: 'rm-1' });
  assert.deepEqual(figures, { withheld: true });
  assert.equal(statusSentence(figures), '');
  assert.equal(WITHHELD_TEXT, 'タップ数が少ないため、LINEはこの期間の数字を出していません');
});

test('the sentence names the most and least tapped boxes and those under a tenth of the busiest', TIME_LIMIT, () => {
  const cases = [
    [summary, '予約（B）が最も多く 12.3%、Fが最も少なく 0.0%。地図（D）、クーポン（E）、Fはほとんど使われていません'],
    [
      { ...summary, clicks: [click('A', 50), click('B', 60), click('D', 55), click('E', 40), click('F', 45)] },
      '予約（B）が最も多く 6.0%、クーポン（E）が最も少なく 4.0%',
    ],
    [
      { ...summary, clicks: [click('A', 50), click('B', 123), click('D', 50), click('E', 2), click('F', 50)] },
      '予約（B）が最も多く 12.3%、クーポン（E）が最も少なく 0.2%。クーポン（E）はほとんど使われていません',
    ],
  ];
  for (const [answer, sentence] of cases) assert.equal(statusSentence(summaryFigures(menu, answer)), sentence);
});

test('one scale for all statuses: the busiest area of any status is the darkest', TIME_LIMIT, () => {
  const quiet = summaryFigures(menu, { ...summary, impression: { metrics: metrics(2000) } });
  const busy = summaryFigures(menu, summary);
  const busiest = busiestRate([quiet, busy, { withheld: true }]);
  assert.equal(busiest.toFixed(6), '12.300000');
  assert.equal(shadeOf(busy.areas[1].rate, busiest), 1);
  assert.equal(shadeOf(quiet.areas[1].rate, busiest).toFixed(6), '0.500000');
  assert.equal(shadeOf(null, busiest), 0);
});

test('areas of bounds no template has keep the menu\'s order for their letters', TIME_LIMIT, () => {
  const odd = { areas: [{ bounds: { x: 0, y: 0, width: 10, height: 10 }, action: {} }, { bounds: { x: 10, y: 0, width: 10, height: 10 }, action: {} }] };
  assert.deepEqual(areasOfMenu(odd).map((area) => area.box), ['A', 'B']);
  assert.deepEqual(areasOfMenu({ areas: [box('C', 'x', 'abc_de'), box('E', 'y', 'abc_de')] }).map((area) => area.box), ['C', 'E']);
});

test('the daily series joins the ranges\' answers day by day, a day LINE leaves out counting 0', TIME_LIMIT, () => {
  const daily = (days, clicksOfB) => ({
    richMenuId: 'rm-1',
    impression: { metrics: days.map((date, i) => ({ date, ...metrics(10 + i) })) },
    clicks: [{ bounds: { ...templates.abc_def.boxes.B }, metrics: days.map((date, i) => ({ date, ...metrics(clicksOfB[i]) })) }],
  });
  const dates = ['20270101', '20270102', '20270103'];
  const figures = dailyFigures(menu, dates, [daily(['20270101', '20270102'], [1, 2]), daily(['20270103'], [3])]);
  assert.deepEqual(figures.impressions, [10, 11, 10]);
  assert.deepEqual(figures.areas.find((area) => area.box === 'B').clicks, [1, 2, 3]);
  assert.deepEqual(figures.areas.find((area) => area.box === 'A').clicks, [0, 0, 0]);
  assert.deepEqual(dailyFigures(menu, dates, [daily(['20270101'], [1]), { richMenuId: 'rm-1' }]), { withheld: true });
});
