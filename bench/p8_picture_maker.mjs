// P8: the picture maker in the real web view of the testable binary, from the click on
// "この6枚を使う" until the six cards show OK (the page's clock): template abc_def, six labelled
// areas with icons, a band of status text on every picture, the green colour background. Next
// to it, taking turns, ImageMagick's `convert` draws the same six pictures (same size, tiles,
// band and labels in the same face, a circle where the icon is) to PNG, two processes at a time
// (spawn of the first to exit of the last). Then P4's growth: the program's memory after its
// start, after making six pictures and closing the maker, and once both phone views have been
// shown, each after a second's rest.
//
//   node p8_picture_maker.mjs TESTABLE OBSERVER
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { treeMemory } from './lib/memory.mjs';
import { APP_READY, ObservedProgram, freshHome } from './lib/webview.mjs';
import { pairedRatio, printFigure, spread } from './lib/figures.mjs';

const [testable, observer] = process.argv.slice(2);
const RUNS = Number(process.env.BENCH_P8_RUNS ?? 5);
const PARALLEL = 2;
const REST_MS = 1000;
const LIMIT = 1024 * 1024;

const ACTIONS = [
  ['A', 'link', 'お店のサイト', 'https://example.com/shop'],
  ['B', 'phone', '電話する', '0300000000'],
  ['C', 'coupon', '今月のクーポン', 'https://example.com/coupon'],
  ['D', 'text', 'Wi-Fiのパスワード', 'Wi-Fi'],
  ['E', 'shopCard', 'ポイントカード', 'https://example.com/card'],
  ['F', 'link', 'ご予約はこちらのフォームから', 'https://example.com/r'],
];
const BANDS = ['ただいま営業中', '準備中です', '本日は休業日です', 'ランチ営業中', 'ディナー営業中', '臨時休業のお知らせ'];
// The design's defaults (green palette, gap 24, corner radius 40, band 220 px high).
const LOOK = { background: '#06c755', tile: '#ffffff', text: '#14502e', band: '#0b3d20', bandText: '#ffffff', gap: 24, radius: 40, bandHeight: 220 };
const BOXES = [[0, 0, 833, 843], [833, 0, 834, 843], [1667, 0, 833, 843], [0, 843, 833, 843], [833, 843, 834, 843], [1667, 843, 833, 843]];

const rest = () => new Promise((resolve) => setTimeout(resolve, REST_MS));

const SET_UP = `
  const set = (selector, value, event) => {
    const element = document.querySelector(selector);
    element.value = value;
    element.dispatchEvent(new Event(event, { bubbles: true }));
  };
  for (const [letter, type, label, value] of ${JSON.stringify(ACTIONS)}) {
    document.querySelector('[data-action-type="' + letter + '"]').value = type;
    document.querySelector('[data-action-label="' + letter + '"]').value = label;
    set('[data-action-value="' + letter + '"]', value, 'input');
  }
  document.getElementById('pictureMakerButton').click();
  await new Promise((resolve) => {
    const check = () => (document.querySelector('[data-picture-maker]')?.open ? resolve() : setTimeout(check, 20));
    check();
  });
  const bands = ${JSON.stringify(BANDS)};
  for (let index = 0; index < 6; index += 1) {
    document.querySelector('[data-status-tab="' + index + '"]').click();
    set('[data-band-text]', bands[index], 'input');
  }
  return true;`;

// Resolves once the maker says the six pictures are on the cards, with the time from the click.
const MAKE_SIX = `
  const message = document.querySelector('[data-maker-message]');
  const started = performance.now();
  document.querySelector('[data-maker-use]').click();
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the six pictures were not made')), 120000);
    const check = () => {
      if (message.classList.contains('error')) { clearTimeout(timer); reject(new Error(message.textContent)); }
      else if (message.classList.contains('ok')) { clearTimeout(timer); resolve(); }
      else requestAnimationFrame(check);
    };
    check();
  });
  const ms = performance.now() - started;
  const cards = [...document.querySelectorAll('#imageList .status')].map((line) => line.textContent);
  if (!cards.every((line) => line.startsWith('OK: 2500x1686'))) throw new Error(cards.join(' | '));
  return { ms, bytes: cards.map((line) => Number(line.split(', ')[1].split(' ')[0])) };`;

const CLOSE_MAKER = `document.querySelector('[data-maker-close]').click(); return true;`;
// The maker opened again and its preview turned to the phone view, closed, then section 2's
// preview turned to it too: what the shop looks at before it registers.
const SHOW_PHONE_VIEWS = `
  document.getElementById('pictureMakerButton').click();
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the maker did not open')), 60000);
    const check = () => {
      if (document.querySelector('[data-picture-maker]')?.open) { clearTimeout(timer); resolve(); }
      else setTimeout(check, 10);
    };
    check();
  });
  document.querySelector('[data-maker-phone-view]').click();
  document.querySelector('[data-maker-close]').click();
  document.getElementById('phoneViewButton').click();
  return true;`;

