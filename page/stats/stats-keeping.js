// Before menus of a registration are deleted, their figures go into a statistics file in the save
// folder, named in the log; when LINE cannot give them (or the file cannot be written), the user
// is asked once more before the deletion goes ahead without them.

import { failureText, log } from '../base/feedback.js';
import { registrationOf, registrationTime } from '../menus/menu-groups.js';
import { writeStatsFile } from './stats-files.js';
import { keptPeriods } from './stats-period.js';

const askToGoOn = (reason) =>
  window.confirm(`削除するリッチメニューのタップ数をLINEから取得できませんでした。\n${reason}\n取得できなかった数字は削除すると失われます。このまま削除しますか？`);

// The menus a registration made, oldest registration first, each by status.
function keptMenus(menus) {
  return menus
    .map((menu) => ({ menu, made: registrationOf(menu?.name) }))
    .filter(({ made }) => made)
    .sort((a, b) => a.made.stamp.localeCompare(b.made.stamp) || a.made.number - b.made.number);
}

// menus: LINE's objects of the menus about to be deleted. Resolves true to go ahead.
export async function keepFiguresBeforeDeletion(token, menus) {
  const kept = keptMenus(menus);
  try {
    if (kept.length === 0) return true;
    const since = Math.min(...kept.map(({ made }) => registrationTime(made.stamp)?.getTime() ?? Date.now()));
    const periods = keptPeriods(since, Date.now());
    const menus = kept.map(({ menu, made }) => ({ status: made.number, menu }));
    const { path, entries } = await writeStatsFile(token, menus, periods.summary, periods.daily);
    log(`削除前にタップ数を保存しました: ${path}`);
    const failed = entries.flatMap((entry) => [entry.summary, entry.daily]).find((report) => report.failure !== undefined);
    return failed ? askToGoOn(failed.failure) : true;
  } catch (error) {
    return askToGoOn(failureText(error));
  }
}
