// "タップ数を見る" with a fake bridge: the six statuses' figures over the right areas, the default
// period in Japan time from a computer far from it, the withheld and the refused status beside the
// others, the daily chart and its table, the daily report in ranges, figures asked only once, and
// nothing of the view loaded before the click.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { answerMenuSources, listMenus } from './menu-sources.mjs';
import { answerStats } from './stats-figures.mjs';
import { assertNoViolations } from './axe.mjs';
import { makePng } from './png.mjs';
import { emptyActions } from '../../page/core.js';
import { FOUR_BOX_ACTIONS, STAMP, listedMenusOf, shopSettings } from '../support/shop-settings.mjs';

// 01:00 on 5 January in Japan; still the 4th at 05:00 in Pago Pago, where the computer is.
const NOW = Date.parse('2027-01-04T16:00:00Z');
const FAR_ZONE = 'Pacific/Pago_Pago';
const SETTINGS = shopSettings(FOUR_BOX_ACTIONS);
const MENUS = listedMenusOf(SETTINGS);
const PICTURES = Object.fromEntries(
  MENUS.map(({ richMenuId }, index) => [richMenuId, { bytes: Array.from(makePng({ width: 250, height: 169, shade: 0x30 + 0x20 * index })), type: 'image/png' }]),
);
const NOT_FOUND = 'LINE API error 404: {"message":"Not found"}';
// Per day: impressions, then clicks of A, B, C, E. Status 5 is withheld, status 6 refused.
const STATS = {
  'richmenu-1': { impression: 100, clicks: [12, 3, 0, 1] },
  'richmenu-2': { impression: 50, clicks: [1, 20, 2, 2] },
  'richmenu-3': { impression: 10, clicks: [1, 1, 1, 1] },
  'richmenu-4': { impression: 0, clicks: [0, 0, 0, 0] },
  'richmenu-5': { withheld: true },
  'richmenu-6': { error: NOT_FOUND },
};

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

async function openListed(t, stats = STATS, menus = MENUS) {
  const session = await harness.openFor(t, {
    timezoneId: FAR_ZONE,
    beforeLoad: (page) => page.clock.setFixedTime(NOW),
  });
  session.requested = [];
  session.page.on('request', (request) => session.requested.push(new URL(request.url()).pathname));
  await answerMenuSources(session, { pictures: PICTURES });
  await answerStats(session, menus, stats);
  await listMenus(session, menus);
  await session.bridge.forgetCalls();
  return session;
}

const statsCalls = async (bridge) =>
  (await bridge.calls()).filter(({ command }) => command.startsWith('get_rich_menu_stats_')).map(({ command, args }) => ({ command, ...args }));

// Every status as the page shows it, and each area's place against its picture in menu pixels.
const shownStatuses = (page) =>
  page.$$eval('#statsView .stats-status', (cards) =>
    cards.map((card) => {
      const picture = card.querySelector('.stats-picture').getBoundingClientRect();
      return {
        status: card.dataset.statsStatus,
        impressions: card.querySelector('.stats-impressions').textContent,
        failure: card.querySelector('.stats-failure')?.textContent ?? null,
        sentence: card.querySelector('.stats-sentence').textContent,
        areas: [...card.querySelectorAll('.stats-area')].map((area) => {
          const box = area.getBoundingClientRect();
          const scale = 2500 / picture.width;
          return {
            text: area.innerText.split('\n').join(' '),
            bounds: [box.left - picture.left, box.top - picture.top, box.width, box.height].map((value) => Math.round(value * scale)),
            shade: Number(area.style.getPropertyValue('--shade')),
          };
        }),
      };
    }),
  );

const settled = (page) =>
  page.waitForFunction(
    () =>
      document.querySelectorAll('#statsView .stats-status').length === 6 &&
      !document.querySelector('#statsView [aria-busy]') &&
      document.querySelector('#statsView .stats-daily [data-drawn], #statsView .stats-daily .stats-failure, #statsView .stats-daily .stats-withheld'),
  );

