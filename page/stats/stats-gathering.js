// The figures of several menus for a file: each menu's summary over one period and its daily
// report over another, asked all at once; a menu LINE withheld or refused keeps its place with
// the reason, in the words the view uses.

import { formatError } from '../base/feedback.js';
import { statsFailureText } from '../model/line-answers.js';
import { dailyFigures, summaryFigures } from './stats-figures.js';
import { datesOf } from './stats-period.js';
import { dailyOf, summaryOf } from './stats-requests.js';

async function settled(asking, read) {
  try {
    return { figures: read(await asking) };
  } catch (error) {
    return { failure: statsFailureText(formatError(error)), error };
  }
}

// menus: [{status, menu}]; resolves to the entries statsCsv takes.
export function gatherFigures(token, menus, summaryPeriod, dailyPeriod) {
  const dates = datesOf(dailyPeriod.from, dailyPeriod.to);
  return Promise.all(
    menus.map(async ({ status, menu }) => {
      const [summary, daily] = await Promise.all([
        settled(summaryOf(token, menu.richMenuId, summaryPeriod.from, summaryPeriod.to), (answer) => summaryFigures(menu, answer)),
        settled(dailyOf(token, menu.richMenuId, dailyPeriod.from, dailyPeriod.to), (answers) => dailyFigures(menu, dates, answers)),
      ]);
      return { status, richMenuId: menu.richMenuId, summary, daily };
    }),
  );
}
