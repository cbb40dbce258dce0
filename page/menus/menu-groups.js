// The registered menus as the list shows them: grouped by the registration that made them, with
// the marks that warn before a deletion. Pure: no DOM, no bridge.

const REGISTRATION_NAME = /^kobaro-(\d{14})-(\d+)$/;
export const FAILED_FILE_NAME = /^richmenu-ids-FAILED-.*\.json$/;
export const LATEST_FILE_NAME = 'richmenu-ids-latest.json';
// The set the owner said the store service has loaded; written by the tool only, never an ids
// file (its name matches no ids file's, so nobody loads it into the store service by mistake).
export const LOADED_FILE_NAME = 'richmenu-loaded-in-kobaro.json';
// The settings a registration keeps, written before its first creation: the only trace of a run
// that stopped or died before any creation answer arrived.
const SETTINGS_FILE_NAME = /^richmenu-config-(\d{14})\.json$/;
// The journal of a registration under way, which records its menus until its own files do.
const JOURNAL_FILE_NAME = /^\.richmenu-ids-journal-(\d{14})\.json$/;
// A registration's own id files: its history file and its FAILED files (a recovered journal may
// take a "-{n}" name beside an existing one).
const RUN_FILE_NAME = /^richmenu-ids-(?:FAILED-)?(\d{14})(?:-\d+)?\.json$/;

export const MARKS = Object.freeze({
  inUse: '使用中',
  mayBeInUse: 'コバロで使用中の可能性',
  unconfirmed: 'コバロ読み込み未確認',
  default: 'デフォルト',
  stopped: '途中停止',
  unrecorded: '記録なし',
});

// The registration a menu's name says made it: {stamp, number}, or null for any other name.
export function registrationOf(name) {
  const match = REGISTRATION_NAME.exec(String(name ?? ''));
  return match ? { stamp: match[1], number: Number(match[2]) } : null;
}

// The timestamp of the registration whose kept settings, journal, history or FAILED file this is;
// null for other names.
export function registrationOfFile(fileName) {
  for (const pattern of [SETTINGS_FILE_NAME, JOURNAL_FILE_NAME, RUN_FILE_NAME]) {
    const match = pattern.exec(fileName);
    if (match) return match[1];
  }
  return null;
}

export const isSettingsFile = (fileName) => SETTINGS_FILE_NAME.test(fileName);

// The ids of the menus that a registration of `stamps` made but that no record in `recordedIds`
// holds: menus whose creation answer was lost, in status order.
export function unrecordedMenuIds(menus, stamps, recordedIds) {
  return menus
    .map((menu) => ({ id: menu?.richMenuId, made: registrationOf(menu?.name) }))
    .filter(({ id, made }) => typeof id === 'string' && made && stamps.has(made.stamp) && !recordedIds.has(id))
    .sort((a, b) => a.made.number - b.made.number)
    .map(({ id }) => id);
}

// "20261216010203" (UTC, as registrations name their menus) -> that instant; null when the digits
// are no real time.
export function registrationTime(stamp) {
  const [year, month, day, hour, minute, second] = [0, 4, 6, 8, 10, 12].map((start, i) =>
    Number(stamp.slice(start, i === 0 ? 4 : start + 2)),
  );
  const time = new Date(Date.UTC(year, month - 1, day, hour, minute, second));
  const exact =
    time.getUTCFullYear() === year &&
    time.getUTCMonth() === month - 1 &&
    time.getUTCDate() === day &&
    time.getUTCHours() === hour &&
    time.getUTCMinutes() === minute &&
    time.getUTCSeconds() === second;
  return exact ? time : null;
}

const twoDigits = (value) => String(value).padStart(2, '0');

// "2026/12/16 19:02:03" in the computer's own time zone.
export function formatLocalTime(time) {
  const date = `${time.getFullYear()}/${twoDigits(time.getMonth() + 1)}/${twoDigits(time.getDate())}`;
  return `${date} ${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}:${twoDigits(time.getSeconds())}`;
}

