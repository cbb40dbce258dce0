// The maker's dialog: the shared design of the six pictures (palette, colours, background
// photo and its dimming, gap, corner radius, each status's band text), a live preview of one
// status with a switcher for the others, and "この6枚を使う". The preview is drawn by the same
// code as the pictures, scaled down.

import { giveBackFreedMemory } from '../base/bridge.js';
import { keepTabInside } from '../base/dialog-focus.js';
import { filePicker } from '../base/file-picker.js';
import { RICH_MENU_SIZE } from '../core.js';
import { PHONE_WIDTH_PX, phoneViewShown, showChatBarText, showPhoneView } from '../editor/phone-view.js';
import { PictureRefusal, drawStatusPicture } from './picture-drawing.js';
import { attachHost, chatBarText, checkDesign, choosePhoto, currentStyle, makePictures, photoOf, updateStyle } from './picture-maker.js';
import { COLOUR_KEYS, MAX_BAND_TEXT, PICTURE_PALETTES, STYLE_LIMITS, contrastRatio, paletteStyle } from '../model/picture-style.js';

const STATUS_COUNT = 6;
const PREVIEW_WIDTH = 1000;

const COLOUR_LABELS = { background: '背景色', tile: 'ボタンの色', text: '文字の色', band: '帯の色', bandText: '帯の文字の色' };
const RANGE_LABELS = { gap: 'すき間', radius: '角の丸み', dimming: '写真の暗さ' };

let dialog = null;
let shownStatus = 0;

function element(tag, properties = {}, children = []) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

function labelled(text, control) {
  return element('label', { className: 'maker-field' }, [element('span', { textContent: text }), control]);
}

// A field whose control is named by attributes of its own rather than by a surrounding label.
function field(title, parts) {
  return element('div', { className: 'maker-field' }, [title, ...parts]);
}

// The palette's own colour that reads best on its background names it, unless even that falls
// short of the contrast a text needs; then the page's dark ink or white does.
const TEXT_CONTRAST = 4.5;
function paletteNameColour(palette) {
  const byContrast = (colours) => colours.sort((a, b) => contrastRatio(b, palette.background) - contrastRatio(a, palette.background));
  const [own] = byContrast([palette.tile, palette.text]);
  return contrastRatio(own, palette.background) >= TEXT_CONTRAST ? own : byContrast(['#10341f', '#ffffff'])[0];
}

function paletteRow() {
  const buttons = Object.entries(PICTURE_PALETTES).map(([key, palette]) => {
    const button = element('button', { type: 'button', textContent: palette.label });
    button.dataset.palette = key;
    button.style.background = palette.background;
    button.style.color = paletteNameColour(palette);
    return button;
  });
  return element('div', { className: 'maker-palettes', role: 'group', ariaLabel: '配色' }, buttons);
}

// WebKitGTK never lets Tab reach a colour input, whatever its tabindex: each colour is a button
// showing it, which opens the hidden input's chooser, so that the keyboard reaches it too.
function colourInputs() {
  return COLOUR_KEYS.map((key) => {
    const input = element('input', { type: 'color', tabIndex: -1, className: 'visually-hidden' });
    input.dataset.colour = key;
    input.setAttribute('aria-hidden', 'true');
    const name = element('span', { id: `makerColour-${key}`, textContent: COLOUR_LABELS[key] });
    const button = element('button', { type: 'button', id: `makerColourButton-${key}`, className: 'maker-colour' }, [
      element('span', { className: 'maker-swatch' }),
      element('span', { className: 'maker-colour-value' }),
    ]);
    button.dataset.colourButton = key;
    // Read as the colour's name, then the value the button shows.
    button.setAttribute('aria-labelledby', `${name.id} ${button.id}`);
    return field(name, [input, button]);
  });
}

function rangeInput(key, step) {
  const { min, max } = STYLE_LIMITS[key];
  const input = element('input', { type: 'range', min: String(min), max: String(max), step: String(step) });
  input.dataset.range = key;
  return labelled(RANGE_LABELS[key], input);
}

