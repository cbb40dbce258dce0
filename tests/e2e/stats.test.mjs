// The statistics of registered sets, end to end: the real application under Xvfb, its computer in
// a zone far from Japan, against the loopback Messaging API mock holding two sets with figures.
// The view must show exactly the seeded figures over the right areas, ask the default period in
// Japan time, say when LINE withholds a status, ask 120 days of daily figures in two requests,
// and keep the other statuses when LINE refuses one.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { clickInView, closeAppAndMock, logText, openAppWithMock, saveFolder } from './app.mjs';
import { createSet, listMenus, openStats, SETTLED, WAIT_MS } from './stats-sets.mjs';
import { FOUR_BOX_ACTIONS, STAMP, bodiesOf, shopSettings } from '../support/shop-settings.mjs';
import { datesOf, lastDays } from '../../page/stats/stats-period.js';

const TEST_TIMEOUT = { timeout: 180_000 };
const FAR_ZONE = 'Pacific/Kiritimati';
const SETTINGS = shopSettings(FOUR_BOX_ACTIONS);
const BODIES = bodiesOf(SETTINGS);
const LETTERS = ['A', 'B', 'C', 'E'];
// 120 days up to Japan's yesterday; the figures of day d of status s: impressions and A, B, C, E.
const SEEDED_DAYS = datesOf(lastDays(120, Date.now()).from, lastDays(120, Date.now()).to);
const dayFigures = (status, day) => ({
  impression: 40 + 5 * status + (day % 7),
  clicks: [3 + status + (day % 3), 1 + (day % 2), status === 1 ? 0 : 1, (day + status) % 4],
});

const shown = (app) =>
  app.execute(`return [...document.querySelectorAll('#statsView .stats-status')].map((card) => {
    const picture = card.querySelector('.stats-picture').getBoundingClientRect();
    return {
      impressions: card.querySelector('.stats-impressions').textContent,
      failure: card.querySelector('.stats-failure')?.textContent ?? null,
      sentence: card.querySelector('.stats-sentence').textContent,
      areas: [...card.querySelectorAll('.stats-area')].map((area) => {
        const box = area.getBoundingClientRect();
        const scale = 2500 / picture.width;
        return {
          box: area.dataset.statsBox,
          clicks: area.querySelector('.stats-area-clicks').textContent,
          rate: area.querySelector('.stats-area-rate').textContent,
          bounds: [box.left - picture.left, box.top - picture.top, box.width, box.height].map((v) => Math.round(v * scale)),
        };
      }),
    };
  })`);

const statsRequests = async (mock) =>
  (await mock.requests())
    .filter((request) => request.path.startsWith('/v2/bot/insight/richmenu/'))
    .map((request) => {
      const url = new URL(request.path, 'https://api.line.me');
      const [, , , , , richMenuId, report] = url.pathname.split('/');
      return { richMenuId, report, from: url.searchParams.get('from'), to: url.searchParams.get('to') };
    });

const sum = (list) => list.reduce((total, value) => total + value, 0);

// The statistics file of that period in the save folder, read as a spreadsheet program would:
// its byte-order mark, then strict UTF-8.
function statsFile(home, from, to) {
  const pattern = new RegExp(`^richmenu-stats-\\d{14}-${from}-${to}\\.csv$`);
  const names = fs.readdirSync(saveFolder(home)).filter((name) => pattern.test(name));
  assert.equal(names.length, 1, names.join());
  const file = path.join(saveFolder(home), names[0]);
  const bytes = fs.readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const rows = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes.subarray(3)).split('\r\n').map((row) => row.split(','));
  return { file, rows };
}

// The summary rows the file must hold for statuses 1-4 and 6 over the days [from, to].
function summaryRows(ids, from, to) {
  const days = SEEDED_DAYS.map((date, day) => ({ date, day })).filter(({ date }) => date >= from && date <= to);
  return [1, 2, 3, 4, 6].flatMap((status) => {
    const impressions = sum(days.map(({ day }) => dayFigures(status, day).impression));
    return LETTERS.map((letter, area) => {
      const clicks = sum(days.map(({ day }) => dayFigures(status, day).clicks[area]));
      const { x, y, width, height } = BODIES[status - 1].areas[area].bounds;
      return ['合計', String(status), ids[status - 1], letter, String(x), String(y), String(width), String(height), `${from}-${to}`, String(impressions), String(clicks), ((clicks / impressions) * 100).toFixed(2)];
    });
  });
}
// The same fields of a file's row (leaving out the label, the action and the unique users).
const summaryFields = (row) => [row[0], row[1], row[2], row[3], row[6], row[7], row[8], row[9], row[10], row[11], row[13], row[15]];

