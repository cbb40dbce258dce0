// The page controller: starts the page and wires each control to the module that does its work.
// The editing state, the editor, the pictures, registration, the environment check and smoke test,
// exports and settings each live in a folder of their own; the page-wide functions are offered
// here too, where the rest of the page and its tests have always found them.

import { attachAccountLine } from './account/account.js';
import { SHELL_NAME, bridgeInvoke } from './base/bridge.js';
import {
  COMMON_SCOPE,
  collectActions,
  renderActions,
  renderChatBar,
  renderLabelCounts,
  renderTemplateOptions,
  renderTemplatePreview,
  togglePhoneView,
} from './editor/editor.js';
import { setBeforeDeletion } from './base/before-deletion.js';
import { els } from './base/elements.js';
import { runEnvironmentCheck, logEnvironmentStopped } from './environment/environment.js';
import { exportJson, saveConfigFile } from './registration/exports.js';
import { failureText, formatError, log, setRegisterReady } from './base/feedback.js';
import { closeOverviewOnBackdrop, openOverviewHelp, openTroubleHelp } from './base/help.js';
import { openPictureMaker } from './maker/picture-maker-opener.js';
import { handlePictureChange, renderImages, showRememberedPictures } from './pictures/pictures.js';
import { runPreCheck, runRegistration, startRecoveringLeftRegistrations } from './registration/registration.js';
import { placeAfter, placeBefore } from './base/result-lines.js';
import { loadConfigFile, showChosenSettingsFile } from './settings/settings.js';
import { runFullSmokeTest } from './environment/smoke-test.js';
import { noteEdit, state } from './base/state.js';
import { startPhoneTrials, unlinkBeforeDeletion } from './trial/trial.js';

export {
  BRIDGE_MISSING,
  SHELL_NAME,
  appCreateRichMenu,
  appDeleteRichMenu,
  appListRichMenus,
  appUploadRichMenuImage,
  bridgeInvoke,
} from './base/bridge.js';
export {
  actionsForMenu,
  collectActions,
  escapeHtml,
  renderActions,
  renderTemplateOptions,
  renderTemplatePreview,
} from './editor/editor.js';
export { logEnvironmentStopped, logStepFailure, runEnvStep, runEnvironmentCheck } from './environment/environment.js';
export { downloadJson, writeJson } from './registration/exports.js';
export { clearEnvLog, clearLog, envLog, formatError, log, setActionStatus, setRegisterReady } from './base/feedback.js';
export { TOKEN_MISSING, readToken } from './base/form.js';
export { readImageSize, renderImages, validateImageFile } from './pictures/pictures.js';
export { registerAll, validateAll } from './registration/registration.js';
export { applyConfig, createConfig } from './settings/settings.js';
export { runFullSmokeTest } from './environment/smoke-test.js';
export { state } from './base/state.js';
export { createSmokeTestImageBlob } from './pictures/test-picture.js';

// ---------------------------------------------------------------------------
// Registered menu list and deletion, in their own module loaded on first use

let menuListModule = null;

function menuList() {
  menuListModule ??= import('./menus/menu-list.js').then((module) => {
    // Each listing tells section 5's clean-up which registrations' menus LINE still holds.
    module.attachMenuList({
      afterListing: async (menus, files) => (await import('./registration/stopped-cleanup.js')).settleCleanups(menus, files),
    });
    module.onStatsAsked((set, sets) => openStats(set, sets).catch((error) => log(failureText(error))));
    return module;
  });
  return menuListModule;
}

export async function loadLineMenus() {
  // Shown before the module's first load, which the click would otherwise wait for silently.
  els.menuList.textContent = 'Loading...';
  return (await menuList()).loadLineMenus();
}

export async function deleteSelectedMenus() {
  return (await menuList()).deleteSelectedMenus();
}

// The statistics, loaded on the first "タップ数を見る" or deletion. Asked for by address: the
// shipped page holds them apart from its bundle (cmake/shipped_page.cmake).
const STATS_MODULE = '/stats/stats.js';
let statsModule = null;

function stats() {
  statsModule ??= import(new URL(STATS_MODULE, document.baseURI).href);
  statsModule.catch(() => {
    statsModule = null;
  });
  return statsModule;
}

async function openStats(set, sets) {
  return (await stats()).openStatsView(set, els.menuList, sets);
}

// Every deletion keeps the deleted menus' statistics in a file first.
async function keepFiguresBeforeDeletion(token, menus) {
  return (await stats()).keepFiguresBeforeDeletion(token, menus);
}

