// The page controller: owns the one editing state, draws the editor from it,
// checks the status pictures and talks to the native side through the shell's
// command bridge. The rich menu rules themselves live in core.js.

import {
  MAX_IMAGE_BYTES,
  RICH_MENU_SIZE,
  actionTypes,
  chatBarTextToSend,
  createDefaultConfig,
  createRichMenuBody,
  emptyActionOverrides,
  emptyActions,
  inferMimeFromName,
  resolveActionsForMenu,
  templates,
  toJsonText,
  validateConfig,
} from './core.js';
import { attachAccountLine } from './account.js';
import { accountText, withRateLimitHint } from './line-answers.js';
import { preCheckAtLine, validateBodiesAtLine } from './line-validation.js';
import { createJournal, recoverJournals } from './journal.js';
import { snapshotFileName } from './registration-reading.js';

// ---------------------------------------------------------------------------
// Constants

// The shell's name as the user sees it in runtime lines and bridge messages.
export const SHELL_NAME = 'Kobaro';

const STATUS_COUNT = 6;
const BOX_LETTERS = ['A', 'B', 'C', 'D', 'E', 'F'];
const COMMON_SCOPE = 'common';

// The two Messaging API hosts, named in the next-action texts of the diagnostics.
const LINE_API_HOST = 'api.line.me';
const LINE_DATA_HOST = 'api-data.line.me';

const APP_NAME = 'Kobaro LINE Tool';
// The smoke test's one tappable box opens a reserved example domain.
const SMOKE_TEST_LINK = 'https://example.com/';

export const BRIDGE_MISSING = `${SHELL_NAME} command bridge is not available. Please reinstall the latest build.`;
export const TOKEN_MISSING = 'チャネルアクセストークンを入力してください';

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
  'accountStatus',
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

// A failed call's text as a log shows it, with the hint after a rate limit.
function failureText(error) {
  return withRateLimitHint(formatError(error));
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
  const input = event.target.closest('[data-image]');
  if (!input) return;
  await takePicture(Number(input.dataset.image), input.files?.[0] ?? null);
}

// The fitting controls load with the first NG card, not with the page.
let pictureFitting = null;
const loadPictureFitting = () => (pictureFitting ??= import('./picture-fitting.js'));

const cardOf = (index) => els.imageList.querySelector(`[data-image="${index}"]`).closest('.image-card');

async function offerFittingFor(index, chosen) {
  const { offerFitting } = await loadPictureFitting();
  if (state.files[index] !== chosen) return;
  offerFitting(cardOf(index), {
    invoke: bridgeInvoke ?? (() => Promise.reject(new Error(BRIDGE_MISSING))),
    file: chosen,
    isCurrent: () => state.files[index] === chosen,
    onFitted: (fitted, note) => takePicture(index, fitted, { chosen, note }),
    onFailed: (error) => showPictureStatus(index, `ステータス${index + 1}: ${formatError(error)}`, 'error'),
  });
}

async function showFittedFor(index, fitted, chosen, note) {
  const { showFitted } = await loadPictureFitting();
  if (state.files[index] !== fitted) return;
  showFitted(cardOf(index), { note, onUndo: () => takePicture(index, chosen) });
}

