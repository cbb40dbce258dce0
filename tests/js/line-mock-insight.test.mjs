// The mock's rich menu statistics, as LINE documents them: the summary and the daily report of a
// period from the figures a test gives, the answer withheld below the privacy threshold, and the
// refusals of a period, of a menu LINE does not have and of a token.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createLineService } from '../support/mock/line-service.mjs';

const TOKEN = 'test-token';
// 00:30 on 21 August 2026 in Japan, still the 20th in UTC.
const NOW = Date.parse('2026-08-20T15:30:00Z');
const AREAS = [
  { bounds: { x: 0, y: 0, width: 1250, height: 843 }, action: { type: 'message', text: 'a' } },
  { bounds: { x: 1250, y: 0, width: 1250, height: 843 }, action: { type: 'message', text: 'b' } },
  { bounds: { x: 0, y: 843, width: 2500, height: 843 }, action: { type: 'uri', uri: 'https://example.com/' } },
];

function serviceWithMenu() {
  const service = createLineService({ tokens: [TOKEN], now: () => NOW });
  const menu = { size: { width: 2500, height: 1686 }, selected: false, name: 'kobaro-1', chatBarText: 'Menu', areas: AREAS };
  const created = service.handle({
    host: 'api.line.me', method: 'POST', path: '/v2/bot/richmenu',
    headers: { authorization: `Bearer ${TOKEN}`, 'content-type': 'application/json' },
    body: Buffer.from(JSON.stringify(menu)),
  });
  return { service, id: JSON.parse(created.body.toString('utf8')).richMenuId };
}

function get(service, path, { host = 'api.line.me', method = 'GET', token = TOKEN } = {}) {
  const headers = token === null ? {} : { authorization: `Bearer ${token}` };
  const answer = service.handle({ host, method, path, headers, body: Buffer.alloc(0) });
  return { status: answer.status, body: JSON.parse(answer.body.toString('utf8')) };
}

const report = (id, kind, from, to) => `/v2/bot/insight/richmenu/${id}/${kind}?from=${from}&to=${to}`;

const FIGURES = [
  { date: '20260801', impression: { count: 100, uniqueUsers: 40 }, clicks: [{ count: 12, uniqueUsers: 9 }, { count: 3, uniqueUsers: 2 }] },
  { date: '20260803', impression: { count: 50, uniqueUsers: 20 }, clicks: [{ count: 8, uniqueUsers: 5 }, undefined, { count: 1, uniqueUsers: 1 }] },
  // Outside the periods asked below: must not count.
  { date: '20260805', impression: { count: 9999, uniqueUsers: 9999 }, clicks: [{ count: 9999, uniqueUsers: 9999 }] },
];

test('the summary adds up the given days of the period, with each area of the menu by its bounds', () => {
  const { service, id } = serviceWithMenu();
  service.setMenuFigures({ richMenuId: id, days: FIGURES });
  assert.deepEqual(get(service, report(id, 'summary', '20260801', '20260804')), {
    status: 200,
    body: {
      richMenuId: id, metricsFrom: '20260801', metricsTo: '20260804',
      impression: { metrics: { count: 150, uniqueUsers: 60 } },
      clicks: [
        { bounds: AREAS[0].bounds, metrics: { count: 20, uniqueUsers: 14 } },
        { bounds: AREAS[1].bounds, metrics: { count: 3, uniqueUsers: 2 } },
        { bounds: AREAS[2].bounds, metrics: { count: 1, uniqueUsers: 1 } },
      ],
    },
  });
  // One day, both ends included.
  const oneDay = get(service, report(id, 'summary', '20260803', '20260803')).body;
  assert.deepEqual(oneDay.impression.metrics, { count: 50, uniqueUsers: 20 });
  assert.deepEqual(oneDay.clicks.map((click) => click.metrics.count), [8, 0, 1]);
});

test('the daily report lists every day of the period, zeros where no figures were given', () => {
  const { service, id } = serviceWithMenu();
  service.setMenuFigures({ richMenuId: id, days: FIGURES });
  const { status, body } = get(service, report(id, 'daily', '20260731', '20260803'));
  assert.equal(status, 200);
  assert.equal(body.metricsFrom, '20260731');
  assert.equal(body.metricsTo, '20260803');
  const zero = (date) => ({ date, count: 0, uniqueUsers: 0 });
  assert.deepEqual(body.impression.metrics, [
    zero('20260731'),
    { date: '20260801', count: 100, uniqueUsers: 40 },
    zero('20260802'),
    { date: '20260803', count: 50, uniqueUsers: 20 },
  ]);
  assert.deepEqual(body.clicks.map((click) => click.bounds), AREAS.map((area) => area.bounds));
  assert.deepEqual(body.clicks[0].metrics, [
    zero('20260731'), { date: '20260801', count: 12, uniqueUsers: 9 }, zero('20260802'), { date: '20260803', count: 8, uniqueUsers: 5 },
  ]);
  assert.deepEqual(body.clicks[1].metrics.map((day) => day.count), [0, 3, 0, 0]);
  assert.deepEqual(body.clicks[2].metrics.map((day) => day.count), [0, 0, 0, 1]);
  // Across the end of a leap February.
  const leap = get(service, report(id, 'daily', '20240227', '20240302'));
  assert.equal(leap.status, 200);
  assert.deepEqual(leap.body.impression.metrics.map((day) => day.date),
    ['20240227', '20240228', '20240229', '20240301', '20240302']);
});

