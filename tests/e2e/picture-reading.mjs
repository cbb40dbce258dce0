// Reading made status pictures back as a user's eye would: their pixels through ImageMagick and
// the labels on their tiles through tesseract's Japanese and English data.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const COMMAND_TIMEOUT_MS = 60_000;
const LINE_PX = 40;

export function readPixels(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file], { timeout: COMMAND_TIMEOUT_MS }).toString().split(' ').map(Number);
  const rgb = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { timeout: COMMAND_TIMEOUT_MS, maxBuffer: 64 * 1024 * 1024 });
  return { width, height, rgb, at: (x, y) => Array.from(rgb.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)) };
}

const sameColour = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

// The lines of a tile's label as runs of inked rows: those below the first run of at least
// `iconGap` blank rows after the first inked row (the icon's end). `margin` keeps the rounded
// corners out of the search. Empty for a tile without ink.
export function labelLines(pixels, tile, { iconGap = 28, margin = 48 } = {}) {
  const fill = pixels.at(tile.x + margin, tile.y + margin);
  const inked = (y) => {
    for (let x = tile.x + margin; x < tile.x + tile.width - margin; x += 2) if (!sameColour(pixels.at(x, y), fill)) return true;
    return false;
  };
  const runs = [];
  let blank = 0;
  let afterIcon = false;
  for (let y = tile.y + margin; y < tile.y + tile.height - margin; y += 1) {
    if (!inked(y)) {
      blank += 1;
      if (blank === iconGap && runs.length > 0) afterIcon = true;
      continue;
    }
    if (blank > 0 || runs.length === 0) runs.push({ top: y, bottom: y, afterIcon });
    runs.at(-1).bottom = y;
    blank = 0;
  }
  return runs.filter((run) => run.afterIcon).map(({ top, bottom }) => ({ top, bottom }));
}

// The text tesseract reads in one line of a picture, spaces dropped.
export function readLine(file, { x, y, width, height, inkHeight }, scratch) {
  const crop = path.join(scratch, `crop-${x}-${y}.png`);
  // tesseract reads glyphs of about 40 px best; the labels are drawn at 74 to 120 px.
  const scale = `${Math.round((LINE_PX / inkHeight) * 100)}%`;
  execFileSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-colorspace', 'Gray', '-resize', scale, '-bordercolor', 'white', '-border', '20', crop], {
    timeout: COMMAND_TIMEOUT_MS,
  });
  const text = execFileSync('tesseract', [crop, '-', '-l', 'jpn+eng', '--psm', '7'], { timeout: COMMAND_TIMEOUT_MS, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  fs.rmSync(crop);
  return text.replace(/\s/g, '');
}
