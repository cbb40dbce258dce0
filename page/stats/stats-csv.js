// The statistics of menus as one CSV file for spreadsheet programs: a row per menu and area for
// the period's summary, and a row per menu, area and day for the daily report, each with the
// area's box letter, bounds and action; a menu LINE withheld or did not answer for says why.
// UTF-8 with a byte-order mark, so that spreadsheet programs set to Japanese read it. Pure.

import { WITHHELD_TEXT, actionText, tapRate } from './stats-figures.js';

const BYTE_ORDER_MARK = '\uFEFF';
const HEADER = [
  '種類', 'ステータス', 'richMenuId', 'ボックス', 'ラベル', '動作', 'x', 'y', '幅', '高さ',
  '期間・日付', '表示回数', '表示した人数', 'タップ数', 'タップした人数', 'タップ率(%)', '備考',
];

export const statsFileName = (timestamp, from, to) => `richmenu-stats-${timestamp}-${from}-${to}.csv`;

function field(value) {
  const text = value == null ? '' : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

const line = (fields) => fields.map(field).join(',');
const rateText = (rate) => (rate === null ? '' : rate.toFixed(2));
// The one row of a menu whose figures are not there: LINE withheld them or did not answer.
const noteRow = (head, when, { failure }) => [...head, ...Array(7).fill(''), when, ...Array(5).fill(''), failure ?? WITHHELD_TEXT];
const missing = ({ figures, failure }) => failure !== undefined || figures.withheld;
const areaFields = (area) => [area.box, String(area.action?.label ?? ''), actionText(area.action), area.bounds.x, area.bounds.y, area.bounds.width, area.bounds.height];

function summaryRows(entry, period) {
  const head = ['合計', entry.status, entry.richMenuId];
  const when = `${period.from}-${period.to}`;
  if (missing(entry.summary)) return [noteRow(head, when, entry.summary)];
  const { figures } = entry.summary;
  return figures.areas.map((area) => [
    ...head, ...areaFields(area), when, figures.impressions, figures.impressionUsers, area.clicks, area.clickUsers, rateText(area.rate), '',
  ]);
}

function dailyRows(entry, period) {
  const head = ['日別', entry.status, entry.richMenuId];
  const when = `${period.from}-${period.to}`;
  if (missing(entry.daily)) return [noteRow(head, when, entry.daily)];
  const { figures } = entry.daily;
  return figures.areas.flatMap((area) =>
    figures.dates.map((date, day) => [
      ...head, ...areaFields(area), date, figures.impressions[day], figures.impressionUsers[day], area.clicks[day], area.clickUsers[day],
      rateText(tapRate(area.clicks[day], figures.impressions[day])), '',
    ]),
  );
}

// entries: [{status, richMenuId, summary: {figures} | {failure}, daily: {figures} | {failure}}];
// the summary covers `summaryPeriod`, the daily rows `dailyPeriod` ({from, to} each).
export function statsCsv(entries, summaryPeriod, dailyPeriod) {
  const rows = [HEADER, ...entries.flatMap((entry) => summaryRows(entry, summaryPeriod)), ...entries.flatMap((entry) => dailyRows(entry, dailyPeriod))];
  return `${BYTE_ORDER_MARK}${rows.map(line).join('\r\n')}\r\n`;
}
