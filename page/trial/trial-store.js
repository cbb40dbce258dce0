// What this computer keeps of phone trials: the owner's user id, so that it is not typed again,
// and the trial under way, so that a tool closed, crashed or killed during one still knows of it
// at the next start. The web view keeps nothing between runs, so both live in one file of the
// save folder, written whole (and replaced atomically by the native side) after every change.
// The token is never part of it.

import { bridgeInvoke } from '../base/bridge.js';
import { TRIAL_FILE_NAME, readTrialFile, trialFileText } from '../model/phone-trial.js';

let kept = { userId: null, trial: null };
// Writes go one after another, each with everything kept at its start, so that a later change
// never lands under an earlier one.
let writing = Promise.resolve();
const listeners = [];

// `listener(trial)` runs after every change of the trial under way in this run (null once none is).
export function onTrialChanged(listener) {
  listeners.push(listener);
}

// Reads the file once at start; resolves to what it keeps (nothing when there is no file).
// Rejects with the bridge's text when the file cannot be read.
export async function loadKept() {
  if (!bridgeInvoke) return kept;
  kept = readTrialFile(await bridgeInvoke('read_output_file', { filename: TRIAL_FILE_NAME }));
  return kept;
}

export const keptUserId = () => kept.userId;
export const currentTrial = () => kept.trial;

function write() {
  const contents = trialFileText(kept);
  writing = writing.catch(() => {}).then(() => bridgeInvoke('write_output_file', { filename: TRIAL_FILE_NAME, contents }));
  return writing;
}

// Keeps the user id (null forgets it); resolves once the file holds it.
export async function keepUserId(userId) {
  if (userId === kept.userId) return;
  kept = { ...kept, userId };
  await write();
}

// Keeps the trial under way (null: none is). Every part of the page sees the change at once; the
// promise rejects with the bridge's text when the file could not be written.
export async function keepTrial(trial) {
  kept = { ...kept, trial };
  for (const listener of listeners) listener(trial);
  await write();
}
