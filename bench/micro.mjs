// Runs the Google Benchmark program with repetitions and prints each benchmark's wall time
// per iteration as median, min and max over the repetitions.
//
//   node micro.mjs BENCH_MICRO
import { execFileSync } from 'node:child_process';
import { printFigure, spread } from './lib/figures.mjs';

const [program] = process.argv.slice(2);
const REPETITIONS = Number(process.env.BENCH_MICRO_REPETITIONS ?? 5);

const report = JSON.parse(execFileSync(program, [
  `--benchmark_repetitions=${REPETITIONS}`, '--benchmark_format=json', '--benchmark_min_time=0.2',
], { maxBuffer: 16 * 1024 * 1024, stdio: ['ignore', 'pipe', 'inherit'] }));

const runs = new Map();
for (const run of report.benchmarks) {
  if (run.run_type !== 'iteration' || run.error_occurred) continue;
  const name = run.run_name.replace(/^BM_/, '').replace(/\/.*$/, '');
  if (!runs.has(name)) runs.set(name, { unit: run.time_unit, times: [] });
  runs.get(name).times.push(run.real_time);
}
for (const [name, { unit, times }] of runs) printFigure('micro', name, spread(times, unit));
