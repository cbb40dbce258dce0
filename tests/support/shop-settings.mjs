// A shop's kept settings and the six menus a registration of them made, as LINE lists them: the
// one fixture the statistics and load-back suites read a registered set from.
import { emptyActionOverrides, emptyActions } from '../../page/core.js';
import { bodiesOfConfig, completeConfig } from '../../page/menus/registration-reading.js';

export const STAMP = '20261216010203';

const RESERVE = { type: 'link', label: '予約', value: 'https://example.com/reserve' };
const NEWS = { type: 'link', label: 'お知らせ', value: 'https://example.com/news' };
const COUPON = { type: 'coupon', label: 'クーポン', value: 'https://example.com/coupon' };
const PHONE = { type: 'phone', label: '電話', value: '+81 3-0000-0000' };

// Boxes A, B, C and E have actions: four areas per menu, D shows nothing.
export const FOUR_BOX_ACTIONS = { ...emptyActions(), A: RESERVE, B: NEWS, C: COUPON, E: PHONE };
// A, C and E only.
export const THREE_BOX_ACTIONS = { ...emptyActions(), A: RESERVE, C: COUPON, E: PHONE };

export function shopSettings(actions, actionOverrides = emptyActionOverrides()) {
  return { template: 'abc_de', chatBarText: 'お店メニュー', images: Array(6).fill(''), actions, actionOverrides };
}

export const bodiesOf = (settings, stamp = STAMP) => bodiesOfConfig(completeConfig(settings), stamp);

// The listing's objects, ids richmenu-1 … richmenu-6 (or another prefix) in status order.
export const listedMenusOf = (settings, stamp = STAMP, idPrefix = 'richmenu') =>
  bodiesOf(settings, stamp).map((body, index) => ({ richMenuId: `${idPrefix}-${index + 1}`, ...body }));
