// Grouping the registered menus by registration, their marks and the in-use warning.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MARKS,
  groupMenus,
  idsOfRecordsText,
  inUseWarning,
  marksOf,
  registrationTime,
} from '../../page/menu-groups.js';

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

test('marks name use, default and a stopped run, in that order', () => {
  const sources = { inUse: new Set(['a', 'b']), defaultId: 'b', stopped: new Set(['b', 'c']) };
  assert.deepEqual(marksOf('a', sources), [MARKS.inUse]);
  assert.deepEqual(marksOf('b', sources), ['使用中', 'デフォルト', '途中停止']);
  assert.deepEqual(marksOf('c', sources), ['途中停止']);
  assert.deepEqual(marksOf('d', sources), []);
  assert.deepEqual(marksOf('d', { ...sources, defaultId: null }), []);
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
