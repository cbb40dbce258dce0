// The rich menu model: fixed facts about the menus we register, the rules that
// turn a status's tap actions into the object LINE receives, and the checks on
// a loaded settings file. Pure on purpose: no DOM, no globals, no I/O, so the
// page and Node load this same file and the model is tested without a browser.

import { encodeLink } from './model/link-encoding.js';

export const RICH_MENU_SIZE = Object.freeze({ width: 2500, height: 1686 });

export const MAX_IMAGE_BYTES = 1024 * 1024;

// Every file the page writes is this two-space form, without a final line break.
export function toJsonText(data) {
  return JSON.stringify(data, null, 2);
}

const BOX_LETTERS = Object.freeze(['A', 'B', 'C', 'D', 'E', 'F']);
const STATUS_COUNT = 6;

// LINE refuses a label longer than 20 UTF-16 code units.
export const MAX_LABEL_UNITS = 20;
// LINE counts a link's limit on the text it receives, the percent-encoded one.
const MAX_URI_LENGTH = 1000;

const ALLOWED_URI_SCHEMES = new Set(['http', 'https', 'line', 'tel']);
const TEL_URI = /^tel:\+?[0-9]+$/;
const PHONE_NUMBER = /^\+?[0-9]+$/;
const NOT_PHONE_CHARACTER = /[^0-9+]/g;
const TEL_PREFIX = /^tel:/i;

// Frozen so that no caller can bend the layouts that every menu is built from.
const bounds = (x, y, width, height) => Object.freeze({ x, y, width, height });
const template = (label, boxes) => Object.freeze({ label, boxes: Object.freeze(boxes) });

// Two rows of 843 px. Three boxes in a row are 833 + 834 + 833 so that the row
// fills 2500 px exactly; the box order is the order areas are emitted in.
export const templates = Object.freeze({
  abc_def: template('ABC / DEF', {
    A: bounds(0, 0, 833, 843),
    B: bounds(833, 0, 834, 843),
    C: bounds(1667, 0, 833, 843),
    D: bounds(0, 843, 833, 843),
    E: bounds(833, 843, 834, 843),
    F: bounds(1667, 843, 833, 843),
  }),
  abc_de: template('ABC / DE', {
    A: bounds(0, 0, 833, 843),
    B: bounds(833, 0, 834, 843),
    C: bounds(1667, 0, 833, 843),
    D: bounds(0, 843, 1250, 843),
    E: bounds(1250, 843, 1250, 843),
  }),
  ab_cde: template('AB / CDE', {
    A: bounds(0, 0, 1250, 843),
    B: bounds(1250, 0, 1250, 843),
    C: bounds(0, 843, 833, 843),
    D: bounds(833, 843, 834, 843),
    E: bounds(1667, 843, 833, 843),
  }),
});

// Order matters: it is the order of the editor's type chooser.
export const actionTypes = Object.freeze({
  none: Object.freeze({ label: '設定なし' }),
  link: Object.freeze({ label: 'リンク(URL)' }),
  phone: Object.freeze({ label: '電話番号' }),
  coupon: Object.freeze({ label: 'クーポン' }),
  text: Object.freeze({ label: 'テキスト' }),
  shopCard: Object.freeze({ label: 'ショップカード' }),
});

function findTemplate(templateKey) {
  // A plain lookup would also find inherited names such as "toString".
  if (typeof templateKey !== 'string' || !Object.hasOwn(templates, templateKey)) {
    return undefined;
  }
  return templates[templateKey];
}

function asText(value) {
  return value == null ? '' : String(value);
}

// String.prototype.trim strips exactly the set the page promises: ASCII white
// space, line breaks (including U+2028/U+2029), the no-break space, the byte
// order mark and every Unicode space separator such as U+3000.
function trimText(value) {
  return asText(value).trim();
}

const isHighSurrogate = (unit) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit) => unit >= 0xdc00 && unit <= 0xdfff;

// Cuts to at most `limit` code units, but never between the two halves of a
// surrogate pair: half an emoji is not a character and would show as garbage,
// so such a character is dropped whole and the text ends one unit short.
function cutToUnits(text, limit) {
  if (text.length <= limit) return text;
  const splitsPair = isHighSurrogate(text.charCodeAt(limit - 1)) && isLowSurrogate(text.charCodeAt(limit));
  return text.slice(0, splitsPair ? limit - 1 : limit);
}

