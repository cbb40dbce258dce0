// P6: fitting pictures, each next to the usual command-line tool doing the same job in the same
// run, measured in alternation.
//   photo: a 12-megapixel photograph (a 4:3 camera picture of a dragonfly in a tree, foliage
//          and sky filling the frame, from Debian's lomiri-wallpapers-16.04, brought to
//          4032x3024 once) fitted by `cover`, against ImageMagick's convert doing the same centre
//          crop, resize and a quality-85 JPEG (whole process, as a user would run it); plus the
//          fitted JPEG's PSNR against the same resize kept lossless.
//   flat:  a 2500x1686 design export of about 2 MB, against pngquant on the same file.
// The fitter is timed through its helper process after a first call, as the application keeps
// the helper running; the first call, which starts the helper and libvips in it, is printed
// apart with its own ratio.
//
//   node p6_fitting.mjs BENCH_FITTING HELPER WORK_DIR
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pairedRatio, printFigure, spread, summary } from './lib/figures.mjs';

const [benchFitting, helper, workDir] = process.argv.slice(2);
const RUNS = Number(process.env.BENCH_P6_RUNS ?? 7);
const SOURCE_PHOTO = '/usr/share/backgrounds/Dragonfly_by_Bolly.jpg';
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

fs.mkdirSync(workDir, { recursive: true });
const at = (name) => path.join(workDir, name);

function prepare(file, make) {
  if (!fs.existsSync(file)) make(file);
  return file;
}
// Named after its source, so that another source never meets an old preparation.
const photo = prepare(at(`${path.parse(SOURCE_PHOTO).name}-4032x3024.jpg`), (file) =>
  execFileSync('convert', [SOURCE_PHOTO, '-resize', '4032x3024^', '-gravity', 'center', '-extent', '4032x3024', '-quality', '92', file]));
const flat = prepare(at('design-export.png'), (file) =>
  execFileSync(path.join(root, 'tests/support/draw-design-export.sh'), [file]));

function timeProcess(command, args) {
  const started = process.hrtime.bigint();
  const result = spawnSync(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (result.status !== 0) throw new Error(`${command} failed: ${result.stderr}`);
  return ms;
}

// One fitter call per round (each a fresh process that warms up first, then is timed once), so
// that both series see the same drift of the machine.
function fitOnce(picture, out, lossless) {
  const args = [helper, picture, 'cover', '1', out, ...(lossless ? [lossless] : [])];
  const result = JSON.parse(execFileSync(benchFitting, args, { encoding: 'utf8' }));
  return { ms: result.times_ms[0], first: result.first_ms, answer: result.answer };
}

function compareRounds(picture, reference) {
  const fitted = [], references = [], firsts = [];
  let answer;
  for (let round = 0; round < RUNS; round++) {
    const run = fitOnce(picture, at('fitted.out'));
    fitted.push(run.ms);
    firsts.push(run.first);
    answer = run.answer;
    references.push(reference());
  }
  return { fitted, references, firsts, answer };
}

const photoRun = compareRounds(photo, () =>
  timeProcess('convert', [photo, '-resize', '2500x1686^', '-gravity', 'center', '-extent', '2500x1686', '-quality', '85', at('convert.jpg')]));
fitOnce(photo, at('fitted-photo.jpg'), at('fitted-photo-lossless.png'));
// compare prints "PSNR" on stderr and exits 1 when the pictures differ at all.
const psnrText = spawnSync('compare', ['-metric', 'PSNR', at('fitted-photo-lossless.png'), at('fitted-photo.jpg'), 'null:'], { encoding: 'utf8' }).stderr;
const psnr = Number.parseFloat(psnrText);

printFigure('P6', 'fit_photo_12mp', {
  ...spread(photoRun.fitted, 'ms'),
  first_call_median_ms: summary(photoRun.firsts).median,
  convert_median_ms: summary(photoRun.references).median,
  ratio: pairedRatio(photoRun.fitted, photoRun.references),
  target_ratio: 0.35,
  first_call_ratio: pairedRatio(photoRun.firsts, photoRun.references),
  target_first_call_ratio: 0.5,
  encoding: photoRun.answer.encoding,
  quality: photoRun.answer.quality,
  bytes: photoRun.answer.byteLength,
});
printFigure('P6', 'fit_photo_psnr', { median_db: psnr, min_db: psnr, max_db: psnr, target_min_db: 38 });

const flatRun = compareRounds(flat, () => timeProcess('pngquant', ['--force', '--output', at('pngquant.png'), flat]));
printFigure('P6', 'fit_flat_png', {
  ...spread(flatRun.fitted, 'ms'),
  pngquant_median_ms: summary(flatRun.references).median,
  ratio: pairedRatio(flatRun.fitted, flatRun.references),
  target_ratio: 1.0,
  encoding: flatRun.answer.encoding,
  bytes: flatRun.answer.byteLength,
  source_bytes: fs.statSync(flat).size,
});