// Makes `file` the status's picture and checks it. A fitted picture stands in for the file the
// user chose (`chosen`, which stays untouched for the way back) and says what was done (`note`).
// `checking` is the check already under way when the picture was at hand before it was taken.
export async function takePicture(index, file, { chosen = file, note = '', checking = null } = {}) {
  setRegisterReady(false);
  state.files[index] = file;
  if (state.previewUrls[index]) URL.revokeObjectURL(state.previewUrls[index]);
  state.previewUrls[index] = file ? URL.createObjectURL(file) : '';
  cardOf(index).querySelector('.picture-fitting')?.remove();

  let meta;
  try {
    meta = await (checking ?? validateImageFile(index, file));
  } catch (error) {
    // A newer choice for the same status made while this one decoded wins.
    if (state.files[index] !== file) return;
    showPictureStatus(index, formatError(error), 'error');
    if (file) await offerFittingFor(index, file);
    return;
  }
  if (state.files[index] !== file) return;
  state.fileMeta[index] = meta;
  showPictureStatus(index, `OK: ${meta.width}x${meta.height}, ${meta.bytes} bytes`, 'ok');
  if (note) await showFittedFor(index, file, chosen, note);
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
// Shared readings of the form, times and JSON text

export function readToken() {
  return els.tokenInput.value.trim();
}

function readChatBarText() {
  return chatBarTextToSend(els.chatBarTextInput.value);
}

// yyyyMMddHHmmss in UTC, whatever the computer's time zone.
function utcTimestamp() {
  return new Date().toISOString().replace(/[-:.TZ]/g, '').slice(0, 14);
}

function menuName(timestamp, number) {
  return `kobaro-${timestamp}-${number}`;
}

function buildMenuBody(statusIndex, name) {
  return createRichMenuBody({
    templateKey: els.templateSelect.value,
    actions: actionsForMenu(statusIndex),
    name,
    chatBarText: readChatBarText(),
  });
}

// ---------------------------------------------------------------------------
// Rich menu commands. Callers test for the bridge before their first call.

export async function appListRichMenus(token) {
  const answer = await bridgeInvoke('list_rich_menus', { token });
  return answer?.richmenus ?? [];
}

export async function appCreateRichMenu(token, body) {
  const richMenuId = await bridgeInvoke('create_rich_menu', { token, body });
  return { richMenuId };
}

// The picture goes as a Uint8Array, which the shell carries as raw bytes (a
// list of numbers would cost about a second for 1 MiB); the same array under
// its snake_case twin key travels only once. The native side reads only the
// camelCase keys.
export async function appUploadRichMenuImage(token, richMenuId, picture, contentType) {
  const imageBytes = new Uint8Array(await picture.arrayBuffer());
  await bridgeInvoke('upload_rich_menu_image', {
    token,
    richMenuId,
    rich_menu_id: richMenuId,
    imageBytes,
    image_bytes: imageBytes,
    contentType,
    content_type: contentType,
  });
}

export async function appDeleteRichMenu(token, richMenuId) {
  await bridgeInvoke('delete_rich_menu', { token, richMenuId, rich_menu_id: richMenuId });
}

// ---------------------------------------------------------------------------
// Writing JSON files

function downloadWithoutBridge(filename, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  link.click();
  URL.revokeObjectURL(url);
}

export async function writeJson(filename, data, announce = true, { saveAs = false } = {}) {
  const contents = toJsonText(data);
  if (!bridgeInvoke) {
    downloadWithoutBridge(filename, contents);
    if (announce) setActionStatus(`Saved: ${filename}`, 'ok');
    return filename;
  }
  const command = saveAs ? 'save_output_file_dialog' : 'write_output_file';
  const path = await bridgeInvoke(command, { filename, contents });
  if (!path) {
    if (announce) setActionStatus('保存をキャンセルしました');
    return '';
  }
  if (announce) {
    log(`Saved: ${path}`);
    setActionStatus(`Saved: ${path}`, 'ok');
  }
  return path;
}

export function downloadJson(filename, data) {
  return writeJson(filename, data, true, { saveAs: true });
}

// ---------------------------------------------------------------------------
// Settings file

export function createConfig() {
  collectActions();
  return {
    template: els.templateSelect.value,
    chatBarText: readChatBarText(),
    images: state.files.map((file) => file?.name ?? ''),
    actions: state.actions,
    actionOverrides: state.actionOverrides,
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
  renderTemplatePreview();
  renderActions();
  setActionStatus('設定ファイルを読み込みました。画像ファイルは再選択してください。', 'ok');
}

async function loadConfigFile() {
  const file = els.loadConfigInput.files?.[0];
  if (!file) return;
  try {
    applyConfig(JSON.parse(await file.text()));
  } catch (error) {
    setActionStatus(formatError(error), 'error');
  }
}

// ---------------------------------------------------------------------------
// Pre-check and registration

// One registration at a time: a second run over the same lists, or a pre-check
// clearing the log and re-enabling the register button under a running
// registration, would mix two runs into one set of files.
let registrationRunning = false;
// Settles the journals of runs that died; a registration waits for it.
let journalRecovery = Promise.resolve();
let registrationsStarted = 0;

// The six bodies as a run started at `timestamp` would create them.
function bodiesFor(timestamp) {
  return Array.from({ length: STATUS_COUNT }, (_, index) => buildMenuBody(index, menuName(timestamp, index + 1)));
}

function lineCheckOf(token, bodies) {
  return { invoke: bridgeInvoke, token, bodies, templateKey: els.templateSelect.value, describeError: formatError };
}

export async function validateAll({ requireToken = true } = {}) {
  if (requireToken && readToken() === '') throw new Error(TOKEN_MISSING);
  const descriptions = [];
  for (let index = 0; index < STATUS_COUNT; index += 1) {
    const description = await validateImageFile(index, state.files[index]);
    state.fileMeta[index] = description;
    descriptions.push(description);
    buildMenuBody(index, `validation-${index + 1}`);
  }
  return descriptions;
}

async function runPreCheck() {
  if (registrationRunning) return;
  const registrationsBefore = registrationsStarted;
  clearLog();
  setRegisterReady(false);
  collectActions();
  let failure = null;
  let lineCheck = '';
  try {
    await validateAll({ requireToken: false });
    // Without a token the pre-check stays on this computer.
    const token = readToken();
    if (token && bridgeInvoke) lineCheck = await preCheckAtLine(lineCheckOf(token, bodiesFor(utcTimestamp())));
  } catch (error) {
    failure = error;
  }
  // A registration that began while the pictures were decoded owns the log now.
  if (registrationsStarted !== registrationsBefore) return;
  if (failure) {
    log(failureText(failure));
    return;
  }
  log('事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。');
  if (lineCheck) log(lineCheck);
  setRegisterReady(true);
}

function setExportsEnabled(idsEnabled, bodiesEnabled) {
  els.downloadIdsButton.disabled = !idsEnabled;
  els.downloadBodiesButton.disabled = !bodiesEnabled;
}

// Template, actions and chat bar text are read afresh for each status, and the
// picture at its upload, so an edit made during the run counts from the next status.
async function registerStatus(number, token, timestamp, description, journal) {
  const index = number - 1;
  const name = menuName(timestamp, number);
  const body = buildMenuBody(index, name);
  state.bodies.push({ number, body });
  log(`Creating ${name}...`);
  const { richMenuId } = await appCreateRichMenu(token, body);
  const record = {
    number,
    name,
    richMenuId,
    imageName: state.files[index]?.name ?? '',
    template: els.templateSelect.value,
    uploadStatus: 'created',
    createdAt: new Date().toISOString(),
  };
  state.ids.push(record);
  await journal.save(state.ids);
  log(`Created id: ${richMenuId}`);
  log(`Uploading image ${number}...`);
  await appUploadRichMenuImage(token, richMenuId, state.files[index], description.mime);
  record.uploadStatus = 'ready';
  await journal.save(state.ids);
  log(`Created ${number}: ${richMenuId}`);
}

// The menus created so far stay at LINE; their ids must not be lost. The
// journal goes only once the FAILED file holds them; if that cannot be
// written, the next start makes the FAILED file from the journal.
async function stopRegistration(timestamp, journal) {
  const failedFileName = `richmenu-ids-FAILED-${timestamp}.json`;
  setExportsEnabled(state.ids.length > 0, state.bodies.length > 0);
  if (state.ids.length > 0) {
    try {
      const path = await writeJson(failedFileName, state.ids, false);
      log(`途中まで作成されたIDを保存しました: ${path}`);
      await journal.remove();
    } catch {
      // The ids are still in the log and exportable; nothing more to say here.
    }
  }
  setActionStatus('登録が途中で停止しました。現在使用中のIDは変更しないでください。', 'error');
  log('注意: 作成済みIDはLINE上に残っています。失敗ファイルを確認してから手動削除してください。');
  if (state.ids.length > 0) {
    const { offerCleanup } = await import('./stopped-cleanup.js');
    offerCleanup(failedFileName, state.ids);
  }
}

export async function registerAll() {
  registrationRunning = true;
  registrationsStarted += 1;
  try {
    clearLog();
    setRegisterReady(false);
    setActionStatus('Registering rich menus...');
    if (!bridgeInvoke) throw new Error(BRIDGE_MISSING);
    const descriptions = await validateAll();

    const token = readToken();
    // A journal left by an earlier run is settled before this run starts its own.
    await journalRecovery;
    const timestamp = utcTimestamp();
    await validateBodiesAtLine(lineCheckOf(token, bodiesFor(timestamp)));
    // The settings of every registration are kept, so that the set can be read back for editing.
    await writeJson(snapshotFileName(timestamp), createConfig(), false);
    const journal = createJournal(bridgeInvoke, timestamp);
    state.ids = [];
    state.bodies = [];
    try {
      for (let number = 1; number <= STATUS_COUNT; number += 1) {
        await registerStatus(number, token, timestamp, descriptions[number - 1], journal);
      }
    } catch (error) {
      await stopRegistration(timestamp, journal);
      throw error;
    }

    // Six menus exist at LINE now: their ids stay exportable even if the
    // automatic save below fails.
    setExportsEnabled(true, true);
    const historyPath = await writeJson(`richmenu-ids-${timestamp}.json`, state.ids, false);
    const latestPath = await writeJson('richmenu-ids-latest.json', state.ids, false);
    setActionStatus('6種類の登録が完了し、世代別IDを保存しました。', 'ok');
    log(`履歴保存: ${historyPath}`);
    log(`最新版: ${latestPath}`);
    // A journal that outlives this (a failed removal) matches the history file and
    // is dropped at the next start without a FAILED file.
    await journal.remove().catch(() => {});
    log('既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。');
    // A set read back from section 6 and now registered anew may be retired.
    (await import('./registration-retire.js')).offerRetiring();
  } finally {
    registrationRunning = false;
  }
}

async function runRegistration() {
  if (registrationRunning) return;
  try {
    await registerAll();
  } catch (error) {
    log(failureText(error));
  }
}

async function exportJson(filename, readData) {
  try {
    await downloadJson(filename, readData());
  } catch (error) {
    log(formatError(error));
  }
}

// ---------------------------------------------------------------------------
// Environment check and smoke test

const BRIDGE_STEP = 'アプリ本体の機能呼び出し';
const NEXT_REINSTALL = '最新版のアプリをインストールし直し、古いショートカットから起動していないか確認してください。';
const NEXT_RESTART = 'アプリを再起動してください。再発する場合はOSを更新し、アプリをインストールし直してください。';
const NEXT_SAVE_FOLDER = 'ドキュメントフォルダの書き込み権限と、同期・セキュリティソフトの保護設定を確認してください。';
const NEXT_NETWORK = `インターネット接続、社内ネットワーク制限、ファイアウォール、ウイルス対策ソフトで ${LINE_API_HOST} / ${LINE_DATA_HOST} がブロックされていないか確認してください。`;
const NEXT_TOKEN =
  'LINE DevelopersでMessaging APIチャネルの長期チャネルアクセストークンを再確認してください。別アカウントのトークン、期限切れ、コピー漏れがないか見直してください。';
const NEXT_CREATE =
  'チャネルアクセストークンが正しいか、Messaging APIが有効か、LINE Developersで対象チャネルを開いているか確認してください。';
const NEXT_UPLOAD = `${LINE_DATA_HOST}への通信がブロックされていないか確認してください。画像アップロードだけ失敗する場合はネットワーク制限やウイルス対策ソフトの通信監視が原因になりやすいです。`;
const NEXT_DELETE = 'LINE Developersまたはこのアプリの「古いリッチメニュー削除」から、表示されたrichMenuIdを手動削除してください。';
const CLEAR_LINE = 'チェック項目クリア';

export function logStepFailure(title, failure, nextAction) {
  envLog(`NG: ${title}`);
  envLog(`エラー内容: ${failureText(failure)}`);
  envLog(`次にやること: ${nextAction}`);
}

export async function runEnvStep(title, nextAction, action) {
  try {
    return await action();
  } catch (error) {
    logStepFailure(title, error, nextAction);
    throw error;
  }
}

// Step failures have logged their own "エラー内容:" line already.
export function logEnvironmentStopped(failure) {
  envLog('処理を停止しました。上のNG項目と「次にやること」を確認してください。');
  if (!els.envCheckOutput.textContent.includes('エラー内容:')) envLog(`エラー内容: ${failureText(failure)}`);
}

function startEnvironmentRun() {
  els.envCheckDetails.open = true;
  clearEnvLog();
}

function logBridgeMissingStep() {
  logStepFailure(BRIDGE_STEP, `${SHELL_NAME} command bridge が使えません。`, NEXT_REINSTALL);
}

function logEnvironmentClear() {
  els.envCheckClearStatus.hidden = false;
  envLog(CLEAR_LINE);
}

async function checkGeneratedPicture() {
  const blob = await createSmokeTestImageBlob();
  return validateImageFile(0, new File([blob], 'environment-check.png', { type: 'image/png' }));
}

export async function runEnvironmentCheck() {
  startEnvironmentRun();
  envLog('環境チェックを開始します。');
  if (!bridgeInvoke) {
    logBridgeMissingStep();
    return;
  }
  envLog(`OK: ${BRIDGE_STEP}が使えます。`);

  const path = await runEnvStep('保存先フォルダへの書き込み', NEXT_SAVE_FOLDER, () =>
    bridgeInvoke('write_output_file', {
      filename: 'environment-check.json',
      contents: toJsonText({ checkedAt: new Date().toISOString(), app: APP_NAME }),
    }),
  );
  envLog(`OK: 保存先に書き込みできます: ${path}`);

  const picture = await runEnvStep('画像生成・画像サイズ確認', NEXT_RESTART, checkGeneratedPicture);
  envLog(`OK: 画像処理ができます: ${picture.width}x${picture.height}, ${picture.bytes} bytes`);

  const reachability = await runEnvStep('LINE APIへの通信', NEXT_NETWORK, () => bridgeInvoke('check_line_connectivity'));
  envLog(`OK: LINE APIへの通信経路があります: ${reachability}`);

  const token = readToken();
  if (token) {
    await runEnvStep('チャネルアクセストークン認証', NEXT_TOKEN, () => appListRichMenus(token));
    envLog('OK: チャネルアクセストークンでLINE API認証できました。');
    const account = await runEnvStep('登録先アカウントの確認', NEXT_TOKEN, () => bridgeInvoke('get_bot_info', { token }));
    envLog(`OK: 登録先アカウント: ${accountText(account)}`);
  } else {
    envLog('SKIP: チャネルアクセストークン未入力のため、認証チェックは省略しました。');
    envLog('次にやること: 契約先のLINE公式アカウントでMessaging APIを有効化し、チャネルアクセストークンを貼り付けて再チェックしてください。');
  }

  envLog('環境チェック完了です。');
  logEnvironmentClear();
}

function smokeTestMenuBody(name) {
  const { actions } = createDefaultConfig();
  actions.A = { type: 'link', label: 'テスト', value: SMOKE_TEST_LINK };
  return createRichMenuBody({ templateKey: 'abc_def', actions, name, chatBarText: 'Test' });
}

// Never passes its own failure on: the run's failure is the one to report.
async function removeLeftoverTestMenu(token, richMenuId) {
  envLog('注意: テスト中にエラーが出たため、作成済みリッチメニューの削除を試みます。');
  try {
    await appDeleteRichMenu(token, richMenuId);
  } catch (error) {
    envLog(`削除に失敗しました。LINE Developersで手動削除してください: ${richMenuId}`);
    envLog(`エラー内容: ${failureText(error)}`);
    envLog('次にやること: このアプリの「古いリッチメニュー削除」またはLINE Developersから、上記richMenuIdを削除してください。');
  }
}

export async function runFullSmokeTest() {
  startEnvironmentRun();
  if (!bridgeInvoke) {
    logBridgeMissingStep();
    return;
  }
  const token = readToken();
  if (!token) {
    envLog('NG: フル疎通テストにはチャネルアクセストークンが必要です。');
    envLog('次にやること: LINE Developersで長期チャネルアクセストークンを発行し、1. LINE設定に貼り付けてください。');
    return;
  }
  envLog('フル疎通テストを開始します。テスト用リッチメニューを1件作成し、画像アップロード後に削除します。');

  const name = `kobaro-env-test-${utcTimestamp()}`;
  // Emptied only once the deletion step has passed, so that any failure before
  // that leaves an id for the clean-up.
  let createdId = '';
  try {
    const body = smokeTestMenuBody(name);
    await runEnvStep('テスト用リッチメニュー作成', NEXT_CREATE, async () => {
      envLog(`Creating ${name}...`);
      createdId = (await appCreateRichMenu(token, body)).richMenuId;
    });
    envLog(`OK: リッチメニュー作成: ${createdId}`);

    const picture = await runEnvStep('テスト画像生成', NEXT_RESTART, createSmokeTestImageBlob);
    await runEnvStep('テスト画像アップロード', NEXT_UPLOAD, async () => {
      envLog(`Uploading test image... ${picture.size} bytes`);
      await appUploadRichMenuImage(token, createdId, picture, 'image/png');
    });
    envLog('OK: 画像アップロード完了');

    await runEnvStep('テスト用リッチメニュー削除', NEXT_DELETE, async () => {
      envLog('Deleting test rich menu...');
      await appDeleteRichMenu(token, createdId);
    });
    createdId = '';
    envLog('OK: テスト用リッチメニューを削除しました。');
    envLog('フル疎通テスト完了です。このPC・トークン・LINE APIで作成から削除まで通ります。');
    logEnvironmentClear();
  } finally {
    if (createdId) await removeLeftoverTestMenu(token, createdId);
  }
}

// ---------------------------------------------------------------------------
// Registered menu list and deletion, in their own module loaded on first use

let menuListModule = null;

function menuList() {
  menuListModule ??= import('./menu-list.js').then((module) => {
    module.attachMenuList();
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

// Failures of the list section are one line in the registration log.
function logFailureOf(run) {
  return () => run().catch((error) => log(failureText(error)));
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

function attachRegistrationHandlers() {
  els.validateButton.addEventListener('click', runPreCheck);
  els.registerButton.addEventListener('click', runRegistration);
  els.downloadIdsButton.addEventListener('click', () => exportJson('richmenu-ids.json', () => state.ids));
  els.downloadBodiesButton.addEventListener('click', () => exportJson('richmenu-bodies.json', () => state.bodies));
  els.saveConfigButton.addEventListener('click', () => exportJson('richmenu-config.json', createConfig));
  els.loadConfigInput.addEventListener('change', loadConfigFile);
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
// Runs that died

// The ids of menus a run created before it died are in the FAILED file made
// from its journal; each such file is named in the registration log.
async function recoverLeftRegistrations() {
  if (!bridgeInvoke) return;
  try {
    const leftRuns = await recoverJournals(bridgeInvoke);
    for (const left of leftRuns) {
      log(`前回の登録が途中で終了していたため、作成済みIDを保存しました: ${left.path}`);
    }
    if (leftRuns.length > 0) {
      // The menus of a run that died are at LINE like those of a stopped run: offer the same clean-up.
      const { offerCleanup } = await import('./stopped-cleanup.js');
      for (const left of leftRuns) offerCleanup(left.fileName, left.records);
    }
  } catch (error) {
    log(`前回の登録の記録を確認できませんでした: ${formatError(error)}`);
  }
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
  if (bridgeInvoke) {
    attachAccountLine({ tokenInput: els.tokenInput, line: els.accountStatus, invoke: bridgeInvoke, describeError: formatError });
  }
  journalRecovery = recoverLeftRegistrations();
}

start();