describe('the statistics of a registered set', () => {
  test('each status shows its impressions and every area its clicks and rate over its bounds', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page } = session;
    assert.deepEqual(session.requested.filter((path) => path.includes('/stats/') || path.includes('/vendor/')), []);
    await page.click(`[data-show-stats="${STAMP}"]`);
    await settled(page);

    // The 30 days up to Japan's yesterday, all seven requests at once.
    const calls = await statsCalls(session.bridge);
    const period = { token: 'tok-123', from: '20261206', to: '20270104' };
    assert.deepEqual(
      calls.filter(({ command }) => command === 'get_rich_menu_stats_summary'),
      MENUS.map(({ richMenuId }) => ({ command: 'get_rich_menu_stats_summary', richMenuId, ...period })),
    );
    assert.deepEqual(calls.filter(({ command }) => command === 'get_rich_menu_stats_daily'), [
      { command: 'get_rich_menu_stats_daily', richMenuId: 'richmenu-1', ...period },
    ]);
    assert.equal(await page.textContent('#statsView .stats-period-line'), '2026/12/06〜2027/01/04（日本時間）');

    const statuses = await shownStatuses(page);
    const boundsOf = (letter) => {
      const { x, y, width, height } = MENUS[0].areas.find((area) => area.action.label === { A: '予約', B: 'お知らせ', C: 'クーポン', E: '電話' }[letter]).bounds;
      return [x, y, width, height];
    };
    const area = (letter, name, clicks, rate) => ({ text: `${name}（${letter}） ${clicks}回 ${rate}`, bounds: boundsOf(letter) });
    const withoutShade = statuses.map((status) => ({ ...status, areas: status.areas.map(({ shade, ...rest }) => rest) }));
    assert.deepEqual(withoutShade, [
      {
        status: '1',
        impressions: '表示 3,000回',
        failure: null,
        sentence: '予約（A）が最も多く 12.0%、クーポン（C）が最も少なく 0.0%。クーポン（C）、電話（E）はほとんど使われていません',
        areas: [area('A', '予約', 360, '12.0%'), area('B', 'お知らせ', 90, '3.0%'), area('C', 'クーポン', 0, '0.0%'), area('E', '電話', 30, '1.0%')],
      },
      {
        status: '2',
        impressions: '表示 1,500回',
        failure: null,
        sentence: 'お知らせ（B）が最も多く 40.0%、予約（A）が最も少なく 2.0%。予約（A）はほとんど使われていません',
        areas: [area('A', '予約', 30, '2.0%'), area('B', 'お知らせ', 600, '40.0%'), area('C', 'クーポン', 60, '4.0%'), area('E', '電話', 60, '4.0%')],
      },
      {
        status: '3',
        impressions: '表示 300回',
        failure: null,
        // All four alike: the busiest is named, and no box is the least.
        sentence: '予約（A）が最も多く 10.0%',
        areas: [area('A', '予約', 30, '10.0%'), area('B', 'お知らせ', 30, '10.0%'), area('C', 'クーポン', 30, '10.0%'), area('E', '電話', 30, '10.0%')],
      },
      {
        status: '4',
        impressions: '表示 0回',
        failure: null,
        sentence: '',
        areas: [area('A', '予約', 0, '—'), area('B', 'お知らせ', 0, '—'), area('C', 'クーポン', 0, '—'), area('E', '電話', 0, '—')],
      },
      { status: '5', impressions: 'タップ数が少ないため、LINEはこの期間の数字を出していません', failure: null, sentence: '', areas: [] },
      {
        status: '6',
        impressions: '',
        failure: `${NOT_FOUND}\nこのリッチメニューはLINEにありません。削除された可能性があります。`,
        sentence: '',
        areas: [],
      },
    ]);
    // One scale for the six: status 2's B is the darkest, status 1's A at 12/40 of it.
    assert.equal(statuses[1].areas[1].shade, 1);
    assert.equal(statuses[0].areas[0].shade, 0.3);
    assert.equal(statuses[3].areas[0].shade, 0);
  });

  test('the chosen status\'s daily chart is drawn with a legend by box and a table of every day', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page } = session;
    await page.click(`[data-show-stats="${STAMP}"]`);
    await settled(page);
    await page.selectOption('[data-stats-daily-status]', '1');
    await page.waitForFunction(() => document.querySelector('.stats-daily-table caption') && document.querySelectorAll('.stats-daily-table tbody tr').length === 30 && document.querySelector('.stats-daily-table tbody td')?.textContent === '50');
    const table = await page.$$eval('.stats-daily-table tr', (rows) => rows.map((row) => [...row.children].map((cell) => cell.textContent)));
    assert.deepEqual(table[0], ['日付', '表示回数', '予約（A）', 'お知らせ（B）', 'クーポン（C）', '電話（E）']);
    assert.deepEqual(table[1], ['2026/12/06', '50', '1', '20', '2', '2']);
    assert.deepEqual(table.at(-1), ['2027/01/04', '50', '1', '20', '2', '2']);
    assert.ok(await page.isVisible('.stats-daily-chart canvas'));
    const legend = await page.$$eval('.stats-daily-chart .u-legend .u-series .u-label', (labels) => labels.map((label) => label.textContent));
    assert.deepEqual(legend, ['日付', '表示回数', '予約（A）', 'お知らせ（B）', 'クーポン（C）', '電話（E）']);
    // Hovering a day shows its exact numbers in the legend.
    await page.locator('.stats-daily-chart .u-over').hover({ position: { x: 1, y: 60 } });
    await page.waitForFunction(() => document.querySelector('.stats-daily-chart .u-legend .u-series .u-value')?.textContent === '2026/12/06');
    const values = await page.$$eval('.stats-daily-chart .u-legend .u-series .u-value', (cells) => cells.map((cell) => cell.textContent));
    assert.deepEqual(values, ['2026/12/06', '50', '1', '20', '2', '2']);
    // The refused status's chart says why, like its card.
    await page.selectOption('[data-stats-daily-status]', '5');
    await page.waitForFunction(() => document.querySelector('.stats-daily .stats-failure'));
    assert.equal(await page.textContent('.stats-daily .stats-failure'), `${NOT_FOUND}\nこのリッチメニューはLINEにありません。削除された可能性があります。`);
  });

  test('120 days of daily figures are asked in two ranges; figures already fetched are not asked again', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page } = session;
    await page.click(`[data-show-stats="${STAMP}"]`);
    await settled(page);
    await page.check('input[name="statsPeriod"][value="7"]');
    await page.waitForFunction(() => document.querySelector('.stats-period-line').textContent.startsWith('2026/12/29'));
    await settled(page);
    await page.check('input[name="statsPeriod"][value="30"]');
    await settled(page);
    await page.fill('[data-stats-date="from"]', '2026-09-07');
    await page.fill('[data-stats-date="to"]', '2027-01-04');
    await page.click('[data-stats-show-dates]');
    await page.waitForFunction(() => document.querySelector('.stats-period-line').textContent.startsWith('2026/09/07'));
    await settled(page);
    const calls = await statsCalls(session.bridge);
    const periods = (command) => calls.filter((call) => call.command === command && call.richMenuId === 'richmenu-1').map(({ from, to }) => `${from}-${to}`);
    assert.deepEqual(periods('get_rich_menu_stats_summary'), ['20261206-20270104', '20261229-20270104', '20260907-20270104']);
    assert.deepEqual(periods('get_rich_menu_stats_daily'), ['20261206-20270104', '20261229-20270104', '20260907-20261215', '20261216-20270104']);
    // Only the refused summary of status 6 is asked again on coming back to the 30 days.
    assert.equal(calls.length, 6 * 3 + 4 + 1);
    assert.deepEqual(calls[14], { command: 'get_rich_menu_stats_summary', token: 'tok-123', richMenuId: 'richmenu-6', from: '20261206', to: '20270104' });
    const firstDays = await page.$$eval('.stats-daily-table tbody tr', (rows) => rows.length);
    assert.equal(firstDays, 120);
    // A period LINE would refuse is named and not asked.
    await page.fill('[data-stats-date="to"]', '2027-01-05');
    await page.click('[data-stats-show-dates]');
    await page.waitForFunction(() => document.querySelector('.stats-period-problem').textContent !== '');
    assert.equal(await page.textContent('.stats-period-problem'), '終了日は昨日（2027/01/04）までです');
    assert.equal((await statsCalls(session.bridge)).length, calls.length);
  });

  test('"CSVで書き出し" writes the period\'s summary and daily figures of the six statuses to the save folder', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page } = session;
    await page.click(`[data-show-stats="${STAMP}"]`);
    await settled(page);
    await page.check('input[name="statsPeriod"][value="7"]');
    await settled(page);
    await session.bridge.handle('write_output_file', ({ filename }) => `/home/tester/Documents/KobaroLineTool/${filename}`);
    await page.click('[data-stats-csv]');
    await page.waitForFunction(() => document.querySelector('.stats-file-line').textContent.startsWith('Saved: '));
    const [write] = await session.bridge.calls('write_output_file');
    assert.match(write.args.filename, /^richmenu-stats-20270104160000-20261229-20270104\.csv$/);
    assert.equal(await page.textContent('.stats-file-line'), `Saved: /home/tester/Documents/KobaroLineTool/${write.args.filename}`);
    const rows = write.args.contents.split('\r\n');
    assert.equal(rows[0].charCodeAt(0), 0xfeff);
    const summaries = rows.filter((row) => row.startsWith('合計,'));
    const dailies = rows.filter((row) => row.startsWith('日別,'));
    // Four boxes for statuses 1-4, one row each for the withheld and the refused one; seven days.
    assert.equal(summaries.length, 4 * 4 + 2);
    assert.equal(dailies.length, 4 * 4 * 7 + 2);
    assert.ok(summaries.includes('合計,2,richmenu-2,B,お知らせ,uri https://example.com/news,833,0,834,843,20261229-20270104,350,350,140,140,40.00,'), summaries.join('\n'));
    assert.ok(dailies.includes('日別,1,richmenu-1,A,予約,uri https://example.com/reserve,0,0,833,843,20261231,100,100,12,12,12.00,'));
    assert.ok(summaries.includes('合計,5,richmenu-5,,,,,,,,20261229-20270104,,,,,,タップ数が少ないため、LINEはこの期間の数字を出していません'));
    assert.ok(dailies.some((row) => row === '日別,6,richmenu-6,,,,,,,,20261229-20270104,,,,,,"LINE API error 404: {""message"":""Not found""}\nこのリッチメニューはLINEにありません。削除された可能性があります。"'));
    // What the view had already fetched is not asked again: only the daily reports of statuses 2-6.
    const daily = (await statsCalls(session.bridge)).filter((call) => call.command === 'get_rich_menu_stats_daily' && call.from === '20261229');
    assert.deepEqual(daily.map((call) => call.richMenuId), MENUS.map((menu) => menu.richMenuId));
  });

  test('a second registration of another template is compared by action, box by box', TEST_OPTIONS, async (t) => {
    const older = '20261101000000';
    const olderSettings = {
      ...SETTINGS,
      template: 'abc_def',
      actions: {
        ...emptyActions(),
        C: { type: 'link', label: '予約', value: 'https://example.com/reserve' },
        F: { type: 'link', label: '地図', value: 'https://example.com/map' },
      },
    };
    const olderMenus = listedMenusOf(olderSettings, older, 'older');
    const olderStats = Object.fromEntries(olderMenus.map(({ richMenuId }) => [richMenuId, { impression: 100, clicks: [6, 1] }]));
    const session = await openListed(t, { ...STATS, ...olderStats }, [...MENUS, ...olderMenus]);
    const { page } = session;
    await page.click(`[data-show-stats="${STAMP}"]`);
    await settled(page);
    const choices = await page.$$eval('[data-stats-compare] option', (options) => options.map((option) => option.textContent));
    // Shown in the computer's zone, eleven hours behind UTC.
    assert.deepEqual(choices, ['比べない', '2026/10/31 13:00:00 の登録']);
    await page.selectOption('[data-stats-compare]', '0');
    await page.waitForFunction(() => document.querySelector('.stats-comparison-table') && !document.querySelector('.stats-comparison[aria-busy]'));
    const rows = await page.$$eval('.stats-comparison-table tr', (found) => found.map((row) => [...row.children].map((cell) => cell.textContent)));
    assert.deepEqual(rows.slice(0, 7), [
      ['ステータス', 'この登録', 'タップ率', '比べる登録', 'タップ率', '差'],
      ['ステータス1', '予約（A）', '12.0%', '予約（C）', '6.0%', '+6.0pt'],
      ['ステータス1', 'お知らせ（B）', '3.0%', '—', '', ''],
      ['ステータス1', 'クーポン（C）', '0.0%', '—', '', ''],
      ['ステータス1', '電話（E）', '1.0%', '—', '', ''],
      ['ステータス1', '—', '', '地図（F）', '1.0%', ''],
      ['ステータス2', '予約（A）', '2.0%', '予約（C）', '6.0%', '-4.0pt'],
    ]);
    // The withheld and the refused status of this set keep the other's boxes beside nothing.
    assert.deepEqual(rows.filter((row) => row[0] === 'ステータス5').map((row) => row[1]), ['—', '—']);
    assert.equal((await statsCalls(session.bridge)).filter((call) => call.richMenuId.startsWith('older-')).length, 6);
  });

  test('the view opens and is used from the keyboard alone', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page } = session;
    await page.focus(`[data-show-stats="${STAMP}"]`);
    await page.keyboard.press('Enter');
    await settled(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'statsViewTitle');
    const reached = [];
    // Each date field takes three stops (year, month, day).
    for (let step = 0; step < 20 && !reached.includes('DIV'); step += 1) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.dataset.statsClose !== undefined ? 'close' : document.activeElement.tagName + (document.activeElement.type ? `:${document.activeElement.type}` : '')));
    }
    assert.ok(reached.includes('close'), reached.join());
    assert.ok(reached.includes('INPUT:radio'));
    assert.ok(reached.includes('SELECT:select-one'));
    assert.ok(reached.includes('DIV'), 'the table of numbers takes the focus to scroll');
    await assertNoViolations(page, 'the statistics view');
  });
});
