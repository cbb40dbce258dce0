// The two help dialogs: the overview picture and the trouble help.

import { keepTabInside } from './dialog-focus.js';
import { els } from './elements.js';

const TROUBLE_HELP_FALLBACK =
  '登録JSONは、アプリが動かない時にcurlやCLIで手動登録するための設定控えです。docs/curl-registration.mdを確認してください。';

const overviewImageScroll = els.overviewHelpDialog.querySelector('.overview-image-scroll');

export function openOverviewHelp() {
  keepTabInside(els.overviewHelpDialog);
  els.overviewHelpDialog.showModal();
  // Every opening starts at the headline, wherever the picture was left.
  overviewImageScroll.scrollTop = 0;
}

// Clicks on the backdrop reach the dialog element itself, outside its box.
export function closeOverviewOnBackdrop(event) {
  const dialog = els.overviewHelpDialog;
  if (event.target !== dialog) return;
  const box = dialog.getBoundingClientRect();
  const outside =
    event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
  if (outside) dialog.close();
}

export function openTroubleHelp() {
  const dialog = els.troubleHelpDialog;
  if (typeof dialog.showModal === 'function') {
    keepTabInside(dialog);
    dialog.showModal();
  }
  else window.alert(TROUBLE_HELP_FALLBACK);
}
