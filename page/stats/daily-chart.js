// The daily chart of one status: the menu's impressions and each box's clicks per day, drawn by
// the chart library (loaded with this view, never at start), with the exact numbers in its legend
// as the pointer moves, and the same numbers in a table beside it for the keyboard and screen
// readers.

import { countText } from './stats-figures.js';
import { displayDay } from './stats-period.js';

// Served beside the page (the build minifies the library's module into it); asked by its address
// so that the page's bundle does not take it in.
const CHART_LIBRARY = '/vendor/uplot.js';
const CHART_STYLE = '/vendor/uplot.css';
const BOX_COLOURS = { A: '#0f7657', B: '#c2410c', C: '#1d4ed8', D: '#a21caf', E: '#b45309', F: '#0e7490' };
const IMPRESSION_COLOUR = '#5b665d';

let library = null;

// A style sheet of the view's own, linked the first time it is needed.
export function linkStyleSheet(address) {
  const href = new URL(address, document.baseURI).href;
  if ([...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  const style = document.createElement('link');
  style.rel = 'stylesheet';
  style.href = href;
  document.head.append(style);
}

function loadLibrary() {
  if (!library) {
    linkStyleSheet(CHART_STYLE);
    // The library sets up its number format from the browser's language as it loads; a desktop
    // in the C locale gives the web view the language "C", which no number format takes, and the
    // library would not load at all. The page's own language stands in while it loads.
    const ownLanguage = Object.getOwnPropertyDescriptor(navigator, 'language');
    Object.defineProperty(navigator, 'language', { value: document.documentElement.lang || 'ja', configurable: true });
    const loading = import(new URL(CHART_LIBRARY, document.baseURI).href);
    library = loading.then((module) => module.default);
    const restore = () => {
      if (ownLanguage) Object.defineProperty(navigator, 'language', ownLanguage);
      else delete navigator.language;
    };
    loading.then(restore, restore);
    library.catch(() => {
      library = null;
    });
  }
  return library;
}

const shortDay = (day) => `${Number(day.slice(4, 6))}/${Number(day.slice(6))}`;

function cell(tag, text) {
  const node = document.createElement(tag);
  node.textContent = text;
  return node;
}

// figures: dailyFigures(...) with areas named by name(area).
function numbersTable(figures, name) {
  const table = document.createElement('table');
  table.className = 'stats-daily-table';
  table.append(cell('caption', '日別の数字（表示回数・タップ数）'));
  const head = document.createElement('tr');
  head.append(cell('th', '日付'), cell('th', '表示回数'), ...figures.areas.map((area) => cell('th', name(area))));
  for (const th of head.children) th.scope = 'col';
  const body = document.createElement('tbody');
  figures.dates.forEach((date, day) => {
    const row = document.createElement('tr');
    const dateCell = cell('th', displayDay(date));
    dateCell.scope = 'row';
    row.append(dateCell, cell('td', countText(figures.impressions[day])), ...figures.areas.map((area) => cell('td', countText(area.clicks[day]))));
    body.append(row);
  });
  const thead = document.createElement('thead');
  thead.append(head);
  table.append(thead, body);
  return table;
}

function chartOptions(figures, name, width) {
  return {
    width,
    height: 260,
    scales: { x: { time: false }, impressions: {}, clicks: {} },
    series: [
      { label: '日付', value: (chart, index) => (index == null ? '' : displayDay(figures.dates[index])) },
      { label: '表示回数', scale: 'impressions', stroke: IMPRESSION_COLOUR, width: 2, dash: [6, 4], value: (chart, v) => countText(v) },
      ...figures.areas.map((area) => ({
        label: name(area),
        scale: 'clicks',
        stroke: BOX_COLOURS[area.box] ?? '#333',
        width: 2,
        value: (chart, v) => countText(v),
      })),
    ],
    axes: [
      { values: (chart, ticks) => ticks.map((tick) => (Number.isInteger(tick) && figures.dates[tick] ? shortDay(figures.dates[tick]) : '')) },
      { scale: 'impressions', label: '表示回数' },
      { scale: 'clicks', side: 1, label: 'タップ数', grid: { show: false } },
    ],
  };
}

// Draws the chart and the table of `figures` into `holder`; resolves once the chart is drawn.
export async function drawDailyChart(holder, figures, name) {
  const Chart = await loadLibrary();
  const chart = document.createElement('div');
  chart.className = 'stats-daily-chart';
  const tableBox = document.createElement('div');
  tableBox.className = 'stats-daily-numbers';
  // The table scrolls on its own; it takes the focus so that the keyboard can scroll it.
  tableBox.tabIndex = 0;
  tableBox.append(numbersTable(figures, name));
  holder.replaceChildren(chart, tableBox);
  const data = [figures.dates.map((_, index) => index), figures.impressions, ...figures.areas.map((area) => area.clicks)];
  const width = Math.max(320, Math.floor(holder.clientWidth * 0.6) || 640);
  new Chart(chartOptions(figures, name, width), data, chart);
  chart.dataset.drawn = '';
}
