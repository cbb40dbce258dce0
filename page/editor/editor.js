// The editor: the template chooser, its preview and the action cards of the common or one status's
// scope, all drawn from the editing state.

import { MAX_LABEL_UNITS, RICH_MENU_SIZE, actionTypes, labelLimitOf, resolveActionsForMenu, templates, uriAsSent } from '../core.js';
import { els } from '../base/elements.js';
import { readChatBarText } from '../base/form.js';
import { pictureMakerHooks } from '../base/picture-maker-hooks.js';
import { BOX_LETTERS, state } from '../base/state.js';
import { phoneViewShown, showChatBarText, showPhoneView } from './phone-view.js';

export const COMMON_SCOPE = 'common';

export function escapeHtml(value) {
  return String(value ?? '')
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;');
}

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

// The box's two lines as the preview has always drawn them; the part of an own label that LINE
// will not get is struck through, so the preview does not promise more than is sent. One element
// holds them then, since the box lays out each of its children as a cell of its own.
function previewBoxText(letter, action) {
  const shown = previewLabel(action);
  const { kept, dropped } = shown === action?.label ? labelLimitOf(shown) : { kept: shown, dropped: '' };
  if (!dropped) return `${letter}\n${shown}`;
  const unsent = document.createElement('s');
  unsent.className = 'label-unsent';
  unsent.title = 'LINEには送られない部分';
  unsent.textContent = dropped;
  const text = document.createElement('span');
  text.append(`${letter}\n${kept}`, unsent);
  return text;
}

const percentOf = (part, whole) => `${(part / whole) * 100}%`;

export function renderTemplatePreview() {
  const statusIndex = Number(els.previewImageSelect.value) || 0;
  const actions = actionsForMenu(statusIndex);
  const area = els.templatePreview;
  const pictureUrl = state.previewUrls[statusIndex];

  area.replaceChildren();
  area.style.backgroundImage = pictureUrl ? `url("${pictureUrl}")` : '';
  // The phone view shows the picture alone, as the phone does; the boxes only without one.
  area.classList.toggle('has-picture', Boolean(pictureUrl));
  renderChatBar();

  for (const [letter, bounds] of currentBoxes()) {
    const box = document.createElement('div');
    box.className = 'preview-box';
    box.append(previewBoxText(letter, actions[letter]));
    box.title = uriAsSent(letter, actions[letter]);
    box.style.left = percentOf(bounds.x, RICH_MENU_SIZE.width);
    box.style.top = percentOf(bounds.y, RICH_MENU_SIZE.height);
    box.style.width = percentOf(bounds.width, RICH_MENU_SIZE.width);
    box.style.height = percentOf(bounds.height, RICH_MENU_SIZE.height);
    area.append(box);
  }
  // Every change the preview shows may have put a made picture out of date.
  pictureMakerHooks.showStaleness();
}

export function renderChatBar() {
  showChatBarText(els.templatePreviewFrame, readChatBarText());
}

export function togglePhoneView() {
  showPhoneView(els.templatePreviewFrame, els.phoneViewButton, !phoneViewShown(els.phoneViewButton));
}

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

// The card's count line: a label's units against LINE's limit and, once over it, the part that
// is sent; an action of type none sends no label at all.
function showLabelCount(line, type, label) {
  const { units, kept, dropped } = labelLimitOf(label);
  const cut = dropped !== '' && (type || 'none') !== 'none';
  const count = `${units}/${MAX_LABEL_UNITS}`;
  line.textContent = cut ? `${count} LINEには先頭の${MAX_LABEL_UNITS}文字「${kept.trimStart()}」だけが送られます` : count;
  line.classList.toggle('is-over', cut);
}

// Brings every card's count line up to what its fields hold now, while the user types.
export function renderLabelCounts() {
  for (const line of els.actionList.querySelectorAll('[data-label-count]')) {
    const letter = line.dataset.labelCount;
    showLabelCount(line, actionField('type', letter)?.value, actionField('label', letter)?.value);
  }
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
    <select data-action-type="${letter}" aria-label="ボックス${letter}のアクションの種類"${disabled}>${typeOptionsHtml(action.type)}</select>
    <input type="text" data-action-label="${letter}" aria-label="ボックス${letter}のラベル" value="${escapeHtml(action.label)}" placeholder="ラベル(20文字以内)" aria-describedby="labelCount${letter}"${disabled}>
    <input type="text" data-action-value="${letter}" aria-label="ボックス${letter}のURL・電話番号・テキスト" value="${escapeHtml(action.value)}" placeholder="URL / 電話番号 / テキスト"${disabled}>
  </div>
  <p class="label-count" id="labelCount${letter}" data-label-count="${letter}"></p>
</div>`;
}

export function renderActions() {
  const statusIndex = currentScopeIndex();
  const activeLetters = new Set(currentBoxes().map(([letter]) => letter));
  els.actionList.innerHTML = BOX_LETTERS.filter((letter) => activeLetters.has(letter))
    .map((letter) => actionCardHtml(letter, statusIndex))
    .join('');
  renderLabelCounts();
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
