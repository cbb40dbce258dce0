// Section 5: after a registration stopped half-way, one button deletes the menus its FAILED file
// names, and those of the same registration that LINE created but whose answer never arrived (no
// file names them), so that a half-made set never has to be picked out of the list by hand.
// Also offered for a FAILED file found later: call offerCleanup with its name and records.

import { BRIDGE_MISSING, appDeleteRichMenu, appListRichMenus, bridgeInvoke } from '../base/bridge.js';
import { failureText, log } from '../base/feedback.js';
import { TOKEN_MISSING, readToken } from '../base/form.js';
import { registrationOfFile, unrecordedMenuIds } from '../menus/menu-groups.js';

const logOutput = document.getElementById('logOutput');

function buttonText(count) {
  return `作成済みの${count}件を削除`;
}

// The place of the clean-up buttons: right under the registration log.
function cleanupRow() {
  let row = document.getElementById('cleanupActions');
  if (!row) {
    row = document.createElement('div');
    row.id = 'cleanupActions';
    row.className = 'button-row cleanup-actions';
    logOutput.after(row);
  }
  return row;
}

function confirmation(failedFileName, count, unrecordedCount) {
  const unrecorded = unrecordedCount > 0 ? `記録にない${unrecordedCount}件を含みます。` : '';
  return `${failedFileName} に記録された${count}件のリッチメニューをLINEから削除します。${unrecorded}よろしいですか？`;
}

// The menus of the file's registration at LINE that its records do not hold.
async function unrecordedAtLine(token, failedFileName, recordedIds) {
  const stamp = registrationOfFile(failedFileName);
  if (stamp === null) return [];
  return unrecordedMenuIds(await appListRichMenus(token), new Set([stamp]), recordedIds);
}

// remaining: the recorded ids not deleted yet; recordedIds: all ids of the file.
async function deleteRemaining(failedFileName, recordedIds, remaining, button) {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  const unrecorded = await unrecordedAtLine(token, failedFileName, recordedIds);
  const queue = [...remaining, ...unrecorded];
  if (!window.confirm(confirmation(failedFileName, queue.length, unrecorded.length))) return;
  // One after another, each forgotten once gone, so that a retry after a failure deletes the rest.
  while (queue.length > 0) {
    const id = queue[0];
    log(`Deleting ${id}...`);
    await appDeleteRichMenu(token, id);
    queue.shift();
    if (remaining[0] === id) remaining.shift();
    button.textContent = buttonText(queue.length);
  }
  log(`${failedFileName} のリッチメニューをすべて削除しました（ファイルは残しています）。`);
  button.remove();
}

// Adds a danger button under the registration log, once per `data` (its first member names it);
// a click runs `run(button)` with the button disabled, and a failure goes into the log.
export function addCleanupButton(data, text, run) {
  const row = cleanupRow();
  const [[key, value]] = Object.entries(data);
  if ([...row.children].some((button) => button.dataset[key] === value)) return;
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'danger';
  Object.assign(button.dataset, data);
  button.textContent = text;
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      await run(button);
    } catch (error) {
      log(failureText(error));
    } finally {
      button.disabled = false;
    }
  });
  row.append(button);
}

// records: the FAILED file's entries; those with a richMenuId are the menus to delete.
export function offerCleanup(failedFileName, records) {
  const recordedIds = records.map((record) => record?.richMenuId).filter((id) => typeof id === 'string' && id !== '');
  if (recordedIds.length === 0) return;
  const remaining = [...recordedIds];
  addCleanupButton({ failedFile: failedFileName }, buttonText(remaining.length), (button) =>
    deleteRemaining(failedFileName, new Set(recordedIds), remaining, button),
  );
}
