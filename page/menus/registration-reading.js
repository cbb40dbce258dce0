// Reading a registered set of six menus back into settings: from the settings the registration
// kept, or from LINE's six objects themselves. Either way the settings are taken only when the six
// bodies the editor would build from them equal LINE's six field for field, because a menu at
// LINE cannot be changed and the next registration must make what the shop had. Pure: no DOM, no
// bridge.

import {
  RICH_MENU_SIZE,
  boxOfArea,
  chatBarTextToSend,
  createRichMenuBody,
  emptyActionOverrides,
  emptyActions,
  resolveActionsForMenu,
  templates,
  validateConfig,
} from '../core.js';

const STATUS_COUNT = 6;
const BOX_LETTERS = ['A', 'B', 'C', 'D', 'E', 'F'];
const MENU_NAME = /^kobaro-(\d{14})-([1-6])$/;
// What the phone builder makes of a number: the number comes back as a phone action.
const PHONE_URI = /^tel:(\+?[0-9]+)$/;

export const snapshotFileName = (stamp) => `richmenu-config-${stamp}.json`;

export const menuName = (stamp, number) => `kobaro-${stamp}-${number}`;

// The six menus of a registration, status 1 first, when the group holds exactly statuses 1 to 6
// of one timestamp; null otherwise.
export function sixStatusMenus(menus) {
  if (!Array.isArray(menus) || menus.length !== STATUS_COUNT) return null;
  const byNumber = new Map();
  for (const menu of menus) {
    const match = MENU_NAME.exec(String(menu?.name ?? ''));
    if (!match || byNumber.has(match[2])) return null;
    byNumber.set(match[2], { stamp: match[1], menu });
  }
  const stamps = new Set([...byNumber.values()].map(({ stamp }) => stamp));
  if (byNumber.size !== STATUS_COUNT || stamps.size !== 1) return null;
  return Array.from({ length: STATUS_COUNT }, (_, index) => byNumber.get(String(index + 1)).menu);
}

const isPlainRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function boxEntries(map) {
  return isPlainRecord(map) ? Object.entries(map).filter(([letter]) => BOX_LETTERS.includes(letter)) : [];
}

// The settings with nothing left to the editor's current state: all six common actions, six
// override maps and the chat bar text as it is sent. Loading these gives the same editor whatever
// it showed before, so the bodies predicted from them are the bodies the editor will build.
// Other members (the picture style among them) pass through untouched.
export function completeConfig(config) {
  validateConfig(config);
  const overrides = Object.hasOwn(config, 'actionOverrides') ? config.actionOverrides : emptyActionOverrides();
  return {
    ...config,
    chatBarText: chatBarTextToSend(config.chatBarText),
    actions: { ...emptyActions(), ...Object.fromEntries(boxEntries(config.actions)) },
    actionOverrides: overrides.map((map) => Object.fromEntries(boxEntries(map))),
  };
}

// The six bodies a registration of `stamp` would create from complete settings.
export function bodiesOfConfig(config, stamp) {
  return Array.from({ length: STATUS_COUNT }, (_, index) =>
    createRichMenuBody({
      templateKey: config.template,
      actions: resolveActionsForMenu(config.actions, config.actionOverrides[index]),
      name: menuName(stamp, index + 1),
      chatBarText: config.chatBarText,
    }),
  );
}

function sameValue(a, b) {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && sameValue(a[key], b[key]));
}

const MENU_MEMBERS = [
  ['size', 'メニューの大きさ'],
  ['selected', 'selected'],
  ['name', 'メニュー名'],
  ['chatBarText', 'チャットバーのテキスト'],
];

function refusal(text) {
  return new Error(`${text}。この登録は編集に読み込めません`);
}

// Why a built body is not LINE's object, naming the status and the box; null when they are equal.
function differenceOf(number, templateKey, built, line) {
  for (const [member, title] of MENU_MEMBERS) {
    if (!sameValue(built[member], line?.[member])) {
      return `ステータス${number}: ${title}（${JSON.stringify(line?.[member] ?? null)}）を作り直せません`;
    }
  }
  const lineAreas = Array.isArray(line.areas) ? line.areas : [];
  const count = Math.max(built.areas.length, lineAreas.length);
  for (let index = 0; index < count; index += 1) {
    const [ours, theirs] = [built.areas[index], lineAreas[index]];
    if (sameValue(ours, theirs)) continue;
    const box = boxOfArea(templateKey, theirs ?? ours) ?? `${index + 1}番目`;
    const seen = theirs === undefined ? 'なし' : JSON.stringify(theirs.action ?? null);
    return `ステータス${number}のボックス${box}: LINEの設定（${seen}）を作り直せません`;
  }
  return null;
}

