// The six status pictures: their cards, the checks of each chosen file, and the fitting offered
// for a picture that fails them.

import { MAX_IMAGE_BYTES, RICH_MENU_SIZE, inferMimeFromName } from '../core.js';
import { BRIDGE_MISSING, bridgeInvoke } from '../base/bridge.js';
import { renderTemplatePreview } from '../editor/editor.js';
import { els } from '../base/elements.js';
import { formatError, setRegisterReady } from '../base/feedback.js';
import { STATUS_COUNT, noteEdit, state } from '../base/state.js';
import { filePicker } from '../base/file-picker.js';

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

  card.append(heading, input, filePicker(input, { id: `statusPicture${index + 1}`, name: `ステータス${index + 1}の画像` }), status);
  return card;
}

export function renderImages() {
  els.imageList.replaceChildren(...Array.from({ length: STATUS_COUNT }, (_, index) => imageCard(index)));
}

// `withBitmap` may use the decoded picture before it is released.
export async function readImageSize(file, withBitmap = () => {}) {
  const bitmap = await createImageBitmap(file);
  const { width, height } = bitmap;
  try {
    withBitmap(bitmap);
  } finally {
    bitmap.close();
  }
  return { width, height };
}

// `readSize` decodes the picture and answers its pixels; a picture decoded elsewhere already
// brings its own.
export async function validateImageFile(index, file, readSize = readImageSize) {
  const number = index + 1;
  if (!file) throw new Error(`ステータス${number}の画像を選択してください`);

  const mime = file.type || inferMimeFromName(file.name);
  if (mime !== 'image/png' && mime !== 'image/jpeg') {
    throw new Error(`ステータス${number}: JPGまたはPNGを選択してください`);
  }
  if (file.size > MAX_IMAGE_BYTES) {
    throw new Error(`ステータス${number}: ${file.size} bytesです。1MB以下にしてください`);
  }
  const { width, height } = await readSize(file);
  if (width !== RICH_MENU_SIZE.width || height !== RICH_MENU_SIZE.height) {
    throw new Error(`ステータス${number}: ${width}x${height}です。2500x1686にしてください`);
  }
  return { mime, width, height, bytes: file.size, name: file.name };
}

// The card's small picture has the size of section 6's, in CSS pixels, so that a loaded set's
// cards can show the copies the list already holds.
const THUMBNAIL_WIDTH = 96;
const THUMBNAIL_HEIGHT = Math.round((THUMBNAIL_WIDTH * RICH_MENU_SIZE.height) / RICH_MENU_SIZE.width);

// A small copy drawn from the bitmap that the check decodes anyway: six cards showing the whole
// pictures would keep six of them decoded, about 17 MB each.
function smallCopyOf(bitmap) {
  const scale = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(THUMBNAIL_WIDTH * scale);
  canvas.height = Math.round(THUMBNAIL_HEIGHT * scale);
  const context = canvas.getContext('2d');
  context.imageSmoothingQuality = 'high';
  context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  return canvas;
}

// What the card will send: its small picture (once there is one) and the file's own name, which
// for a made or fitted picture is not the name the file input shows.
function showSentPicture(index, file, picture) {
  const figure = document.createElement('figure');
  figure.className = 'picture-sent';
  figure.dataset.sent = String(index);
  const frame = document.createElement('span');
  frame.className = 'picture-thumbnail';
  if (picture) frame.append(picture);
  const caption = document.createElement('figcaption');
  caption.textContent = `送信する画像: ${file.name}`;
  figure.append(frame, caption);
  const card = cardOf(index);
  card.querySelector('.picture-sent')?.remove();
  card.querySelector('.status').after(figure);
}

// A picture shown elsewhere on the page already (a loaded set's, in section 6) fills the frame
// when it is there, unless the card has taken another file meanwhile.
async function showPictureLater(index, file, pictureUrl) {
  const url = await pictureUrl;
  const frame = cardOf(index).querySelector('.picture-sent .picture-thumbnail');
  if (!url || !frame || state.files[index] !== file) return;
  const picture = document.createElement('img');
  picture.alt = '';
  picture.src = url;
  frame.replaceChildren(picture);
}

// After a settings file is loaded: the picture it remembers for each card, named until the card
// takes a picture (the file keeps names only, never the pictures).
export function showRememberedPictures(names) {
  names.forEach((name, index) => {
    const card = cardOf(index);
    card.querySelector('.picture-remembered')?.remove();
    if (typeof name !== 'string' || name.trim() === '') return;
    const line = document.createElement('p');
    line.className = 'picture-remembered';
    line.dataset.remembered = String(index);
    line.textContent = `設定ファイルの画像: ${name}`;
    card.querySelector('.status').after(line);
  });
}

function showPictureStatus(index, message, look) {
  const line = els.imageList.querySelector(`[data-status="${index}"]`);
  line.textContent = message;
  line.className = `status ${look}`;
}

export async function handlePictureChange(event) {
  const input = event.target.closest('[data-image]');
  if (!input) return;
  await takePicture(Number(input.dataset.image), input.files?.[0] ?? null);
}

// The fitting controls load with the first NG card, not with the page.
let pictureFitting = null;
const loadPictureFitting = () => (pictureFitting ??= import('./picture-fitting.js'));

export const cardOf = (index) => els.imageList.querySelector(`[data-image="${index}"]`).closest('.image-card');

async function offerFittingFor(index, chosen) {
  const { offerFitting } = await loadPictureFitting();
  if (state.files[index] !== chosen) return;
  offerFitting(cardOf(index), {
    status: index + 1,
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
  showFitted(cardOf(index), { status: index + 1, note, onUndo: () => takePicture(index, chosen) });
}

// Puts a made picture on a card as if the user had chosen it; the card's undo brings back what
// it held before.
export function usePicture(index, file, note) {
  return takePicture(index, file, { chosen: state.files[index], note });
}

// Makes `file` the status's picture and checks it. A fitted picture stands in for the file the
// user chose (`chosen`, which stays untouched for the way back) and says what was done (`note`).
// `checking` is the check already under way when the picture was at hand before it was taken;
// `pictureUrl` then promises the small picture the card shows (null when there is none).
export async function takePicture(index, file, { chosen = file, note = '', checking = null, pictureUrl = null } = {}) {
  setRegisterReady(false);
  noteEdit();
  state.files[index] = file;
  if (state.previewUrls[index]) URL.revokeObjectURL(state.previewUrls[index]);
  state.previewUrls[index] = file ? URL.createObjectURL(file) : '';
  for (const old of cardOf(index).querySelectorAll('.picture-fitting, .picture-sent, .picture-remembered')) old.remove();

  let thumbnail = null;
  const decodeForCard = (picture) =>
    readImageSize(picture, (bitmap) => {
      thumbnail = smallCopyOf(bitmap);
    });
  let meta;
  try {
    meta = await (checking ?? validateImageFile(index, file, decodeForCard));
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
  showSentPicture(index, file, thumbnail);
  if (pictureUrl) showPictureLater(index, file, pictureUrl);
  if (note) await showFittedFor(index, file, chosen, note);
  els.previewImageSelect.value = String(index);
  renderTemplatePreview();
}
