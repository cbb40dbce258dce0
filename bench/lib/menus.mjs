// The web view benchmarks of registered menus: menus made through the page's own commands in a
// fresh program, then the page's figure taking turns with one curl process that fetches the list
// and the pictures with --parallel (spawn to exit). curl trusts the system's whole root bundle plus
// the test authority, as P2's reference does.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { TOKEN, makePicture, startMock } from './mock.mjs';
import { APP_READY, ObservedProgram, freshHome } from './webview.mjs';
import { pairedRatio, printFigure, spread } from './figures.mjs';
import { timed } from './process.mjs';

const SYSTEM_ROOTS = '/etc/ssl/certs/ca-certificates.crt';

// The registration both menu benchmarks read back: six menus of six links on the ABC / DEF
// boxes, as the page's builder makes them.
export const MENUS = 6;
export const STAMP = '20261216010203';
export const BOXES = [[0, 0, 833], [833, 0, 834], [1667, 0, 833], [0, 843, 833], [833, 843, 834], [1667, 843, 833]];
export const SIX_LINKS_BODY = {
  size: { width: 2500, height: 1686 },
  selected: true,
  name: '',
  chatBarText: 'Menu',
  areas: BOXES.map(([x, y, width], index) => ({
    bounds: { x, y, width, height: 843 },
    action: { type: 'uri', label: `リンク${index + 1}`, uri: `https://example.com/${index + 1}` },
  })),
};

// A page script fragment that waits (at most a minute) until `condition` holds.
export const waitUntil = (condition, what) => `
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

// A page script that creates `count` menus named kobaro-{stamp}-1…count from `body` and uploads
// `pictureBase64` to each as PNG; it answers their ids.
function registrationScript({ body, pictureBase64, count, stamp }) {
  return `
    const invoke = window.__KOBARO__.core.invoke;
    const picture = Uint8Array.from(atob(${JSON.stringify(pictureBase64)}), (c) => c.charCodeAt(0));
    const body = ${JSON.stringify(body)};
    const ids = [];
    for (let n = 1; n <= ${count}; n++) {
      const richMenuId = await invoke('create_rich_menu', { token: ${JSON.stringify(TOKEN)}, body: { ...body, name: 'kobaro-${stamp}-' + n } });
      await invoke('upload_rich_menu_image', { token: ${JSON.stringify(TOKEN)}, richMenuId, imageBytes: picture, contentType: 'image/png' });
      ids.push(richMenuId);
    }
    return ids;`;
}

// What the page's figure asks by default: the list and each menu's picture.
const listAndPictures = (ids) => [
  'https://api.line.me/v2/bot/richmenu/list',
  ...ids.map((id) => `https://api-data.line.me/v2/bot/richmenu/${id}/content`),
];

function parallelFetchArgs({ bundle, connectTo, urls }) {
  return ['-s', '--no-progress-meter', '--parallel', '--cacert', bundle, '-w', '%{http_code}\\n',
    ...connectTo.flatMap((entry) => ['--connect-to', entry.replace(':443:', '::')]),
    '-H', `Authorization: Bearer ${TOKEN}`,
    ...urls.flatMap((url) => ['-o', '/dev/null', url])];
}

async function timedCurl(args, expectedAnswers) {
  const { ms, output } = await timed('curl', args);
  const codes = output.trim().split('\n');
  if (codes.length !== expectedAnswers || codes.some((status) => status !== '200')) {
    throw new Error(`curl's requests were not all answered 200: ${codes.join(' ')}`);
  }
  return ms;
}

// Registers `count` menus of `body` with a 1 MiB picture each, then times `script` (which answers
// its milliseconds) in a fresh program per run against curl fetching `reference(ids)` (by default
// the list and the pictures), and prints the figure. `body` may be a function of the work folder
// (made before the mock starts); `prepare(mock, ids)` gives the mock more once the menus exist.
export async function figureAgainstCurl({
  id, name, testable, observer, body, count, stamp = '20261216010203', script, runs,
  reference = listAndPictures, prepare = async () => {},
}) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `kobaro-bench-${id.toLowerCase()}-`));
  const mock = await startMock();
  try {
    const picturePath = path.join(work, 'picture.png');
    makePicture(picturePath);
    const menuBody = typeof body === 'function' ? body(work) : body;
    const bundle = path.join(work, 'roots.pem');
    fs.writeFileSync(bundle, Buffer.concat([fs.readFileSync(SYSTEM_ROOTS), fs.readFileSync(mock.caFile)]));
    const seams = { KOBARO_TEST_CONNECT_TO: mock.connectTo.join(','), KOBARO_TEST_CA_FILE: mock.caFile };

    const launch = async (pageScript) => {
      const home = freshHome();
      const app = await ObservedProgram.start({ binary: testable, observer, readyCondition: APP_READY, env: { ...home.env, ...seams } });
      try {
        return await app.run(pageScript);
      } finally {
        await app.stop();
        home.remove();
      }
    };
    const pictureBase64 = fs.readFileSync(picturePath).toString('base64');
    const ids = await launch(registrationScript({ body: menuBody, pictureBase64, count, stamp }));
    await prepare(mock, ids);
    const urls = reference(ids);
    const curlArgs = parallelFetchArgs({ bundle, connectTo: mock.connectTo, urls });

    const ours = [];
    const curl = [];
    for (let run = -1; run < runs; run++) { // run -1 warms the caches and is not counted
      const mine = await launch(script);
      const theirs = await timedCurl(curlArgs, urls.length);
      if (run < 0) continue;
      ours.push(mine);
      curl.push(theirs);
    }
    printFigure(id, name, {
      ...spread(ours, 'ms'),
      ...spread(curl, 'ms', 'curl_'),
      ratio: pairedRatio(ours, curl),
      target_ratio: 1.25,
    });
  } finally {
    mock.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}
