// The picture maker: makes the six status pictures from what the user has set (template,
// effective actions, labels, the shared design), writes them into the automatic save folder
// and puts them on the six cards as if the user had chosen them. It also remembers what each
// made picture was drawn from, so that a card whose actions changed afterwards says that its
// picture is out of date and the pre-check stops until it is made again. The coordinator loads
// this module when the maker is first opened.

import { MAX_IMAGE_BYTES, RICH_MENU_SIZE, normalizeLabel, templates } from '../core.js';
import { JAPANESE_FACE, PictureRefusal, drawStatusPicture, japaneseFaceAvailable, planStatusPicture } from './picture-drawing.js';
import { normalizePictureStyle } from '../model/picture-style.js';

const STATUS_COUNT = 6;
const FACE_MISSING = `日本語フォント（${JAPANESE_FACE}）が見つからないため、画像をつくれません。fonts-noto-cjk をインストールしてください`;
const PHOTO_MISSING = '背景の写真を選んでください（設定ファイルを読み込んだ後は選び直しが必要です）';
const MADE_NOTE = '「画像をつくる」でつくった画像です';
const STALE_NOTE = 'この画像は変更前の設定でつくられています';
const REMAKE_LABEL = '変更をまとめて反映してつくり直す';

const staleText = (index) =>
  `ステータス${index + 1}の画像は変更前の設定でつくられています。「画像をつくる」でつくり直してください`;

// `host` is what the coordinator lends the maker:
//   invoke(command, args)         the command bridge
//   templateKey()                 the chosen template's key
//   actionsFor(index)             the effective actions of a status
//   style() / setStyle(raw)       the design as the settings file holds it
//   fileOf(index)                 the picture a card holds now
//   usePicture(index, file, note) puts a picture on a card, its undo bringing back the one before
//   cardOf(index)                 the card element
//   timestamp()                   yyyyMMddHHmmss in UTC, as the other saved files are named
//   chatBarText()                 the chat bar text the menus are sent with
let host = null;
// Per status: { file, signature } of the picture last made and put on its card.
const made = Array.from({ length: STATUS_COUNT }, () => null);
// The background photo, fitted to the menu's size; kept for the session, never saved.
let photo = null;

export function attachHost(coordinator) {
  host = coordinator;
}

export function currentStyle() {
  return normalizePictureStyle(host.style());
}

export function updateStyle(style) {
  host.setStyle(style);
  showStaleness();
}

export const photoOf = () => photo;

export const chatBarText = () => host.chatBarText();

function boxesOf(templateKey) {
  return Object.hasOwn(templates, templateKey) ? templates[templateKey].boxes : {};
}

// What a status's picture is drawn from and must still match: the template, each box's type
// and the label it shows, and the status's band text. Colours and sizes are the user's own
// choice of look and never make a picture wrong.
function signatureOf(index, style) {
  const templateKey = host.templateKey();
  const actions = host.actionsFor(index);
  const boxes = Object.keys(boxesOf(templateKey)).map((letter) => {
    const type = actions[letter]?.type || 'none';
    return [letter, type, type === 'none' ? '' : normalizeLabel(actions[letter]?.label, '')];
  });
  return JSON.stringify({ templateKey, boxes, band: style.bandTexts[index].trim() });
}

function isStale(index, style) {
  const record = made[index];
  return record !== null && host.fileOf(index) === record.file && record.signature !== signatureOf(index, style);
}

function staleIndexes() {
  if (!host) return [];
  const style = currentStyle();
  return made.flatMap((_, index) => (isStale(index, style) ? [index] : []));
}

// Throws the pre-check's stop for a status whose made picture is out of date.
export function checkCurrent(index) {
  if (host && isStale(index, currentStyle())) throw new Error(staleText(index));
}

