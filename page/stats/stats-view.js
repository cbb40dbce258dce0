// "タップ数を見る": one registration's six menus over a period, each status's picture with its
// impressions and, over every tap area, its clicks and tap rate shaded on one scale for all six;
// the sentence under each status; the daily chart of one chosen status. All the view's requests
// go out at once and each status fills in as its answer arrives; a failure stays beside its
// status. Loaded the first time the button is clicked.

import { bridgeInvoke } from '../base/bridge.js';
import { element } from '../base/elements.js';
import { failureText, formatError, log } from '../base/feedback.js';
import { readToken } from '../base/form.js';
import { createPictureLoader } from '../menus/menu-pictures.js';
import { statsFailureText } from '../model/line-answers.js';
import { drawDailyChart, linkStyleSheet } from './daily-chart.js';
import {
  WITHHELD_TEXT,
  boxName,
  busiestRate,
  countText,
  dailyFigures,
  percentText,
  shadeOf,
  statusSentence,
  summaryFigures,
} from './stats-figures.js';
import {
  DEFAULT_PRESET_DAYS,
  PRESET_DAYS,
  dayOfFieldValue,
  datesOf,
  displayDay,
  earliestFrom,
  fieldValueOf,
  japanYesterday,
  lastDays,
  periodProblem,
} from './stats-period.js';
import { comparisonRows, differenceText } from './stats-comparison.js';
import { writeStatsFile } from './stats-files.js';
import { dailyOf, summaryOf } from './stats-requests.js';

const VIEW_ID = 'statsView';
// Not part of the page's sheet: the start never needs it.
const VIEW_STYLE = '/stats/stats.css';
// Six pictures side by side: each as wide as its box in screen pixels, shrunk by the native side.
const PICTURE_BOX_WIDTH = 180;
const pictures = createPictureLoader(
  (richMenuId) =>
    bridgeInvoke('download_rich_menu_image', {
      token: readToken(),
      richMenuId,
      thumbnailWidth: Math.ceil(PICTURE_BOX_WIDTH * (window.devicePixelRatio || 1)),
    }),
  6,
);

function button(text, data) {
  const node = element('button', '', text);
  node.type = 'button';
  Object.assign(node.dataset, data);
  return node;
}

const percentOf = (part, whole) => `${((part / whole) * 100).toFixed(4)}%`;

// What the view shows now; replaced whenever it opens or its period changes.
let view = null;

function periodControls(now) {
  const box = element('fieldset', 'stats-period');
  box.append(element('legend', '', '期間（日本時間）'));
  for (const days of PRESET_DAYS) {
    const label = element('label', 'stats-period-choice');
    const radio = element('input');
    radio.type = 'radio';
    radio.name = 'statsPeriod';
    radio.value = String(days);
    radio.checked = days === DEFAULT_PRESET_DAYS;
    label.append(radio, `過去${days}日間`);
    box.append(label);
  }
  const own = element('label', 'stats-period-choice');
  const ownRadio = element('input');
  ownRadio.type = 'radio';
  ownRadio.name = 'statsPeriod';
  ownRadio.value = 'dates';
  own.append(ownRadio, '日付を指定');
  const dates = element('span', 'stats-period-dates');
  const { from, to } = lastDays(DEFAULT_PRESET_DAYS, now);
  for (const [key, text, value] of [['from', '開始日', from], ['to', '終了日', to]]) {
    const label = element('label', '', text);
    const field = element('input');
    field.type = 'date';
    field.dataset.statsDate = key;
    field.value = fieldValueOf(value);
    field.min = fieldValueOf(earliestFrom(now));
    field.max = fieldValueOf(japanYesterday(now));
    label.append(field);
    dates.append(label);
  }
  dates.append(button('この期間で表示', { statsShowDates: '' }));
  box.append(own, dates);
  return box;
}

