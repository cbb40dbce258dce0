// P9: section 6's "この登録を編集に読み込む" on a registration of six menus with 1 MiB pictures, in
// the real web view of the testable binary against the loopback mock, from the click until the six
// status cards show OK (the page's clock), next to one curl process fetching the list and the six
// pictures with --parallel (spawn to exit), taking turns. Every run of the page starts a fresh
// program whose list (and its thumbnails) is shown before the click, so that the figure is the
// loading alone; its home holds no kept settings, so the editor is rebuilt from LINE's objects.
// curl trusts the system's whole root bundle plus the test authority, as P2's reference does.
//
//   node p9_load_back.mjs TESTABLE OBSERVER
import { TOKEN } from './lib/mock.mjs';
import { MENUS, SIX_LINKS_BODY, STAMP, figureAgainstCurl, waitUntil } from './lib/menus.mjs';

const [testable, observer] = process.argv.slice(2);
const LOAD_SCRIPT = `
  document.getElementById('tokenInput').value = ${JSON.stringify(TOKEN)};
  document.getElementById('loadMenusButton').click();
  ${waitUntil(`document.querySelectorAll('#menuList .menu-picture.is-shown').length === ${MENUS}`, 'the list was not shown')}
  const started = performance.now();
  document.querySelector('[data-load-registration="${STAMP}"]').click();
  ${waitUntil(`document.querySelectorAll('#imageList .status.ok').length === ${MENUS}`, 'the six cards did not show OK')}
  const elapsed = performance.now() - started;
  const log = document.getElementById('logOutput').textContent;
  if (!log.endsWith('の登録を読み込みました。\\n')) throw new Error('not loaded: ' + log);
  return elapsed;`;

await figureAgainstCurl({
  id: 'P9',
  name: 'load_back_6x1mib',
  testable,
  observer,
  body: SIX_LINKS_BODY,
  count: MENUS,
  stamp: STAMP,
  script: LOAD_SCRIPT,
  runs: Number(process.env.BENCH_P9_RUNS ?? 5),
});