// The same picture as ImageMagick draws it: band, tiles, a circle for each icon, labels.
function convertArgs(font, status, out) {
  const args = ['-size', '2500x1686', `xc:${LOOK.background}`];
  args.push('-fill', LOOK.band, '-draw', `rectangle 0,0 2499,${LOOK.bandHeight - 1}`);
  args.push('-font', font, '-gravity', 'North', '-fill', LOOK.bandText, '-pointsize', '110', '-annotate', '+0+40', BANDS[status]);
  args.push('-gravity', 'NorthWest');
  for (const [x, y, width, height] of BOXES) {
    const top = Math.max(y, LOOK.bandHeight) + LOOK.gap / 2;
    const [x0, y0, x1, y1] = [x + LOOK.gap / 2, top, x + width - LOOK.gap / 2, y + height - LOOK.gap / 2];
    args.push('-fill', LOOK.tile, '-draw', `roundrectangle ${x0},${y0} ${x1},${y1} ${LOOK.radius},${LOOK.radius}`);
    const centreX = (x0 + x1) / 2;
    const centreY = (y0 + y1) / 2;
    args.push('-fill', 'none', '-stroke', LOOK.text, '-strokewidth', '16', '-draw', `circle ${centreX},${centreY - 130} ${centreX + 90},${centreY - 130}`, '-stroke', 'none');
  }
  args.push('-fill', LOOK.text, '-pointsize', '80', '-gravity', 'Center');
  for (const [index, [x, y, width, height]] of BOXES.entries()) {
    const top = Math.max(y, LOOK.bandHeight);
    const dx = Math.round(x + width / 2 - 1250);
    const dy = Math.round((top + y + height) / 2 + 120 - 843);
    args.push('-annotate', `${dx >= 0 ? '+' : ''}${dx}${dy >= 0 ? '+' : ''}${dy}`, ACTIONS[index][2]);
  }
  args.push(out);
  return args;
}

function runConvert(args) {
  return new Promise((resolve, reject) => {
    const child = spawn('convert', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (chunk) => { errors += chunk; });
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`convert exited ${code}: ${errors}`))));
  });
}

async function timedConverts(font, folder) {
  const queue = [0, 1, 2, 3, 4, 5];
  const started = performance.now();
  const lane = async () => {
    while (queue.length > 0) {
      const status = queue.shift();
      await runConvert(convertArgs(font, status, path.join(folder, `status-${status + 1}.png`)));
    }
  };
  await Promise.all(Array.from({ length: PARALLEL }, lane));
  return performance.now() - started;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-bench-p8-'));
try {
  const font = execFileSync('fc-match', ['Noto Sans CJK JP:bold', '-f', '%{file}']).toString();
  const home = freshHome();
  const app = await ObservedProgram.start({ binary: testable, observer, readyCondition: APP_READY, env: home.env });
  try {
    await rest();
    const before = treeMemory(app.pid);
    await app.run(SET_UP);
    const ours = [];
    const theirs = [];
    const sizes = [];
    for (let run = -1; run < RUNS; run += 1) { // run -1 warms the caches and is not counted
      const made = await app.run(MAKE_SIX);
      const reference = await timedConverts(font, work);
      if (run < 0) continue;
      ours.push(made.ms);
      theirs.push(reference);
      sizes.push(...made.bytes);
    }
    await app.run(CLOSE_MAKER);
    await rest();
    const after = treeMemory(app.pid);
    await app.run(SHOW_PHONE_VIEWS);
    await rest();
    const withPhoneViews = treeMemory(app.pid);
    const referenceBytes = BOXES.map((_, index) => fs.statSync(path.join(work, `status-${index + 1}.png`)).size);
    printFigure('P8', 'picture_maker_six', {
      ...spread(ours, 'ms'),
      ...spread(theirs, 'ms', 'convert_'),
      ratio: pairedRatio(ours, theirs),
      target_ratio: 1.0,
      largest_picture_bytes: Math.max(...sizes),
      all_within_limit: sizes.every((bytes) => bytes <= LIMIT),
      convert_largest_bytes: Math.max(...referenceBytes),
    });
    const key = before.pss !== null && after.pss !== null ? 'pss' : 'rss';
    printFigure('P4', 'memory_picture_maker', {
      [`before_${key}_mb`]: before[key],
      [`after_${RUNS + 1}_makings_closed_${key}_mb`]: after[key],
      [`growth_${key}_mb`]: after[key] - before[key],
      [`growth_with_phone_views_${key}_mb`]: withPhoneViews[key] - before[key],
      [`target_growth_${key}_mb`]: 40,
    });
  } finally {
    await app.stop();
    home.remove();
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
