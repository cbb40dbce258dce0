// The icons of the made status pictures, one per action type: our own drawings on a 100-unit
// square, as path data so that the preview and the 2500 px picture draw the same shapes.

const ICON_PATHS = {
  // Two links of a chain, slanted.
  link: [
    'M44 62 L38 68 a14 14 0 0 1 -20 -20 L30 36 a14 14 0 0 1 20 0',
    'M56 38 L62 32 a14 14 0 0 1 20 20 L70 64 a14 14 0 0 1 -20 0',
    'M40 60 L60 40',
  ],
  // A handset.
  phone: [
    'M30 14 L42 14 L48 32 L38 40 a46 46 0 0 0 22 22 L68 52 L86 58 L86 70 a14 14 0 0 1 -14 14 A58 58 0 0 1 16 28 a14 14 0 0 1 14 -14 Z',
  ],
  // A ticket with notched sides and a tear line.
  coupon: [
    'M12 26 L88 26 L88 42 a8 8 0 0 0 0 16 L88 74 L12 74 L12 58 a8 8 0 0 0 0 -16 Z',
    'M64 30 L64 36 M64 44 L64 50 M64 58 L64 64 M64 70 L64 72',
    'M28 58 L48 40 M30 42 L30 42.5 M46 56 L46 56.5',
  ],
  // A speech bubble with two lines of text.
  text: ['M18 20 L82 20 a8 8 0 0 1 8 8 L90 62 a8 8 0 0 1 -8 8 L44 70 L28 84 L28 70 L18 70 a8 8 0 0 1 -8 -8 L10 28 a8 8 0 0 1 8 -8 Z', 'M28 38 L72 38 M28 52 L58 52'],
  // A stamp card: a card with a row of stamps, the first ones filled in.
  shopCard: [
    'M14 22 L86 22 a6 6 0 0 1 6 6 L92 72 a6 6 0 0 1 -6 6 L14 78 a6 6 0 0 1 -6 -6 L8 28 a6 6 0 0 1 6 -6 Z',
    'M20 36 L50 36',
    'M28 58 m-8 0 a8 8 0 1 0 16 0 a8 8 0 1 0 -16 0',
    'M50 58 m-8 0 a8 8 0 1 0 16 0 a8 8 0 1 0 -16 0',
    'M72 58 m-8 0 a8 8 0 1 0 16 0 a8 8 0 1 0 -16 0',
  ],
};

// The filled parts: the stamps already collected.
const ICON_FILLS = {
  shopCard: ['M28 58 m-5 0 a5 5 0 1 0 10 0 a5 5 0 1 0 -10 0', 'M50 58 m-5 0 a5 5 0 1 0 10 0 a5 5 0 1 0 -10 0'],
};

const ICON_UNITS = 100;
const STROKE_UNITS = 7;

const pathCache = new Map();
function pathsOf(list) {
  return list.map((data) => {
    if (!pathCache.has(data)) pathCache.set(data, new Path2D(data));
    return pathCache.get(data);
  });
}

// Draws the icon of `type` (a type without one of its own draws the link) as a square of `size`
// whose top-left corner is (x, y), in `colour`.
export function drawIcon(context, type, { x, y, size, colour }) {
  const key = Object.hasOwn(ICON_PATHS, type) ? type : 'link';
  context.save();
  context.translate(x, y);
  context.scale(size / ICON_UNITS, size / ICON_UNITS);
  context.strokeStyle = colour;
  context.fillStyle = colour;
  context.lineWidth = STROKE_UNITS;
  context.lineCap = 'round';
  context.lineJoin = 'round';
  for (const path of pathsOf(ICON_PATHS[key])) context.stroke(path);
  for (const path of pathsOf(ICON_FILLS[key] ?? [])) context.fill(path);
  context.restore();
}
