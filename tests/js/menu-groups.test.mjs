// Grouping the registered menus by registration, their marks, the sets the store service may use
// and the questions before deleting them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MARKS,
  groupMenus,
  idsOfLoadedText,
  idsOfRecordsText,
  inUseWarning,
  isSettingsFile,
  markSources,
  marksOf,
  registrationOfFile,
  registrationTime,
  registrationsWithoutRecords,
  retireQuestion,
  storeServiceQuestion,
  unrecordedMenuIds,
} from '../../page/menus/menu-groups.js';

// Registration times are shown in the computer's own time zone: Japan's here, nine hours ahead of
// the UTC in the menus' names.
process.env.TZ = 'Asia/Tokyo';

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

test('marks name use, possible use, an unconfirmed set, default, a stopped run and a missing record, in that order', () => {
  const sources = {
    inUse: new Set(['a', 'b']),
    mayBeInUse: new Set(['f']),
    unconfirmed: new Set(['g']),
    defaultId: 'b',
    stopped: new Set(['b', 'c', 'f']),
    unrecorded: new Set(['e']),
  };
  assert.deepEqual(marksOf('a', sources), [MARKS.inUse]);
  assert.deepEqual(marksOf('b', sources), ['使用中', 'デフォルト', '途中停止']);
  assert.deepEqual(marksOf('c', sources), ['途中停止']);
  assert.deepEqual(marksOf('d', sources), []);
  assert.deepEqual(marksOf('d', { ...sources, defaultId: null }), []);
  assert.deepEqual(marksOf('e', sources), ['記録なし']);
  assert.deepEqual(marksOf('f', sources), ['コバロで使用中の可能性', '途中停止']);
  assert.deepEqual(marksOf('g', sources), ['コバロ読み込み未確認']);
});

test('a registration\'s own files are its kept settings, its journal, its history and FAILED files', () => {
  const cases = [
    ['richmenu-ids-20261216010203.json', '20261216010203', false],
    ['richmenu-ids-FAILED-20261216010203.json', '20261216010203', false],
    ['richmenu-ids-FAILED-20261216010203-3.json', '20261216010203', false],
    ['.richmenu-ids-journal-20261216010203.json', '20261216010203', false],
    ['richmenu-config-20261216010203.json', '20261216010203', true],
    ['richmenu-ids-latest.json', null, false],
    ['richmenu-ids-FAILED-broken.json', null, false],
    ['richmenu-ids-2026121601020.json', null, false],
    ['richmenu-ids-20261216010203.json.bak', null, false],
    ['.richmenu-ids-journal-20261216010203-2.json', null, false],
    // What "今回の設定を保存" proposes, and a settings file of the registration saved again by hand.
    ['richmenu-config.json', null, false],
    ['richmenu-config-20261216010203 (1).json', null, false],
    ['richmenu-config-20261216010203-2.json', null, false],
  ];
  for (const [name, stamp, settings] of cases) {
    assert.equal(registrationOfFile(name), stamp, name);
    assert.equal(isSettingsFile(name), settings, name);
  }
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
    loadedIds: ['new-2', 'new-1'],
    files: [
      { name: 'richmenu-ids-FAILED-20261215000000.json', ids: ['old-1'] },
      { name: 'richmenu-ids-20261216010203.json', ids: ['new-1'] },
      { name: 'richmenu-ids-FAILED-odd.json', ids: ['x'] },
    ],
  });
  assert.deepEqual(sources, {
    inUse: new Set(['new-1', 'new-2']),
    mayBeInUse: new Set(),
    unconfirmed: new Set(),
    defaultId: 'new-1',
    stopped: new Set(['old-1', 'x']),
    // new-2 is named by the latest file; elsewhere-1's registration has no file here.
    unrecorded: new Set(['old-2']),
  });
});

test('a registration whose only file is its kept settings marks its menus 記録なし; a journal records, never stops', () => {
  const menus = [
    menu('kobaro-20261216010203-1', 'lost-1'),
    menu('kobaro-20261215000000-1', 'running-1'),
    menu('kobaro-20261215000000-2', 'running-2'),
    menu('kobaro-20261214000000-1', 'no-settings-1'),
    menu('kobaro-20261213000000-1', 'done-1'),
  ];
  const sources = markSources(menus, {
    defaultId: null,
    latestIds: [],
    loadedIds: [],
    files: [
      { name: 'richmenu-config-20261216010203.json', ids: [] },
      { name: 'richmenu-config-20261215000000.json', ids: [] },
      { name: '.richmenu-ids-journal-20261215000000.json', ids: ['running-1'] },
      { name: 'richmenu-config-20261213000000.json', ids: [] },
      { name: 'richmenu-ids-20261213000000.json', ids: ['done-1'] },
    ],
  });
  assert.deepEqual(sources.stopped, new Set());
  // running-2's creation answer has not come yet.
  assert.deepEqual(sources.unrecorded, new Set(['lost-1', 'running-2']));
  // Neither kept settings nor a journal is a completed registration: the newest set is done-1's.
  assert.deepEqual(sources.unconfirmed, new Set(['done-1']));
});

