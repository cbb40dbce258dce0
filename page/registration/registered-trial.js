// Section 5: "スマホで試す" for the set just registered, so the owner sees it on the phone before
// the store service gets its ids. Replaced by each registration's own.

import { els } from '../base/elements.js';
import { formatLocalTime, registrationTime } from '../menus/menu-groups.js';
import { trialChooser } from '../trial/trial-chooser.js';

// Called when a registration of `stamp` has completed with the six `ids` in status order.
export function offerTrying(stamp, ids) {
  const title = `${formatLocalTime(registrationTime(stamp))} の登録`;
  const chooser = trialChooser({ stamp, title, ids });
  chooser.id = 'registeredTrial';
  const before = document.getElementById('registeredTrial');
  if (before) before.replaceWith(chooser);
  else els.downloadIdsButton.closest('.export-step').append(chooser);
}
