// Section 5: after a registration stopped half-way, one button deletes the menus its FAILED file
// names, and those of the same registration that LINE created but whose answer never arrived (no
// file names them), so that a half-made set never has to be picked out of the list by hand.
// Also offered for a FAILED file found later: call offerCleanup with its name and records. A
// registration that stopped or died before any creation answer arrived has no FAILED file; its
// kept settings stand for it, and the button is offered once LINE's list shows menus of it.

import { BRIDGE_MISSING, appDeleteRichMenu, appListRichMenus, bridgeInvoke } from '../base/bridge.js';
import { beforeDeletion } from '../base/before-deletion.js';
import { failureText, log } from '../base/feedback.js';
import { TOKEN_MISSING, readToken } from '../base/form.js';
import { announceDeleted, announceMenusChanged, deletedCount } from '../base/menu-changes.js';
import { placeAfter, showResult } from '../base/result-lines.js';
import { formatLocalTime, registrationOf, registrationOfFile, registrationsWithoutRecords, unrecordedMenuIds } from '../menus/menu-groups.js';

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

// What the clean-up of a FAILED file asks and says when done.
function failedFileTexts(failedFileName) {
  return {
    question(count, unrecordedCount) {
      const unrecorded = unrecordedCount > 0 ? `記録にない${unrecordedCount}件を含みます。` : '';
      return `${failedFileName} に記録された${count}件のリッチメニューをLINEから削除します。${unrecorded}よろしいですか？`;
    },
    done: `${failedFileName} のリッチメニューをすべて削除しました（ファイルは残しています）。`,
  };
}

// The same for a registration that left only its settings: no file records its menus, so it is
// named by its time, as section 6 names it.
function settingsTexts(time) {
  const registration = `${formatLocalTime(time)} の登録`;
  return {
    question: (count) => `${registration}で作成された、記録にない${count}件のリッチメニューをLINEから削除します。よろしいですか？`,
    done: `${registration}のリッチメニューをすべて削除しました。`,
    nothingLeft: `${registration}のリッチメニューはLINEに残っていません。`,
  };
}

// The menus of the file's registration at LINE that its records do not hold, and LINE's list.
async function unrecordedAtLine(token, fileName, recordedIds) {
  const stamp = registrationOfFile(fileName);
  if (stamp === null) return { unrecorded: [], listed: [] };
  const listed = await appListRichMenus(token);
  return { unrecorded: unrecordedMenuIds(listed, new Set([stamp]), recordedIds), listed };
}

// remaining: the recorded ids not deleted yet; recordedIds: all ids of the file. Answers what was
// done, or null when the user declined.
async function deleteRemaining(fileName, recordedIds, remaining, button, texts) {
  if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
  const token = readToken();
  if (!token) throw new Error(TOKEN_MISSING);
  const { unrecorded, listed } = await unrecordedAtLine(token, fileName, recordedIds);
  const queue = [...remaining, ...unrecorded];
  if (queue.length === 0) {
    log(texts.nothingLeft);
    button.remove();
    return texts.nothingLeft;
  }
  if (!window.confirm(texts.question(queue.length, unrecorded.length))) return null;
  if (!(await beforeDeletion(token, listed.filter((menu) => queue.includes(menu?.richMenuId))))) return null;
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
  log(texts.done);
  button.remove();
  announceMenusChanged();
  return texts.done;
}

// What a clean-up came to, under the row of its buttons.
function showCleanupResult(text, look) {
  showResult('cleanup', placeAfter(cleanupRow()), text, look);
}

// Adds a danger button under the registration log, once per `data` (its first member names it),
// and answers it (the one offered before, if any); a click runs `run(button)` with the button
// disabled. What the run answers (null when the user declined) and a failure, which goes into the
// log too, are shown under the buttons. A run that succeeds has the list on screen fetched again
// itself.
export function addCleanupButton(data, text, run) {
  const row = cleanupRow();
  const [[key, value]] = Object.entries(data);
  const offered = [...row.children].find((button) => button.dataset[key] === value);
  if (offered) return offered;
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
  return button;
}

// records: the FAILED file's entries; those with a richMenuId are the menus to delete.
export function offerCleanup(failedFileName, records) {
  const recordedIds = records.map((record) => record?.richMenuId).filter((id) => typeof id === 'string' && id !== '');
  if (recordedIds.length === 0) return;
  const remaining = [...recordedIds];
  addCleanupButton({ failedFile: failedFileName }, buttonText(remaining.length), (button) =>
    deleteRemaining(failedFileName, new Set(recordedIds), remaining, button, failedFileTexts(failedFileName)),
  );
}

// registration: {fileName, time, ids} as registrationsWithoutRecords gives it. Offered again, the
// button counts what LINE holds now.
function offerSettingsCleanup({ fileName, time, ids }) {
  const button = addCleanupButton({ settingsFile: fileName }, buttonText(ids.length), (clicked) =>
    deleteRemaining(fileName, new Set(), [], clicked, settingsTexts(time)),
  );
  button.textContent = buttonText(ids.length);
}

// After a registration stopped before any creation answer arrived: LINE may still have made a
// menu, and its list tells. Never fails: when LINE cannot be asked (likely why the run stopped),
// section 6's list offers the same clean-up later.
export async function offerCleanupWithoutRecords(settingsFileName) {
  const token = readToken();
  if (!bridgeInvoke || !token) return;
  try {
    const menus = await appListRichMenus(token);
    for (const registration of registrationsWithoutRecords(menus, [{ name: settingsFileName, ids: [] }])) {
      offerSettingsCleanup(registration);
    }
  } catch {
    // Nothing is lost: the menus stay at LINE, and section 6 marks them.
  }
}

// After section 6 has listed LINE's menus with the saved files of registrations ([{name, ids}]):
// offers the clean-up of each registration that left only its settings while LINE holds menus of
// it, and takes away the clean-up of every registration LINE holds no menu of any more.
export function settleCleanups(menus, files) {
  for (const registration of registrationsWithoutRecords(menus, files)) offerSettingsCleanup(registration);
  const held = new Set(menus.map((menu) => registrationOf(menu?.name)?.stamp));
  for (const button of document.querySelectorAll('#cleanupActions button')) {
    const stamp = registrationOfFile(button.dataset.failedFile ?? button.dataset.settingsFile ?? '');
    if (stamp !== null && !held.has(stamp)) button.remove();
  }
}