function noneAction() {
  return { type: 'none', label: '', value: '' };
}

export function emptyActions() {
  return Object.fromEntries(BOX_LETTERS.map((letter) => [letter, noneAction()]));
}

export function emptyActionOverrides() {
  return Array.from({ length: STATUS_COUNT }, () => ({}));
}

// A later layer replaces a letter's whole record, never single fields, so an
// override of type "none" switches the box off for that status alone.
export function resolveActionsForMenu(commonActions, overrideActions) {
  const resolved = emptyActions();
  for (const layer of [commonActions, overrideActions]) {
    if (layer == null) continue;
    for (const letter of BOX_LETTERS) {
      if (Object.hasOwn(layer, letter)) resolved[letter] = layer[letter];
    }
  }
  return resolved;
}

// The chat bar text a menu is sent with: the field trimmed, or "Menu" when that leaves nothing,
// since LINE needs one.
export function chatBarTextToSend(fieldText) {
  return trimText(fieldText) || 'Menu';
}

export function inferMimeFromName(name) {
  const lowerName = asText(name).toLowerCase();
  if (lowerName.endsWith('.jpg') || lowerName.endsWith('.jpeg')) return 'image/jpeg';
  if (lowerName.endsWith('.png')) return 'image/png';
  return '';
}

export function normalizeLabel(label, fallback) {
  const trimmed = trimText(label);
  return cutToUnits(trimmed === '' ? asText(fallback) : trimmed, MAX_LABEL_UNITS);
}

// A label as typed, against LINE's limit: `units` is the length that counts (after trimming),
// `kept` the typed text up to the last unit sent (leading blanks included) and `dropped` what the
// cut leaves out, empty when nothing is cut. kept + dropped is the label as typed.
export function labelLimitOf(label) {
  const typed = asText(label);
  const trimmed = trimText(typed);
  const sentUnits = cutToUnits(trimmed, MAX_LABEL_UNITS).length;
  if (sentUnits === trimmed.length) return { units: trimmed.length, kept: typed, dropped: '' };
  const end = typed.length - typed.trimStart().length + sentUnits;
  return { units: trimmed.length, kept: typed.slice(0, end), dropped: typed.slice(end) };
}

// The boxes whose own label LINE gets shortened, with the status numbers (1 to 6) where that
// happens, in the template's box order; `actionsOfStatuses` holds the effective actions of the
// six statuses. Boxes without an action send no label and are left out.
export function shortenedLabelBoxes(templateKey, actionsOfStatuses) {
  const boxes = Object.keys(findTemplate(templateKey)?.boxes ?? {});
  return boxes.flatMap((box) => {
    const statuses = actionsOfStatuses.flatMap((actions, index) => {
      const action = actions?.[box];
      const sendsLabel = (action?.type || 'none') !== 'none';
      return sendsLabel && labelLimitOf(action.label).dropped !== '' ? [index + 1] : [];
    });
    return statuses.length > 0 ? [{ box, statuses }] : [];
  });
}

// Users paste phone links as "TEL:03-0000-0000" or with full-width digits;
// LINE accepts only "tel:" followed by ASCII digits and an optional "+".
export function normalizeUriValue(rawValue) {
  const value = trimText(rawValue);
  if (!TEL_PREFIX.test(value)) return value;
  return `tel:${value.slice('tel:'.length).replace(NOT_PHONE_CHARACTER, '')}`;
}

export function validateUriValue(box, rawValue) {
  const uri = normalizeUriValue(rawValue);
  const colonAt = uri.indexOf(':');
  const scheme = (colonAt === -1 ? uri : uri.slice(0, colonAt)).toLowerCase();
  if (!ALLOWED_URI_SCHEMES.has(scheme)) {
    throw new Error(`${box}: URLは http / https / line / tel で始めてください`);
  }
  if (scheme === 'tel' && !TEL_URI.test(uri)) {
    throw new Error(`${box}: 電話番号は tel:0000000000 の形式で入力してください`);
  }
  const sent = encodeLink(uri);
  if (sent.length > MAX_URI_LENGTH) {
    throw new Error(
      `${box}: URLは送信する形で${MAX_URI_LENGTH}文字以内にしてください（日本語や空白は%XXに変換して数えます。現在${sent.length}文字）`,
    );
  }
  return sent;
}