function areaOverlay(menu, area) {
  const size = menu.size ?? { width: 2500, height: 1686 };
  const overlay = element('div', 'stats-area');
  overlay.dataset.statsBox = area.box;
  Object.assign(overlay.style, {
    left: percentOf(area.bounds.x, size.width),
    top: percentOf(area.bounds.y, size.height),
    width: percentOf(area.bounds.width, size.width),
    height: percentOf(area.bounds.height, size.height),
  });
  return overlay;
}

function statusCard(menu, number) {
  const card = element('article', 'stats-status');
  card.dataset.statsStatus = String(number);
  card.dataset.richMenuId = menu.richMenuId;
  card.setAttribute('aria-busy', 'true');
  const picture = element('div', 'stats-picture');
  const size = menu.size ?? { width: 2500, height: 1686 };
  picture.style.aspectRatio = `${size.width} / ${size.height}`;
  picture.append(pictures.placeholder(menu.richMenuId));
  card.append(
    element('h3', '', `ステータス${number}`),
    element('p', 'stats-impressions', '読み込み中…'),
    picture,
    element('p', 'stats-sentence'),
  );
  return card;
}

function showSummary(card, menu, figures) {
  const impressions = card.querySelector('.stats-impressions');
  const picture = card.querySelector('.stats-picture');
  card.removeAttribute('aria-busy');
  if (figures.withheld) {
    card.dataset.withheld = '';
    impressions.textContent = WITHHELD_TEXT;
    return;
  }
  impressions.textContent = `表示 ${countText(figures.impressions)}回`;
  impressions.dataset.impressions = String(figures.impressions);
  for (const area of figures.areas) {
    const overlay = areaOverlay(menu, area);
    overlay.dataset.clicks = String(area.clicks);
    overlay.append(
      element('span', 'stats-area-name', boxName(area)),
      element('span', 'stats-area-clicks', `${countText(area.clicks)}回`),
      element('span', 'stats-area-rate', percentText(area.rate)),
    );
    picture.append(overlay);
  }
  card.querySelector('.stats-sentence').textContent = statusSentence(figures);
}

function showFailure(card, error) {
  card.removeAttribute('aria-busy');
  card.querySelector('.stats-impressions').textContent = '';
  const line = element('p', 'stats-failure', statsFailureText(formatError(error)));
  line.setAttribute('role', 'alert');
  card.querySelector('.stats-picture').after(line);
}

// Every area of every status shown is shaded against the busiest of them all.
function shadeAll(current) {
  const busiest = busiestRate(current.figures.filter(Boolean));
  current.figures.forEach((figures, index) => {
    if (!figures || figures.withheld) return;
    const overlays = current.cards[index].querySelectorAll('.stats-area');
    figures.areas.forEach((area, at) => overlays[at].style.setProperty('--shade', shadeOf(area.rate, busiest).toFixed(3)));
  });
}

// The six statuses' summary figures of a set over the view's period; null for a status LINE
// did not answer for.
function setFigures(current, menus) {
  return Promise.all(
    menus.map((menu) => summaryOf(current.token, menu.richMenuId, current.from, current.to).then((answer) => summaryFigures(menu, answer), () => null)),
  );
}

function comparisonTable(other, rows) {
  const table = element('table', 'stats-comparison-table');
  table.append(element('caption', '', `タップ率の比較: この登録と ${other.title}`));
  const head = element('tr');
  for (const text of ['ステータス', 'この登録', 'タップ率', '比べる登録', 'タップ率', '差']) {
    const cell = element('th', '', text);
    cell.scope = 'col';
    head.append(cell);
  }
  const body = element('tbody');
  for (const row of rows) {
    const line = element('tr');
    line.append(
      element('td', '', `ステータス${row.status}`),
      element('td', '', row.name ?? '—'),
      element('td', '', row.name === null ? '' : percentText(row.rate)),
      element('td', '', row.otherName ?? '—'),
      element('td', '', row.otherName === null ? '' : percentText(row.otherRate)),
      element('td', '', differenceText(row.rate, row.otherRate)),
    );
    body.append(line);
  }
  const thead = element('thead');
  thead.append(head);
  table.append(thead, body);
  return table;
}

