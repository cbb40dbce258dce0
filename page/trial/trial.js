// Trying a status menu on the owner's phone: link it to the owner's LINE user, then ask LINE which
// menu the user has, and only when LINE names the same menu is it a trial. LINE answers a link
// with success even when it linked nothing (the user is not a friend of the account, or the id
// belongs to another provider), so its answer to the question is the truth about every trial:
// when the user's phone shows the normal menu again, when a trial kept from an earlier run is
// still on, and whether a menu about to be deleted is on the phone.

import { BRIDGE_MISSING, bridgeInvoke } from '../base/bridge.js';
import { els } from '../base/elements.js';
import { formatError, log } from '../base/feedback.js';
import { TOKEN_MISSING, readToken } from '../base/form.js';
import { trialFailureText } from '../model/line-answers.js';
import { showTrialLine } from './trial-line.js';
import { currentTrial, keepTrial, keptUserId, loadKept, onTrialChanged } from './trial-store.js';
import { attachUserIdField, userIdToTry } from './user-id-field.js';

const triedText = (status) => `あなたのスマホにステータス${status}のメニューを表示しました（お試し中）`;
const NOT_LINKED =
  'スマホにメニューを表示できませんでした（お試しは始まっていません）。LINEは受け付けましたが、このユーザーにはメニューがリンクされていません。' +
  'よくある原因は、お試しに使うスマホのLINEでこの公式アカウントを友だち追加していないこと、または別のプロバイダーのチャネルの「あなたのユーザーID」を入力したことです。' +
  'QRコードをそのスマホで読み取って友だち追加するか、このチャネルの「あなたのユーザーID」を入れ直してから、もう一度お試しください。';
const ENDED = 'お試しを終えました。スマホには通常のメニュー（コバロが切り替えるメニュー）が表示されます。';
const ENDED_ELSEWHERE = '前回のお試しは終わっていました（LINEでは、このユーザーにリンクされたメニューはありません）。記録を消しました。';
const KEPT_UNCONFIRMED = '前回の記録から表示しています。チャネルアクセストークンを入力すると、LINEに確認します。';
const OTHER_USER_TRIAL = '別のユーザーIDでお試し中です。先に画面上部の「試しを終える」を押してください。';
const NOT_KEPT = 'お試しの記録をこのPCに保存できませんでした。ツールを閉じる前に「試しを終える」を押してください';

function otherMenuNote(richMenuId) {
  return (
    `LINEでは、このユーザーにお試しとは別のメニュー（${richMenuId}）がリンクされています。ツールはこのリンクを外していません。` +
    'リンクがある間、コバロのステータス切り替えはこのスマホに届きません。「試しを終える」を押すと、このリンクも外れます。'
  );
}

export const trialFailure = (error) => trialFailureText(formatError(error));

function tokenToUse() {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  return token;
}

const linkedMenuOf = (token, userId) => bridgeInvoke('get_user_rich_menu', { token, userId });

// Keeps the trial (or its end) in the file; a failed write is said on the line, since the phone
// shows what LINE has all the same.
async function keepOrSay(trial, note = '', look = '') {
  try {
    await keepTrial(trial);
    showTrialLine(trial, note, look);
  } catch (error) {
    showTrialLine(trial, `${note ? `${note}\n` : ''}${NOT_KEPT}: ${formatError(error)}`, 'error');
  }
}

// LINE's answer of the menu linked to the kept trial's user: none ends it, its own menu keeps it,
// another menu is reported and left linked.
async function followLineAnswer(linked, endedNote) {
  const trial = currentTrial();
  if (linked === null) {
    await keepOrSay(null, endedNote, 'ok');
    return;
  }
  if (linked === trial.richMenuId) showTrialLine(trial);
  else showTrialLine(trial, otherMenuNote(linked), 'warning');
}

// Links status `status` (1–6) of `set` ({stamp, title, ids}) to the user and asks LINE which menu
// the user has. Answers {text, look, linked}: linked false when LINE names another menu or none.
export async function tryStatus(set, status) {
  const userId = userIdToTry();
  const token = tokenToUse();
  // The trial of another user would be forgotten with their phone still showing it.
  if (currentTrial() && currentTrial().userId !== userId) throw new Error(OTHER_USER_TRIAL);
  const richMenuId = set.ids[status - 1];
  await bridgeInvoke('link_rich_menu_to_user', { token, userId, richMenuId });
  const linked = await linkedMenuOf(token, userId);
  if (linked === richMenuId) {
    await keepOrSay({ userId, richMenuId, status, registration: set.stamp, registrationTitle: set.title });
    return { text: triedText(status), look: 'ok', linked: true };
  }
  // A trial kept for this user is what LINE says of it now.
  if (currentTrial()?.userId === userId) await followLineAnswer(linked, ENDED);
  return { text: NOT_LINKED, look: 'error', linked: false };
}

