// The statistics periods in Japan time: yesterday, the presets, LINE's limits and the daily ranges,
// whatever the computer's zone says. Each case runs under zones far from Japan's on either side.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  dailyRanges,
  datesOf,
  earliestFrom,
  japanToday,
  japanYesterday,
  keptPeriods,
  lastDays,
  periodProblem,
} from '../../page/stats/stats-period.js';
import { TIME_LIMIT } from './time-limit.mjs';

const FAR_ZONES = ['Pacific/Kiritimati', 'Pacific/Pago_Pago', 'America/Los_Angeles'];
const at = (iso) => Date.parse(iso);

function inEveryFarZone(check) {
  for (const zone of FAR_ZONES) {
    process.env.TZ = zone;
    check(zone);
  }
}

test('Japan\'s today and yesterday turn at 15:00 UTC, not at the computer\'s midnight', TIME_LIMIT, () => {
  const cases = [
    // [instant, Japan's today]
    ['2027-01-04T14:59:59Z', '20270104'],
    ['2027-01-04T15:00:00Z', '20270105'],
    ['2026-12-31T15:00:00Z', '20270101'],
    ['2028-02-28T16:00:00Z', '20280229'],
  ];
  inEveryFarZone((zone) => {
    for (const [instant, today] of cases) {
      assert.equal(japanToday(at(instant)), today, `${zone} ${instant}`);
    }
    assert.equal(japanYesterday(at('2027-01-01T00:30:00Z')), '20261231', zone);
  });
});

test('the presets end yesterday and count the days both ends included', TIME_LIMIT, () => {
  inEveryFarZone((zone) => {
    // 01:00 in Japan on 5 January; the computer in Kiritimati already says the 5th, in Pago Pago the 4th.
    const now = at('2027-01-04T16:00:00Z');
    assert.deepEqual(lastDays(30, now), { from: '20261206', to: '20270104' }, zone);
    assert.deepEqual(lastDays(7, now), { from: '20261229', to: '20270104' }, zone);
    assert.deepEqual(lastDays(90, now), { from: '20261007', to: '20270104' }, zone);
    assert.equal(datesOf(...Object.values(lastDays(30, now))).length, 30);
  });
});

test('the earliest day LINE reports is three years back, the 28th for a 29 February', TIME_LIMIT, () => {
  assert.equal(earliestFrom(at('2027-01-04T16:00:00Z')), '20240105');
  assert.equal(earliestFrom(at('2028-02-28T16:00:00Z')), '20250228');
});

test('a period LINE would refuse is named before anything is asked', TIME_LIMIT, () => {
  const now = at('2027-01-04T16:00:00Z');
  const cases = [
    ['20270101', '20270104', null],
    ['20270104', '20270104', null],
    ['20261201', '20261130', '開始日は終了日より前にしてください'],
    ['20270101', '20270105', '終了日は昨日（2027/01/04）までです'],
    ['20240104', '20240110', '開始日は2024/01/05以降にしてください'],
    ['20240105', '20250204', null],
    ['20251203', '20270104', '終了日は開始日から396日以内にしてください'],
    ['20251204', '20270104', null],
    ['', '20270104', '期間の日付を選んでください'],
    ['20260231', '20270104', '期間の日付を選んでください'],
  ];
  for (const [from, to, problem] of cases) assert.equal(periodProblem(from, to, now), problem, `${from}-${to}`);
});

test('the daily report is asked in ranges whose to is at most 99 days after their from', TIME_LIMIT, () => {
  assert.deepEqual(dailyRanges('20270101', '20270101'), [{ from: '20270101', to: '20270101' }]);
  assert.deepEqual(dailyRanges('20260101', '20260410'), [{ from: '20260101', to: '20260410' }]);
  // 120 days: 100 and 20.
  assert.deepEqual(dailyRanges('20260101', '20260430'), [
    { from: '20260101', to: '20260410' },
    { from: '20260411', to: '20260430' },
  ]);
  const year = dailyRanges('20250101', '20260201');
  assert.equal(year.length, 4);
  assert.equal(year.flatMap((range) => datesOf(range.from, range.to)).length, datesOf('20250101', '20260201').length);
});

test('before a deletion the summary is kept from the registration\'s day, at most 396 days back, and 99 daily days', TIME_LIMIT, () => {
  inEveryFarZone((zone) => {
    const now = at('2027-01-04T16:00:00Z');
    // Registered at 23:30 UTC on 15 December: the 16th in Japan.
    assert.deepEqual(keptPeriods(at('2026-12-15T23:30:00Z'), now), {
      summary: { from: '20261216', to: '20270104' },
      daily: { from: '20260928', to: '20270104' },
    }, zone);
    assert.deepEqual(keptPeriods(at('2024-06-01T00:00:00Z'), now).summary, { from: '20251204', to: '20270104' });
    // Registered today: yesterday alone.
    assert.deepEqual(keptPeriods(at('2027-01-04T15:30:00Z'), now).summary, { from: '20270104', to: '20270104' });
  });
});
