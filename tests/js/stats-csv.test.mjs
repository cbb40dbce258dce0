// The statistics file: a byte-order mark, a row per status and box for the summary and per status,
// box and day for the daily figures, the area's bounds and action beside its letter, a reason for
// a status without figures, and fields quoted as spreadsheet programs read them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { templates } from '../../page/core.js';
import { statsCsv, statsFileName } from '../../page/stats/stats-csv.js';
import { dailyFigures, summaryFigures } from '../../page/stats/stats-figures.js';
import { TIME_LIMIT } from './time-limit.mjs';

const bounds = (letter) => ({ ...templates.abc_de.boxes[letter] });
const menu = {
  richMenuId: 'rm-1',
  areas: [
    { bounds: bounds('A'), action: { type: 'uri', label: '予約, 今すぐ', uri: 'https://example.com/?a="1"' } },
    { bounds: bounds('D'), action: { type: 'message', label: '', text: '営業時間' } },
  ],
};
const metric = (count) => ({ count, uniqueUsers: count - 1 });
const summary = summaryFigures(menu, {
  richMenuId: 'rm-1',
  impression: { metrics: metric(200) },
  clicks: [{ bounds: bounds('D'), metrics: metric(10) }, { bounds: bounds('A'), metrics: metric(50) }],
});
const dates = ['20270103', '20270104'];
const daily = dailyFigures(menu, dates, [
  {
    richMenuId: 'rm-1',
    impression: { metrics: [{ date: '20270103', ...metric(120) }, { date: '20270104', ...metric(80) }] },
    clicks: [{ bounds: bounds('A'), metrics: [{ date: '20270103', ...metric(30) }, { date: '20270104', ...metric(20) }] }],
  },
]);
const PERIOD = { from: '20270103', to: '20270104' };

const rowsOf = (text) => text.slice(1).split('\r\n');

test('the file is named by its time and period and starts with a byte-order mark', TIME_LIMIT, () => {
  assert.equal(statsFileName('20270105010203', '20261206', '20270104'), 'richmenu-stats-20270105010203-20261206-20270104.csv');
  const text = statsCsv([], PERIOD, PERIOD);
  assert.equal(text.charCodeAt(0), 0xfeff);
  assert.ok(text.endsWith('\r\n'));
  assert.equal(
    rowsOf(text)[0],
    '種類,ステータス,richMenuId,ボックス,ラベル,動作,x,y,幅,高さ,期間・日付,表示回数,表示した人数,タップ数,タップした人数,タップ率(%),備考',
  );
});

test('one row per status and box for the summary, one per status, box and day for the daily figures', TIME_LIMIT, () => {
  const rows = rowsOf(statsCsv([{ status: 2, richMenuId: 'rm-1', summary: { figures: summary }, daily: { figures: daily } }], PERIOD, PERIOD));
  assert.deepEqual(rows.slice(1, -1), [
    '合計,2,rm-1,A,"予約, 今すぐ","uri https://example.com/?a=""1""",0,0,833,843,20270103-20270104,200,199,50,49,25.00,',
    '合計,2,rm-1,D,,message 営業時間,0,843,1250,843,20270103-20270104,200,199,10,9,5.00,',
    '日別,2,rm-1,A,"予約, 今すぐ","uri https://example.com/?a=""1""",0,0,833,843,20270103,120,119,30,29,25.00,',
    '日別,2,rm-1,A,"予約, 今すぐ","uri https://example.com/?a=""1""",0,0,833,843,20270104,80,79,20,19,25.00,',
    '日別,2,rm-1,D,,message 営業時間,0,843,1250,843,20270103,120,119,0,0,0.00,',
    '日別,2,rm-1,D,,message 営業時間,0,843,1250,843,20270104,80,79,0,0,0.00,',
  ]);
  assert.equal(rows.at(-1), '');
});

test('a withheld or refused status keeps one row per report with the reason', TIME_LIMIT, () => {
  const rows = rowsOf(
    statsCsv(
      [
        { status: 5, richMenuId: 'rm-5', summary: { figures: { withheld: true } }, daily: { figures: { withheld: true } } },
        { status: 6, richMenuId: 'rm-6', summary: { failure: 'LINEに問い合わせできませんでした（timeout）' }, daily: { figures: daily } },
      ],
      { from: '20260101', to: '20270104' },
      PERIOD,
    ),
  );
  assert.equal(rows[1], '合計,5,rm-5,,,,,,,,20260101-20270104,,,,,,タップ数が少ないため、LINEはこの期間の数字を出していません');
  assert.equal(rows[2], '合計,6,rm-6,,,,,,,,20260101-20270104,,,,,,LINEに問い合わせできませんでした（timeout）');
  assert.equal(rows[3], '日別,5,rm-5,,,,,,,,20270103-20270104,,,,,,タップ数が少ないため、LINEはこの期間の数字を出していません');
  assert.equal(rows.filter((row) => row.startsWith('日別,6,')).length, 4);
});
