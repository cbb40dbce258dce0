// The page controller: owns the one editing state, draws the editor from it,
// checks the status pictures and talks to the native side through the shell's
// command bridge. The rich menu rules themselves live in core.js.

import {
  MAX_IMAGE_BYTES,
  RICH_MENU_SIZE,
  actionTypes,
  emptyActionOverrides,
  emptyActions,
  inferMimeFromName,
  resolveActionsForMenu,
  templates,
} from './core.js';

// ---------------------------------------------------------------------------
// Constants

// The shell's name as the user sees it in runtime lines and bridge messages.
export const SHELL_NAME = 'Kobaro';

const STATUS_COUNT = 6;
const BOX_LETTERS = ['A', 'B', 'C', 'D', 'E', 'F'];
const COMMON_SCOPE = 'common';

const TROUBLE_HELP_FALLBACK =
  '登録JSONは、アプリが動かない時にcurlやCLIで手動登録するための設定控えです。docs/curl-registration.mdを確認してください。';

// ---------------------------------------------------------------------------
// Elements and bridge, both taken once when the module starts

const ELEMENT_IDS = [
  'envCheckButton',
  'loadConfigInput',
  'overviewHelpButton',
  'overviewHelpDialog',
  'runtimeStatus',
  'actionStatus',
  'envCheckDetails',
  'envCheckClearStatus',
  'fullSmokeTestButton',
  'envCheckOutput',
  'tokenInput',
  'chatBarTextInput',
  'templateSelect',
  'previewImageSelect',
  'templatePreview',
  'actionScopeSelect',
  'actionList',
  'imageList',
  'validateButton',
  'registerButton',
  'downloadIdsButton',
  'logOutput',
  'downloadBodiesButton',
  'troubleHelpButton',
  'troubleHelpDialog',
  'loadMenusButton',
  'deleteMenusButton',
  'menuList',
  'saveConfigButton',
];

const els = Object.fromEntries(ELEMENT_IDS.map((id) => [id, document.getElementById(id)]));
const overviewImageScroll = els.overviewHelpDialog.querySelector('.overview-image-scroll');

// The shell places its public interface (preferably its `core` group) and its
// internal interface into the page before we run; older builds offered only
// some of them, so the first invoke found wins for the page's whole life.
function findBridgeInvoke() {
  const publicInterface = globalThis.__KOBARO__;
  const internalInterface = globalThis.__KOBARO_INTERNALS__;
  const owners = [publicInterface?.core, publicInterface, internalInterface];
  const owner = owners.find((candidate) => typeof candidate?.invoke === 'function');
  return owner ? owner.invoke.bind(owner) : null;
}

export const bridgeInvoke = findBridgeInvoke();

// ---------------------------------------------------------------------------
// State

export const state = {
  files: Array.from({ length: STATUS_COUNT }, () => null),
  fileMeta: Array.from({ length: STATUS_COUNT }, () => null),
  actions: emptyActions(),
  actionOverrides: emptyActionOverrides(),
  previewUrls: Array.from({ length: STATUS_COUNT }, () => ''),
  ids: [],
  bodies: [],
};

// ---------------------------------------------------------------------------
// Logs, status line and the register permission

function appendLine(pane, message) {
  pane.append(`${message}\n`);
  pane.scrollTop = pane.scrollHeight;
}

export function log(message) {
  appendLine(els.logOutput, message);
}

export function envLog(message) {
  appendLine(els.envCheckOutput, message);
}

export function clearLog() {
  els.logOutput.textContent = '';
}

export function clearEnvLog() {
  els.envCheckOutput.textContent = '';
  els.envCheckClearStatus.hidden = true;
}

export function setActionStatus(message, stateName = '') {
  els.actionStatus.textContent = message;
  els.actionStatus.classList.toggle('ok', stateName === 'ok');
  els.actionStatus.classList.toggle('error', stateName === 'error');
}

export function setRegisterReady(flag) {
  const ready = flag === true;
  els.registerButton.disabled = !ready;
  els.registerButton.classList.toggle('register-ready', ready);
}

// ---------------------------------------------------------------------------
// Text helpers

