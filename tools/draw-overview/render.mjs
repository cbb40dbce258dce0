// Redraws page/assets/tool-overview.png from overview.html.
// Usage: node tools/draw-overview/render.mjs
import { fileURLToPath } from 'node:url';
import { renderHtmlToPng } from './screenshot.mjs';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));

const bytes = await renderHtmlToPng({
  htmlPath: here('overview.html'),
  outPath: here('../../page/assets/tool-overview.png'),
  width: 1024,
  height: 1536,
});
console.log(`page/assets/tool-overview.png: ${bytes} bytes`);
