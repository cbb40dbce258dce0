// The registered menus as the list shows them: grouped by the registration that made them, with
// the marks that warn before a deletion. Pure: no DOM, no bridge.

const REGISTRATION_NAME = /^kobaro-(\d{14})-(\d+)$/;
export const FAILED_FILE_NAME = /^richmenu-ids-FAILED-.*\.json$/;
export const LATEST_FILE_NAME = 'richmenu-ids-latest.json';

export const MARKS = Object.freeze({
  inUse: '使用中',
  default: 'デフォルト',
  stopped: '途中停止',
});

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
    const match = REGISTRATION_NAME.exec(String(menu?.name ?? ''));
    const time = match && registrationTime(match[1]);
    if (!time) {
      others.push(menu);
      continue;
    }
    if (!registrations.has(match[1])) registrations.set(match[1], { stamp: match[1], time, entries: [] });
    registrations.get(match[1]).entries.push({ number: Number(match[2]), menu });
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

// The marks of one menu, in the order the row shows them.
export function marksOf(richMenuId, { inUse, defaultId, stopped }) {
  const marks = [];
  if (inUse.has(richMenuId)) marks.push(MARKS.inUse);
  if (richMenuId === defaultId) marks.push(MARKS.default);
  if (stopped.has(richMenuId)) marks.push(MARKS.stopped);
  return marks;
}

// The second confirmation's text when the selection holds menus the shop uses; null otherwise.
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