async function showComparison(current) {
  const holder = current.root.querySelector('.stats-comparison');
  const other = current.others[current.compareIndex];
  if (!other) {
    holder.replaceChildren();
    return;
  }
  holder.setAttribute('aria-busy', 'true');
  holder.replaceChildren(element('p', '', '読み込み中…'));
  const [figures, otherFigures] = await Promise.all([setFigures(current, current.menus), setFigures(current, other.menus)]);
  if (current !== view || current.others[current.compareIndex] !== other) return;
  holder.replaceChildren(comparisonTable(other, comparisonRows(current.menus, figures, other.menus, otherFigures)));
  holder.removeAttribute('aria-busy');
}

function compareChooser(others) {
  const label = element('label', 'stats-compare-choice', '比べる登録: ');
  const select = element('select');
  select.dataset.statsCompare = '';
  const none = element('option', '', '比べない');
  none.value = '';
  select.append(none);
  others.forEach((other, index) => {
    const option = element('option', '', other.title);
    option.value = String(index);
    select.append(option);
  });
  label.append(select);
  return label;
}

function dailyChooser(menus) {
  const label = element('label', 'stats-daily-choice', '日別のグラフ: ');
  const select = element('select');
  select.dataset.statsDailyStatus = '';
  menus.forEach((_, index) => {
    const option = element('option', '', `ステータス${index + 1}`);
    option.value = String(index);
    select.append(option);
  });
  label.append(select);
  return label;
}

async function showDaily(current, index) {
  const holder = current.root.querySelector('.stats-daily');
  holder.setAttribute('aria-busy', 'true');
  holder.replaceChildren(element('p', '', '読み込み中…'));
  const menu = current.menus[index];
  try {
    const answers = await dailyOf(current.token, menu.richMenuId, current.from, current.to);
    if (current !== view || current.dailyIndex !== index) return;
    const figures = dailyFigures(menu, datesOf(current.from, current.to), answers);
    if (figures.withheld) holder.replaceChildren(element('p', 'stats-withheld', WITHHELD_TEXT));
    else await drawDailyChart(holder, figures, boxName);
  } catch (error) {
    if (current !== view || current.dailyIndex !== index) return;
    const line = element('p', 'stats-failure', statsFailureText(formatError(error)));
    line.setAttribute('role', 'alert');
    holder.replaceChildren(line);
  } finally {
    if (current === view && current.dailyIndex === index) holder.removeAttribute('aria-busy');
  }
}

// Asks for the six summaries and the chosen status's daily report at once.
function fill(current) {
  current.root.querySelector('.stats-period-line').textContent =
    `${displayDay(current.from)}〜${displayDay(current.to)}（日本時間）`;
  const grid = current.root.querySelector('.stats-statuses');
  current.cards = current.menus.map((menu, index) => statusCard(menu, index + 1));
  current.figures = current.menus.map(() => null);
  grid.replaceChildren(...current.cards);
  pictures.fetchMissing();
  const summaries = current.menus.map(async (menu, index) => {
    try {
      const answer = await summaryOf(current.token, menu.richMenuId, current.from, current.to);
      if (current !== view) return;
      current.figures[index] = summaryFigures(menu, answer);
      showSummary(current.cards[index], menu, current.figures[index]);
      shadeAll(current);
    } catch (error) {
      if (current === view) showFailure(current.cards[index], error);
    }
  });
  return Promise.all([...summaries, showDaily(current, current.dailyIndex), showComparison(current)]);
}