// "試しを終える": unlinks the trial's user and asks LINE again; the line says what came of it.
export async function endTrial() {
  const trial = currentTrial();
  if (!trial) return;
  els.endTrialButton.disabled = true;
  try {
    const token = tokenToUse();
    await bridgeInvoke('unlink_rich_menu_from_user', { token, userId: trial.userId });
    await followLineAnswer(await linkedMenuOf(token, trial.userId), ENDED);
    if (!currentTrial()) log(ENDED);
  } catch (error) {
    showTrialLine(trial, trialFailure(error), 'error');
    log(trialFailure(error));
  } finally {
    els.endTrialButton.disabled = false;
  }
}

// Before menus are deleted (`menus`: LINE's objects of those about to go): a kept user whose phone
// shows one of them is unlinked first, as LINE asks, and the log says so. A failed question or
// unlink throws, which stops that deletion.
export async function unlinkBeforeDeletion(token, menus) {
  const going = new Set(menus.map((menu) => menu?.richMenuId));
  const users = [...new Set([currentTrial()?.userId, keptUserId()])].filter(Boolean);
  for (const userId of users) {
    let linked;
    try {
      linked = await linkedMenuOf(token, userId);
    } catch (error) {
      throw new Error(`スマホに表示中のメニューを確認できなかったため、削除しませんでした: ${formatError(error)}`);
    }
    if (!going.has(linked)) continue;
    log(`削除するメニュー（${linked}）があなたのスマホに表示されているため、先にリンクを外します。`);
    try {
      await bridgeInvoke('unlink_rich_menu_from_user', { token, userId });
    } catch (error) {
      throw new Error(`スマホのメニューのリンクを外せなかったため、削除しませんでした: ${formatError(error)}`);
    }
    log('リンクを外しました。スマホには通常のメニューが表示されます。');
    if (currentTrial()?.userId === userId) await keepOrSay(null, ENDED, 'ok');
  }
  return true;
}

const TYPING_PAUSE_MS = 500;
const PASTED = new Set(['insertFromPaste', 'insertFromDrop']);

// A trial kept from an earlier run is shown from the record at once, and LINE is asked about it
// once the token is entered; a question that fails is asked again at the token's next change.
function confirmOnceTokenEntered() {
  let pending = null;
  let asking = false;
  let confirmed = false;
  const ask = async () => {
    const trial = currentTrial();
    const token = readToken();
    if (!trial || !token || asking) return;
    asking = true;
    try {
      await followLineAnswer(await linkedMenuOf(token, trial.userId), '');
      confirmed = true;
      if (!currentTrial()) log(ENDED_ELSEWHERE);
    } catch (error) {
      showTrialLine(trial, `${KEPT_UNCONFIRMED}\n${trialFailure(error)}`, 'error');
    } finally {
      asking = false;
    }
  };
  els.tokenInput.addEventListener('input', (event) => {
    if (confirmed || !currentTrial()) return;
    clearTimeout(pending);
    pending = setTimeout(ask, PASTED.has(event.inputType) ? 0 : TYPING_PAUSE_MS);
  });
  // A trial started or ended in this run needs no question about the record.
  onTrialChanged(() => {
    confirmed = true;
  });
  return ask;
}

// At start: the field gets the kept user id, the line the kept trial.
export async function startPhoneTrials() {
  els.endTrialButton.addEventListener('click', endTrial);
  let kept = { userId: null, trial: null };
  try {
    kept = await loadKept();
  } catch (error) {
    log(`スマホで試す記録を読めませんでした: ${formatError(error)}`);
  }
  attachUserIdField(kept.userId);
  const confirm = confirmOnceTokenEntered();
  if (kept.trial) {
    showTrialLine(kept.trial, KEPT_UNCONFIRMED, 'warning');
    // A token typed while the record was being read is not typed again.
    confirm();
  }
}