test('registrations without records: only their kept settings, LINE holding menus of theirs', () => {
  const menus = [
    menu('kobaro-20261216010203-2', 'lost-2'),
    menu('kobaro-20261216010203-1', 'lost-1'),
    menu('kobaro-20261215000000-1', 'failed-1'),
    menu('kobaro-20261215000000-2', 'failed-lost-2'),
    menu('kobaro-20261213000000-1', 'journal-1'),
    menu('kobaro-20261212000000-1', 'done-1'),
    menu('kobaro-20261211000000-1', 'no-files-1'),
    menu('お店のメニュー', 'shop'),
  ];
  const files = [
    { name: 'richmenu-config-20261216010203.json', ids: [] },
    { name: 'richmenu-config-20261215000000.json', ids: [] },
    { name: 'richmenu-ids-FAILED-20261215000000.json', ids: ['failed-1'] },
    { name: 'richmenu-config-20261214000000.json', ids: [] }, // its first creation was refused
    { name: 'richmenu-config-20261213000000.json', ids: [] },
    { name: '.richmenu-ids-journal-20261213000000.json', ids: ['journal-1'] },
    { name: 'richmenu-config-20261212000000.json', ids: [] },
    { name: 'richmenu-ids-20261212000000.json', ids: ['done-1'] },
    { name: 'richmenu-config-20261399000000.json', ids: [] }, // no such month
  ];
  assert.deepEqual(registrationsWithoutRecords(menus, files), [
    {
      fileName: 'richmenu-config-20261216010203.json',
      stamp: '20261216010203',
      time: new Date(Date.UTC(2026, 11, 16, 1, 2, 3)),
      ids: ['lost-1', 'lost-2'],
    },
  ]);
  assert.deepEqual(registrationsWithoutRecords([], files), []);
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

describe('the sets the store service may use', () => {
  const history = (stamp, ids) => ({ name: `richmenu-ids-${stamp}.json`, ids });
  const FILES = [
    history('20261214000000', ['a1', 'a2']),
    history('20261216000000', ['c1', 'c2']),
    { name: 'richmenu-ids-FAILED-20261216120000.json', ids: ['f1'] },
    history('20261215000000', ['b1', 'b2']),
  ];
  const sets = (latestIds, loadedIds, files = FILES) => {
    const { inUse, mayBeInUse, unconfirmed } = markSources([], { defaultId: null, latestIds, loadedIds, files });
    return { inUse: [...inUse], mayBeInUse: [...mayBeInUse].sort(), unconfirmed: [...unconfirmed] };
  };
  const cases = [
    {
      name: 'nothing said yet: the set before the newest may be in use, the newest is unconfirmed',
      latest: ['c1', 'c2'], loaded: [],
      expected: { inUse: [], mayBeInUse: ['b1', 'b2'], unconfirmed: ['c1', 'c2'] },
    },
    {
      name: 'the newest said loaded, in any order: it is in use and nothing else is guarded',
      latest: ['c1', 'c2'], loaded: ['c2', 'c1'],
      expected: { inUse: ['c1', 'c2'], mayBeInUse: [], unconfirmed: [] },
    },
    {
      name: 'an older set said loaded stays guarded beside the set before the newest',
      latest: ['c1', 'c2'], loaded: ['a1', 'a2'],
      expected: { inUse: [], mayBeInUse: ['a1', 'a2', 'b1', 'b2'], unconfirmed: ['c1', 'c2'] },
    },
    {
      name: 'the set before the newest said loaded is still only possibly in use',
      latest: ['c1', 'c2'], loaded: ['b1', 'b2'],
      expected: { inUse: [], mayBeInUse: ['b1', 'b2'], unconfirmed: ['c1', 'c2'] },
    },
    {
      name: 'a part of the newest said loaded is no word that the newest is loaded',
      latest: ['c1', 'c2'], loaded: ['c1'],
      expected: { inUse: [], mayBeInUse: ['b1', 'b2'], unconfirmed: ['c1', 'c2'] },
    },
    {
      name: 'without the latest file the newest history file stands for the newest set',
      latest: [], loaded: [],
      expected: { inUse: [], mayBeInUse: ['b1', 'b2'], unconfirmed: ['c1', 'c2'] },
    },
    {
      name: 'the first registration: no set before it',
      latest: ['a1', 'a2'], loaded: [], files: [history('20261214000000', ['a1', 'a2'])],
      expected: { inUse: [], mayBeInUse: [], unconfirmed: ['a1', 'a2'] },
    },
    {
      name: 'no registration at all',
      latest: [], loaded: [], files: [],
      expected: { inUse: [], mayBeInUse: [], unconfirmed: [] },
    },
  ];
  for (const { name, latest, loaded, files, expected } of cases) {
    test(name, () => assert.deepEqual(sets(latest, loaded, files), expected));
  }

  test('the loaded-set file gives its ids; anything else gives none', () => {
    assert.deepEqual(idsOfLoadedText(JSON.stringify({ registration: '20261216000000', richMenuIds: ['a', '', 3, 'b'] })), ['a', 'b']);
    for (const other of ['', 'not json', 'null', '[]', '{"richMenuIds":"a"}', JSON.stringify([{ richMenuId: 'a' }])]) {
      assert.deepEqual(idsOfLoadedText(other), [], other);
    }
  });
});

describe('the question before deleting a set the store service may use', () => {
  const NEWER = '20261216010203';
  const OLDER = '20261215235959';
  const OLDEST = '20261201000000';
  const six = (stamp) => Array.from({ length: 6 }, (_, i) => menu(`kobaro-${stamp}-${i + 1}`, `${stamp}-${i + 1}`));
  const MENUS = [...six(OLDER), menu('shop', 'shop'), ...six(NEWER), ...six(OLDEST)];
  const ids = (stamp, count = 6) => six(stamp).slice(0, count).map(({ richMenuId }) => richMenuId);
  const marks = { mayBeInUse: new Set([...ids(OLDER), ...ids(OLDEST)]), unconfirmed: new Set(ids(NEWER)) };
  const mayBeInUse = (time, count) =>
    `${time} の登録の${count}件のリッチメニューをLINEから削除します。` +
    'コバロは、新しいIDのファイルを読み込むまで以前のIDを使い続けます。新しいIDをコバロに読み込んでから削除してください。';
  const unconfirmed = (time, count) =>
    `${time} の登録の${count}件のリッチメニューをLINEから削除します。` +
    'この登録のIDをコバロに読み込んでいた場合、削除するとお店のLINEメニューが切り替わらなくなります。';

  test('names each registration by its time, newest first, with what deleting it means', () => {
    const cases = [
      [['shop'], null],
      [ids(OLDER), `${mayBeInUse('2026/12/16 08:59:59', 6)}よろしいですか？`],
      [['shop', ...ids(OLDER, 2)], `${mayBeInUse('2026/12/16 08:59:59', 2)}よろしいですか？`],
      [ids(NEWER, 1), `${unconfirmed('2026/12/16 10:02:03', 1)}よろしいですか？`],
      [
        [...ids(OLDEST, 3), ...ids(OLDER), ...ids(NEWER)],
        [unconfirmed('2026/12/16 10:02:03', 6), mayBeInUse('2026/12/16 08:59:59', 6), `${mayBeInUse('2026/12/01 09:00:00', 3)}よろしいですか？`].join('\n'),
      ],
    ];
    for (const [selected, expected] of cases) assert.equal(storeServiceQuestion(selected, marks, MENUS), expected, selected.join());
  });

  test('a guarded menu whose name tells no registration is counted without a time', () => {
    const question = storeServiceQuestion(['renamed'], { mayBeInUse: new Set(['renamed']), unconfirmed: new Set() }, [menu('shop-menu', 'renamed')]);
    assert.equal(question, `${mayBeInUse('', 1).replace(' の登録の', '')}よろしいですか？`);
  });

  test('retiring a set read back asks the same words about it', () => {
    assert.equal(retireQuestion('2026/12/16 08:59:59', 6), `${mayBeInUse('2026/12/16 08:59:59', 6)}よろしいですか？`);
    assert.equal(storeServiceQuestion(ids(OLDER), marks, MENUS), retireQuestion('2026/12/16 08:59:59', 6));
  });
});
