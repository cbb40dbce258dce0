// PNG files written in Node, without a browser: 8-bit grey pictures of any
// size, optionally with rows of noise so that a file can be made large.

import { Buffer } from 'node:buffer';
import { crc32, deflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const GREYSCALE = 0;

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typeAndData = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typeAndData));
  return Buffer.concat([length, typeAndData, crc]);
}

// A small generator with a seed, so that the same call gives the same bytes.
function noiseBytes(count, seed) {
  const bytes = Buffer.alloc(count);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < count; i += 1) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

// shade: the grey of every pixel; noiseRows: that many rows at the top are
// random instead, which deflate cannot shrink (about `width` bytes per row).
export function makePng({ width, height, shade = 0x80, noiseRows = 0, seed = 1 }) {
  const rowLength = width + 1; // a filter byte (none) before each row
  const raw = Buffer.alloc(rowLength * height, shade);
  const noise = noiseBytes(width * noiseRows, seed);
  for (let y = 0; y < height; y += 1) {
    raw[y * rowLength] = 0;
    if (y < noiseRows) noise.copy(raw, y * rowLength + 1, y * width, (y + 1) * width);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = GREYSCALE;
  return Buffer.concat([
    SIGNATURE,
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Adam7's passes: first column and row, and the steps across and down.
const ADAM7 = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]];

// An interlaced grey PNG of one shade. A decoder must read an interlaced picture whole before
// it can shrink it, so a large one keeps it busy for seconds from a small file.
export function makeInterlacedPng({ width, height, shade = 0x80 }) {
  const rows = [];
  for (const [x0, y0, dx, dy] of ADAM7) {
    const columns = Math.max(0, Math.ceil((width - x0) / dx));
    const count = Math.max(0, Math.ceil((height - y0) / dy));
    if (columns === 0 || count === 0) continue;
    const row = Buffer.alloc(columns + 1, shade);
    row[0] = 0; // filter: none
    for (let y = 0; y < count; y += 1) rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = GREYSCALE;
  header[12] = 1; // Adam7
  return Buffer.concat([
    SIGNATURE,
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 1 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
