// The page's import graph as esbuild resolves it: static imports, re-exports and dynamic
// `import('./x.js')` alike, so that the checks see exactly what the shipped bundle joins.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// Module path -> paths of the page modules it imports, for every *.js in pageDir and its folders,
// each path relative to pageDir ('app.js', 'base/bridge.js').
export function pageImportGraph(pageDir) {
  const modules = readdirSync(pageDir, { recursive: true })
    .filter((name) => name.endsWith('.js'))
    .sort();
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

// The unit a page module belongs to: its folder, or the file itself at the top of the page.
export function unitOf(modulePath) {
  const slash = modulePath.indexOf('/');
  return slash === -1 ? modulePath : modulePath.slice(0, slash);
}

// Unit -> every unit beneath it, given unit -> the units it sits on directly.
export function unitsBeneath(layering) {
  const beneath = new Map();
  const collect = (unit) => {
    if (beneath.has(unit)) return beneath.get(unit);
    const below = new Set();
    beneath.set(unit, below);
    for (const next of layering[unit] ?? []) {
      below.add(next);
      for (const deeper of collect(next)) below.add(deeper);
    }
    return below;
  };
  for (const unit of Object.keys(layering)) collect(unit);
  return beneath;
}

// The imports that leave their own unit for one not beneath it, as 'from -> to'.
export function importsAgainstLayering(graph, layering) {
  const beneath = unitsBeneath(layering);
  const against = [];
  for (const [from, imports] of graph) {
    const unit = unitOf(from);
    for (const to of imports) {
      const target = unitOf(to);
      if (target !== unit && !beneath.get(unit)?.has(target)) against.push(`${from} -> ${to}`);
    }
  }
  return against;
}

// The graph between units: unit -> the other units its modules import.
export function unitGraph(graph) {
  const units = new Map();
  for (const [from, imports] of graph) {
    const unit = unitOf(from);
    const targets = units.get(unit) ?? new Set();
    for (const to of imports) if (unitOf(to) !== unit) targets.add(unitOf(to));
    units.set(unit, targets);
  }
  return new Map([...units].map(([unit, targets]) => [unit, [...targets].sort()]));
}
