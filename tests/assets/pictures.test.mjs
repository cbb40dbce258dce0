// The committed pictures: the overview picture that the page embeds, and the application
// icons in the sizes the package installs and in the icns family.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const read = (path) => readFileSync(ROOT + path);
const LIMIT = { timeout: 5_000 };

// The overview is compiled into the program and decoded each time its dialog opens; a flat
// palette drawing of this size stays far below this.
const OVERVIEW_BUDGET_BYTES = 256 * 1024;

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// Width and height from the IHDR chunk, which a valid PNG carries first.
function pngSize(bytes) {
  assert.ok(bytes.subarray(0, 8).equals(PNG_SIGNATURE), 'PNG signature');
  assert.equal(bytes.readUInt32BE(8), 13, 'IHDR length');
  assert.equal(bytes.toString('latin1', 12, 16), 'IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// An icns file is "icns", its total length, then elements of a type, their length and data.
function icnsElements(bytes) {
  assert.equal(bytes.toString('latin1', 0, 4), 'icns', 'icns magic');
  assert.equal(bytes.readUInt32BE(4), bytes.length, 'declared length is the file length');
  const elements = [];
  for (let at = 8; at < bytes.length; ) {
    assert.ok(at + 8 <= bytes.length, `element header at ${at} inside the file`);
    const length = bytes.readUInt32BE(at + 4);
    assert.ok(length > 8 && at + length <= bytes.length, `element at ${at} fits the file`);
    elements.push(bytes.toString('latin1', at, at + 4));
    at += length;
  }
  return elements;
}

describe('pictures', LIMIT, () => {
  const sizes = [
    ['page/assets/tool-overview.png', 1024, 1536],
    ['icons/icon.png', 1024, 1024],
    ...[16, 32, 48, 128, 256, 512].map((size) => [`icons/hicolor/${size}x${size}/kobaro-line-tool.png`, size, size]),
  ];
  for (const [path, width, height] of sizes) {
    test(`${path} is ${width} x ${height}`, () => {
      assert.deepEqual(pngSize(read(path)), { width, height });
    });
  }

  test(`the overview picture stays under ${OVERVIEW_BUDGET_BYTES} bytes`, () => {
    assert.ok(read('page/assets/tool-overview.png').length < OVERVIEW_BUDGET_BYTES);
  });

  test('icon.icns is a well-formed family from 16 to 1024 pixels', () => {
    const elements = icnsElements(read('icons/icon.icns'));
    // is32 16, il32 32, ih32 48, it32 128, ic08 256, ic09 512, ic10 1024
    for (const type of ['is32', 'il32', 'ih32', 'it32', 'ic08', 'ic09', 'ic10']) {
      assert.ok(elements.includes(type), `holds ${type}`);
    }
  });
});
