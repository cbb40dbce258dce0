// The one editing state: the six status pictures, the actions and what the last registration made.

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
