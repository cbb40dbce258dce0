// LINE's statistics of rich menus: GET /v2/bot/insight/richmenu/{richMenuId}/summary and /daily
// with `from` and `to` as yyyyMMdd (Japan time, both days included), answered from the figures a
// test gives per menu and day (POST /control/menu-figures, see control.mjs).
//
// Figures of one menu: {richMenuId, withheld?, days?: [{date, impression?: {count, uniqueUsers},
// clicks?: [{count, uniqueUsers}, ...]}]}; clicks[i] belongs to the menu's areas[i], and what is
// not given counts 0. A withheld menu answers only {richMenuId}, as LINE does below its privacy
// threshold; a menu without figures answers zeros. The summary adds up the days of the period
// (uniqueUsers too: the mock keeps no users); the daily report lists every day of the period.
//
// Refusals, in this order: the period (400): `from` or `to` missing or no real day of eight
// digits, `from` after `to`, `to` more than 396 (summary) or 99 (daily) days after `from`, `from`
// before the same day three years ago in Japan (28 February for a 29th); then a menu LINE does
// not have (404). The 400 messages are the mock's own wording in LINE's {"message"} form.
const DAY_MS = 24 * 60 * 60 * 1000;
const JAPAN_OFFSET_MS = 9 * 60 * 60 * 1000;
const LONGEST_SPAN_DAYS = { summary: 396, daily: 99 };

// The day a text of eight digits names, as UTC midnight in milliseconds; null for anything else.
function dayOf(text) {
  if (typeof text !== 'string' || !/^[0-9]{8}$/.test(text)) return null;
  const [year, month, day] = [text.slice(0, 4), text.slice(4, 6), text.slice(6)].map(Number);
  // setUTCFullYear, unlike Date.UTC, keeps the years 0-99 as written.
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  const valid = date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
  return valid ? date.getTime() : null;
}

function textOf(time) {
  const date = new Date(time);
  const pad = (value, width) => String(value).padStart(width, '0');
  return `${pad(date.getUTCFullYear(), 4)}${pad(date.getUTCMonth() + 1, 2)}${pad(date.getUTCDate(), 2)}`;
}

// The earliest `from` LINE takes on the Japanese day of `now`.
function earliestFrom(now) {
  const today = new Date(now + JAPAN_OFFSET_MS);
  const year = today.getUTCFullYear() - 3;
  const month = today.getUTCMonth();
  const lastDay = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  return Date.UTC(year, month, Math.min(today.getUTCDate(), lastDay));
}

const metric = (value) => ({ count: value?.count ?? 0, uniqueUsers: value?.uniqueUsers ?? 0 });

function checkMetric(value, where) {
  if (value === undefined) return;
  for (const member of ['count', 'uniqueUsers']) {
    const number = value?.[member];
    if (number !== undefined && !(Number.isSafeInteger(number) && number >= 0)) {
      throw new Error(`${where}.${member} must be a whole number from 0`);
    }
  }
}

export function createInsight({ now = () => Date.now() } = {}) {
  let figures = new Map();

  // The period's refusal, or the days from `from` to `to`.
  function period(query, report) {
    const refuse = (message) => ({ refusal: { status: 400, body: { message } } });
    const from = dayOf(query.get('from'));
    const to = dayOf(query.get('to'));
    if (from === null) return refuse("The value of 'from' must be a date in the form yyyyMMdd");
    if (to === null) return refuse("The value of 'to' must be a date in the form yyyyMMdd");
    if (from > to) return refuse("'from' must not be after 'to'");
    const longest = LONGEST_SPAN_DAYS[report];
    if ((to - from) / DAY_MS > longest) return refuse(`'to' must be within ${longest} days after 'from'`);
    if (from < earliestFrom(now())) return refuse("'from' must be within the last 3 years");
    const days = [];
    for (let time = from; time <= to; time += DAY_MS) days.push(textOf(time));
    return { days };
  }

  function figuresOf(menu, days) {
    const given = figures.get(menu.richMenuId);
    const byDate = new Map((given?.days ?? []).map((day) => [day.date, day]));
    const perDay = days.map((date) => ({ date, day: byDate.get(date) }));
    return {
      impression: perDay.map(({ date, day }) => ({ date, ...metric(day?.impression) })),
      clicks: menu.areas.map((area, index) => ({
        bounds: area.bounds,
        metrics: perDay.map(({ date, day }) => ({ date, ...metric(day?.clicks?.[index]) })),
      })),
    };
  }

  const total = (metrics) => ({
    count: metrics.reduce((sum, day) => sum + day.count, 0),
    uniqueUsers: metrics.reduce((sum, day) => sum + day.uniqueUsers, 0),
  });

  return {
    // A report of `menu` (the menu object as created, or undefined when LINE has none):
    // {status, body}.
    report(report, menu, query) {
      const { refusal, days } = period(query, report);
      if (refusal) return refusal;
      if (!menu) return { status: 404, body: { message: 'Not found' } };
      const { richMenuId } = menu;
      if (figures.get(richMenuId)?.withheld) return { status: 200, body: { richMenuId } };
      const { impression, clicks } = figuresOf(menu, days);
      const head = { richMenuId, metricsFrom: days[0], metricsTo: days.at(-1) };
      if (report === 'daily') return { status: 200, body: { ...head, impression: { metrics: impression }, clicks } };
      return {
        status: 200,
        body: {
          ...head,
          impression: { metrics: total(impression) },
          clicks: clicks.map(({ bounds, metrics }) => ({ bounds, metrics: total(metrics) })),
        },
      };
    },
    // Replaces the figures of `menu` (the menu object as created) with `given`; throws on
    // figures that are no figures, so that a test's mistake shows at once.
    setFigures(menu, given) {
      const days = given.days ?? [];
      if (!Array.isArray(days)) throw new Error('days must be a list');
      days.forEach((day, i) => {
        if (dayOf(day?.date) === null) throw new Error(`days[${i}].date must be a date yyyyMMdd`);
        checkMetric(day.impression, `days[${i}].impression`);
        const clicks = day.clicks ?? [];
        if (!Array.isArray(clicks) || clicks.length > menu.areas.length) {
          throw new Error(`days[${i}].clicks must be a list of at most ${menu.areas.length} areas`);
        }
        clicks.forEach((click, area) => checkMetric(click, `days[${i}].clicks[${area}]`));
      });
      figures.set(menu.richMenuId, { withheld: given.withheld === true, days });
      return { richMenuId: menu.richMenuId, withheld: given.withheld === true, days: days.length };
    },
    forget(richMenuId) {
      figures.delete(richMenuId);
    },
    reset() {
      figures = new Map();
    },
  };
}
