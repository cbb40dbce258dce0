// The line under the token field that names the LINE account a token belongs
// to, so that a token of another shop or a test channel is noticed before
// anything is registered. The token goes only into the bridge call.

import { accountText, tokenRefusalText, withLineAdvice } from '../model/line-answers.js';

// Long enough not to ask LINE at every key stroke while a token is typed.
const TYPING_PAUSE_MS = 500;
const PASTED = new Set(['insertFromPaste', 'insertFromDrop']);

const ACCOUNT_CHECKING = '登録先を確認しています…';

// line: the element that shows the account; invoke: the bridge's invoke;
// describeError(error): the text of a failed call.
export function attachAccountLine({ tokenInput, line, invoke, describeError }) {
  let pending = null;
  // Only the answer for the latest token may be shown: each check carries the
  // number it was started under, and every change of the field counts up.
  let latest = 0;
  let lastToken = '';

  const show = (text, look = '') => {
    line.textContent = text;
    line.hidden = text === '';
    line.classList.toggle('ok', look === 'ok');
    line.classList.toggle('error', look === 'error');
  };

  async function check(token, number) {
    let text;
    let look;
    try {
      text = `登録先: ${accountText(await invoke('get_bot_info', { token }))}`;
      look = 'ok';
    } catch (error) {
      text = withLineAdvice(tokenRefusalText(describeError(error)));
      look = 'error';
    }
    if (number === latest) show(text, look);
  }

  tokenInput.addEventListener('input', (event) => {
    const token = tokenInput.value.trim();
    const pasted = PASTED.has(event.inputType);
    // Spaces around the token do not change which account it names.
    if (token === lastToken && !pasted) return;
    lastToken = token;
    latest += 1;
    clearTimeout(pending);
    if (token === '') {
      show('');
      return;
    }
    show(ACCOUNT_CHECKING);
    const number = latest;
    if (pasted) check(token, number);
    else pending = setTimeout(() => check(token, number), TYPING_PAUSE_MS);
  });
}
