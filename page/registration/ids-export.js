// "③richMenuIdを書き出し" hands the store service the file it switches the shop's menu by, so it
// offers only a complete set: six menus, each with its picture, none of them deleted by this tool
// since. A partial or deleted set loaded there breaks the switching. While the button cannot
// export, the line beside it says what would let it.

import { els } from '../base/elements.js';
import { onDeleted, wasDeleted } from '../base/menu-changes.js';
import { STATUS_COUNT, state } from '../base/state.js';

const IDS_EXPORT_HINTS = Object.freeze({
  waiting: '6件の登録が終わると書き出せます',
  stopped: '登録が途中で停止したため書き出せません。6件の登録が終わると書き出せます',
  deleted: '登録したリッチメニューをLINEから削除したため書き出せません。6件の登録が終わると書き出せます',
});

// Whether the run that made the lists stopped before its sixth picture.
let listsOfStoppedRun = false;

function isCompleteSet(records) {
  return records.length === STATUS_COUNT && records.every((record) => record.uploadStatus === 'ready');
}

// Why the ids cannot be exported now; null when they can.
function blockedBecause() {
  if (state.ids.some((record) => wasDeleted(record.richMenuId))) return 'deleted';
  if (isCompleteSet(state.ids)) return null;
  return listsOfStoppedRun ? 'stopped' : 'waiting';
}

function showIdsExport() {
  const reason = blockedBecause();
  els.downloadIdsButton.disabled = reason !== null;
  // Emptied when hidden too: it describes the button to assistive technology.
  els.idsExportHint.hidden = reason === null;
  els.idsExportHint.textContent = reason === null ? '' : IDS_EXPORT_HINTS[reason];
}

// A registration has emptied the lists, stopped, or made all six.
export function followRegistration({ stopped }) {
  listsOfStoppedRun = stopped;
  showIdsExport();
}

onDeleted(showIdsExport);
