// How the page words what LINE answers: the account a token belongs to, a
// menu object LINE refuses (which status, which box), and beside every failed
// call's own text a Japanese line saying what it means and what to do. Pure:
// texts and objects in, texts out, so Node tests them directly.

// The advice lines, one per kind of answer; every place that shows a failed
// call's text adds the same line after it.
export const LINE_ADVICE = Object.freeze({
  // 401: LINE knows no channel by this token.
  token:
    'チャネルアクセストークンをLINEが認めませんでした。コピー漏れ、別のチャネルのトークン、再発行で無効になった古いトークンでないかをLINE Developersで確認し、貼り直してください。',
  // 403: the token is valid, but its channel may not do this.
  permission:
    'このチャネルには、この操作の権限がありません。トークンがMessaging APIのチャネルのものか、LINE Developersでチャネルの設定を確認してください。',
  // LINE counts rich menu creations and deletions per channel and hour; past the
  // limit it answers 429 to everything, and only waiting helps.
  rateLimit:
    'LINEの利用回数の上限に達しました。リッチメニューの作成・削除は1時間あたりの回数に上限があります。しばらく（1時間ほど）待ってから、もう一度お試しください。',
  // 400 without details saying which member.
  refused:
    'LINEが送った内容を受け付けませんでした。理由は上のLINEのメッセージにあります。設定と画像を見直してから、もう一度お試しください。',
  // 5xx: nothing the user sent or holds is at fault.
  lineSide:
    'LINE側で一時的な問題が起きています。トークンや設定の問題ではありません。しばらく待ってから、もう一度お試しください。',
  // No answer came back whole: the way to LINE is broken, whatever the token.
  connection:
    'LINEに接続できませんでした。トークンの問題ではありません。インターネット接続、プロキシ、ファイアウォールやウイルス対策ソフトの設定を確認してください。',
  // Nothing was sent: the token holds a line break or the like, or the program's
  // own HTTP part is missing.
  unformed:
    'LINEへの送信を準備できませんでした。トークンに改行などの余計な文字が入っていないか確認して貼り直してください。直らない場合はアプリをインストールし直してください。',
});

// 400 with details: the members LINE named, as the page names them.
export function refusedItemsAdvice(items) {
  return `LINEが受け付けない設定があります: ${items.join('、')}。その設定を直してから、もう一度お試しください。`;
}

// LINE's answer, alone or at the end of a text that words it (the account line's).
const LINE_ANSWER = /LINE API error (\d{3}): ([\s\S]*)$/;
// The HTTP client's texts for a call that got no whole answer.
const TRANSFER_FAILURE =
  /(?:error sending request|error following redirect|response body larger than 16 MiB refused) for url \(|error decoding response body/;
const UNFORMED = /(?:^|: )builder error$/;
const AREA_PROPERTY = /^areas\[(\d+)\]/;
const CHAT_BAR_PROPERTY = 'chatBarText';

const asText = (value) => (value == null ? '' : String(value));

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
  const match = LINE_ANSWER.exec(text);
  if (match?.index !== 0) return [`ステータス${statusNumber} をLINEで確認できません: ${text}`];
  const details = refusalDetails(match[2]);
  if (details.length === 0) return [`ステータス${statusNumber} をLINEが受け付けません: ${text}`];
  return details.map((detail) => detailLine(statusNumber, detail, boxOfArea));
}

// A call's menu as far as the page knows it: the status (1–6) whose menu it
// was, and boxOfArea(i), the letter of its area i or null.
const NO_MENU = Object.freeze({ statusNumber: null, boxOfArea: () => null });

// How the advice names the member a detail is about.
function itemOf(property, { statusNumber, boxOfArea }) {
  if (property === CHAT_BAR_PROPERTY) return `チャットバー表示名 (${property})`;
  const index = areaIndexOf(property);
  const box = index === null ? null : boxOfArea(index);
  const status = statusNumber === null ? '' : `ステータス${statusNumber} の`;
  return box ? `${status}ボックス${box} (${property})` : `${status}${property}`;
}

function refusedAdvice(body, menu) {
  const items = refusalDetails(body)
    .map(({ property }) => property)
    .filter((property) => property !== '')
    .map((property) => itemOf(property, menu));
  return items.length === 0 ? LINE_ADVICE.refused : refusedItemsAdvice([...new Set(items)]);
}

