// P5: size of the shipped binary, stripped as a package would install it, with its embedded
// page, overview picture, icon and root certificates.
//
//   node p5_size.mjs BINARY
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { printFigure } from './lib/figures.mjs';

const [binary] = process.argv.slice(2);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-bench-p5-'));
try {
  const stripped = path.join(folder, 'stripped');
  execFileSync('strip', ['--strip-all', '-o', stripped, binary]);
  // One build, one size: median, min and max are the same figure.
  const mb = fs.statSync(stripped).size / 1e6;
  printFigure('P5', 'stripped_binary', {
    median_mb: mb, min_mb: mb, max_mb: mb, bytes: fs.statSync(stripped).size, target_mb: 2,
  });
} finally {
  fs.rmSync(folder, { recursive: true, force: true });
}
