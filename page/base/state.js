// The one editing state: the six status pictures, the actions, what the last registration made,
// and whether the editor holds edits not kept since.

import { emptyActionOverrides, emptyActions } from '../core.js';

export const STATUS_COUNT = 6;
export const BOX_LETTERS = ['A', 'B', 'C', 'D', 'E', 'F'];

export const state = {
  files: Array.from({ length: STATUS_COUNT }, () => null),
  fileMeta: Array.from({ length: STATUS_COUNT }, () => null),
  actions: emptyActions(),
  actionOverrides: emptyActionOverrides(),
  previewUrls: Array.from({ length: STATUS_COUNT }, () => ''),
  ids: [],
  bodies: [],
  // The made pictures' design, as the settings file holds it; null until the maker or a file sets it.
  pictureStyle: null,
};

// Edits since the editor's content was last kept: saved as a settings file, loaded from one or
// from a registration, or registered (a registration keeps its settings beside its ids). Counted,
// not flagged, so that an edit made while a save or a registration was under way still counts.
let editCount = 0;
let keptEditCount = 0;

export function noteEdit() {
  editCount += 1;
}

export function editsSoFar() {
  return editCount;
}

// The editor's content as it was after `count` edits has been kept; a later keeping already
// known stays.
export function markKept(count = editCount) {
  keptEditCount = Math.max(keptEditCount, count);
}

export function hasUnkeptEdits() {
  return editCount !== keptEditCount;
}