function statusAdvice(status, body, menu) {
  if (status === 400) return refusedAdvice(body, menu);
  if (status === 401) return LINE_ADVICE.token;
  if (status === 403) return LINE_ADVICE.permission;
  if (status === 429) return LINE_ADVICE.rateLimit;
  if (status >= 500 && status <= 599) return LINE_ADVICE.lineSide;
  return null;
}

// The advice for a failed call's text (LINE's answer or the HTTP client's,
// alone or inside the page's wording of it), or null when none applies.
// menu: what the page knows of the call's menu, for a refusal's details.
export function lineAdvice(errorText, menu = {}) {
  const text = asText(errorText);
  const answer = LINE_ANSWER.exec(text);
  if (answer) return statusAdvice(Number(answer[1]), answer[2], { ...NO_MENU, ...menu });
  if (TRANSFER_FAILURE.test(text)) return LINE_ADVICE.connection;
  if (UNFORMED.test(text)) return LINE_ADVICE.unformed;
  return null;
}

// `text` as the page shows it, with the advice for `answer` (the failed call's
// own text, by default `text` itself) on the line after it.
export function withLineAdvice(text, answer = text, menu = {}) {
  const advice = lineAdvice(answer, menu);
  return advice === null ? asText(text) : `${asText(text)}\n${advice}`;
}

// A failure about one status's menu, worded for the log (its message), that
// keeps LINE's own text and the menu for the advice.
export class LineAnswerError extends Error {
  constructor(message, answer, menu) {
    super(message);
    this.answer = answer;
    this.menu = menu;
  }
}

// Why LINE gave no statistics of a menu, where the general advice does not say it: a period it
// does not report, a menu it does not have, too many questions (the general line is about
// creations and deletions).
const MENU_NOT_AT_LINE = 'このリッチメニューはLINEにありません。削除された可能性があります。';
const TOO_MANY_QUESTIONS = 'LINEへの問い合わせが多すぎます。しばらく待ってから、もう一度お試しください。';
const STATS_ADVICE = Object.freeze({
  400: 'LINEがこの期間の数字を出せません。期間が正しいか（昨日まで、3年以内、長すぎないか）を確認してください。',
  404: MENU_NOT_AT_LINE,
  429: TOO_MANY_QUESTIONS,
});
const STATS_UNANSWERED = 'LINEからタップ数を受け取れませんでした。しばらく待ってから、もう一度お試しください。';

// A statistics request's failure as the page shows it: its own text, and on the next line what
// it means.
export function statsFailureText(errorText) {
  const text = asText(errorText);
  const status = LINE_ANSWER.exec(text)?.[1];
  return `${text}\n${STATS_ADVICE[status] ?? lineAdvice(text) ?? STATS_UNANSWERED}`;
}

// LINE's messages when a menu cannot be linked to a user, and what each means for a trial.
const TRIAL_REFUSALS = [
  {
    message: "the rich menu doesn't exist",
    advice: `${MENU_NOT_AT_LINE}「LINEから一覧取得」で一覧を取り直し、LINEにある登録で試してください。`,
  },
  {
    message: 'must upload richmenu image before applying it to user',
    advice: 'このリッチメニューには画像がないため、スマホに表示できません。6枚の画像がそろった登録で試してください。',
  },
];

// LINE's "message" of an answer's body; '' when the body has none.
function answerMessage(body) {
  try {
    return asText(JSON.parse(body)?.message);
  } catch {
    return '';
  }
}

// A failed call of a phone trial (linking, asking or unlinking a user's menu) as the page shows
// it: its own text, and on the next line what it means. The general advice names creations and
// deletions for a 429, which these calls are not.
export function trialFailureText(errorText) {
  const text = asText(errorText);
  const answer = LINE_ANSWER.exec(text);
  const status = answer ? Number(answer[1]) : null;
  const refusal = status === 400 ? TRIAL_REFUSALS.find(({ message }) => answerMessage(answer[2]) === message) : null;
  const advice = refusal?.advice ?? (status === 429 ? TOO_MANY_QUESTIONS : lineAdvice(text));
  return advice === null ? text : `${text}\n${advice}`;
}
