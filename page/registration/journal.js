// The registration journal: from the first creation on, the run's identifier
// records are kept on disk in the very text of its FAILED file, replaced after
// every creation and upload, so that a run which dies (killed, crashed, power
// lost) leaves its ids behind. The native side owns the journal's name and
// folder; at the next start it turns a left journal into a FAILED file.

import { toJsonText } from '../core.js';

export function createJournal(invoke, timestamp) {
  return {
    save: (records) =>
      invoke('write_registration_journal', { timestamp, contents: toJsonText(records) }),
    remove: () => invoke('remove_registration_journal', { timestamp }),
  };
}

// The FAILED files made from journals that runs left behind, each with its
// records (null when its text is not a list).
export async function recoverJournals(invoke) {
  const recovered = await invoke('recover_registration_journals', {});
  return recovered.map(({ fileName, path, contents }) => ({
    fileName,
    path,
    records: recordsOf(contents),
  }));
}

function recordsOf(contents) {
  try {
    const records = JSON.parse(contents);
    return Array.isArray(records) ? records : null;
  } catch {
    return null;
  }
}
