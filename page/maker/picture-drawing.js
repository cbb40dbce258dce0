// Lays out and draws one made status picture on a 2D canvas: the background, an optional band
// of text across the top, and one tile per box of the template inside that box's bounds, with
// the icon of the box's effective action and its label. The preview and the picture that is
// sent both come from here: the layout is always worked out at the full 2500x1686 and the
// preview only scales the drawing, so a label wraps in the preview exactly where it wraps in
// the picture.

import { RICH_MENU_SIZE, normalizeLabel } from '../core.js';
import { drawIcon } from './picture-icons.js';
import { phraseBreaks, scriptBreaks } from './phrase-breaks.js';
import { MIN_CONTRAST, contrastRatio } from '../model/picture-style.js';

export const JAPANESE_FACE = 'Noto Sans CJK JP';
const FONT_FAMILY = `"${JAPANESE_FACE}"`;

// Sizes in pixels of the full picture.
// The smallest label is 11 points on a phone 375 points wide, the least the phone platforms
// recommend for text.
export const MIN_TEXT_PX = 74;
const LABEL_START_PX = 120;
const BAND_START_PX = 110;
const BAND_HEIGHT = 220;
const TEXT_STEP_PX = 2;
const LINE_HEIGHT = 1.25;
const TILE_PADDING = 36;
const ICON_GAP = 24;
const LARGEST_ICON = 240;
const SMALLEST_ICON = 72;
const PLAIN_OUTLINE = 6;

// What a tile says when its action has no label of its own.
const SHORT_TYPE_NAMES = { link: 'リンク', phone: '電話', coupon: 'クーポン', text: 'トーク', shopCard: 'ショップカード' };

const labelFont = (px) => `bold ${px}px ${FONT_FAMILY}`;

// Whether the page can draw with the Japanese face: its Latin letters are proportional, so a
// text drawn in it measures differently from the same text in the monospace fallback.
export function japaneseFaceAvailable(context) {
  const sample = 'mmmmWWiil1 あ';
  context.font = `40px monospace`;
  const fallback = context.measureText(sample).width;
  context.font = `40px ${FONT_FAMILY}, monospace`;
  return context.measureText(sample).width !== fallback;
}

export class PictureRefusal extends Error {}

function measurer(context) {
  return (text, px) => {
    context.font = labelFont(px);
    return context.measureText(text).width;
  };
}

// The two lines a text may be broken into at `breaks` (offsets into it).
function linesAt(text, breaks) {
  return breaks
    .map((at) => [text.slice(0, at).trimEnd(), text.slice(at).trimStart()])
    .filter(([first, second]) => first && second);
}

// Of those two-line breaks, the one whose longer line is shortest (the later break of two equal
// ones, so the first line is the fuller) among those that fit; null when none does.
function bestBreak(candidates, maxWidth, measure) {
  let best = null;
  for (const lines of candidates) {
    const widest = Math.max(...lines.map((line) => measure(line, MIN_TEXT_PX)));
    if (widest <= maxWidth && (!best || widest <= best.widest)) best = { lines, widest };
  }
  return best;
}

// One line at the largest size from `startPx` down to the minimum; else two lines at the minimum,
// broken between phrases or at a space, or, when no such break fits, where Latin letters meet
// Japanese text; never inside a Japanese phrase. Null when nothing fits.
export function fitText(text, maxWidth, startPx, measure) {
  for (let px = startPx; px >= MIN_TEXT_PX; px -= TEXT_STEP_PX) {
    if (measure(text, px) <= maxWidth) return { lines: [text], px };
  }
  const best =
    bestBreak(linesAt(text, phraseBreaks(text)), maxWidth, measure) ?? bestBreak(linesAt(text, scriptBreaks(text)), maxWidth, measure);
  return best ? { lines: best.lines, px: MIN_TEXT_PX } : null;
}

const textBlockHeight = ({ lines, px }) => Math.ceil(lines.length * px * LINE_HEIGHT);

function refuseContrast(where, textColour, underColour) {
  const ratio = contrastRatio(textColour, underColour);
  if (ratio >= MIN_CONTRAST) return;
  throw new PictureRefusal(
    `${where}: 文字と背景のコントラストが${ratio.toFixed(2)}:1しかありません。4.5:1以上になる色を選んでください`,
  );
}

// The tile inside a box: `gap` from the picture's edges and the band, half of it from the
// neighbouring boxes, so that two tiles stand `gap` apart; on whole pixels, so that nothing of
// a tile's edge reaches past its box.
function tileBounds(box, top, gap) {
  const inset = (atEdge) => (atEdge ? gap : gap / 2);
  const left = box.x + inset(box.x === 0);
  const right = box.x + box.width - inset(box.x + box.width === RICH_MENU_SIZE.width);
  const upper = Math.max(box.y, top) + inset(box.y <= top);
  const lower = box.y + box.height - inset(box.y + box.height === RICH_MENU_SIZE.height);
  const x = Math.ceil(left);
  const y = Math.ceil(upper);
  return { x, y, width: Math.floor(right) - x, height: Math.floor(lower) - y };
}