function choosePeriod(root, now) {
  const choice = root.querySelector('input[name="statsPeriod"]:checked')?.value;
  if (choice !== 'dates') return { ...lastDays(Number(choice), now), problem: null };
  const [from, to] = ['from', 'to'].map((key) => dayOfFieldValue(root.querySelector(`[data-stats-date="${key}"]`).value));
  return { from, to, problem: periodProblem(from, to, now) };
}

function showPeriod(root) {
  const { from, to, problem } = choosePeriod(root, Date.now());
  const note = root.querySelector('.stats-period-problem');
  note.textContent = problem ?? '';
  if (problem) return null;
  view = { ...view, from, to };
  return fill(view);
}

// "CSVで書き出し": the summary and the daily figures of the period shown, of all six statuses.
async function writeShownFigures(root, csvButton) {
  const { token, menus, from, to } = view;
  const line = root.querySelector('.stats-file-line');
  csvButton.disabled = true;
  try {
    const { path } = await writeStatsFile(token, menus.map((menu, index) => ({ status: index + 1, menu })), { from, to }, { from, to });
    line.textContent = `Saved: ${path}`;
    log(`Saved: ${path}`);
  } catch (error) {
    line.textContent = failureText(error);
  } finally {
    csvButton.disabled = false;
  }
}

function viewRoot(set, others) {
  const root = element('section', 'panel stats-view');
  root.id = VIEW_ID;
  root.setAttribute('aria-labelledby', 'statsViewTitle');
  const title = element('h2', '', `タップ数: ${set.title}`);
  title.id = 'statsViewTitle';
  title.tabIndex = -1;
  const head = element('div', 'stats-head');
  const actions = element('div', 'button-row');
  actions.append(button('CSVで書き出し', { statsCsv: '' }), button('閉じる', { statsClose: '' }));
  head.append(title, actions);
  const problem = element('p', 'notice error stats-period-problem');
  problem.setAttribute('role', 'alert');
  const daily = element('div', 'stats-daily');
  daily.setAttribute('aria-live', 'polite');
  root.append(
    head,
    periodControls(Date.now()),
    problem,
    element('p', 'stats-period-line'),
    element('p', 'notice stats-file-line'),
    element('div', 'stats-statuses'),
    ...(others.length > 0 ? [compareChooser(others), element('div', 'stats-comparison')] : []),
    dailyChooser(set.menus),
    daily,
  );
  return root;
}

function attach(root) {
  root.addEventListener('change', (event) => {
    if (event.target.name === 'statsPeriod' && event.target.value !== 'dates') showPeriod(root);
    if (event.target.matches('[data-stats-compare]')) {
      view.compareIndex = event.target.value === '' ? null : Number(event.target.value);
      showComparison(view);
    }
    if (event.target.matches('[data-stats-daily-status]')) {
      view.dailyIndex = Number(event.target.value);
      showDaily(view, view.dailyIndex);
    }
  });
  root.addEventListener('click', (event) => {
    if (event.target.closest('[data-stats-show-dates]')) {
      root.querySelector('input[name="statsPeriod"][value="dates"]').checked = true;
      showPeriod(root);
    }
    const csv = event.target.closest('[data-stats-csv]');
    if (csv) writeShownFigures(root, csv);
    if (event.target.closest('[data-stats-close]')) {
      root.remove();
      view = null;
    }
  });
}

// set: {title, menus: the six menus, status 1 first}; `after`: the element the view goes under;
// sets: every complete set listed, which the view offers to compare with. Resolves once every
// status and the chart have their answer.
export function openStatsView(set, after, sets = []) {
  linkStyleSheet(VIEW_STYLE);
  document.getElementById(VIEW_ID)?.remove();
  const others = sets.filter((other) => other !== set);
  const root = viewRoot(set, others);
  attach(root);
  after.after(root);
  const { from, to } = lastDays(DEFAULT_PRESET_DAYS, Date.now());
  view = { root, token: readToken(), menus: set.menus, others, compareIndex: null, from, to, dailyIndex: 0 };
  root.querySelector('h2').focus();
  return fill(view);
}