test("a withheld menu answers only its id; new figures replace the old; a deleted menu's are gone", () => {
  const { service, id } = serviceWithMenu();
  service.setMenuFigures({ richMenuId: id, withheld: true, days: FIGURES });
  for (const kind of ['summary', 'daily']) {
    assert.deepEqual(get(service, report(id, kind, '20260801', '20260803')), { status: 200, body: { richMenuId: id } });
  }
  service.setMenuFigures({ richMenuId: id, days: [{ date: '20260802', impression: { count: 7, uniqueUsers: 7 } }] });
  const summary = get(service, report(id, 'summary', '20260801', '20260803')).body;
  assert.deepEqual(summary.impression.metrics, { count: 7, uniqueUsers: 7 });
  assert.deepEqual(summary.clicks.map((click) => click.metrics), AREAS.map(() => ({ count: 0, uniqueUsers: 0 })));

  assert.equal(get(service, `/v2/bot/richmenu/${id}`, { method: 'DELETE' }).status, 200);
  assert.deepEqual(get(service, report(id, 'summary', '20260801', '20260803')), { status: 404, body: { message: 'Not found' } });
  assert.throws(() => service.setMenuFigures({ richMenuId: id, days: [] }), /no rich menu/);
});

test('figures that are no figures are refused at the control call', () => {
  const { service, id } = serviceWithMenu();
  const cases = [
    [{ richMenuId: 'richmenu-none' }, /no rich menu richmenu-none/],
    [{ richMenuId: id, days: {} }, /days must be a list/],
    [{ richMenuId: id, days: [{ date: '2026-08-01' }] }, /days\[0\]\.date/],
    [{ richMenuId: id, days: [{ date: '20260230' }] }, /days\[0\]\.date/],
    [{ richMenuId: id, days: [{ date: '20260801', impression: { count: -1 } }] }, /days\[0\]\.impression\.count/],
    [{ richMenuId: id, days: [{ date: '20260801', clicks: [{}, {}, {}, { count: 1 }] }] }, /at most 3 areas/],
    [{ richMenuId: id, days: [{ date: '20260801', clicks: [{ uniqueUsers: 1.5 }] }] }, /clicks\[0\]\.uniqueUsers/],
  ];
  for (const [figures, error] of cases) assert.throws(() => service.setMenuFigures(figures), error, JSON.stringify(figures));
});

test('a period LINE would not take is refused with 400 before the menu is looked up', () => {
  const { service, id } = serviceWithMenu();
  const cases = [
    // [kind, query, refused]
    ['summary', 'from=20260801', true],
    ['summary', 'to=20260801', true],
    ['summary', 'from=2026081&to=20260801', true],
    ['summary', 'from=20260801&to=202608010', true],
    ['daily', 'from=2026-08-01&to=20260801', true],
    ['daily', 'from=20260230&to=20260301', true],
    ['daily', 'from=20250229&to=20250301', true],
    ['daily', 'from=20260100&to=20260101', true],
    ['daily', 'from=20261301&to=20261302', true],
    ['summary', 'from=20260802&to=20260801', true],
    // 396 and 99 days after `from` are the longest periods.
    ['summary', 'from=20250721&to=20260821', false],
    ['summary', 'from=20250720&to=20260821', true],
    ['daily', 'from=20260501&to=20260808', false],
    ['daily', 'from=20260501&to=20260809', true],
    // Three years back from the Japanese day, not the UTC one.
    ['summary', 'from=20230821&to=20230822', false],
    ['summary', 'from=20230820&to=20230822', true],
  ];
  for (const [kind, query, refused] of cases) {
    const path = `/v2/bot/insight/richmenu/${id}/${kind}?${query}`;
    const { status, body } = get(service, path);
    assert.equal(status, refused ? 400 : 200, path);
    if (refused) {
      assert.equal(typeof body.message, 'string', path);
      // The same period for a menu LINE does not have is still refused for the period.
      assert.equal(get(service, path.replace(id, 'richmenu-none')).status, 400, path);
    }
  }
  assert.deepEqual(get(service, report('richmenu-none', 'daily', '20260801', '20260801')), { status: 404, body: { message: 'Not found' } });
});

test('the token rules, the host and the method of the other endpoints hold', () => {
  const { service, id } = serviceWithMenu();
  const path = report(id, 'summary', '20260801', '20260801');
  assert.equal(get(service, path, { token: null }).status, 401);
  assert.match(get(service, path, { token: 'other' }).body.message, /invalid token/);
  // The token is checked before the period.
  assert.equal(get(service, report(id, 'daily', 'x', 'y'), { token: 'other' }).status, 401);
  assert.equal(get(service, path, { host: 'api-data.line.me' }).status, 404);
  assert.equal(get(service, path, { method: 'POST' }).status, 404);
  assert.equal(get(service, `/v2/bot/insight/richmenu/${id}/weekly?from=20260801&to=20260801`).status, 404);
  assert.equal(get(service, `/v2/bot/insight/richmenu/${id}/summary/x?from=20260801&to=20260801`).status, 404);
});
