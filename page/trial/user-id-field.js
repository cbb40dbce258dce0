// Section 1's "あなたのユーザーID（スマホで試す用）": checked as it is typed, kept on this computer
// once it is a user id (it is an identifier, not a secret; it goes nowhere but to LINE), and read
// by every trial, which refuses a missing or malformed one before any call. Its help shows the
// account's add-friend code on request.

import { els } from '../base/elements.js';
import { formatError } from '../base/feedback.js';
import { readToken } from '../base/form.js';
import { checkUserId } from '../model/phone-trial.js';
import { addFriendCode, showAddFriendCode } from './add-friend-qr.js';
import { keepUserId } from './trial-store.js';

const USER_ID_LABEL = 'あなたのユーザーID（スマホで試す用）';
const USER_ID_MISSING = `スマホで試すには、「${USER_ID_LABEL}」を入力してください。`;
const CODE_NEEDS_TOKEN = 'チャネルアクセストークンを入力すると、その公式アカウントの友だち追加QRコードを表示します。';

function showCheck(problem) {
  els.userIdCheck.textContent = problem ?? '';
  els.userIdCheck.hidden = problem === null;
  els.userIdInput.setAttribute('aria-invalid', String(problem !== null));
}

// The user id to try with; throws the Japanese reason when the field holds none.
export function userIdToTry() {
  const { userId, problem } = checkUserId(els.userIdInput.value);
  if (userId) return userId;
  showCheck(problem);
  throw new Error(problem ?? USER_ID_MISSING);
}

// Fills the help's place with the code of the token's account; says why when it cannot.
async function showCodeInHelp() {
  const place = els.addFriendCodeHelp;
  const token = readToken();
  if (!token) {
    place.textContent = CODE_NEEDS_TOKEN;
    return;
  }
  try {
    showAddFriendCode(place, await addFriendCode(token));
  } catch (error) {
    place.textContent = `QRコードを表示できませんでした: ${formatError(error)}`;
  }
}

// Whether the help's next opening is the page's own, with the code already in it.
let openedWithCode = false;

// After a trial that linked nothing: the help shows the same code, opened.
export function revealCodeInHelp(code) {
  showAddFriendCode(els.addFriendCodeHelp, code);
  if (els.addFriendCodeDetails.open) return;
  openedWithCode = true;
  els.addFriendCodeDetails.open = true;
}

// `userId`: the one kept on this computer, if any. A failed keeping is said under the field; the
// id typed is still used.
export function attachUserIdField(userId) {
  if (userId && els.userIdInput.value.trim() === '') els.userIdInput.value = userId;
  els.userIdInput.addEventListener('input', async () => {
    const { userId: typed, problem } = checkUserId(els.userIdInput.value);
    showCheck(problem);
    // A half-typed id forgets nothing; an emptied field forgets the kept one.
    if (problem !== null) return;
    try {
      await keepUserId(typed);
    } catch (error) {
      showCheck(`ユーザーIDをこのPCに保存できませんでした（次回また入力が必要です）: ${formatError(error)}`);
    }
  });
  els.addFriendCodeDetails.addEventListener('toggle', () => {
    if (els.addFriendCodeDetails.open && !openedWithCode) showCodeInHelp();
    openedWithCode = false;
  });
}
