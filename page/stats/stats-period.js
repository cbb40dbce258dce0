// The periods LINE reports rich menu statistics for. LINE counts days in Japan time and takes
// `from` and `to` as yyyyMMdd, both days included; "yesterday" is Japan's yesterday whatever zone
// the computer is set to, since today is not counted yet. Pure: the clock comes in as a number.

const DAY_MS = 24 * 60 * 60 * 1000;
const JAPAN_OFFSET_MS = 9 * 60 * 60 * 1000;

// The summary covers at most this many days after `from`, the daily report this many.
export const SUMMARY_SPAN_DAYS = 396;
export const DAILY_SPAN_DAYS = 99;
export const PRESET_DAYS = [7, 30, 90];
export const DEFAULT_PRESET_DAYS = 30;

const pad = (value, width) => String(value).padStart(width, '0');

// A day as UTC midnight in milliseconds, for counting days without any zone.
function dayOf(text) {
  if (typeof text !== 'string' || !/^[0-9]{8}$/.test(text)) return null;
  const [year, month, day] = [text.slice(0, 4), text.slice(4, 6), text.slice(6)].map(Number);
  const time = Date.UTC(year, month - 1, day);
  const date = new Date(time);
  const real = date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
  return real ? time : null;
}

function textOf(time) {
  const date = new Date(time);
  return `${pad(date.getUTCFullYear(), 4)}${pad(date.getUTCMonth() + 1, 2)}${pad(date.getUTCDate(), 2)}`;
}

export const isDay = (text) => dayOf(text) !== null;

export function addDays(text, days) {
  return textOf(dayOf(text) + days * DAY_MS);
}

// Days from `from` to `to` (0 for the same day).
export function daysAfter(from, to) {
  return Math.round((dayOf(to) - dayOf(from)) / DAY_MS);
}

export function japanToday(now) {
  return textOf(Math.floor((now + JAPAN_OFFSET_MS) / DAY_MS) * DAY_MS);
}

export function japanYesterday(now) {
  return addDays(japanToday(now), -1);
}

// The earliest `from` LINE takes: the same day three years back (28 February for a 29th).
export function earliestFrom(now) {
  const today = new Date(dayOf(japanToday(now)));
  const year = today.getUTCFullYear() - 3;
  const month = today.getUTCMonth();
  const lastDay = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  return textOf(Date.UTC(year, month, Math.min(today.getUTCDate(), lastDay)));
}

// The last `count` days up to yesterday.
export function lastDays(count, now) {
  const to = japanYesterday(now);
  return { from: addDays(to, -(count - 1)), to };
}

// Why LINE would not report the period, as the page says it; null when it would.
export function periodProblem(from, to, now) {
  if (!isDay(from) || !isDay(to)) return '期間の日付を選んでください';
  if (daysAfter(from, to) < 0) return '開始日は終了日より前にしてください';
  if (daysAfter(to, japanYesterday(now)) < 0) return `終了日は昨日（${displayDay(japanYesterday(now))}）までです`;
  if (daysAfter(earliestFrom(now), from) < 0) return `開始日は${displayDay(earliestFrom(now))}以降にしてください`;
  if (daysAfter(from, to) > SUMMARY_SPAN_DAYS) return `終了日は開始日から${SUMMARY_SPAN_DAYS}日以内にしてください`;
  return null;
}

// The period cut into the ranges the daily report takes, each `to` at most 99 days after its `from`.
export function dailyRanges(from, to) {
  const ranges = [];
  for (let start = from; daysAfter(start, to) >= 0; start = addDays(start, DAILY_SPAN_DAYS + 1)) {
    const end = daysAfter(start, to) > DAILY_SPAN_DAYS ? addDays(start, DAILY_SPAN_DAYS) : to;
    ranges.push({ from: start, to: end });
  }
  return ranges;
}

// yyyyMMdd <-> the yyyy-MM-dd of a date field.
export const fieldValueOf = (day) => `${day.slice(0, 4)}-${day.slice(4, 6)}-${day.slice(6)}`;
export const dayOfFieldValue = (value) => String(value ?? '').replaceAll('-', '');

// 2027/01/04
export const displayDay = (day) => `${day.slice(0, 4)}/${day.slice(4, 6)}/${day.slice(6)}`;

// Every day from `from` to `to`, both included.
export function datesOf(from, to) {
  return Array.from({ length: daysAfter(from, to) + 1 }, (_, index) => addDays(from, index));
}

// The daily report kept before a deletion covers this many days up to yesterday.
export const KEPT_DAILY_DAYS = 99;

// What is kept of menus before they are deleted: the summary from the day of the earliest
// registration (`since`, an instant; at most 396 days back) to yesterday, and the daily report of
// the last 99 days.
export function keptPeriods(since, now) {
  const to = japanYesterday(now);
  const registered = japanToday(since);
  const longest = addDays(to, -SUMMARY_SPAN_DAYS);
  let from = daysAfter(registered, longest) > 0 ? longest : registered;
  if (daysAfter(from, to) < 0) from = to;
  return { summary: { from, to }, daily: lastDays(KEPT_DAILY_DAYS, now) };
}
