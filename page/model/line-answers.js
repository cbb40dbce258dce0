// How the page words what LINE answers: the account a token belongs to, a
// menu object LINE refuses (which status, which box) and the hint after a rate
// limit. Pure: texts and objects in, texts out, so Node tests them directly.

// LINE counts rich menu creations and deletions per channel and hour; past the
// limit it answers 429 to everything, and only waiting helps.
export const RATE_LIMIT_HINT =
  'LINEの利用回数の上限に達しました。リッチメニューの作成・削除は1時間あたりの回数に上限があります。しばらく（1時間ほど）待ってから、もう一度お試しください。';

const LINE_ERROR = /^LINE API error (\d{3}): ([\s\S]*)$/;
const RATE_LIMITED = /LINE API error 429: /;
const AREA_PROPERTY = /^areas\[(\d+)\]/;

const asText = (value) => (value == null ? '' : String(value));

// The hint goes after the error's own line, wherever that error is shown.
export function withRateLimitHint(errorText) {
  const text = asText(errorText);
  return RATE_LIMITED.test(text) ? `${text}\n${RATE_LIMIT_HINT}` : text;
}

// "{displayName}（{basicId}）" of a get_bot_info answer.
export function accountText(account) {
  return `${asText(account?.displayName)}（${asText(account?.basicId)}）`;
}

// The account line's text, and the pre-check's, when LINE does not take a token.
export function tokenRefusalText(errorText) {
  return `トークンを確認できません: ${asText(errorText)}`;
}

// The pre-check's line once LINE accepted every body of the account's token.
export function lineCheckPassedText(bodyCount, account) {
  return `LINE側の確認OK: ${bodyCount}件（登録先: ${asText(account?.displayName)}）`;
}

// The index i of a property "areas[i]…", or null for one about anything else.
export function areaIndexOf(property) {
  const match = AREA_PROPERTY.exec(asText(property));
  return match ? Number(match[1]) : null;
}

// LINE's details of a refusal; none when its body is not the documented form.
function refusalDetails(body) {
  let document;
  try {
    document = JSON.parse(body);
  } catch {
    return [];
  }
  const details = Array.isArray(document?.details) ? document.details : [];
  return details
    .filter((detail) => detail !== null && typeof detail === 'object')
    .map((detail) => ({ message: asText(detail.message || document.message), property: asText(detail.property) }));
}

function detailLine(statusNumber, { message, property }, boxOfArea) {
  const index = areaIndexOf(property);
  const box = index === null ? null : boxOfArea(index);
  const subject = box ? `ステータス${statusNumber} の${box}` : `ステータス${statusNumber} `;
  const where = property === '' ? '' : ` (${property})`;
  return `${subject}をLINEが受け付けません: ${message}${where}`;
}

// The lines that say why status `statusNumber` cannot be registered: one per
// detail LINE gave, naming the box when the detail is about one of its areas
// (boxOfArea(i) gives the letter of area i, or null), else the error whole.
export function refusalLines(statusNumber, errorText, boxOfArea) {
  const text = asText(errorText);
  const match = LINE_ERROR.exec(text);
  if (!match) return [`ステータス${statusNumber} をLINEで確認できません: ${text}`];
  const details = refusalDetails(match[2]);
  if (details.length === 0) return [`ステータス${statusNumber} をLINEが受け付けません: ${text}`];
  return details.map((detail) => detailLine(statusNumber, detail, boxOfArea));
}