// [{stamp, time, menus}] newest registration first, each group's menus by status number; the
// menus of other names last as one group with stamp and time null, in LINE's order.
export function groupMenus(menus) {
  const registrations = new Map();
  const others = [];
  for (const menu of menus) {
    const made = registrationOf(menu?.name);
    const time = made && registrationTime(made.stamp);
    if (!time) {
      others.push(menu);
      continue;
    }
    if (!registrations.has(made.stamp)) registrations.set(made.stamp, { stamp: made.stamp, time, entries: [] });
    registrations.get(made.stamp).entries.push({ number: made.number, menu });
  }
  const groups = [...registrations.values()]
    .sort((a, b) => b.time - a.time)
    .map(({ stamp, time, entries }) => ({
      stamp,
      time,
      menus: entries.sort((a, b) => a.number - b.number).map((entry) => entry.menu),
    }));
  if (others.length > 0) groups.push({ stamp: null, time: null, menus: others });
  return groups;
}

// The richMenuIds of a saved id file's text (a list of records); none when it is no such list.
export function idsOfRecordsText(text) {
  let records;
  try {
    records = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(records)) return [];
  return records.map((record) => record?.richMenuId).filter((id) => typeof id === 'string' && id !== '');
}

// The richMenuIds of the loaded-set file's text ({registration, richMenuIds}); none otherwise.
export function idsOfLoadedText(text) {
  let record;
  try {
    record = JSON.parse(text);
  } catch {
    return [];
  }
  const ids = record?.richMenuIds;
  return Array.isArray(ids) ? ids.filter((id) => typeof id === 'string' && id !== '') : [];
}

const sameIds = (a, b) => a.length === b.length && a.every((id) => b.includes(id));

// The completed registrations' history files, newest first.
function historyFiles(files) {
  return files
    .filter(({ name }) => RUN_FILE_NAME.test(name) && !FAILED_FILE_NAME.test(name))
    .sort((a, b) => registrationOfFile(b.name).localeCompare(registrationOfFile(a.name)));
}

// Which sets the store service may use. The newest set (the latest file's, else the newest
// history file's) is in use once the owner has said it is loaded there (`loadedIds`). Until then
// the store service goes on with an earlier set: the one before the newest, or the one the owner
// said was loaded last, while the newest itself may have been loaded without a word.
function storeServiceSets(latestIds, files, loadedIds) {
  const history = historyFiles(files);
  const newestIds = latestIds.length > 0 ? latestIds : (history[0]?.ids ?? []);
  if (newestIds.length > 0 && sameIds(loadedIds, newestIds)) {
    return { inUse: new Set(newestIds), mayBeInUse: new Set(), unconfirmed: new Set() };
  }
  const previousIds = history.find(({ ids }) => !sameIds(ids, newestIds))?.ids ?? [];
  return {
    inUse: new Set(),
    mayBeInUse: new Set([...previousIds, ...loadedIds].filter((id) => !newestIds.includes(id))),
    unconfirmed: new Set(newestIds),
  };
}

// What the rows are marked by, from LINE's list, the default menu's id, the ids of the latest file,
// those of the set the owner said the store service has loaded, and the saved files of
// registrations ([{name, ids}], its kept settings with none): the sets the store service may use,
// the menus of a stopped run, and the menus of a registration with files of its own that no saved
// file names.
export function markSources(menus, { defaultId, latestIds, loadedIds, files }) {
  const recorded = new Set([...latestIds, ...files.flatMap(({ ids }) => ids)]);
  const withFiles = new Set(files.map(({ name }) => registrationOfFile(name)).filter((stamp) => stamp !== null));
  return {
    ...storeServiceSets(latestIds, files, loadedIds),
    defaultId,
    stopped: new Set(files.filter(({ name }) => FAILED_FILE_NAME.test(name)).flatMap(({ ids }) => ids)),
    unrecorded: new Set(unrecordedMenuIds(menus, withFiles, recorded)),
  };
}

// The registrations that left only their kept settings (no file records a menu of theirs), each
// with the menus LINE holds under its name: [{fileName, stamp, time, ids}] in the files' order,
// none for a registration LINE holds nothing of. `files` as markSources takes them.
export function registrationsWithoutRecords(menus, files) {
  const recorded = new Set(files.filter(({ name }) => !isSettingsFile(name)).map(({ name }) => registrationOfFile(name)));
  return files
    .filter(({ name }) => isSettingsFile(name) && !recorded.has(registrationOfFile(name)))
    .map(({ name }) => {
      const stamp = registrationOfFile(name);
      return { fileName: name, stamp, time: registrationTime(stamp), ids: unrecordedMenuIds(menus, new Set([stamp]), new Set()) };
    })
    .filter(({ time, ids }) => time !== null && ids.length > 0);
}

