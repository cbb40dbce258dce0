// Comparing two registrations in the statistics view, end to end: the real application under
// Xvfb against the loopback Messaging API mock holding three sets with figures of their own. A set
// of the same template is paired box by box by letter, though its letters do other things; a set
// of another template by what the boxes do, though their letters differ. Each pair must carry the
// two sets' tap rates as seeded.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeAppAndMock, openAppWithMock } from './app.mjs';
import { createSet, listMenus, openStats, WAIT_MS } from './stats-sets.mjs';
import { emptyActions } from '../../page/core.js';
import { bodiesOfConfig, completeConfig } from '../../page/menus/registration-reading.js';
import { datesOf, lastDays } from '../../page/stats/stats-period.js';

const TEST_TIMEOUT = { timeout: 240_000 };
const RESERVE = { type: 'link', label: '予約', value: 'https://example.com/reserve' };
const NEWS = { type: 'link', label: 'お知らせ', value: 'https://example.com/news' };
const MAP = { type: 'link', label: '地図', value: 'https://example.com/map' };
const settings = (template, actions) => ({
  template,
  chatBarText: 'お店メニュー',
  images: Array(6).fill(''),
  actions: { ...emptyActions(), ...actions },
  actionOverrides: Array.from({ length: 6 }, () => ({})),
});
// The set whose view is opened, and two to compare it with: the same template with the links on
// other letters, and another template with the same links on other letters. `boxes` lists each
// set's areas in the order of its menus' areas.
const SETS = {
  shown: {
    stamp: '20261216010203',
    settings: settings('abc_de', {
      A: RESERVE,
      B: NEWS,
      C: { type: 'coupon', label: 'クーポン', value: 'https://example.com/coupon' },
      E: { type: 'phone', label: '電話', value: '+81 3-0000-0000' },
    }),
    boxes: ['予約（A）', 'お知らせ（B）', 'クーポン（C）', '電話（E）'],
  },
  sameTemplate: {
    stamp: '20261101020304',
    settings: settings('abc_de', { A: NEWS, B: RESERVE, D: MAP }),
    boxes: ['お知らせ（A）', '予約（B）', '地図（D）'],
  },
  otherTemplate: {
    stamp: '20261001030405',
    settings: settings('abc_def', { A: MAP, C: RESERVE, F: NEWS }),
    boxes: ['地図（A）', '予約（C）', 'お知らせ（F）'],
  },
};
// The pairs each comparison must show, in the shown set's order and then the other set's boxes
// left over: by letter for the same template, by link for the other.
const PAIRS = {
  sameTemplate: [['予約（A）', 'お知らせ（A）'], ['お知らせ（B）', '予約（B）'], ['クーポン（C）', null], ['電話（E）', null], [null, '地図（D）']],
  otherTemplate: [['予約（A）', '予約（C）'], ['お知らせ（B）', 'お知らせ（F）'], ['クーポン（C）', null], ['電話（E）', null], [null, '地図（A）']],
};

// Three days inside the default period (the 30 days up to Japan's yesterday), and the figures of
// set `set` (0-2), status `status` (1-6), on day `day`: every box's rate differs from the others'.
const PERIOD = lastDays(30, Date.now());
const SEEDED_DAYS = datesOf(PERIOD.from, PERIOD.to).slice(-3);
const dayFigures = (set, status, day, areaCount) => ({
  impression: 300 + 50 * set + 20 * status + 3 * day,
  clicks: Array.from({ length: areaCount }, (_, area) => 5 + 11 * area + 7 * set + 2 * status + day),
});
const sum = (list) => list.reduce((total, value) => total + value, 0);

// The tap rate of each box of a set's status, in percent, from the seeded clicks and impressions.
function seededRates(set, status, boxes) {
  const days = SEEDED_DAYS.map((_, day) => dayFigures(set, status, day, boxes.length));
  const impressions = sum(days.map((figures) => figures.impression));
  return new Map(boxes.map((box, area) => [box, (sum(days.map((figures) => figures.clicks[area])) / impressions) * 100]));
}

