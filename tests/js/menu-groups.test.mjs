// Grouping the registered menus by registration, their marks and the in-use warning.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MARKS,
  groupMenus,
  idsOfRecordsText,
  inUseWarning,
  markSources,
  marksOf,
  registrationOfFile,
  registrationTime,
  unrecordedMenuIds,
} from '../../page/menus/menu-groups.js';

const menu = (name, richMenuId = `id-${name}`) => ({ name, richMenuId });

test('menus of one timestamp form a group, newest first, others last in LINE\'s order', () => {
  const menus = [
    menu('shop-menu'),
    menu('kobaro-20261215235959-2'),
    menu('kobaro-20261216010203-6'),
    menu('kobaro-20261215235959-1'),
    menu('kobaro-20261216010203-10'),
    menu('kobaro-20261216010203-1'),
    menu('kobaro-2026121601020-1'), // 13 digits
    menu('kobaro-20261332000000-1'), // no such month
    menu('kobaro-20261216010203-1 copy'),
    { richMenuId: 'no-name' },
  ];
  const groups = groupMenus(menus);
  assert.deepEqual(
    groups.map(({ stamp, menus: rows }) => [stamp, rows.map(({ name }) => name ?? null)]),
    [
      ['20261216010203', ['kobaro-20261216010203-1', 'kobaro-20261216010203-6', 'kobaro-20261216010203-10']],
      ['20261215235959', ['kobaro-20261215235959-1', 'kobaro-20261215235959-2']],
      [null, ['shop-menu', 'kobaro-2026121601020-1', 'kobaro-20261332000000-1', 'kobaro-20261216010203-1 copy', null]],
    ],
  );
  assert.equal(groups[0].time.toISOString(), '2026-12-16T01:02:03.000Z');
  assert.equal(groups[2].time, null);
  assert.deepEqual(groupMenus([]), []);
  assert.deepEqual(groupMenus([menu('kobaro-20260101000000-1')]).map(({ stamp }) => stamp), ['20260101000000']);
});

test('a timestamp is a real UTC time or nothing', () => {
  assert.equal(registrationTime('20240229120000').toISOString(), '2024-02-29T12:00:00.000Z');
  for (const stamp of ['20230229120000', '20261216240000', '20261216016000', '20261200000000']) {
    assert.equal(registrationTime(stamp), null, stamp);
  }
});

test('ids come from a saved records list; anything else gives none', () => {
  const text = JSON.stringify([{ richMenuId: 'a' }, { name: 'x' }, { richMenuId: '' }, null, { richMenuId: 7 }, { richMenuId: 'b' }], null, 2);
  assert.deepEqual(idsOfRecordsText(text), ['a', 'b']);
  for (const other of ['', 'not json', '{"richMenuId":"a"}', 'null', '"a"']) assert.deepEqual(idsOfRecordsText(other), [], other);
});

test('marks name use, default, a stopped run and a missing record, in that order', () => {
  const sources = { inUse: new Set(['a', 'b']), defaultId: 'b', stopped: new Set(['b', 'c']), unrecorded: new Set(['e']) };
  assert.deepEqual(marksOf('a', sources), [MARKS.inUse]);
  assert.deepEqual(marksOf('b', sources), ['使用中', 'デフォルト', '途中停止']);
  assert.deepEqual(marksOf('c', sources), ['途中停止']);
  assert.deepEqual(marksOf('d', sources), []);
  assert.deepEqual(marksOf('d', { ...sources, defaultId: null }), []);
  assert.deepEqual(marksOf('e', sources), ['記録なし']);
});

test('a registration\'s own files are its history and FAILED files', () => {
  const cases = [
    ['richmenu-ids-20261216010203.json', '20261216010203'],
    ['richmenu-ids-FAILED-20261216010203.json', '20261216010203'],
    ['richmenu-ids-FAILED-20261216010203-3.json', '20261216010203'],
    ['richmenu-ids-latest.json', null],
    ['richmenu-ids-FAILED-broken.json', null],
    ['richmenu-ids-2026121601020.json', null],
    ['.richmenu-ids-journal-20261216010203.json', null],
    ['richmenu-ids-20261216010203.json.bak', null],
  ];
  for (const [name, stamp] of cases) assert.equal(registrationOfFile(name), stamp, name);
});

test('unrecorded menus: of the registrations asked about, not in the records, in status order', () => {
  const menus = [
    menu('kobaro-20261216010203-3', 'c'),
    menu('kobaro-20261216010203-1', 'a'),
    menu('kobaro-20261216010203-12', 'l'),
    menu('kobaro-20261215000000-3', 'other-run'),
    menu('kobaro-20261216010203', 'no-number'),
    menu('x-kobaro-20261216010203-4', 'lookalike'),
    { name: 'kobaro-20261216010203-5' },
    null,
  ];
  assert.deepEqual(unrecordedMenuIds(menus, new Set(['20261216010203']), new Set(['a'])), ['c', 'l']);
  assert.deepEqual(unrecordedMenuIds(menus, new Set(['20261216010203']), new Set(['a', 'c', 'l'])), []);
  assert.deepEqual(unrecordedMenuIds(menus, new Set(), new Set()), []);
});

test('mark sources: in use, stopped, and 記録なし only for registrations that have a file of their own', () => {
  const menus = [
    menu('kobaro-20261216010203-1', 'new-1'),
    menu('kobaro-20261216010203-2', 'new-2'),
    menu('kobaro-20261215000000-1', 'old-1'),
    menu('kobaro-20261215000000-2', 'old-2'),
    menu('kobaro-20261214000000-1', 'elsewhere-1'),
  ];
  const sources = markSources(menus, {
    defaultId: 'new-1',
    latestIds: ['new-1', 'new-2'],
    files: [
      { name: 'richmenu-ids-FAILED-20261215000000.json', ids: ['old-1'] },
      { name: 'richmenu-ids-20261216010203.json', ids: ['new-1'] },
      { name: 'richmenu-ids-FAILED-odd.json', ids: ['x'] },
    ],
  });
  assert.deepEqual(sources, {
    inUse: new Set(['new-1', 'new-2']),
    defaultId: 'new-1',
    stopped: new Set(['old-1', 'x']),
    // new-2 is named by the latest file; elsewhere-1's registration has no file here.
    unrecorded: new Set(['old-2']),
  });
});

test('the second confirmation counts in-use and default menus of the selection', () => {
  const sources = { inUse: new Set(['a', 'b']), defaultId: 'c' };
  const tail = '削除すると、新しいIDをコバロに読み込むまで、お店のLINEメニューが切り替わらなくなります。本当に削除しますか？';
  const cases = [
    [['x', 'y'], null],
    [['a', 'x'], `選択に「使用中」1件が含まれています。${tail}`],
    [['c'], `選択に「デフォルト」1件が含まれています。${tail}`],
    [['a', 'b', 'c'], `選択に「使用中」2件と「デフォルト」1件が含まれています。${tail}`],
  ];
  for (const [ids, expected] of cases) assert.equal(inUseWarning(ids, sources), expected, ids.join());
  assert.equal(inUseWarning(['x'], { inUse: new Set(), defaultId: null }), null);
});
