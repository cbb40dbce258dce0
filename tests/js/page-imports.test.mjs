// The page is a coordinator over folders of one job each, layered as docs/architecture.md draws
// them: nothing imports the coordinator, no module reaches itself again through its imports, and a
// module imports only from its own folder and from the folders beneath it, so that no two folders
// lean on each other, even through a third.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { findCircle, importsAgainstLayering, pageImportGraph, unitGraph, unitOf, unitsBeneath } from './import-graph.mjs';
import { TIME_LIMIT } from './time-limit.mjs';

const PAGE_DIR = fileURLToPath(new URL('../../page/', import.meta.url));
const COORDINATOR = 'app.js';

// Each unit of the page (a folder, or a module at the top) and the units it sits on directly; a
// unit may import from those and from everything beneath them. A new folder is declared here, on
// what it needs.
const LAYERING = {
  'app.js': ['account', 'environment', 'maker', 'registration', 'stats'],
  stats: ['menus'],
  registration: ['menus'],
  menus: ['pictures', 'settings', 'trial'],
  environment: ['pictures'],
  maker: ['pictures'],
  pictures: ['editor'],
  settings: ['editor'],
  editor: ['base'],
  trial: ['base'],
  account: ['model'],
  base: ['core.js'],
  'core.js': ['model'],
  model: [],
};

// One esbuild run serves every check.
let graphOnce = null;
const pageGraph = () => (graphOnce ??= pageImportGraph(PAGE_DIR));

test('the graph holds the static and the dynamic imports of every page module', TIME_LIMIT, () => {
  const graph = pageGraph();
  assert.ok(graph.get(COORDINATOR).includes('base/bridge.js'));
  // Loaded on first use with import('./menus/menu-list.js').
  assert.ok(graph.get(COORDINATOR).includes('menus/menu-list.js'));
  assert.ok(graph.get('menus/menu-list.js').includes('menus/menu-loading.js'));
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

test('every folder and top module of the page has its place in the layering, and only those', TIME_LIMIT, () => {
  const onDisk = readdirSync(PAGE_DIR, { withFileTypes: true })
    .filter((entry) => (entry.isDirectory() ? entry.name !== 'assets' : entry.name.endsWith('.js')))
    .map((entry) => entry.name)
    .sort();
  assert.deepEqual(onDisk, Object.keys(LAYERING).sort());
  assert.deepEqual([...new Set([...pageGraph().keys()].map(unitOf))].sort(), onDisk);
});

test('the layering is one way: the coordinator on top, core.js on the model alone, the model on nothing', () => {
  assert.equal(findCircle(new Map(Object.entries(LAYERING)))?.join(' -> ') ?? null, null);
  const beneath = unitsBeneath(LAYERING);
  assert.deepEqual([...beneath.get(COORDINATOR)].sort(), Object.keys(LAYERING).filter((unit) => unit !== COORDINATOR).sort());
  assert.deepEqual([...beneath.get('core.js')], ['model']);
  assert.deepEqual([...beneath.get('model')], []);
});

test('every page module imports only from its own folder and the folders beneath it', TIME_LIMIT, () => {
  assert.deepEqual(importsAgainstLayering(pageGraph(), LAYERING), []);
});

test('no two folders import each other, even through a third', TIME_LIMIT, () => {
  assert.equal(findCircle(unitGraph(pageGraph()))?.join(' -> ') ?? null, null);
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

test('imports up, sideways or out of the model are found; within a folder and downwards are not', () => {
  const layering = { 'top.js': ['high'], high: ['low', 'side'], low: ['model'], side: ['model'], model: [] };
  const cases = [
    { graph: { 'high/a.js': ['high/b.js', 'low/c.js', 'model/m.js'], 'high/b.js': [] }, against: [] },
    { graph: { 'top.js': ['model/m.js'] }, against: [] },
    { graph: { 'low/c.js': ['high/a.js'] }, against: ['low/c.js -> high/a.js'] },
    { graph: { 'low/c.js': ['side/s.js'] }, against: ['low/c.js -> side/s.js'] },
    { graph: { 'model/m.js': ['low/c.js'] }, against: ['model/m.js -> low/c.js'] },
    { graph: { 'high/a.js': ['top.js'] }, against: ['high/a.js -> top.js'] },
    { graph: { 'other/x.js': ['model/m.js'] }, against: ['other/x.js -> model/m.js'] },
  ];
  for (const { graph, against } of cases) {
    assert.deepEqual(importsAgainstLayering(new Map(Object.entries(graph)), layering), against, JSON.stringify(graph));
  }
});

test('the folders\' graph joins the modules of a folder and leaves out what stays inside it', () => {
  const graph = new Map(Object.entries({ 'a/x.js': ['a/y.js', 'b/z.js'], 'a/y.js': ['c/w.js'], 'b/z.js': ['c/w.js'], 'c/w.js': [], 'top.js': ['a/x.js'] }));
  assert.deepEqual(unitGraph(graph), new Map([['a', ['b', 'c']], ['b', ['c']], ['c', []], ['top.js', ['a']]]));
});
