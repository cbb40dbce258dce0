// The line at the top of the window while a menu is linked to the owner's phone: which status of
// which registration, that the store service's status switching does not reach that phone until
// the trial ends, and "試しを終える". A trial is never forgotten: the line stays until LINE says
// the phone has no linked menu.

import { els } from '../base/elements.js';

function trialText(trial) {
  return (
    `お試し中: あなたのスマホにステータス${trial.status}のメニュー（${trial.registrationTitle}）を表示しています。` +
    '試しを終えるまで、コバロのステータス切り替えはこのスマホに届きません。'
  );
}

// Shows `trial` (null: none) with `note` after it in `look` ('', 'ok', 'error', 'warning'); with
// neither the line is hidden.
export function showTrialLine(trial, note = '', look = '') {
  els.trialLineText.textContent = [trial ? trialText(trial) : '', note].filter((part) => part !== '').join('\n');
  els.trialLine.hidden = !trial && note === '';
  els.endTrialButton.hidden = !trial;
  for (const name of ['ok', 'error', 'warning']) els.trialLine.classList.toggle(name, look === name);
}
