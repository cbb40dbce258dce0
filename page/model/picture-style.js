// The shared design of the six made status pictures: ready palettes, the checks a loaded
// design goes through, and the contrast rule every text keeps with what lies under it. Pure, so
// that Node tests it as the page uses it.

const HEX_COLOUR = /^#[0-9a-f]{6}$/i;
const STATUS_COUNT = 6;
const MAX_BAND_TEXT_UNITS = 40;

// Each reads well: every text colour keeps at least 4.5:1 with the colour under it.
export const PICTURE_PALETTES = Object.freeze({
  green: Object.freeze({ label: 'グリーン', background: '#06c755', tile: '#ffffff', text: '#14502e', band: '#0b3d20', bandText: '#ffffff' }),
  navy: Object.freeze({ label: 'ネイビー', background: '#1d2b4f', tile: '#f4f1e8', text: '#1d2b4f', band: '#c8a85a', bandText: '#1d2b4f' }),
  sakura: Object.freeze({ label: 'さくら', background: '#f6d7dc', tile: '#ffffff', text: '#8a2040', band: '#8a2040', bandText: '#ffffff' }),
  mono: Object.freeze({ label: 'モノクロ', background: '#222222', tile: '#f5f5f5', text: '#111111', band: '#f5f5f5', bandText: '#111111' }),
});

export const COLOUR_KEYS = Object.freeze(['background', 'tile', 'text', 'band', 'bandText']);

// Sizes are in pixels of the 2500 px wide picture.
const LIMITS = Object.freeze({
  gap: { min: 0, max: 80, fallback: 24 },
  radius: { min: 0, max: 120, fallback: 40 },
  dimming: { min: 0, max: 0.8, fallback: 0.3 },
});

export function defaultPictureStyle() {
  const { label: _label, ...colours } = PICTURE_PALETTES.green;
  return {
    palette: 'green',
    ...colours,
    photo: false,
    dimming: LIMITS.dimming.fallback,
    gap: LIMITS.gap.fallback,
    radius: LIMITS.radius.fallback,
    bandTexts: Array.from({ length: STATUS_COUNT }, () => ''),
  };
}

export function paletteStyle(style, paletteKey) {
  if (!Object.hasOwn(PICTURE_PALETTES, paletteKey)) return style;
  const { label: _label, ...colours } = PICTURE_PALETTES[paletteKey];
  return { ...style, palette: paletteKey, ...colours };
}

function clampNumber(value, { min, max, fallback }) {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(max, Math.max(min, value)) : fallback;
}

// A design read from a settings file is taken field by field: what is missing or malformed
// keeps its default, so an older or hand-edited file never breaks the maker.
export function normalizePictureStyle(raw) {
  const style = defaultPictureStyle();
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return style;
  if (typeof raw.palette === 'string' && Object.hasOwn(PICTURE_PALETTES, raw.palette)) style.palette = raw.palette;
  else if (raw.palette === 'custom') style.palette = 'custom';
  for (const key of COLOUR_KEYS) {
    if (typeof raw[key] === 'string' && HEX_COLOUR.test(raw[key])) style[key] = raw[key].toLowerCase();
  }
  style.photo = raw.photo === true;
  for (const [key, limit] of Object.entries(LIMITS)) style[key] = clampNumber(raw[key], limit);
  if (Array.isArray(raw.bandTexts)) {
    style.bandTexts = style.bandTexts.map((_, index) =>
      typeof raw.bandTexts[index] === 'string' ? raw.bandTexts[index].slice(0, MAX_BAND_TEXT_UNITS) : '',
    );
  }
  return style;
}

export const STYLE_LIMITS = LIMITS;
export const MAX_BAND_TEXT = MAX_BAND_TEXT_UNITS;

// WCAG 2 relative luminance of a #rrggbb colour.
function relativeLuminance(hex) {
  const channels = [1, 3, 5].map((at) => Number.parseInt(hex.slice(at, at + 2), 16) / 255);
  const [r, g, b] = channels.map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(first, second) {
  const [light, dark] = [relativeLuminance(first), relativeLuminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

export const MIN_CONTRAST = 4.5;