// The rows the table must hold for the comparison of the shown set with `other`.
function expectedRows(other) {
  const otherSet = Object.keys(SETS).indexOf(other);
  return [1, 2, 3, 4, 5, 6].flatMap((status) => {
    const rates = seededRates(0, status, SETS.shown.boxes);
    const otherRates = seededRates(otherSet, status, SETS[other].boxes);
    return PAIRS[other].map(([name, otherName]) => {
      const rate = name && rates.get(name);
      const otherRate = otherName && otherRates.get(otherName);
      const difference = name && otherName ? `${rate >= otherRate ? '+' : ''}${(rate - otherRate).toFixed(1)}pt` : '';
      return [`ステータス${status}`, name ?? '—', name ? `${rate.toFixed(1)}%` : '', otherName ?? '—', otherName ? `${otherRate.toFixed(1)}%` : '', difference];
    });
  });
}

// Chooses the registration titled as the list titles group `stamp`, and answers the table's rows
// once its figures are in.
async function compareWith(app, stamp) {
  const title = await app.execute(`return document.querySelector('[data-menu-group="${stamp}"] .menu-group-title').textContent`);
  const chosen = await app.execute(
    `const select = document.querySelector('[data-stats-compare]');
     const option = [...select.options].find((found) => found.textContent === arguments[0]);
     if (!option) return null;
     select.value = option.value;
     select.dispatchEvent(new Event('change', { bubbles: true }));
     return option.value;`,
    title,
  );
  assert.ok(chosen !== null, `no choice titled ${title}`);
  await app.waitFor(
    `const holder = document.querySelector('#statsView .stats-comparison');
     return !holder.hasAttribute('aria-busy') && holder.querySelector('caption')?.textContent === ${JSON.stringify(`タップ率の比較: この登録と ${title}`)}`,
    { timeoutMs: WAIT_MS },
  );
  return app.execute(
    "return [...document.querySelectorAll('.stats-comparison-table tbody tr')].map((row) => [...row.children].map((cell) => cell.textContent))",
  );
}

describe('comparing two registrations against the mock', () => {
  const context = {};
  before(async () => {
    Object.assign(context, await openAppWithMock());
    context.ids = {};
    for (const [set, [key, { stamp, settings: chosen, boxes }]] of Object.entries(SETS).entries()) {
      const ids = await createSet(context.app, context.mock.token, bodiesOfConfig(completeConfig(chosen), stamp));
      context.ids[key] = ids;
      for (const [index, richMenuId] of ids.entries()) {
        const days = SEEDED_DAYS.map((date, day) => {
          const { impression, clicks } = dayFigures(set, index + 1, day, boxes.length);
          return { date, impression: { count: impression, uniqueUsers: impression }, clicks: clicks.map((count) => ({ count, uniqueUsers: count })) };
        });
        await context.mock.menuFigures({ richMenuId, days });
      }
    }
    await listMenus(context.app, context.mock.token, SETS.shown.stamp);
    await openStats(context.app, SETS.shown.stamp);
  }, TEST_TIMEOUT);
  after(() => closeAppAndMock(context));

  test('the view shows the seeded rates of the set itself', TEST_TIMEOUT, async () => {
    // The rates over the pictures are those the comparison must carry for this set.
    const shown = await context.app.execute(
      "return [...document.querySelectorAll('#statsView .stats-status')].map((card) => [...card.querySelectorAll('.stats-area-rate')].map((rate) => rate.textContent))",
    );
    assert.deepEqual(shown, [1, 2, 3, 4, 5, 6].map((status) => [...seededRates(0, status, SETS.shown.boxes).values()].map((rate) => `${rate.toFixed(1)}%`)));
  });

  for (const other of ['sameTemplate', 'otherTemplate']) {
    test(`a set of ${other === 'sameTemplate' ? 'the same template is paired by box letter' : 'another template is paired by action'}, with both sets' seeded rates`, TEST_TIMEOUT, async () => {
      const { app, mock, ids } = context;
      const rows = await compareWith(app, SETS[other].stamp);
      assert.deepEqual(rows, expectedRows(other));
      // The other set's six summaries were asked for the view's period.
      const asked = (await mock.requests())
        .map((request) => new URL(request.path, 'https://api.line.me'))
        .filter((url) => url.pathname.endsWith('/summary') && ids[other].includes(url.pathname.split('/')[5]));
      assert.deepEqual(
        [...new Set(asked.map((url) => url.pathname.split('/')[5]))].sort(),
        [...ids[other]].sort(),
      );
      for (const url of asked) assert.deepEqual([url.searchParams.get('from'), url.searchParams.get('to')], [PERIOD.from, PERIOD.to]);
    });
  }
});
