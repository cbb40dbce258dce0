// Two registrations side by side, box by box: for each status the tap rate of each of this set's
// areas beside that of the other set's matching area. Sets of one template are matched by box
// letter; sets of different templates by what the area does (the same link, the same text), since
// their letters name different places. Pure.

import { actionText, boxName, templateOfMenu } from './stats-figures.js';

function sameTemplate(menus, otherMenus) {
  const templates = new Set([...menus, ...otherMenus].map(templateOfMenu));
  return templates.size === 1 && !templates.has(null);
}

const ratedAreas = (figures) => (figures && !figures.withheld ? figures.areas : null);

// figures, otherFigures: summaryFigures of each set's six statuses (null while unknown or failed);
// menus, otherMenus: the six menus of each. Rows: [{status, name, otherName, rate, otherRate}],
// rate null where a set has no figure for it, otherName null where the other set has no such area.
export function comparisonRows(menus, figures, otherMenus, otherFigures) {
  const byLetter = sameTemplate(menus, otherMenus);
  const keyOf = (area) => (byLetter ? area.box : actionText(area.action));
  return menus.flatMap((menu, index) => {
    const areas = ratedAreas(figures[index]) ?? [];
    const otherAreas = ratedAreas(otherFigures[index]);
    const rows = areas.map((area) => {
      const match = otherAreas?.find((other) => keyOf(other) === keyOf(area));
      return { status: index + 1, name: boxName(area), otherName: match ? boxName(match) : null, rate: area.rate, otherRate: match?.rate ?? null };
    });
    const matchedKeys = new Set(areas.map(keyOf));
    const unmatched = (otherAreas ?? []).filter((other) => !matchedKeys.has(keyOf(other)));
    return [...rows, ...unmatched.map((other) => ({ status: index + 1, name: null, otherName: boxName(other), rate: null, otherRate: other.rate }))];
  });
}

// This set's rate less the other's: "+1.5pt", "-0.3pt", or the empty text when either is missing.
export function differenceText(rate, otherRate) {
  if (rate === null || otherRate === null) return '';
  const difference = rate - otherRate;
  return `${difference >= 0 ? '+' : ''}${difference.toFixed(1)}pt`;
}
