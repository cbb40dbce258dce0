// Picture fixtures made at test time: the browser's canvas encodes them, and
// PNGs are padded to an exact byte size with a private ancillary chunk that
// every decoder skips.

import { Buffer } from 'node:buffer';
import { crc32 } from 'node:zlib';

export async function renderPicture(page, { width, height, type = 'image/png' }) {
  const base64 = await page.evaluate(
    async ({ pictureWidth, pictureHeight, pictureType }) => {
      const canvas = new OffscreenCanvas(pictureWidth, pictureHeight);
      const context = canvas.getContext('2d');
      context.fillStyle = '#2a7a5a';
      context.fillRect(0, 0, pictureWidth, pictureHeight);
      context.fillStyle = '#f4d35e';
      context.fillRect(pictureWidth / 4, pictureHeight / 4, pictureWidth / 2, pictureHeight / 2);
      const blob = await canvas.convertToBlob({ type: pictureType });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let binary = '';
      for (let offset = 0; offset < bytes.length; offset += 0x8000) {
        binary += String.fromCharCode(...bytes.subarray(offset, offset + 0x8000));
      }
      return btoa(binary);
    },
    { pictureWidth: width, pictureHeight: height, pictureType: type },
  );
  return Buffer.from(base64, 'base64');
}

const PNG_CHUNK_OVERHEAD = 12; // length, type and CRC

// Inserts a "prVt" chunk before IEND so that the file is exactly `totalBytes` long.
export function padPng(png, totalBytes) {
  const iendAt = png.length - PNG_CHUNK_OVERHEAD;
  if (png.toString('latin1', iendAt + 4, iendAt + 8) !== 'IEND') throw new Error('PNG does not end with IEND');
  const dataLength = totalBytes - png.length - PNG_CHUNK_OVERHEAD;
  if (dataLength < 0) throw new Error(`PNG of ${png.length} bytes cannot be padded to ${totalBytes}`);

  const typeAndData = Buffer.concat([Buffer.from('prVt', 'latin1'), Buffer.alloc(dataLength, 0x20)]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(dataLength);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typeAndData));
  return Buffer.concat([png.subarray(0, iendAt), length, typeAndData, crc, png.subarray(iendAt)]);
}

// A one-colour GIF whose header claims the rich menu size.
export function gifOfRichMenuSize() {
  const gif = Buffer.from('R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=', 'base64');
  // Logical screen size at 6; the image descriptor (0x2c at 19) has its size at 24.
  for (const offset of [6, 24]) {
    gif.writeUInt16LE(2500, offset);
    gif.writeUInt16LE(1686, offset + 2);
  }
  return gif;
}
