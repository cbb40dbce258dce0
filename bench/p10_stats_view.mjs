// P10: "タップ数を見る" on a registration of six menus with 1 MiB pictures and figures seeded at the
// loopback mock, in the real web view of the testable binary, from the click until all six pictures
// carry their figures and the daily chart is drawn (the page's clock), next to one curl process
// asking the same six summaries, the one daily report and the six pictures with --parallel (spawn
// to exit), taking turns. Every run of the page starts a fresh program whose list (and its
// thumbnails) is shown before the click, so that the figure is the view alone, its first opening
// included (the chart library is fetched then).
//
//   node p10_stats_view.mjs TESTABLE OBSERVER
import { TOKEN } from './lib/mock.mjs';
import { BOXES, MENUS, SIX_LINKS_BODY, STAMP, figureAgainstCurl, waitUntil } from './lib/menus.mjs';
import { datesOf, lastDays } from '../page/stats/stats-period.js';

const [testable, observer] = process.argv.slice(2);
// 120 days of figures for every menu, so that the default 30 days are all seeded.
const period = lastDays(30, Date.now());
const seededDays = datesOf(lastDays(120, Date.now()).from, period.to);
const figuresOf = (richMenuId, status) => ({
  richMenuId,
  days: seededDays.map((date, day) => ({
    date,
    impression: { count: 500 + status * 10 + (day % 9), uniqueUsers: 300 },
    clicks: BOXES.map((_, box) => ({ count: (box + 1) * (status + (day % 4)), uniqueUsers: box + 1 })),
  })),
});

const OPEN_SCRIPT = `
  document.getElementById('tokenInput').value = ${JSON.stringify(TOKEN)};
  document.getElementById('loadMenusButton').click();
  ${waitUntil(`document.querySelectorAll('#menuList .menu-picture.is-shown').length === ${MENUS}`, 'the list was not shown')}
  const started = performance.now();
  document.querySelector('[data-show-stats="${STAMP}"]').click();
  ${waitUntil(
    `document.querySelectorAll('#statsView .stats-status .menu-picture.is-shown').length === ${MENUS}
      && document.querySelectorAll('#statsView .stats-status [data-impressions]').length === ${MENUS}
      && document.querySelectorAll('#statsView .stats-area').length === ${MENUS * BOXES.length}
      && document.querySelector('#statsView .stats-daily-chart[data-drawn]')`,
    'the view was not filled',
  )}
  const elapsed = performance.now() - started;
  if (document.querySelector('#statsView .stats-failure')) throw new Error(document.querySelector('#statsView .stats-failure').textContent);
  return elapsed;`;

const query = `from=${period.from}&to=${period.to}`;

await figureAgainstCurl({
  id: 'P10',
  name: 'stats_view_6x1mib',
  testable,
  observer,
  body: SIX_LINKS_BODY,
  count: MENUS,
  stamp: STAMP,
  script: OPEN_SCRIPT,
  runs: Number(process.env.BENCH_P10_RUNS ?? 5),
  prepare: async (mock, ids) => {
    for (const [index, richMenuId] of ids.entries()) await mock.menuFigures(figuresOf(richMenuId, index + 1));
  },
  reference: (ids) => [
    ...ids.map((id) => `https://api.line.me/v2/bot/insight/richmenu/${id}/summary?${query}`),
    `https://api.line.me/v2/bot/insight/richmenu/${ids[0]}/daily?${query}`,
    ...ids.map((id) => `https://api-data.line.me/v2/bot/richmenu/${id}/content`),
  ],
});