// The marks of one menu, in the order the row shows them.
export function marksOf(richMenuId, { inUse, mayBeInUse, unconfirmed, defaultId, stopped, unrecorded }) {
  const marks = [];
  if (inUse.has(richMenuId)) marks.push(MARKS.inUse);
  if (mayBeInUse.has(richMenuId)) marks.push(MARKS.mayBeInUse);
  if (unconfirmed.has(richMenuId)) marks.push(MARKS.unconfirmed);
  if (richMenuId === defaultId) marks.push(MARKS.default);
  if (stopped.has(richMenuId)) marks.push(MARKS.stopped);
  if (unrecorded.has(richMenuId)) marks.push(MARKS.unrecorded);
  return marks;
}

const MAY_BE_IN_USE_NOTE =
  'コバロは、新しいIDのファイルを読み込むまで以前のIDを使い続けます。新しいIDをコバロに読み込んでから削除してください。';
const UNCONFIRMED_NOTE = 'この登録のIDをコバロに読み込んでいた場合、削除するとお店のLINEメニューが切り替わらなくなります。';
const ASK = 'よろしいですか？';

// One registration's part of a question: which menus go, named by the registration's time as
// section 6 shows it (null for menus of no registration), and why that matters.
function deletionOf(shownTime, count, note) {
  const which = shownTime === null ? '' : `${shownTime} の登録の`;
  return `${which}${count}件のリッチメニューをLINEから削除します。${note}`;
}

// The question of retiring the set a registration was read from: the store service keeps using
// it until it is given the new ids.
export function retireQuestion(shownTime, count) {
  return `${deletionOf(shownTime, count, MAY_BE_IN_USE_NOTE)}${ASK}`;
}

// The second confirmation's text when the selection holds menus of a set the store service may
// use (by `marks`), naming each such registration by its time, newest first; null otherwise.
// `menus` is LINE's list, whose names tell each menu's registration.
export function storeServiceQuestion(selectedIds, marks, menus) {
  const stampOf = new Map(menus.map((menu) => [menu?.richMenuId, registrationOf(menu?.name)?.stamp ?? null]));
  const registrations = new Map();
  for (const id of selectedIds) {
    const unconfirmed = marks.unconfirmed.has(id);
    if (!unconfirmed && !marks.mayBeInUse.has(id)) continue;
    const stamp = stampOf.get(id) ?? null;
    if (!registrations.has(stamp)) registrations.set(stamp, { count: 0, unconfirmed });
    registrations.get(stamp).count += 1;
  }
  if (registrations.size === 0) return null;
  const parts = [...registrations]
    .sort(([a], [b]) => (b ?? '').localeCompare(a ?? ''))
    .map(([stamp, { count, unconfirmed }]) => {
      const time = stamp === null ? null : registrationTime(stamp);
      return deletionOf(time && formatLocalTime(time), count, unconfirmed ? UNCONFIRMED_NOTE : MAY_BE_IN_USE_NOTE);
    });
  return `${parts.join('\n')}${ASK}`;
}

// The confirmation's text when the selection holds the menus in use or the default menu; null
// otherwise.
export function inUseWarning(selectedIds, { inUse, defaultId }) {
  const inUseCount = selectedIds.filter((id) => inUse.has(id)).length;
  const defaultCount = selectedIds.filter((id) => id === defaultId).length;
  if (inUseCount === 0 && defaultCount === 0) return null;
  const parts = [];
  if (inUseCount > 0) parts.push(`「${MARKS.inUse}」${inUseCount}件`);
  if (defaultCount > 0) parts.push(`「${MARKS.default}」${defaultCount}件`);
  return (
    `選択に${parts.join('と')}が含まれています。` +
    '削除すると、新しいIDをコバロに読み込むまで、お店のLINEメニューが切り替わらなくなります。本当に削除しますか？'
  );
}
