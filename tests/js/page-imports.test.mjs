// The page is a coordinator over modules of one job each: nothing imports the coordinator, and
// no module reaches itself again through its imports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { findCircle, pageImportGraph } from './import-graph.mjs';
import { TIME_LIMIT } from './time-limit.mjs';

const PAGE_DIR = fileURLToPath(new URL('../../page/', import.meta.url));
const COORDINATOR = 'app.js';

// One esbuild run serves every check.
let graphOnce = null;
const pageGraph = () => (graphOnce ??= pageImportGraph(PAGE_DIR));

test('the graph holds the static and the dynamic imports of every page module', TIME_LIMIT, () => {
  const graph = pageGraph();
  assert.ok(graph.get(COORDINATOR).includes('bridge.js'));
  // Loaded on first use with import('./menu-list.js').
  assert.ok(graph.get(COORDINATOR).includes('menu-list.js'));
});

test('no page module imports the coordinator', TIME_LIMIT, () => {
  const importers = [...pageGraph()]
    .filter(([, imports]) => imports.includes(COORDINATOR))
    .map(([name]) => name);
  assert.deepEqual(importers, []);
});

test('no import circle among the page modules', TIME_LIMIT, () => {
  assert.equal(findCircle(pageGraph())?.join(' -> ') ?? null, null);
});

test('circles are found however long, and shared imports are not taken for one', () => {
  const cases = [
    { graph: { 'a.js': ['a.js'] }, circle: ['a.js', 'a.js'] },
    { graph: { 'a.js': ['b.js'], 'b.js': ['a.js'] }, circle: ['a.js', 'b.js', 'a.js'] },
    { graph: { 'a.js': ['b.js'], 'b.js': ['c.js'], 'c.js': ['d.js'], 'd.js': ['b.js'] }, circle: ['b.js', 'c.js', 'd.js', 'b.js'] },
    { graph: { 'a.js': ['b.js', 'c.js'], 'b.js': ['d.js'], 'c.js': ['d.js'], 'd.js': [] }, circle: null },
    { graph: { 'a.js': [], 'b.js': ['a.js'] }, circle: null },
  ];
  for (const { graph, circle } of cases) {
    assert.deepEqual(findCircle(new Map(Object.entries(graph))), circle, JSON.stringify(graph));
  }
});
