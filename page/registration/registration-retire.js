// Section 5: once a set read back from section 6 has been registered anew, one button deletes
// the six menus it was read from, so that the old set is not left to be picked out of the list by
// memory. The store service goes on using the old ids until it is given the new file, which the
// confirmation says before anything goes.

import { BRIDGE_MISSING, bridgeInvoke } from '../base/bridge.js';
import { TOKEN_MISSING, readToken } from '../base/form.js';
import { takeLoadedSet } from '../base/loaded-set.js';
import { deleteMenusAfterAsking, readMarks } from '../menus/menu-deletion.js';
import { inUseWarning, retireQuestion } from '../menus/menu-groups.js';
import { addCleanupButton } from './stopped-cleanup.js';

// Answers what was done, or null when the user declined.
async function retire(set, button) {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  // Each id is forgotten once gone, so that a retry after a failure deletes the rest.
  const remaining = set.ids;
  const ids = [...remaining];
  // Its own question names the set and says that the store service may still use it.
  const questions = [retireQuestion(set.time, ids.length), inUseWarning(ids, await readMarks(token))];
  const deleted = await deleteMenusAfterAsking({
    token,
    ids,
    menus: set.menus,
    questions,
    relist: set.relist,
    onDeleted: (id) => remaining.splice(remaining.indexOf(id), 1),
  });
  if (!deleted) return null;
  button.remove();
  return `${set.time} の登録のリッチメニューをすべて削除しました。`;
}

// Called when a registration has completed: offers to retire the set it was read from.
export function offerRetiring() {
  const set = takeLoadedSet();
  if (set) addCleanupButton({ retireSet: set.stamp }, '以前の6件を削除', (button) => retire(set, button));
}
