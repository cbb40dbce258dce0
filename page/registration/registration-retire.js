// Section 5: once a set read back from section 6 has been registered anew, one button deletes
// the six menus it was read from, so that the old set is not left to be picked out of the list by
// memory. The store service goes on using the old ids until it is given the new file, which the
// confirmation says before anything goes.

import { BRIDGE_MISSING, bridgeInvoke } from '../base/bridge.js';
import { TOKEN_MISSING, readToken } from '../base/form.js';
import { takeLoadedSet } from '../base/loaded-set.js';
import { deleteMenusAfterAsking, readMarks } from '../menus/menu-deletion.js';
import { addCleanupButton } from './stopped-cleanup.js';

function question({ time, ids }) {
  return (
    `${time} の登録の${ids.length}件のリッチメニューをLINEから削除します。` +
    'コバロは、新しいIDのファイルを読み込むまで以前のIDを使い続けます。新しいIDをコバロに読み込んでから削除してください。よろしいですか？'
  );
}

async function retire(set, button) {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  // Each id is forgotten once gone, so that a retry after a failure deletes the rest.
  const remaining = set.ids;
  const deleted = await deleteMenusAfterAsking({
    token,
    ids: [...remaining],
    question: question(set),
    marks: await readMarks(token),
    relist: set.relist,
    onDeleted: (id) => remaining.splice(remaining.indexOf(id), 1),
  });
  if (deleted) button.remove();
}

// Called when a registration has completed: offers to retire the set it was read from.
export function offerRetiring() {
  const set = takeLoadedSet();
  if (set) addCleanupButton({ retireSet: set.stamp }, '以前の6件を削除', (button) => retire(set, button));
}