function backgroundChooser() {
  const kind = element('select', {}, [new Option('単色', 'colour'), new Option('写真', 'photo')]);
  kind.dataset.backgroundKind = '';
  const photo = element('input', { type: 'file', accept: 'image/*' });
  photo.dataset.photo = '';
  const photoField = field(element('span', { textContent: '背景の写真' }), [photo, filePicker(photo, { id: 'makerPhoto', name: '背景の写真' })]);
  return [labelled('背景', kind), photoField, rangeInput('dimming', 0.05)];
}

function statusTabs() {
  const tabs = Array.from({ length: STATUS_COUNT }, (_, index) => {
    const tab = element('button', { type: 'button', textContent: `ステータス${index + 1}` });
    tab.dataset.statusTab = String(index);
    return tab;
  });
  return element('div', { className: 'maker-tabs', role: 'group', ariaLabel: 'プレビューするステータス' }, tabs);
}

// The preview's frame: the canvas, and the chat bar above it that the phone view shows.
function previewFrame() {
  const canvas = element('canvas', { className: 'maker-preview' });
  canvas.dataset.makerPreview = '';
  const chatBar = element('p', { className: 'phone-chat-bar', hidden: true }, [element('span', { className: 'phone-chat-bar-text' })]);
  const frame = element('div', { className: 'preview-frame' }, [chatBar, canvas]);
  frame.dataset.makerFrame = '';
  return frame;
}

function buildDialog() {
  const phoneView = element('button', { type: 'button', className: 'phone-view-toggle', textContent: 'スマホの大きさで見る' });
  phoneView.dataset.makerPhoneView = '';
  phoneView.setAttribute('aria-pressed', 'false');
  const bandText = element('input', { type: 'text', maxLength: MAX_BAND_TEXT, placeholder: '例: ただいま営業中' });
  bandText.dataset.bandText = '';
  const message = element('p', { className: 'maker-message' });
  message.dataset.makerMessage = '';
  message.setAttribute('aria-live', 'polite');
  const use = element('button', { type: 'button', className: 'check-primary', textContent: 'この6枚を使う' });
  use.dataset.makerUse = '';
  const close = element('button', { type: 'button', textContent: '閉じる' });
  close.dataset.makerClose = '';

  const made = element('dialog', { className: 'help-dialog picture-maker' }, [
    element('div', { className: 'dialog-head' }, [element('h2', { id: 'pictureMakerTitle', textContent: '画像をつくる' }), close]),
    element('div', { className: 'maker-body' }, [
      element('div', { className: 'maker-controls' }, [
        paletteRow(),
        ...colourInputs(),
        ...backgroundChooser(),
        rangeInput('gap', 2),
        rangeInput('radius', 2),
      ]),
      element('div', { className: 'maker-view' }, [statusTabs(), labelled('上部の帯の文字（このステータスだけ）', bandText), phoneView, previewFrame(), message]),
    ]),
    element('div', { className: 'button-row' }, [use]),
  ]);
  made.dataset.pictureMaker = '';
  made.setAttribute('aria-labelledby', 'pictureMakerTitle');
  return made;
}

const control = (selector) => dialog.querySelector(selector);

function showMessage(text, look = 'error') {
  const line = control('[data-maker-message]');
  line.textContent = text;
  line.className = `maker-message ${text ? look : ''}`;
}

// The controls show the design as it stands, which a loaded settings file may have changed.
function fillControls(style) {
  for (const key of COLOUR_KEYS) {
    control(`[data-colour="${key}"]`).value = style[key];
    const button = control(`[data-colour-button="${key}"]`);
    button.querySelector('.maker-swatch').style.background = style[key];
    button.querySelector('.maker-colour-value').textContent = style[key];
  }
  for (const key of Object.keys(STYLE_LIMITS)) control(`[data-range="${key}"]`).value = String(style[key]);
  control('[data-background-kind]').value = style.photo ? 'photo' : 'colour';
  control('[data-band-text]').value = style.bandTexts[shownStatus];
  for (const button of dialog.querySelectorAll('[data-palette]')) {
    button.setAttribute('aria-pressed', String(button.dataset.palette === style.palette));
  }
  for (const tab of dialog.querySelectorAll('[data-status-tab]')) {
    tab.setAttribute('aria-pressed', String(Number(tab.dataset.statusTab) === shownStatus));
  }
}

