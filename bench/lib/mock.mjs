// The loopback HTTPS mock of the Messaging API, its certificates and a picture it accepts.
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const ROOT = path.resolve(import.meta.dirname, '..', '..');
const SUPPORT = path.join(ROOT, 'tests', 'support');
export const TOKEN = 'bench-token';

export async function startMock() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-bench-mock-'));
  execFileSync('sh', [path.join(SUPPORT, 'make-test-certs.sh'), dir]);
  const child = spawn(process.execPath,
    [path.join(SUPPORT, 'mock-line-api.mjs'), '--certs', dir, '--token', TOKEN, '--exit-with-stdin'],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const ports = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('the mock did not start')), 30_000);
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(JSON.parse(text.slice(0, text.indexOf('\n'))));
      }
    });
    child.once('exit', () => reject(new Error('the mock ended')));
  });
  const connectTo = ['api.line.me', 'api-data.line.me']
    .map((host) => `${host}:443:127.0.0.1:${ports.port}`);
  return {
    ports,
    caFile: path.join(dir, 'ca.pem'),
    connectTo,
    // Forgets the menus and pictures of earlier runs, so that the mock does not grow.
    reset: () => control(ports.controlPort, 'POST', '/control/reset'),
    // Gives a menu its statistics: {richMenuId, days: [{date, impression, clicks}]}.
    menuFigures: (figures) => control(ports.controlPort, 'POST', '/control/menu-figures', figures),
    stop() {
      child.stdin.end();
      child.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

function control(port, method, route, body) {
  return new Promise((resolve, reject) => {
    const headers = body === undefined ? {} : { 'content-type': 'application/json' };
    const request = http.request({ host: '127.0.0.1', port, method, path: route, headers, timeout: 30_000 },
      (response) => {
        let text = '';
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => resolve(text === '' ? {} : JSON.parse(text)));
      });
    request.on('error', reject);
    request.on('timeout', () => request.destroy(new Error('mock control timed out')));
    request.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

// A real 2500 x 1686 PNG of just under 1 MiB, as large as a status picture may be: its top rows
// are noise, which does not compress, and the rest is plain.
export function makePicture(file, limit = 1024 * 1024) {
  const width = 2500;
  const height = 1686;
  const rowBytes = 1 + width * 3;
  for (let noisyRows = Math.floor(limit / rowBytes); noisyRows > 0; noisyRows -= 2) {
    const raw = Buffer.alloc(rowBytes * height);
    crypto.randomFillSync(raw, 0, rowBytes * noisyRows);
    for (let row = 0; row < height; row++) raw[row * rowBytes] = 0; // filter: none
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
    const png = Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header),
      chunk('IDAT', zlib.deflateSync(raw, { level: 1 })),
      chunk('IEND', Buffer.alloc(0)),
    ]);
    if (png.length <= limit) {
      fs.writeFileSync(file, png);
      return png.length;
    }
  }
  throw new Error('cannot make the picture');
}
