// "スマホで試す" of one registered set: the six statuses to choose from, the button, and what the
// last try came to, with the account's add-friend code beside it when nothing was linked.
// Section 6 gives one to each complete registration, section 5 to the set just registered.

import { element } from '../base/elements.js';
import { log } from '../base/feedback.js';
import { readToken } from '../base/form.js';
import { STATUS_COUNT } from '../base/state.js';
import { addFriendCode, showAddFriendCode } from './add-friend-qr.js';
import { trialFailure, tryStatus } from './trial.js';
import { revealCodeInHelp } from './user-id-field.js';

const TRY_TEXT = 'スマホで試す';
const ASKING = 'LINEに確認しています…';

function statusSelect(title) {
  const select = element('select', 'trial-status');
  select.setAttribute('aria-label', `試すステータス（${title}）`);
  for (let status = 1; status <= STATUS_COUNT; status += 1) {
    const option = element('option', '', `ステータス${status}`);
    option.value = String(status);
    select.append(option);
  }
  return select;
}

// The account's add-friend code beside the explanation and in the user id's help.
async function showCodeBeside(place) {
  try {
    const code = await addFriendCode(readToken());
    showAddFriendCode(place, code);
    revealCodeInHelp(code);
  } catch (error) {
    place.textContent = `QRコードを表示できませんでした: ${trialFailure(error)}`;
  }
}

// set: {stamp, title, ids} with the six menus' ids in status order.
export function trialChooser(set) {
  const group = element('div', 'trial-chooser');
  group.setAttribute('role', 'group');
  group.setAttribute('aria-label', `${TRY_TEXT}（${set.title}）`);
  group.dataset.trialOf = set.stamp;
  const select = statusSelect(set.title);
  const button = element('button', 'trial-button', TRY_TEXT);
  button.type = 'button';
  const result = element('div', 'trial-result');
  result.setAttribute('role', 'status');
  const said = element('p', 'result-line');
  const code = element('div', 'trial-code');
  result.append(said, code);

  const say = (text, look = '') => {
    said.textContent = text;
    said.classList.toggle('ok', look === 'ok');
    said.classList.toggle('error', look === 'error');
  };

  button.addEventListener('click', async () => {
    button.disabled = true;
    code.replaceChildren();
    say(ASKING);
    try {
      const { text, look, linked } = await tryStatus(set, Number(select.value));
      say(text, look);
      if (!linked) await showCodeBeside(code);
    } catch (error) {
      say(trialFailure(error), 'error');
      log(trialFailure(error));
    } finally {
      button.disabled = false;
    }
  });
  group.append(select, button, result);
  return group;
}
