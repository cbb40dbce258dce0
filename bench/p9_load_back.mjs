// P9: section 6's "この登録を編集に読み込む" on a registration of six menus with 1 MiB pictures, in
// the real web view of the testable binary against the loopback mock, from the click until the six
// status cards show OK (the page's clock), next to one curl process fetching the list and the six
// pictures with --parallel (spawn to exit), taking turns. Every run of the page starts a fresh
// program whose list (and its thumbnails) is shown before the click, so that the figure is the
// loading alone; its home holds no kept settings, so the editor is rebuilt from LINE's objects.
// curl trusts the system's whole root bundle plus the test authority, as P2's reference does.
//
//   node p9_load_back.mjs TESTABLE OBSERVER
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { TOKEN, makePicture, startMock } from './lib/mock.mjs';
import { parallelFetchArgs, registrationScript } from './lib/menus.mjs';
import { APP_READY, ObservedProgram, freshHome } from './lib/webview.mjs';
import { pairedRatio, printFigure, spread } from './lib/figures.mjs';
import { timed } from './lib/process.mjs';

const [testable, observer] = process.argv.slice(2);
const RUNS = Number(process.env.BENCH_P9_RUNS ?? 5);
const MENUS = 6;
const STAMP = '20261216010203';
const SYSTEM_ROOTS = '/etc/ssl/certs/ca-certificates.crt';

// Six links on the ABC / DEF boxes, as the page's builder makes them.
const BOXES = [[0, 0, 833], [833, 0, 834], [1667, 0, 833], [0, 843, 833], [833, 843, 834], [1667, 843, 833]];
const BODY = {
  size: { width: 2500, height: 1686 },
  selected: true,
  name: '',
  chatBarText: 'Menu',
  areas: BOXES.map(([x, y, width], index) => ({
    bounds: { x, y, width, height: 843 },
    action: { type: 'uri', label: `リンク${index + 1}`, uri: `https://example.com/${index + 1}` },
  })),
};

async function timedCurl(args) {
  const { ms, output } = await timed('curl', args);
  const codes = output.trim().split('\n');
  if (codes.length !== MENUS + 1 || codes.some((status) => status !== '200')) {
    throw new Error(`curl's requests were not all answered 200: ${codes.join(' ')}`);
  }
  return ms;
}

const until = (condition, what) => `
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(${JSON.stringify(what)})), 60000);
    const check = () => {
      if (${condition}) {
        clearTimeout(timer);
        resolve();
      } else {
        requestAnimationFrame(check);
      }
    };
    check();
  });`;

const LOAD_SCRIPT = `
  document.getElementById('tokenInput').value = ${JSON.stringify(TOKEN)};
  document.getElementById('loadMenusButton').click();
  ${until(`document.querySelectorAll('#menuList .menu-picture.is-shown').length === ${MENUS}`, 'the list was not shown')}
  const started = performance.now();
  document.querySelector('[data-load-registration="${STAMP}"]').click();
  ${until(`document.querySelectorAll('#imageList .status.ok').length === ${MENUS}`, 'the six cards did not show OK')}
  const elapsed = performance.now() - started;
  const log = document.getElementById('logOutput').textContent;
  if (!log.endsWith('の登録を読み込みました。\\n')) throw new Error('not loaded: ' + log);
  return elapsed;`;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-bench-p9-'));
const mock = await startMock();
try {
  const picturePath = path.join(work, 'picture.png');
  makePicture(picturePath);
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
  const ids = await launch(registrationScript({ body: BODY, pictureBase64, count: MENUS, stamp: STAMP }));
  const curlArgs = parallelFetchArgs({ bundle, connectTo: mock.connectTo, ids });

  const ours = [];
  const curl = [];
  for (let run = -1; run < RUNS; run++) { // run -1 warms the caches and is not counted
    const mine = await launch(LOAD_SCRIPT);
    const theirs = await timedCurl(curlArgs);
    if (run < 0) continue;
    ours.push(mine);
    curl.push(theirs);
  }
  printFigure('P9', 'load_back_6x1mib', {
    ...spread(ours, 'ms'),
    ...spread(curl, 'ms', 'curl_'),
    ratio: pairedRatio(ours, curl),
    target_ratio: 1.25,
  });
} finally {
  mock.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
