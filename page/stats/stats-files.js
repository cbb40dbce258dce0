// Writing the statistics of menus into the save folder as richmenu-stats-{timestamp}-{from}-{to}.csv,
// named by the summary's period, through the page's usual file command.

import { bridgeInvoke } from '../base/bridge.js';
import { utcTimestamp } from '../base/form.js';
import { statsCsv, statsFileName } from './stats-csv.js';
import { gatherFigures } from './stats-gathering.js';

// menus: [{status, menu}]. Resolves to {path, entries}: the file written and what it holds.
export async function writeStatsFile(token, menus, summaryPeriod, dailyPeriod) {
  const entries = await gatherFigures(token, menus, summaryPeriod, dailyPeriod);
  const filename = statsFileName(utcTimestamp(), summaryPeriod.from, summaryPeriod.to);
  const path = await bridgeInvoke('write_output_file', { filename, contents: statsCsv(entries, summaryPeriod, dailyPeriod) });
  return { path, entries };
}