// The bridge rejects with plain texts; DOMExceptions from the page's own
// facilities (picture decoding) are errors too.
export function formatError(error) {
  if (error instanceof Error || error instanceof DOMException) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

export function escapeHtml(value) {
  return String(value ?? '')
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;');
}

// ---------------------------------------------------------------------------
// Template chooser and preview

function currentTemplate() {
  const key = els.templateSelect.value;
  return Object.hasOwn(templates, key) ? templates[key] : null;
}

function currentBoxes() {
  return Object.entries(currentTemplate()?.boxes ?? {});
}

export function actionsForMenu(statusIndex) {
  return resolveActionsForMenu(state.actions, state.actionOverrides[statusIndex]);
}

export function renderTemplateOptions() {
  const options = Object.entries(templates).map(([key, { label }]) => new Option(label, key));
  els.templateSelect.replaceChildren(...options);
}

function previewLabel(action) {
  const type = action?.type || 'none';
  if (type === 'none') return actionTypes.none.label;
  if (action.label) return action.label;
  return Object.hasOwn(actionTypes, type) ? actionTypes[type].label : type;
}

const percentOf = (part, whole) => `${(part / whole) * 100}%`;

export function renderTemplatePreview() {
  const statusIndex = Number(els.previewImageSelect.value) || 0;
  const actions = actionsForMenu(statusIndex);
  const area = els.templatePreview;
  const pictureUrl = state.previewUrls[statusIndex];

  area.replaceChildren();
  area.style.backgroundImage = pictureUrl ? `url("${pictureUrl}")` : '';

  for (const [letter, bounds] of currentBoxes()) {
    const box = document.createElement('div');
    box.className = 'preview-box';
    box.textContent = `${letter}\n${previewLabel(actions[letter])}`;
    box.style.left = percentOf(bounds.x, RICH_MENU_SIZE.width);
    box.style.top = percentOf(bounds.y, RICH_MENU_SIZE.height);
    box.style.width = percentOf(bounds.width, RICH_MENU_SIZE.width);
    box.style.height = percentOf(bounds.height, RICH_MENU_SIZE.height);
    area.append(box);
  }
}

// ---------------------------------------------------------------------------
// Action editor

// null while all six statuses are edited at once, else the status index.
function currentScopeIndex() {
  const value = els.actionScopeSelect.value;
  return value === COMMON_SCOPE ? null : Number(value);
}

function actionField(role, letter) {
  return els.actionList.querySelector(`[data-action-${role}="${letter}"]`);
}

function typeOptionsHtml(selectedType) {
  return Object.entries(actionTypes)
    .map(([key, { label }]) => {
      const selected = key === selectedType ? ' selected' : '';
      return `<option value="${escapeHtml(key)}"${selected}>${escapeHtml(label)}</option>`;
    })
    .join('');
}

function actionCardHtml(letter, statusIndex) {
  const overrides = statusIndex === null ? null : state.actionOverrides[statusIndex];
  const overridden = overrides !== null && Object.hasOwn(overrides, letter);
  const inherited = overrides !== null && !overridden;
  const action = (overridden ? overrides[letter] : state.actions[letter]) ?? {};

  const classes = ['action-card'];
  if (inherited) classes.push('is-inherited');
  if (overridden) classes.push('is-overridden');
  const disabled = inherited ? ' disabled' : '';
  const toggle =
    overrides === null
      ? ''
      : `<label class="override-toggle"><input type="checkbox" data-action-override="${letter}"${overridden ? ' checked' : ''}>ステータス${statusIndex + 1}だけ変更する</label>`;

  return `<div class="${classes.join(' ')}">
  <h3>${letter}</h3>
  ${toggle}
  <div class="action-fields">
    <select data-action-type="${letter}"${disabled}>${typeOptionsHtml(action.type)}</select>
    <input type="text" data-action-label="${letter}" value="${escapeHtml(action.label)}" placeholder="ラベル(20文字以内)"${disabled}>
    <input type="text" data-action-value="${letter}" value="${escapeHtml(action.value)}" placeholder="URL / 電話番号 / テキスト"${disabled}>
  </div>
</div>`;
}

export function renderActions() {
  const statusIndex = currentScopeIndex();
  const activeLetters = new Set(currentBoxes().map(([letter]) => letter));
  els.actionList.innerHTML = BOX_LETTERS.filter((letter) => activeLetters.has(letter))
    .map((letter) => actionCardHtml(letter, statusIndex))
    .join('');
}

// Reads every letter, not only the template's: in the common scope a letter
// without a card is reset to "none"; in a status scope its override is dropped.
export function collectActions() {
  const statusIndex = currentScopeIndex();
  const collected = { ...(statusIndex === null ? state.actions : state.actionOverrides[statusIndex]) };

  for (const letter of BOX_LETTERS) {
    if (statusIndex !== null && !actionField('override', letter)?.checked) {
      delete collected[letter];
      continue;
    }
    collected[letter] = {
      type: actionField('type', letter)?.value || 'none',
      label: actionField('label', letter)?.value ?? '',
      value: actionField('value', letter)?.value ?? '',
    };
  }

  if (statusIndex === null) state.actions = collected;
  else state.actionOverrides[statusIndex] = collected;
  return collected;
}

// ---------------------------------------------------------------------------
// Status pictures

function imageCard(index) {
  const card = document.createElement('div');
  card.className = 'image-card';

  const heading = document.createElement('h3');
  heading.textContent = `ステータス${index + 1}`;

  const input = document.createElement('input');
  input.type = 'file';
  input.accept = 'image/png,image/jpeg';
  input.dataset.image = String(index);

  const status = document.createElement('p');
  status.className = 'status';
  status.dataset.status = String(index);
  status.textContent = '未選択';

  card.append(heading, input, status);
  return card;
}

export function renderImages() {
  els.imageList.replaceChildren(...Array.from({ length: STATUS_COUNT }, (_, index) => imageCard(index)));
}

export async function readImageSize(file) {
  const bitmap = await createImageBitmap(file);
  const { width, height } = bitmap;
  bitmap.close();
  return { width, height };
}

export async function validateImageFile(index, file) {
  const number = index + 1;
  if (!file) throw new Error(`ステータス${number}の画像を選択してください`);

  const mime = file.type || inferMimeFromName(file.name);
  if (mime !== 'image/png' && mime !== 'image/jpeg') {
    throw new Error(`ステータス${number}: JPGまたはPNGを選択してください`);
  }
  if (file.size > MAX_IMAGE_BYTES) {
    throw new Error(`ステータス${number}: ${file.size} bytesです。1MB以下にしてください`);
  }
  const { width, height } = await readImageSize(file);
  if (width !== RICH_MENU_SIZE.width || height !== RICH_MENU_SIZE.height) {
    throw new Error(`ステータス${number}: ${width}x${height}です。2500x1686にしてください`);
  }
  return { mime, width, height, bytes: file.size, name: file.name };
}

function showPictureStatus(index, message, look) {
  const line = els.imageList.querySelector(`[data-status="${index}"]`);
  line.textContent = message;
  line.className = `status ${look}`;
}

async function handlePictureChange(event) {
  setRegisterReady(false);
  const input = event.target.closest('[data-image]');
  if (!input) return;

  const index = Number(input.dataset.image);
  const file = input.files?.[0] ?? null;
  state.files[index] = file;
  if (state.previewUrls[index]) URL.revokeObjectURL(state.previewUrls[index]);
  state.previewUrls[index] = file ? URL.createObjectURL(file) : '';

  let meta;
  try {
    meta = await validateImageFile(index, file);
  } catch (error) {
    if (state.files[index] === file) showPictureStatus(index, formatError(error), 'error');
    return;
  }
  // A newer choice for the same status made while this one decoded wins.
  if (state.files[index] !== file) return;
  state.fileMeta[index] = meta;
  showPictureStatus(index, `OK: ${meta.width}x${meta.height}, ${meta.bytes} bytes`, 'ok');
  els.previewImageSelect.value = String(index);
  renderTemplatePreview();
}

function canvasToPngBlob(canvas) {
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
}

// A fresh picture each time, used where a real status picture is not needed:
// the environment check and the smoke test.
export async function createSmokeTestImageBlob() {
  const canvas = document.createElement('canvas');
  canvas.width = RICH_MENU_SIZE.width;
  canvas.height = RICH_MENU_SIZE.height;
  const context = canvas.getContext('2d');

  context.fillStyle = '#f7faf7';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.fillStyle = '#06c755';
  context.fillRect(0, 0, canvas.width, 180);

  context.fillStyle = '#203026';
  context.textAlign = 'left';
  context.textBaseline = 'alphabetic';
  context.font = 'bold 120px system-ui, sans-serif';
  context.fillText('Kobaro LINE Test', 160, 420);
  context.font = '72px system-ui, sans-serif';
  context.fillText('This rich menu is created and deleted automatically.', 160, 560);

  const blob = await canvasToPngBlob(canvas);
  if (!blob) throw new Error('テスト画像の生成に失敗しました');
  if (blob.size > MAX_IMAGE_BYTES) throw new Error(`テスト画像が1MBを超えました: ${blob.size} bytes`);
  return blob;
}

// ---------------------------------------------------------------------------
// Help dialogs

function openOverviewHelp() {
  els.overviewHelpDialog.showModal();
  // Every opening starts at the headline, wherever the picture was left.
  overviewImageScroll.scrollTop = 0;
}

// Clicks on the backdrop reach the dialog element itself, outside its box.
function closeOverviewOnBackdrop(event) {
  const dialog = els.overviewHelpDialog;
  if (event.target !== dialog) return;
  const box = dialog.getBoundingClientRect();
  const outside =
    event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
  if (outside) dialog.close();
}

function openTroubleHelp() {
  const dialog = els.troubleHelpDialog;
  if (typeof dialog.showModal === 'function') dialog.showModal();
  else window.alert(TROUBLE_HELP_FALLBACK);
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
  });
  els.actionList.addEventListener('change', (event) => {
    if (!event.target.matches('[data-action-override]')) return;
    collectActions();
    renderActions();
    renderTemplatePreview();
  });
  els.tokenInput.addEventListener('input', () => setRegisterReady(false));
  els.chatBarTextInput.addEventListener('input', () => setRegisterReady(false));
}

function attachPictureHandlers() {
  els.imageList.addEventListener('change', handlePictureChange);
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
  attachHelpHandlers();
}

start();