// The canvas's own pixels: the preview's, or in the phone view the phone's 375 points at the
// screen's pixel ratio, so that the labels are as sharp as the screen shows them.
function sizePreview() {
  const canvas = control('[data-maker-preview]');
  const phone = phoneViewShown(control('[data-maker-phone-view]'));
  const width = phone ? Math.round(PHONE_WIDTH_PX * window.devicePixelRatio) : PREVIEW_WIDTH;
  if (canvas.width === width) {
    canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  } else {
    canvas.width = width;
    canvas.height = Math.round((RICH_MENU_SIZE.height * width) / RICH_MENU_SIZE.width);
  }
  return canvas;
}

function drawPreview() {
  const style = currentStyle();
  fillControls(style);
  showChatBarText(control('[data-maker-frame]'), chatBarText());
  const canvas = sizePreview();
  const context = canvas.getContext('2d');
  try {
    const [plan] = checkDesign(context, style, [shownStatus]);
    drawStatusPicture(context, plan, { style, photo: photoOf(), scale: canvas.width / RICH_MENU_SIZE.width });
    showMessage('');
  } catch (error) {
    if (!(error instanceof PictureRefusal)) throw error;
    showMessage(error.message);
  }
}

function changeStyle(change) {
  updateStyle(change(currentStyle()));
  drawPreview();
}

function readControl(target) {
  if (target.dataset.colour) {
    const key = target.dataset.colour;
    changeStyle((style) => ({ ...style, palette: 'custom', [key]: target.value }));
  } else if (target.dataset.range) {
    const key = target.dataset.range;
    changeStyle((style) => ({ ...style, [key]: Number(target.value) }));
  } else if (target.matches('[data-background-kind]')) {
    changeStyle((style) => ({ ...style, photo: target.value === 'photo' }));
  } else if (target.matches('[data-band-text]')) {
    changeStyle((style) => ({ ...style, bandTexts: style.bandTexts.map((text, index) => (index === shownStatus ? target.value : text)) }));
  }
}

async function takePhoto(input) {
  const file = input.files?.[0];
  if (!file) return;
  showMessage('写真を読み込んでいます…', 'busy');
  try {
    await choosePhoto(file);
    changeStyle((style) => ({ ...style, photo: true }));
  } catch (error) {
    showMessage(`背景の写真を使えません: ${error instanceof Error ? error.message : String(error)}`);
  }
}

async function useSix(button) {
  button.disabled = true;
  showMessage('6枚の画像をつくっています…', 'busy');
  try {
    await makePictures();
    showMessage('6枚の画像を4. ステータス画像に設定しました。', 'ok');
  } catch (error) {
    showMessage(error instanceof Error ? error.message : String(error));
  } finally {
    button.disabled = false;
  }
}

function attachHandlers() {
  dialog.addEventListener('input', (event) => readControl(event.target));
  dialog.addEventListener('change', (event) => {
    if (event.target.matches('[data-photo]')) takePhoto(event.target);
  });
  dialog.addEventListener('click', (event) => {
    const target = event.target.closest('button');
    if (!target) return;
    if (target.dataset.palette) changeStyle((style) => paletteStyle(style, target.dataset.palette));
    else if (target.dataset.colourButton) control(`[data-colour="${target.dataset.colourButton}"]`).click();
    else if (target.dataset.statusTab) {
      shownStatus = Number(target.dataset.statusTab);
      drawPreview();
    } else if (target.matches('[data-maker-phone-view]')) {
      showPhoneView(control('[data-maker-frame]'), target, !phoneViewShown(target));
      drawPreview();
    } else if (target.matches('[data-maker-use]')) useSix(target);
    else if (target.matches('[data-maker-close]')) dialog.close();
  });
  // A closed maker keeps no picture-sized canvas alive, nor the memory its pictures took.
  dialog.addEventListener('close', () => {
    control('[data-maker-preview]').width = 0;
    giveBackFreedMemory();
  });
}

// Opens the maker on `status` (the status the editor shows), building it on first use.
export function openPictureMaker(coordinator, status = 0) {
  attachHost(coordinator);
  if (!dialog) {
    dialog = buildDialog();
    attachHandlers();
    keepTabInside(dialog);
    document.body.append(dialog);
  }
  shownStatus = status;
  showMessage('');
  dialog.showModal();
  drawPreview();
}