// Failures of the list section are one line in the registration log.
function logFailureOf(run) {
  return () => run().catch((error) => log(failureText(error)));
}

// ---------------------------------------------------------------------------
// Event wiring

function attachEditorHandlers() {
  els.templateSelect.addEventListener('change', () => {
    setRegisterReady(false);
    renderTemplatePreview();
    renderActions();
  });
  els.previewImageSelect.addEventListener('change', renderTemplatePreview);
  els.phoneViewButton.addEventListener('click', togglePhoneView);
  els.actionScopeSelect.addEventListener('change', () => {
    if (els.actionScopeSelect.value !== COMMON_SCOPE) {
      els.previewImageSelect.value = els.actionScopeSelect.value;
    }
    renderActions();
    renderTemplatePreview();
  });
  // The cards are not rebuilt while typing, so the field keeps its focus and caret.
  els.actionList.addEventListener('input', () => {
    setRegisterReady(false);
    collectActions();
    renderTemplatePreview();
    renderLabelCounts();
  });
  els.actionList.addEventListener('change', (event) => {
    if (!event.target.matches('[data-action-override]')) return;
    collectActions();
    renderActions();
    renderTemplatePreview();
  });
  els.tokenInput.addEventListener('input', () => setRegisterReady(false));
  els.chatBarTextInput.addEventListener('input', () => {
    setRegisterReady(false);
    renderChatBar();
  });
  // What the user changes in the settings is an edit not kept yet (pictures count where they are taken).
  for (const control of [els.templateSelect, els.actionList, els.chatBarTextInput]) control.addEventListener('input', noteEdit);
}

function attachPictureHandlers() {
  els.imageList.addEventListener('change', handlePictureChange);
  els.pictureMakerButton.addEventListener('click', () => openPictureMaker().catch((error) => log(formatError(error))));
}

function attachRegistrationHandlers() {
  els.validateButton.addEventListener('click', runPreCheck);
  els.registerButton.addEventListener('click', runRegistration);
  els.downloadIdsButton.addEventListener('click', () =>
    exportJson('richmenu-ids.json', () => state.ids, placeAfter(els.downloadIdsButton)),
  );
  els.downloadBodiesButton.addEventListener('click', () =>
    exportJson('richmenu-bodies.json', () => state.bodies, placeBefore(els.downloadBodiesButton)),
  );
  els.saveConfigButton.addEventListener('click', saveConfigFile);
  showChosenSettingsFile();
  // The file keeps only the pictures' names: the cards say which one each remembers.
  els.loadConfigInput.addEventListener('change', async () => {
    const loaded = await loadConfigFile();
    if (loaded) showRememberedPictures(loaded.images);
  });
}

function attachEnvironmentHandlers() {
  els.envCheckButton.addEventListener('click', () => runEnvironmentCheck().catch(logEnvironmentStopped));
  els.fullSmokeTestButton.addEventListener('click', () => runFullSmokeTest().catch(logEnvironmentStopped));
}

function attachMenuHandlers() {
  els.loadMenusButton.addEventListener('click', logFailureOf(loadLineMenus));
  els.deleteMenusButton.addEventListener('click', logFailureOf(deleteSelectedMenus));
}

function attachHelpHandlers() {
  els.overviewHelpButton.addEventListener('click', openOverviewHelp);
  els.overviewHelpDialog.addEventListener('click', closeOverviewOnBackdrop);
  els.troubleHelpButton.addEventListener('click', openTroubleHelp);
}

// ---------------------------------------------------------------------------
// Start-up

function start() {
  els.runtimeStatus.textContent = bridgeInvoke
    ? `Runtime: ${SHELL_NAME} command bridge is available.`
    : `Runtime: ${SHELL_NAME} command bridge is NOT available. Reinstall the latest build.`;
  renderTemplateOptions();
  renderTemplatePreview();
  renderImages();
  renderActions();
  attachEditorHandlers();
  attachPictureHandlers();
  attachRegistrationHandlers();
  attachEnvironmentHandlers();
  attachMenuHandlers();
  attachHelpHandlers();
  // The figures are kept before the phone is unlinked: a deletion the user declines there leaves
  // the phone's trial on.
  setBeforeDeletion(keepFiguresBeforeDeletion, unlinkBeforeDeletion);
  if (bridgeInvoke) {
    attachAccountLine({ tokenInput: els.tokenInput, line: els.accountStatus, invoke: bridgeInvoke, describeError: formatError });
  }
  startRecoveringLeftRegistrations();
  startPhoneTrials();
}

start();
