// P7: section 6 listing 20 registered menus with their 1 MiB pictures, in the real web view of
// the testable binary against the loopback mock, from the click on "LINEから一覧取得" until every
// picture is shown (the page's clock), next to one curl process fetching the same list and the
// 20 pictures with --parallel (spawn to exit), taking turns. Every run of the page starts a fresh
// program, so that no picture comes from the session's cache. curl trusts the system's whole
// root bundle plus the test authority, as P2's reference does.
//
//   node p7_menu_list.mjs TESTABLE OBSERVER BENCH_REGISTRATION
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { TOKEN } from './lib/mock.mjs';
import { figureAgainstCurl, waitUntil } from './lib/menus.mjs';

const [testable, observer, registration] = process.argv.slice(2);
const MENUS = 20;

const LIST_SCRIPT = `
  document.getElementById('tokenInput').value = ${JSON.stringify(TOKEN)};
  const started = performance.now();
  document.getElementById('loadMenusButton').click();
  ${waitUntil(`document.querySelectorAll('#menuList .menu-picture.is-shown').length === ${MENUS}`, 'the pictures were not all shown')}
  return performance.now() - started;`;

await figureAgainstCurl({
  id: 'P7',
  name: 'menu_list_20x1mib',
  testable,
  observer,
  body: (work) => {
    execFileSync(registration, ['--write-bodies', work]);
    return JSON.parse(fs.readFileSync(path.join(work, 'menu-1.json'), 'utf8'));
  },
  count: MENUS,
  script: LIST_SCRIPT,
  runs: Number(process.env.BENCH_P7_RUNS ?? 5),
});
