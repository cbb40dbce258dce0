// Deleting registered menus: the marks that warn before a menu the shop uses goes, the questions,
// and the deletion one menu after another with a log line each. Section 6's deletion and the
// retiring of a set read back for editing both go through here.

import { appDeleteRichMenu, bridgeInvoke } from '../base/bridge.js';
import { beforeDeletion } from '../base/before-deletion.js';
import { log } from '../base/feedback.js';
import { announceDeleted } from '../base/menu-changes.js';
import {
  FAILED_FILE_NAME,
  LATEST_FILE_NAME,
  LOADED_FILE_NAME,
  idsOfLoadedText,
  idsOfRecordsText,
  isSettingsFile,
  markSources,
  registrationOfFile,
} from './menu-groups.js';

async function idsInSavedFile(filename, idsOfText = idsOfRecordsText) {
  const text = await bridgeInvoke('read_output_file', { filename });
  return text === null ? [] : idsOfText(text);
}

// The saved files of registrations (kept settings, journals, history and FAILED files), each with
// the ids it holds; kept settings hold none and are not read.
async function registrationFiles() {
  const names = (await bridgeInvoke('list_output_files', {})) ?? [];
  const wanted = names.filter((name) => FAILED_FILE_NAME.test(name) || registrationOfFile(name) !== null);
  return Promise.all(wanted.map(async (name) => ({ name, ids: isSettingsFile(name) ? [] : await idsInSavedFile(name) })));
}

// What the marks are read from: the default menu, the newest ids file, the set the owner said the
// store service has loaded, and the saved files of registrations (markSources turns them into the
// marks of listed menus).
export async function readSavedRecords(token) {
  const [defaultId, latestIds, loadedIds, files] = await Promise.all([
    bridgeInvoke('get_default_rich_menu', { token }),
    idsInSavedFile(LATEST_FILE_NAME),
    idsInSavedFile(LOADED_FILE_NAME, idsOfLoadedText),
    registrationFiles(),
  ]);
  return { defaultId, latestIds, loadedIds, files };
}

// The marks that warn before a deletion: the sets the store service may use, the default menu,
// left by a stopped run.
export async function readMarks(token) {
  return markSources([], await readSavedRecords(token));
}

// Asks each of `questions` that is not null, in order; keeps the statistics of `menus` (LINE's
// objects of the ids, as far as known); then deletes `ids` one after another, each
// named in the log and reported to `onDeleted`, and lists the menus again with `relist`. The first
// failure stops before the list is fetched again. False when the user declined.
export async function deleteMenusAfterAsking({ token, ids, menus, questions, relist, onDeleted = () => {} }) {
  for (const question of questions) {
    if (question !== null && !window.confirm(question)) return false;
  }
  if (!(await beforeDeletion(token, menus))) return false;
  for (const id of ids) {
    log(`Deleting ${id}...`);
    await appDeleteRichMenu(token, id);
    announceDeleted(id);
    onDeleted(id);
  }
  await relist();
  log('Delete done.');
  return true;
}
