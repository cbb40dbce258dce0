// P4: memory of the application's processes (UI, web, network and any helpers they start), as
// RSS and PSS summed over the process tree from /proc, after start-up and after each of five
// registrations, next to the minimal reference window after its start-up.
//
// The application here is the testable binary, so that its registrations reach the loopback
// mock; it is the shipped code with the mock's address and authority read from its
// environment, and started without WebDriver (no automation). A registration is what the page's
// registration makes the native side do, driven through the page's own bridge: six times a rich
// menu created and a 1 MiB picture (a real 2500 x 1686 PNG) uploaded, then the identifier list
// written twice into the save folder. Each sample is taken after a second's rest.
//
//   node p4_memory.mjs TESTABLE_BINARY MINIMAL_WINDOW OBSERVER BENCH_REGISTRATION
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { TOKEN, makePicture, startMock } from './lib/mock.mjs';
import { treeMemory } from './lib/memory.mjs';
import { APP_READY, MINIMAL_READY, ObservedProgram, freshHome } from './lib/webview.mjs';
import { printFigure, spread, summary } from './lib/figures.mjs';

const [testable, minimal, observer, registration] = process.argv.slice(2);
const LAUNCHES = Number(process.env.BENCH_P4_LAUNCHES ?? 3);
const REGISTRATIONS = 5;
const REST_MS = 1000;

const rest = () => new Promise((resolve) => setTimeout(resolve, REST_MS));

async function sample(program) {
  await rest();
  return treeMemory(program.pid);
}

function registrationScript(bodies) {
  return `
    const invoke = window.__KOBARO__.core.invoke;
    const bodies = ${JSON.stringify(bodies)};
    const ids = [];
    for (let status = 1; status <= 6; status++) {
      const richMenuId = await invoke('create_rich_menu', { token: ${JSON.stringify(TOKEN)}, body: bodies[status - 1] });
      await invoke('upload_rich_menu_image', { token: ${JSON.stringify(TOKEN)}, richMenuId,
        imageBytes: globalThis.benchPicture, contentType: 'image/png' });
      ids.push({ status, richMenuId, uploadStatus: 'ready' });
    }
    const contents = JSON.stringify(ids, null, 2);
    await invoke('write_output_file', { filename: 'richmenu-ids-bench.json', contents });
    await invoke('write_output_file', { filename: 'richmenu-ids-latest.json', contents });
    return ids.length;`;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-bench-p4-'));
const mock = await startMock();
try {
  const picturePath = path.join(work, 'picture.png');
  makePicture(picturePath);
  const picture = fs.readFileSync(picturePath).toString('base64');
  execFileSync(registration, ['--write-bodies', work]);
  const bodies = [1, 2, 3, 4, 5, 6].map((n) => JSON.parse(fs.readFileSync(path.join(work, `menu-${n}.json`), 'utf8')));
  const seams = { KOBARO_TEST_CONNECT_TO: mock.connectTo.join(','), KOBARO_TEST_CA_FILE: mock.caFile };

  const atStart = { app: [], minimal: [] };
  const afterFirst = [];
  const afterLast = [];
  for (let launch = 0; launch < LAUNCHES; launch++) {
    const home = freshHome();
    const app = await ObservedProgram.start({ binary: testable, observer, readyCondition: APP_READY, env: { ...home.env, ...seams } });
    try {
      atStart.app.push(await sample(app));
      await app.run(`globalThis.benchPicture = Uint8Array.from(atob(${JSON.stringify(picture)}), (c) => c.charCodeAt(0));`);
      for (let done = 1; done <= REGISTRATIONS; done++) {
        await mock.reset();
        if ((await app.run(registrationScript(bodies))) !== 6) throw new Error('the registration did not finish');
        if (done === 1) afterFirst.push(await sample(app));
        if (done === REGISTRATIONS) afterLast.push(await sample(app));
      }
    } finally {
      await app.stop();
      home.remove();
    }
    const referenceHome = freshHome();
    const reference = await ObservedProgram.start({ binary: minimal, observer, readyCondition: MINIMAL_READY, env: referenceHome.env });
    try {
      atStart.minimal.push(await sample(reference));
    } finally {
      await reference.stop();
      referenceHome.remove();
    }
  }

  const field = (samples, key) => samples.map((s) => s[key]);
  const role = (samples, which) => samples.map((s) => s.byRole[which]?.pss ?? 0);
  const median = (values) => summary(values).median;
  const hasPss = [...atStart.app, ...atStart.minimal].every((s) => s.pss !== null);
  const startFields = {
    ...spread(field(atStart.app, 'rss'), 'mb', 'rss_'),
    minimal_rss_median_mb: median(field(atStart.minimal, 'rss')),
    rss_ratio: median(field(atStart.app, 'rss')) / median(field(atStart.minimal, 'rss')),
  };
  if (hasPss) {
    Object.assign(startFields, {
      ...spread(field(atStart.app, 'pss'), 'mb', 'pss_'),
      minimal_pss_median_mb: median(field(atStart.minimal, 'pss')),
      pss_ratio: median(field(atStart.app, 'pss')) / median(field(atStart.minimal, 'pss')),
      ui_pss_median_mb: median(role(atStart.app, 'ui')),
      web_pss_median_mb: median(role(atStart.app, 'web')),
      network_pss_median_mb: median(role(atStart.app, 'network')),
      minimal_web_pss_median_mb: median(role(atStart.minimal, 'web')),
    });
  }
  printFigure('P4', 'memory_start', { ...startFields, target_ratio: 1.2 });

  const key = hasPss ? 'pss' : 'rss';
  const growth = afterLast.map((s, i) => s[key] - afterFirst[i][key]);
  printFigure('P4', 'memory_registrations', {
    [`after_1_${key}_median_mb`]: median(field(afterFirst, key)),
    [`after_${REGISTRATIONS}_${key}_median_mb`]: median(field(afterLast, key)),
    ...spread(growth, 'mb', `growth_1_to_${REGISTRATIONS}_${key}_`),
    after_1_rss_median_mb: median(field(afterFirst, 'rss')),
    [`after_${REGISTRATIONS}_rss_median_mb`]: median(field(afterLast, 'rss')),
  });
} finally {
  mock.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
