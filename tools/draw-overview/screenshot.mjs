// Renders a local HTML drawing to a PNG of an exact pixel size with Debian's
// Chromium, then (when pngquant is installed) reduces it to a palette PNG.
// Used only when the pictures are redrawn; the build uses the committed PNGs.
import { execFileSync } from 'node:child_process';
import { existsSync, renameSync, statSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// `transparent` keeps the page's own transparency (for icons) instead of white.
export async function renderHtmlToPng({ htmlPath, outPath, width, height, transparent = false }) {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
  try {
    const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
    await page.goto(pathToFileURL(htmlPath).href);
    await page.evaluate(() => document.fonts.ready);
    // The body is clipped to the picture size, so look at every element's box.
    const extent = await page.evaluate(() => {
      let right = 0;
      let bottom = 0;
      for (const element of document.body.querySelectorAll('*')) {
        const box = element.getBoundingClientRect();
        if (box.width === 0 && box.height === 0) continue;
        right = Math.max(right, Math.ceil(box.right));
        bottom = Math.max(bottom, Math.ceil(box.bottom));
      }
      return { right, bottom };
    });
    if (extent.right > width || extent.bottom > height) {
      throw new Error(`drawing overflows ${width}x${height}: content reaches ${extent.right}x${extent.bottom}`);
    }
    await page.screenshot({ path: outPath, clip: { x: 0, y: 0, width, height }, omitBackground: transparent });
  } finally {
    await browser.close();
  }
  quantize(outPath);
  return statSync(outPath).size;
}

// Flat colours survive a 256-colour palette without visible loss, which keeps
// the picture small enough to embed in the program.
function quantize(pngPath) {
  if (!existsSync('/usr/bin/pngquant')) {
    console.warn('pngquant not installed: keeping the full-colour PNG');
    return;
  }
  const tmp = `${pngPath}.quant.png`;
  execFileSync('/usr/bin/pngquant', ['--force', '--strip', '--speed', '1', '--quality', '80-100', '--output', tmp, '256', pngPath]);
  renameSync(tmp, pngPath);
}
