// The settings file: what the editor holds, saved as JSON and loaded back, and the question
// before anything loaded replaces edits that were never kept.

import { emptyActionOverrides, validateConfig } from '../core.js';
import { collectActions, renderActions, renderTemplatePreview } from '../editor/editor.js';
import { els } from '../base/elements.js';
import { chosenNameLine, followChosenName } from '../base/file-picker.js';
import { formatError, setActionStatus } from '../base/feedback.js';
import { readChatBarText } from '../base/form.js';
import { pictureMakerHooks } from '../base/picture-maker-hooks.js';
import { BOX_LETTERS, hasUnkeptEdits, markKept, state } from '../base/state.js';

const REPLACING_EDITS = '保存も登録もしていない変更があります。読み込むと、今の編集内容が置き換わります。よろしいですか？';

// Asked once before loading replaces the editor: true when nothing would be lost or the user
// agreed.
export function mayReplaceEdits() {
  return !hasUnkeptEdits() || window.confirm(REPLACING_EDITS);
}

export function createConfig() {
  collectActions();
  return {
    template: els.templateSelect.value,
    chatBarText: readChatBarText(),
    images: state.files.map((file) => file?.name ?? ''),
    actions: state.actions,
    actionOverrides: state.actionOverrides,
    ...(state.pictureStyle ? { pictureStyle: state.pictureStyle } : {}),
  };
}

const isPlainRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// Only the box letters count; anything else in a loaded map would be carried
// along unseen into every later settings file.
function boxEntries(map) {
  return Object.entries(map).filter(([letter]) => BOX_LETTERS.includes(letter));
}

export function applyConfig(config) {
  validateConfig(config);
  els.templateSelect.value = config.template;
  // Taken as written: the field's length limit applies to typing only.
  if (config.chatBarText) els.chatBarTextInput.value = config.chatBarText;
  if (isPlainRecord(config.actions)) {
    state.actions = { ...state.actions, ...Object.fromEntries(boxEntries(config.actions)) };
  }
  state.actionOverrides = Object.hasOwn(config, 'actionOverrides')
    ? config.actionOverrides.map((overrides) => Object.fromEntries(boxEntries(overrides)))
    : emptyActionOverrides();
  if (isPlainRecord(config.pictureStyle)) {
    state.pictureStyle = config.pictureStyle;
    pictureMakerHooks.forgetPhoto();
  }
  renderTemplatePreview();
  renderActions();
  setActionStatus('設定ファイルを読み込みました。画像ファイルは再選択してください。', 'ok');
}

// The top bar's control keeps its own text as its button; the chosen file's name stands after
// it, as on every other file button, whether the load then goes ahead or not.
export function showChosenSettingsFile() {
  const chosen = chosenNameLine();
  chosen.classList.add('settings-file-name');
  els.loadConfigInput.closest('label').after(chosen);
  followChosenName(els.loadConfigInput, chosen);
}

// Answers the settings it put into the editor, or null when nothing was loaded.
export async function loadConfigFile() {
  const file = els.loadConfigInput.files?.[0];
  if (!file) return null;
  try {
    const config = JSON.parse(await file.text());
    // A file that would be refused asks nothing.
    validateConfig(config);
    if (!mayReplaceEdits()) {
      // The same file may be chosen again.
      els.loadConfigInput.value = '';
      return null;
    }
    applyConfig(config);
    markKept();
    return config;
  } catch (error) {
    setActionStatus(formatError(error), 'error');
    return null;
  }
}
