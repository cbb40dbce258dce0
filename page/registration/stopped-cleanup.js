// Section 5: after a registration stopped half-way, one button deletes the menus its FAILED file
// names, and those of the same registration that LINE created but whose answer never arrived (no
// file names them), so that a half-made set never has to be picked out of the list by hand.
// Also offered for a FAILED file found later: call offerCleanup with its name and records.

import { BRIDGE_MISSING, appDeleteRichMenu, appListRichMenus, bridgeInvoke } from '../base/bridge.js';
import { failureText, log } from '../base/feedback.js';
import { TOKEN_MISSING, readToken } from '../base/form.js';
import { announceDeleted, announceMenusChanged, deletedCount } from '../base/menu-changes.js';
import { placeAfter, showResult } from '../base/result-lines.js';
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

// remaining: the recorded ids not deleted yet; recordedIds: all ids of the file. Answers what was
// done, or null when the user declined.
async function deleteRemaining(failedFileName, recordedIds, remaining, button) {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  const unrecorded = await unrecordedAtLine(token, failedFileName, recordedIds);
  const queue = [...remaining, ...unrecorded];
  if (!window.confirm(confirmation(failedFileName, queue.length, unrecorded.length))) return null;
  // One after another, each forgotten once gone, so that a retry after a failure deletes the rest.
  while (queue.length > 0) {
    const id = queue[0];
    log(`Deleting ${id}...`);
    await appDeleteRichMenu(token, id);
    announceDeleted(id);
    queue.shift();
    if (remaining[0] === id) remaining.shift();
    button.textContent = buttonText(queue.length);
  }
  const done = `${failedFileName} のリッチメニューをすべて削除しました（ファイルは残しています）。`;
  log(done);
  button.remove();
  announceMenusChanged();
  return done;
}

// What a clean-up came to, under the row of its buttons.
function showCleanupResult(text, look) {
  showResult('cleanup', placeAfter(cleanupRow()), text, look);
}

// Adds a danger button under the registration log, once per `data` (its first member names it);
// a click runs `run(button)` with the button disabled. What the run answers (null when the user
// declined) and a failure, which goes into the log too, are shown under the buttons. A run that
// succeeds has the list on screen fetched again itself.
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
    const deletedBefore = deletedCount();
    try {
      const done = await run(button);
      if (done) showCleanupResult(done, 'ok');
    } catch (error) {
      log(failureText(error));
      showCleanupResult(failureText(error), 'error');
      // The menus deleted before the failure are gone all the same.
      if (deletedCount() !== deletedBefore) announceMenusChanged();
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
