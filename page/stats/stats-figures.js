// LINE's statistics of one menu made readable: each tap area's clicks beside its box letter and
// action, its tap rate (clicks per impression of the menu), the one scale that shades the areas of
// all six statuses, the sentence under a status, and the daily series of a chart. LINE answers a
// click list by bounds, so each click is matched to the menu's area of the same bounds. Pure.

import { boxOfArea, templates } from '../core.js';

const BOX_LETTERS = ['A', 'B', 'C', 'D', 'E', 'F'];
// A box whose rate is under this share of its status's busiest box is hardly used.
const HARDLY_USED_SHARE = 0.1;

export const WITHHELD_TEXT = 'タップ数が少ないため、LINEはこの期間の数字を出していません';

const sameBounds = (a, b) => a?.x === b?.x && a?.y === b?.y && a?.width === b?.width && a?.height === b?.height;

// The template whose boxes every area fits, or null.
function templateOf(areas) {
  return Object.keys(templates).find((key) => areas.every((area) => boxOfArea(key, area) !== null)) ?? null;
}

// The template of a menu's areas, or null for bounds of no template.
export const templateOfMenu = (menu) => templateOf(Array.isArray(menu?.areas) ? menu.areas : []);

// The menu's areas with their box letters: by the template's bounds, else in the menu's order.
export function areasOfMenu(menu) {
  const areas = Array.isArray(menu?.areas) ? menu.areas : [];
  const template = templateOf(areas);
  return areas.map((area, index) => ({
    box: template ? boxOfArea(template, area) : BOX_LETTERS[index] ?? String(index + 1),
    bounds: area.bounds,
    action: area.action ?? {},
  }));
}

// "予約（B）", or the letter alone for an action without a label.
export function boxName({ box, action }) {
  const label = String(action?.label ?? '').trim();
  return label ? `${label}（${box}）` : box;
}

// What the area does, in one line: its type and its link, text or data.
export function actionText(action) {
  const target = action?.uri ?? action?.text ?? action?.data ?? '';
  return `${action?.type ?? ''} ${target}`.trim();
}

// An answer that holds only richMenuId: LINE keeps figures below its privacy threshold to itself.
export const isWithheld = (answer) => answer?.impression === undefined && answer?.clicks === undefined;

const numberOf = (value) => (Number.isFinite(value) ? value : 0);

// Clicks per impression in percent; null without impressions.
export function tapRate(clicks, impressions) {
  return impressions > 0 ? (clicks / impressions) * 100 : null;
}

// The clicks list entry of each of the menu's areas, matched by bounds (undefined if LINE has none).
function matchClicks(areas, clicks) {
  const list = Array.isArray(clicks) ? clicks : [];
  return areas.map((area) => list.find((click) => sameBounds(click?.bounds, area.bounds)));
}

// {withheld: true} or {impressions, impressionUsers, areas: [{box, bounds, action, clicks, clickUsers, rate}]}.
export function summaryFigures(menu, answer) {
  if (isWithheld(answer)) return { withheld: true };
  const areas = areasOfMenu(menu);
  const impressions = numberOf(answer?.impression?.metrics?.count);
  const matched = matchClicks(areas, answer?.clicks);
  return {
    withheld: false,
    impressions,
    impressionUsers: numberOf(answer?.impression?.metrics?.uniqueUsers),
    areas: areas.map((area, index) => {
      const clicks = numberOf(matched[index]?.metrics?.count);
      return { ...area, clicks, clickUsers: numberOf(matched[index]?.metrics?.uniqueUsers), rate: tapRate(clicks, impressions) };
    }),
  };
}

// The highest rate of all statuses shown, which every area's shade is measured against.
export function busiestRate(figuresOfStatuses) {
  const rates = figuresOfStatuses.flatMap((figures) => (figures && !figures.withheld ? figures.areas.map((area) => area.rate) : []));
  return Math.max(0, ...rates.filter((rate) => rate !== null));
}

// 0..1: how dark an area is drawn.
export function shadeOf(rate, busiest) {
  return rate === null || busiest <= 0 ? 0 : Math.min(1, rate / busiest);
}

// 1,234; a dash for a figure that is not there.
export const countText = (value) => (value == null ? '—' : Number(value).toLocaleString('ja-JP'));

export const percentText = (rate) => (rate === null ? '—' : `${rate.toFixed(1)}%`);

// "予約（B）が最も多く 12.3%、クーポン（E）が最も少なく 0.2%", then the boxes hardly used; the empty text
// where LINE withheld the figures or nobody saw the menu.
export function statusSentence(figures) {
  if (!figures || figures.withheld) return '';
  const rated = figures.areas.filter((area) => area.rate !== null);
  if (rated.length === 0) return '';
  const most = rated.reduce((best, area) => (area.rate > best.rate ? area : best));
  const least = rated.reduce((worst, area) => (area.rate < worst.rate ? area : worst));
  let sentence = `${boxName(most)}が最も多く ${percentText(most.rate)}`;
  if (least !== most) sentence += `、${boxName(least)}が最も少なく ${percentText(least.rate)}`;
  const hardlyUsed = rated.filter((area) => area.rate < most.rate * HARDLY_USED_SHARE);
  if (hardlyUsed.length > 0) sentence += `。${hardlyUsed.map(boxName).join('、')}はほとんど使われていません`;
  return sentence;
}

const dailyCounts = (metrics, dates, member) => {
  const byDate = new Map((Array.isArray(metrics) ? metrics : []).map((day) => [day?.date, day]));
  return dates.map((date) => numberOf(byDate.get(date)?.[member]));
};

// The days of a period and, from the daily answers of its ranges, the menu's impressions and each
// area's clicks per day: {withheld} when LINE withheld any range, else {dates, impressions,
// impressionUsers, areas: [{box, bounds, action, clicks, clickUsers}]}.
export function dailyFigures(menu, dates, answers) {
  if (answers.some(isWithheld)) return { withheld: true };
  const areas = areasOfMenu(menu);
  const impressionDays = answers.flatMap((answer) => answer?.impression?.metrics ?? []);
  const clickLists = answers.map((answer) => matchClicks(areas, answer?.clicks));
  return {
    withheld: false,
    dates,
    impressions: dailyCounts(impressionDays, dates, 'count'),
    impressionUsers: dailyCounts(impressionDays, dates, 'uniqueUsers'),
    areas: areas.map((area, index) => {
      const days = clickLists.flatMap((list) => list[index]?.metrics ?? []);
      return { ...area, clicks: dailyCounts(days, dates, 'count'), clickUsers: dailyCounts(days, dates, 'uniqueUsers') };
    }),
  };
}
