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
import os from 'node:os';
import path from 'node:path';
import { TOKEN, makePicture, startMock } from './lib/mock.mjs';
import { parallelFetchArgs, registrationScript } from './lib/menus.mjs';
import { APP_READY, ObservedProgram, freshHome } from './lib/webview.mjs';
import { pairedRatio, printFigure, spread } from './lib/figures.mjs';
import { timed } from './lib/process.mjs';

const [testable, observer, registration] = process.argv.slice(2);
const RUNS = Number(process.env.BENCH_P7_RUNS ?? 5);
const MENUS = 20;
const SYSTEM_ROOTS = '/etc/ssl/certs/ca-certificates.crt';

async function timedCurl(args) {
  const { ms, output } = await timed('curl', args);
  const codes = output.trim().split('\n');
  if (codes.length !== MENUS + 1 || codes.some((status) => status !== '200')) {
    throw new Error(`curl's requests were not all answered 200: ${codes.join(' ')}`);
  }
  return ms;
}

const LIST_SCRIPT = `
  document.getElementById('tokenInput').value = ${JSON.stringify(TOKEN)};
  const started = performance.now();
  document.getElementById('loadMenusButton').click();
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the pictures were not all shown')), 60000);
    const check = () => {
      if (document.querySelectorAll('#menuList .menu-picture.is-shown').length === ${MENUS}) {
        clearTimeout(timer);
        resolve();
      } else {
        requestAnimationFrame(check);
      }
    };
    check();
  });
  return performance.now() - started;`;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-bench-p7-'));
const mock = await startMock();
try {
  const picturePath = path.join(work, 'picture.png');
  makePicture(picturePath);
  execFileSync(registration, ['--write-bodies', work]);
  const body = JSON.parse(fs.readFileSync(path.join(work, 'menu-1.json'), 'utf8'));
  const bundle = path.join(work, 'roots.pem');
  fs.writeFileSync(bundle, Buffer.concat([fs.readFileSync(SYSTEM_ROOTS), fs.readFileSync(mock.caFile)]));
  const seams = { KOBARO_TEST_CONNECT_TO: mock.connectTo.join(','), KOBARO_TEST_CA_FILE: mock.caFile };

  const launch = async (script) => {
    const home = freshHome();
    const app = await ObservedProgram.start({ binary: testable, observer, readyCondition: APP_READY, env: { ...home.env, ...seams } });
    try {
      return await app.run(script);
    } finally {
      await app.stop();
      home.remove();
    }
  };
  const pictureBase64 = fs.readFileSync(picturePath).toString('base64');
  const ids = await launch(registrationScript({ body, pictureBase64, count: MENUS }));
  const curlArgs = parallelFetchArgs({ bundle, connectTo: mock.connectTo, ids });

  const ours = [];
  const curl = [];
  for (let run = -1; run < RUNS; run++) { // run -1 warms the caches and is not counted
    const mine = await launch(LIST_SCRIPT);
    const theirs = await timedCurl(curlArgs);
    if (run < 0) continue;
    ours.push(mine);
    curl.push(theirs);
  }
  printFigure('P7', 'menu_list_20x1mib', {
    ...spread(ours, 'ms'),
    ...spread(curl, 'ms', 'curl_'),
    ratio: pairedRatio(ours, curl),
    target_ratio: 1.25,
  });
} finally {
  mock.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
