// LINE's statistics reports as the view asks for them: each answer kept for the rest of the
// session by menu, report and period, so that figures already fetched are never asked again; a
// failed request is forgotten, so that the next opening asks again.

import { bridgeInvoke } from '../base/bridge.js';
import { dailyRanges } from './stats-period.js';

const COMMANDS = { summary: 'get_rich_menu_stats_summary', daily: 'get_rich_menu_stats_daily' };
const answers = new Map();

function report(kind, token, richMenuId, from, to) {
  const key = `${kind} ${richMenuId} ${from} ${to}`;
  if (!answers.has(key)) {
    const asked = bridgeInvoke(COMMANDS[kind], { token, richMenuId, from, to });
    asked.catch(() => answers.delete(key));
    answers.set(key, asked);
  }
  return answers.get(key);
}

// LINE's summary document of one menu over the period.
export function summaryOf(token, richMenuId, from, to) {
  return report('summary', token, richMenuId, from, to);
}

// LINE's daily documents of one menu, one per range of at most 99 days, asked at once.
export function dailyOf(token, richMenuId, from, to) {
  return Promise.all(dailyRanges(from, to).map((range) => report('daily', token, richMenuId, range.from, range.to)));
}
