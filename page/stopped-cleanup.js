// Section 5: after a registration stopped half-way, one button deletes exactly the menus its
// FAILED file names, so that a half-made set never has to be picked out of the list by hand.
// Also offered for a FAILED file found later: call offerCleanup with its name and records.

import { BRIDGE_MISSING, appDeleteRichMenu, bridgeInvoke } from './bridge.js';
import { formatError, log } from './feedback.js';
import { TOKEN_MISSING, readToken } from './form.js';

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

async function deleteRemaining(failedFileName, remaining, button) {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  const question = `${failedFileName} に記録された${remaining.length}件のリッチメニューをLINEから削除します。よろしいですか？`;
  if (!window.confirm(question)) return;
  // One after another, each forgotten once gone, so that a retry after a failure deletes the rest.
  while (remaining.length > 0) {
    const id = remaining[0];
    log(`Deleting ${id}...`);
    await appDeleteRichMenu(token, id);
    remaining.shift();
    button.textContent = buttonText(remaining.length);
  }
  log(`${failedFileName} のリッチメニューをすべて削除しました（ファイルは残しています）。`);
  button.remove();
}

// Adds a danger button under the registration log, once per `data` (its first member names it);
// a click runs `run(button)` with the button disabled, and a failure is one line of the log.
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
      log(formatError(error));
    } finally {
      button.disabled = false;
    }
  });
  row.append(button);
}

// records: the FAILED file's entries; those with a richMenuId are the menus to delete.
export function offerCleanup(failedFileName, records) {
  const remaining = records.map((record) => record?.richMenuId).filter((id) => typeof id === 'string' && id !== '');
  if (remaining.length === 0) return;
  addCleanupButton({ failedFile: failedFileName }, buttonText(remaining.length), (button) =>
    deleteRemaining(failedFileName, remaining, button),
  );
}
