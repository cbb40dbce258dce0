// Redraws the application icon from icon.html: icons/icon.png (1024 x 1024),
// the smaller hicolor sizes, and icons/icon.icns built from them with png2icns.
// Usage: node tools/draw-icon/render.mjs   (needs icnsutils at drawing time only)
import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { renderHtmlToPng } from '../draw-overview/screenshot.mjs';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));
const iconsDir = here('../../icons/');

// Each size is drawn from the vector source rather than scaled down from the
// big picture, so small sizes stay sharp. These are the sizes png2icns knows.
const ICNS_SIZES = [16, 32, 48, 128, 256, 512];

const sizedPath = (size) => `${iconsDir}hicolor/${size}x${size}/kobaro-line-tool.png`;

const main = `${iconsDir}icon.png`;
console.log(`icons/icon.png: ${await renderHtmlToPng({ htmlPath: here('icon.html'), outPath: main, width: 1024, height: 1024, transparent: true })} bytes`);

for (const size of ICNS_SIZES) {
  mkdirSync(`${iconsDir}hicolor/${size}x${size}`, { recursive: true });
  await renderHtmlToPng({ htmlPath: here('icon.html'), outPath: sizedPath(size), width: size, height: size, transparent: true });
}

const icns = `${iconsDir}icon.icns`;
execFileSync('png2icns', [icns, main, ...ICNS_SIZES.map(sizedPath)], { stdio: 'inherit' });
console.log(`icons/icon.icns: ${statSync(icns).size} bytes`);