function planTile(letter, box, action, { style, top, measure, where }) {
  const tile = { letter, ...tileBounds(box, top, style.gap) };
  const type = action?.type || 'none';
  if (type === 'none') return { ...tile, plain: true };

  const label = normalizeLabel(action.label, SHORT_TYPE_NAMES[type] ?? SHORT_TYPE_NAMES.link);
  const textWidth = tile.width - 2 * TILE_PADDING;
  const fitted = fitText(label, textWidth, LABEL_START_PX, measure);
  const textHeight = fitted ? textBlockHeight(fitted) : 0;
  if (!fitted || textHeight > tile.height - 2 * TILE_PADDING) {
    throw new PictureRefusal(`${where}: ラベル「${label}」は${MIN_TEXT_PX}px以上の文字で2行に収まりません。短くしてください`);
  }
  refuseContrast(where, style.text, style.tile);

  const room = tile.height - 2 * TILE_PADDING - textHeight - ICON_GAP;
  const iconSize = Math.min(LARGEST_ICON, room, textWidth);
  const icon = iconSize >= SMALLEST_ICON ? { size: iconSize } : null;
  const blockHeight = textHeight + (icon ? iconSize + ICON_GAP : 0);
  const blockTop = tile.y + (tile.height - blockHeight) / 2;
  const centreX = tile.x + tile.width / 2;
  if (icon) Object.assign(icon, { x: centreX - iconSize / 2, y: blockTop });
  const textTop = blockTop + (icon ? iconSize + ICON_GAP : 0);
  const lineHeight = fitted.px * LINE_HEIGHT;
  const lines = fitted.lines.map((text, index) => ({ text, x: centreX, y: textTop + lineHeight * (index + 0.5) }));
  return { ...tile, plain: false, type, label, px: fitted.px, icon, lines };
}

function planBand(text, { style, measure, where }) {
  const fitted = fitText(text, RICH_MENU_SIZE.width - 2 * TILE_PADDING, BAND_START_PX, measure);
  if (!fitted) {
    throw new PictureRefusal(`${where}の上部の文字「${text}」は${MIN_TEXT_PX}px以上の文字で2行に収まりません。短くしてください`);
  }
  refuseContrast(`${where}の上部の文字`, style.bandText, style.band);
  const lineHeight = fitted.px * LINE_HEIGHT;
  const top = (BAND_HEIGHT - textBlockHeight(fitted)) / 2;
  return {
    height: BAND_HEIGHT,
    px: fitted.px,
    lines: fitted.lines.map((line, index) => ({ text: line, x: RICH_MENU_SIZE.width / 2, y: top + lineHeight * (index + 0.5) })),
  };
}

// The layout of status `statusIndex`'s picture, or a PictureRefusal naming the status and box
// whose text cannot be drawn by the rules. `boxes` are the template's, `actions` the effective
// actions of that status.
export function planStatusPicture(context, { boxes, actions, style, statusIndex }) {
  const measure = measurer(context);
  const statusName = `ステータス${statusIndex + 1}`;
  const bandText = style.bandTexts[statusIndex].trim();
  const band = bandText ? planBand(bandText, { style, measure, where: statusName }) : null;
  const top = band ? band.height : 0;
  const tiles = Object.entries(boxes).map(([letter, box]) =>
    planTile(letter, box, actions[letter], { style, top, measure, where: `${statusName}のボックス${letter}` }),
  );
  return { band, tiles };
}

function drawLines(context, lines, px, colour) {
  context.font = labelFont(px);
  context.fillStyle = colour;
  context.textAlign = 'center';
  context.textBaseline = 'middle';
  for (const line of lines) context.fillText(line.text, line.x, line.y);
}

function drawBackground(context, style, photo) {
  const { width, height } = RICH_MENU_SIZE;
  if (style.photo && photo) {
    context.drawImage(photo, 0, 0, width, height);
    context.fillStyle = `rgba(0, 0, 0, ${style.dimming})`;
  } else {
    context.fillStyle = style.background;
  }
  context.fillRect(0, 0, width, height);
}

function drawTile(context, tile, style) {
  context.beginPath();
  if (tile.plain) {
    // Not tappable: an outline only, so that it does not read as a button.
    const half = PLAIN_OUTLINE / 2;
    context.roundRect(tile.x + half, tile.y + half, tile.width - PLAIN_OUTLINE, tile.height - PLAIN_OUTLINE, style.radius);
    context.setLineDash([24, 18]);
    context.lineWidth = PLAIN_OUTLINE;
    context.strokeStyle = style.tile;
    context.stroke();
    context.setLineDash([]);
    return;
  }
  context.roundRect(tile.x, tile.y, tile.width, tile.height, style.radius);
  context.fillStyle = style.tile;
  context.fill();
  if (tile.icon) drawIcon(context, tile.type, { ...tile.icon, colour: style.text });
  drawLines(context, tile.lines, tile.px, style.text);
}

// Draws a plan at `scale` times the full size (1 for the picture that is sent).
export function drawStatusPicture(context, plan, { style, photo = null, scale = 1 }) {
  context.save();
  context.setTransform(scale, 0, 0, scale, 0, 0);
  drawBackground(context, style, photo);
  if (plan.band) {
    context.fillStyle = style.band;
    context.fillRect(0, 0, RICH_MENU_SIZE.width, plan.band.height);
    drawLines(context, plan.band.lines, plan.band.px, style.bandText);
  }
  for (const tile of plan.tiles) drawTile(context, tile, style);
  context.restore();
}