// Throws, naming the first status and box that differ, unless the six bodies built from the
// complete settings equal LINE's six objects.
export function checkRebuilt(config, lineMenus, stamp) {
  const built = bodiesOfConfig(config, stamp);
  built.forEach((body, index) => {
    const difference = differenceOf(index + 1, config.template, body, lineMenus[index]);
    if (difference) throw refusal(difference);
  });
}

const boundsText = ({ x, y, width, height }) => `x=${x}, y=${y}, 幅${width}, 高さ${height}`;

const fitsTemplate = (key, area) => boxOfArea(key, area) !== null;

// The first template, in the chooser's order, whose boxes hold the bounds of every area.
function templateOfAreas(lineMenus) {
  const keys = Object.keys(templates);
  const fitting = keys.find((key) => lineMenus.every((menu) => menu.areas.every((area) => fitsTemplate(key, area))));
  if (fitting) return fitting;
  // Named: the first area that no template holds, else the first that the template holding the
  // most areas leaves out.
  const areas = lineMenus.flatMap((menu, index) => menu.areas.map((area, place) => ({ area, number: index + 1, place })));
  const held = (key) => areas.filter(({ area }) => fitsTemplate(key, area)).length;
  const best = keys.reduce((most, key) => (held(key) > held(most) ? key : most));
  const homeless = areas.find(({ area }) => keys.every((key) => !fitsTemplate(key, area)));
  const named = homeless ?? areas.find(({ area }) => !fitsTemplate(best, area));
  const why = homeless ? 'どのテンプレートのボックスとも一致しません' : `テンプレート「${templates[best].label}」の他のボックスとそろいません`;
  throw refusal(`ステータス${named.number}の${named.place + 1}番目のボックス（${boundsText(named.area?.bounds ?? {})}）: ${why}`);
}

function editorAction(number, box, action) {
  const label = typeof action?.label === 'string' ? action.label : '';
  if (action?.type === 'message') return { type: 'text', label, value: String(action.text ?? '') };
  if (action?.type === 'uri') {
    const uri = String(action.uri ?? '');
    const phone = PHONE_URI.exec(uri);
    return phone ? { type: 'phone', label, value: phone[1] } : { type: 'link', label, value: uri };
  }
  throw refusal(`ステータス${number}のボックス${box}: アクション「${String(action?.type ?? '')}」はこのツールでは作れません`);
}

const actionKey = ({ type, label, value }) => JSON.stringify([type, label, value]);

// The action most statuses share; between equally shared ones, that of the lowest status.
function commonOf(perStatus) {
  const counts = new Map();
  for (const action of perStatus) counts.set(actionKey(action), (counts.get(actionKey(action)) ?? 0) + 1);
  const most = Math.max(...counts.values());
  return perStatus.find((action) => counts.get(actionKey(action)) === most);
}

// Settings rebuilt from LINE's six objects (status 1 first): template, chat bar text, common
// actions and overrides. Coupons and shop cards come back as links: LINE's objects cannot tell.
export function configFromLineMenus(lineMenus) {
  for (const [index, menu] of lineMenus.entries()) {
    const { width, height } = menu?.size ?? {};
    if (width !== RICH_MENU_SIZE.width || height !== RICH_MENU_SIZE.height) {
      throw refusal(`ステータス${index + 1}: 大きさが${width}x${height}です（2500x1686のみ）`);
    }
    if (!Array.isArray(menu.areas)) throw refusal(`ステータス${index + 1}: ボックスがありません`);
  }
  const template = templateOfAreas(lineMenus);

  const perStatus = lineMenus.map((menu, index) => {
    const actions = emptyActions();
    for (const area of menu.areas) {
      const box = boxOfArea(template, area);
      actions[box] = editorAction(index + 1, box, area.action);
    }
    return actions;
  });
  const actions = emptyActions();
  const actionOverrides = emptyActionOverrides();
  for (const box of Object.keys(templates[template].boxes)) {
    const common = commonOf(perStatus.map((status) => status[box]));
    actions[box] = common;
    perStatus.forEach((status, index) => {
      if (actionKey(status[box]) !== actionKey(common)) actionOverrides[index][box] = status[box];
    });
  }
  return {
    template,
    chatBarText: String(lineMenus[0].chatBarText ?? ''),
    images: Array.from({ length: STATUS_COUNT }, () => ''),
    actions,
    actionOverrides,
  };
}