export function normalizePhoneValue(box, rawValue) {
  const number = trimText(rawValue).replace(NOT_PHONE_CHARACTER, '');
  if (!PHONE_NUMBER.test(number)) {
    throw new Error(`${box}: 電話番号を入力してください`);
  }
  return `tel:${number}`;
}

// Returns null for a box that should not be tappable.
export function buildLineAction(box, action) {
  const type = action?.type == null || action.type === '' ? 'none' : action.type;
  const value = trimText(action?.value);
  const label = normalizeLabel(action?.label, box);

  if (type === 'none') return null;
  if (type === 'text') {
    if (value === '') throw new Error(`${box}: テキストを入力してください`);
    return { type: 'message', label, text: value };
  }
  if (type === 'phone') {
    return { type: 'uri', label, uri: normalizePhoneValue(box, value) };
  }
  // link, coupon, shopCard and any type we do not know all open a URI.
  if (value === '') throw new Error(`${box}: URLまたは電話番号を入力してください`);
  return { type: 'uri', label, uri: validateUriValue(box, value) };
}

// The URI that a box's action opens, exactly as the body carries it; empty for an action that
// opens none or cannot be built, so the preview can show what will be sent.
export function uriAsSent(box, action) {
  try {
    return buildLineAction(box, action)?.uri ?? '';
  } catch {
    return '';
  }
}

export function createRichMenuBody({ templateKey, actions, name, chatBarText = 'Menu' }) {
  const chosenTemplate = findTemplate(templateKey);
  if (!chosenTemplate) throw new Error('テンプレートを選択してください');

  // Only the template's own boxes are looked at; the first failing box stops
  // the build so the user sees one problem at a time, in box order.
  const areas = [];
  for (const [box, { x, y, width, height }] of Object.entries(chosenTemplate.boxes)) {
    const action = buildLineAction(box, actions?.[box]);
    if (action) areas.push({ bounds: { x, y, width, height }, action });
  }
  if (areas.length === 0) {
    throw new Error('少なくとも1つのボックスにアクションを設定してください');
  }

  return {
    size: { width: RICH_MENU_SIZE.width, height: RICH_MENU_SIZE.height },
    selected: true,
    name,
    chatBarText,
    areas,
  };
}

const sameBounds = (a, b) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

// The box letter of one area of a built body. Areas follow the template's box
// order but leave out boxes without an action, so an area's place in the list
// does not tell its box; its bounds do. null when no box of the template fits.
export function boxOfArea(templateKey, area) {
  const chosenTemplate = findTemplate(templateKey);
  const areaBounds = area?.bounds;
  if (!chosenTemplate || areaBounds == null) return null;
  const found = Object.entries(chosenTemplate.boxes).find(([, boxBounds]) => sameBounds(boxBounds, areaBounds));
  return found ? found[0] : null;
}

export function createDefaultConfig() {
  return {
    template: 'abc_def',
    chatBarText: 'Menu',
    imageSize: { width: RICH_MENU_SIZE.width, height: RICH_MENU_SIZE.height },
    maxImageBytes: MAX_IMAGE_BYTES,
    images: Array.from({ length: STATUS_COUNT }, () => ''),
    actions: emptyActions(),
    actionOverrides: emptyActionOverrides(),
  };
}

const isPlainRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// Checks only what loading relies on; everything else in the file is taken as
// it stands. A JSON list passes the first check and fails on its template.
export function validateConfig(config) {
  if (config === null || typeof config !== 'object') {
    throw new Error('設定ファイルが不正です');
  }
  if (!findTemplate(config.template)) {
    throw new Error('設定ファイルのtemplateが不正です');
  }
  if (!Array.isArray(config.images) || config.images.length !== STATUS_COUNT) {
    throw new Error('画像は6枚指定してください');
  }
  if (Object.hasOwn(config, 'actionOverrides')) {
    const overrides = config.actionOverrides;
    if (!Array.isArray(overrides) || overrides.length !== STATUS_COUNT) {
      throw new Error('状態別アクション設定は6件指定してください');
    }
    // for...of, not some(): a hole in the list must count as a bad entry.
    for (const entry of overrides) {
      if (!isPlainRecord(entry)) throw new Error('状態別アクション設定の形式が不正です');
    }
  }
  return true;
}