describe('the statistics view against the mock', () => {
  const context = {};
  before(async () => {
    Object.assign(context, await openAppWithMock(() => ({ TZ: FAR_ZONE })));
    context.ids = await createSet(context.app, context.mock.token, BODIES);
    for (const [index, richMenuId] of context.ids.entries()) {
      const status = index + 1;
      const days = SEEDED_DAYS.map((date, day) => {
        const { impression, clicks } = dayFigures(status, day);
        return { date, impression: { count: impression, uniqueUsers: impression }, clicks: clicks.map((count) => ({ count, uniqueUsers: count })) };
      });
      await context.mock.menuFigures({ richMenuId, withheld: status === 5, days });
    }
  }, TEST_TIMEOUT);
  after(() => closeAppAndMock(context));

  test('every status shows the seeded figures over its areas; the withheld and the refused ones say so beside the others', TEST_TIMEOUT, async () => {
    const { app, mock, ids } = context;
    // LINE refuses three statuses' summaries once each: the period, the menu, the rate.
    const refuse = (index, answer) => mock.script({ method: 'GET', pathPrefix: `/v2/bot/insight/richmenu/${ids[index]}/summary`, answers: [answer] });
    await refuse(2, { status: 400, body: '{"message":"Invalid period"}' });
    await refuse(3, { rateLimited: true });
    await refuse(5, { status: 404, body: '{"message":"Not found"}' });
    await listMenus(app, mock.token, STAMP);
    const before = (await mock.requests()).length;
    await openStats(app, STAMP);

    // The 30 days up to yesterday in Japan, though the computer is 14 hours ahead of UTC.
    const period = lastDays(30, Date.now());
    const asked = await statsRequests(mock);
    assert.deepEqual(
      asked.filter(({ report }) => report === 'summary').sort((a, b) => a.richMenuId.localeCompare(b.richMenuId)),
      ids.map((richMenuId) => ({ richMenuId, report: 'summary', ...period })).sort((a, b) => a.richMenuId.localeCompare(b.richMenuId)),
    );
    assert.deepEqual(asked.filter(({ report }) => report === 'daily'), [{ richMenuId: ids[0], report: 'daily', ...period }]);
    assert.ok((await mock.requests()).length >= before + 7);

    const inPeriod = SEEDED_DAYS.map((date, day) => ({ date, day })).filter(({ date }) => date >= period.from && date <= period.to);
    const statuses = await shown(app);
    for (const status of [1, 2]) {
      const impressions = sum(inPeriod.map(({ day }) => dayFigures(status, day).impression));
      const card = statuses[status - 1];
      assert.equal(card.impressions, `表示 ${impressions.toLocaleString('ja-JP')}回`, `status ${status}`);
      assert.equal(card.failure, null);
      const expected = LETTERS.map((letter, area) => {
        const clicks = sum(inPeriod.map(({ day }) => dayFigures(status, day).clicks[area]));
        const { x, y, width, height } = BODIES[status - 1].areas[area].bounds;
        return { box: letter, clicks: `${clicks.toLocaleString('ja-JP')}回`, rate: `${((clicks / impressions) * 100).toFixed(1)}%`, bounds: [x, y, width, height] };
      });
      assert.deepEqual(card.areas, expected, `status ${status}`);
      assert.match(card.sentence, /^予約（A）が最も多く \d+\.\d%、/);
    }
    assert.deepEqual(statuses[4], { impressions: 'タップ数が少ないため、LINEはこの期間の数字を出していません', failure: null, sentence: '', areas: [] });
    const refused = [
      [3, /^LINE API error 400: .*\nLINEがこの期間の数字を出せません。期間が正しいか（昨日まで、3年以内、長すぎないか）を確認してください。$/s],
      [4, /^LINE API error 429: .*\nLINEへの問い合わせが多すぎます。しばらく待ってから、もう一度お試しください。$/s],
      [6, /^LINE API error 404: .*\nこのリッチメニューはLINEにありません。削除された可能性があります。$/s],
    ];
    for (const [status, text] of refused) {
      assert.equal(statuses[status - 1].areas.length, 0, `status ${status}`);
      assert.match(statuses[status - 1].failure, text);
      assert.equal(statuses[status - 1].sentence, '');
    }
    // The chart of status 1 is drawn by the library the program ships beside its page.
    assert.equal(await app.execute("return document.querySelectorAll('.stats-daily-chart canvas').length"), 1, await app.execute("return document.querySelector('.stats-daily').textContent"));
    assert.equal(await app.execute("return document.querySelectorAll('.stats-daily-table tbody tr').length"), 30);
  });

  test('120 days of daily figures arrive in two requests and fill the table day by day', TEST_TIMEOUT, async () => {
    const { app, mock, ids } = context;
    const period = lastDays(120, Date.now());
    const field = (value) => `${value.slice(0, 4)}-${value.slice(4, 6)}-${value.slice(6)}`;
    await app.execute(
      `document.querySelector('[data-stats-date="from"]').value = arguments[0];
       document.querySelector('[data-stats-date="to"]').value = arguments[1];`,
      field(period.from),
      field(period.to),
    );
    await clickInView(app, '[data-stats-show-dates]');
    await app.waitFor(
      `return document.querySelector('.stats-period-line').textContent.startsWith(${JSON.stringify(`${period.from.slice(0, 4)}/${period.from.slice(4, 6)}/${period.from.slice(6)}`)})
        && document.querySelectorAll('.stats-daily-table tbody tr').length === 120`,
      { timeoutMs: WAIT_MS },
    );
    await app.waitFor(SETTLED, { timeoutMs: WAIT_MS });
    // Both ranges go out at once, so they may arrive in either order.
    const daily = (await statsRequests(mock))
      .filter(({ report, from }) => report === 'daily' && from !== lastDays(30, Date.now()).from)
      .sort((a, b) => a.from.localeCompare(b.from));
    const middle = datesOf(period.from, period.to)[99];
    assert.deepEqual(daily, [
      { richMenuId: ids[0], report: 'daily', from: period.from, to: middle },
      { richMenuId: ids[0], report: 'daily', from: datesOf(period.from, period.to)[100], to: period.to },
    ]);
    const rows = await app.execute(
      "return [...document.querySelectorAll('.stats-daily-table tbody tr')].map((row) => [...row.children].map((cell) => cell.textContent))",
    );
    const expected = SEEDED_DAYS.map((date, day) => {
      const { impression, clicks } = dayFigures(1, day);
      return [`${date.slice(0, 4)}/${date.slice(4, 6)}/${date.slice(6)}`, String(impression), ...clicks.map(String)];
    });
    assert.deepEqual(rows, expected);
  });

  test('"CSVで書き出し" writes the shown period\'s figures, matching the mock\'s, as UTF-8 with a byte-order mark', TEST_TIMEOUT, async () => {
    const { app, ids, home } = context;
    const period = lastDays(120, Date.now());
    await clickInView(app, '[data-stats-csv]');
    await app.waitFor("return document.querySelector('.stats-file-line').textContent.startsWith('Saved: ')", { timeoutMs: WAIT_MS });
    const { file, rows } = statsFile(home, period.from, period.to);
    assert.equal(await app.execute("return document.querySelector('.stats-file-line').textContent"), `Saved: ${file}`);
    assert.deepEqual(rows.filter((row) => row[0] === '合計' && row[1] !== '5').map(summaryFields), summaryRows(ids, period.from, period.to));
    assert.deepEqual(rows.filter((row) => row[1] === '5').map((row) => [row[0], row[16]]), [
      ['合計', 'タップ数が少ないため、LINEはこの期間の数字を出していません'],
      ['日別', 'タップ数が少ないため、LINEはこの期間の数字を出していません'],
    ]);
    const daily = rows.filter((row) => row[0] === '日別' && row[1] === '3' && row[3] === 'B');
    assert.deepEqual(daily.map((row) => [row[10], row[11], row[13]]), SEEDED_DAYS.map((date, day) => [date, String(dayFigures(3, day).impression), String(dayFigures(3, day).clicks[1])]));
    assert.equal(rows.filter((row) => row[0] === '日別').length, 5 * 4 * 120 + 1);
  });

  test('deleting the set writes its statistics file before the first DELETE reaches LINE', TEST_TIMEOUT, async () => {
    const { app, mock, ids, home } = context;
    await clickInView(app, `[data-menu-group="${STAMP}"] [data-group-tick]`);
    await clickInView(app, '#deleteMenusButton');
    assert.equal(await app.alertText(), '6件のリッチメニューを削除します。よろしいですか？');
    await app.command('POST', '/alert/accept', {});
    await app.waitFor("return document.getElementById('logOutput').textContent.includes('Delete done.')", { timeoutMs: WAIT_MS });
    const yesterday = lastDays(1, Date.now()).to;
    // The registration's day in Japan: 10:02 on 16 December.
    const { file, rows } = statsFile(home, '20261216', yesterday);
    assert.ok((await logText(app)).includes(`削除前にタップ数を保存しました: ${file}\n`));
    assert.deepEqual(rows.filter((row) => row[0] === '合計' && row[1] !== '5').map(summaryFields), summaryRows(ids, '20261216', yesterday));
    const daily = lastDays(99, Date.now());
    assert.ok(rows.some((row) => row[0] === '日別' && row[10] === daily.from) && !rows.some((row) => row[0] === '日別' && row[10] < daily.from));
    const firstDelete = (await mock.requests()).find((request) => request.method === 'DELETE');
    assert.ok(firstDelete, 'the set was deleted at LINE');
    assert.ok(fs.statSync(file).mtimeMs <= firstDelete.time, `${fs.statSync(file).mtimeMs} > ${firstDelete.time}`);
    assert.deepEqual(await mock.menus(), []);
  });
});