// The line under a stale card, with the one button that remakes every stale picture.
export function showStaleness() {
  if (!host) return;
  const stale = new Set(staleIndexes());
  for (let index = 0; index < STATUS_COUNT; index += 1) {
    const box = host.cardOf(index).querySelector('.picture-fitting');
    box?.querySelector('.picture-stale')?.remove();
    if (!stale.has(index) || !box) continue;
    const line = document.createElement('div');
    line.className = 'picture-stale';
    line.dataset.stale = String(index);
    const text = document.createElement('p');
    text.textContent = STALE_NOTE;
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.remake = '';
    button.textContent = REMAKE_LABEL;
    button.addEventListener('click', () => remakeStale().catch((error) => showRemakeFailure(line, error)));
    line.append(text, button);
    box.append(line);
  }
}

function showRemakeFailure(line, error) {
  const failure = document.createElement('p');
  failure.className = 'status error';
  failure.textContent = error instanceof Error ? error.message : String(error);
  line.querySelector('.status.error')?.remove();
  line.append(failure);
}

export function forgetPhoto() {
  photo?.close?.();
  photo = null;
}

// A picture the fitter can read becomes the background, covered and cropped to the menu's size.
export async function choosePhoto(file) {
  const imageBytes = new Uint8Array(await file.arrayBuffer());
  const answer = await host.invoke('fit_rich_menu_image', { imageBytes, fit: 'cover' });
  const bitmap = await createImageBitmap(new Blob([answer.imageBytes], { type: answer.contentType }));
  forgetPhoto();
  photo = bitmap;
}

// Refusals that stop a making before any picture is drawn: the face, the photo, the texts.
export function checkDesign(context, style, indexes) {
  if (!japaneseFaceAvailable(context)) throw new PictureRefusal(FACE_MISSING);
  if (style.photo && !photo) throw new PictureRefusal(PHOTO_MISSING);
  const boxes = boxesOf(host.templateKey());
  return indexes.map((index) => planStatusPicture(context, { boxes, actions: host.actionsFor(index), style, statusIndex: index }));
}

function pictureCanvas() {
  const canvas = document.createElement('canvas');
  canvas.width = RICH_MENU_SIZE.width;
  canvas.height = RICH_MENU_SIZE.height;
  return canvas;
}

const pngOf = (canvas) =>
  new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('画像の生成に失敗しました'))), 'image/png');
  });

// The PNG as drawn when it fits LINE's limit, else the fitter's encoding of it (a palette PNG
// or a JPEG), which keeps the size and stays within the limit.
async function encodeWithinLimit(canvas) {
  const png = await pngOf(canvas);
  if (png.size <= MAX_IMAGE_BYTES) return { bytes: new Uint8Array(await png.arrayBuffer()), contentType: 'image/png' };
  const answer = await host.invoke('fit_rich_menu_image', { imageBytes: new Uint8Array(await png.arrayBuffer()), fit: 'cover' });
  return { bytes: answer.imageBytes, contentType: answer.contentType };
}

// Draws, encodes and writes the pictures of `indexes`, then puts each on its card. Nothing is
// put on a card before every picture has been drawn and written, so a refusal or a failed
// write leaves all six cards as they were.
export async function makePictures(indexes = [...Array(STATUS_COUNT).keys()]) {
  const style = currentStyle();
  const canvas = pictureCanvas();
  const context = canvas.getContext('2d');
  const plans = checkDesign(context, style, indexes);
  const folder = `pictures-${host.timestamp()}`;
  const pictures = [];
  for (const [position, index] of indexes.entries()) {
    drawStatusPicture(context, plans[position], { style, photo });
    const { bytes, contentType } = await encodeWithinLimit(canvas);
    const name = `status-${index + 1}.${contentType === 'image/jpeg' ? 'jpg' : 'png'}`;
    await host.invoke('write_picture_file', { filename: `${folder}/${name}`, imageBytes: bytes });
    pictures.push({ index, file: new File([bytes], name, { type: contentType }), signature: signatureOf(index, style) });
  }
  canvas.width = 0;
  await Promise.all(
    pictures.map(({ index, file, signature }) => {
      made[index] = { file, signature };
      return host.usePicture(index, file, `${MADE_NOTE}: ${folder}/${file.name}`);
    }),
  );
  showStaleness();
}

function remakeStale() {
  return makePictures(staleIndexes());
}
