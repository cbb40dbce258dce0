// The page's import graph as esbuild resolves it: static imports, re-exports and dynamic
// `import('./x.js')` alike, so that the checks see exactly what the shipped bundle joins.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// Module name -> names of the page modules it imports, for every *.js in pageDir.
export function pageImportGraph(pageDir) {
  const modules = readdirSync(pageDir).filter((name) => name.endsWith('.js')).sort();
  const outdir = mkdtempSync(join(tmpdir(), 'page-imports-'));
  try {
    const metafile = join(outdir, 'meta.json');
    const run = spawnSync(
      'esbuild',
      [...modules, '--bundle', '--format=esm', '--log-level=error', `--outdir=${outdir}`, `--metafile=${metafile}`],
      { cwd: pageDir, encoding: 'utf8', timeout: 4_000 },
    );
    if (run.status !== 0) throw new Error(`esbuild failed: ${run.error?.message ?? run.stderr}`);
    const { inputs } = JSON.parse(readFileSync(metafile, 'utf8'));
    return new Map(modules.map((name) => [name, (inputs[name]?.imports ?? []).map((edge) => edge.path)]));
  } finally {
    rmSync(outdir, { recursive: true, force: true });
  }
}

// The first circle found, as the modules along it with the first repeated at the end; null if none.
export function findCircle(graph) {
  const done = new Set();
  const path = [];
  const visit = (name) => {
    const open = path.indexOf(name);
    if (open !== -1) return [...path.slice(open), name];
    if (done.has(name)) return null;
    path.push(name);
    for (const next of graph.get(name) ?? []) {
      const circle = visit(next);
      if (circle) return circle;
    }
    path.pop();
    done.add(name);
    return null;
  };
  for (const name of graph.keys()) {
    const circle = visit(name);
    if (circle) return circle;
  }
  return null;
}
