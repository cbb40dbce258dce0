// P2: a whole registration, six rich menus created and six 1 MiB pictures uploaded, through
// the real Messaging API commands (bench_registration, linked with the application's core and
// given the loopback mock through the same connect-to and extra-CA settings as the testable
// binary) next to one curl process making the same twelve requests to the same mock.
//
// curl gets --next between requests, "Connection: close" and --no-sessionid, so that, like the
// commands, every request opens its own connection with a full TLS handshake. Its uploads go to
// six menus created just before, untimed, as one process cannot carry an answer's identifier
// into a later request. All are timed as whole processes, from spawn to exit, taking turns.
//
// curl runs twice. First trusting what the commands trust, the system's whole root bundle plus
// the test authority: the reference of the figure. This curl reads its CA file again for every
// new connection, about 25 ms each here, which the commands do not (they parse the built-in
// roots once per process). So it runs again trusting only the test authority, which costs it
// next to nothing: the stricter `test_ca_ratio`, a reference with no root store work at all.
//
//   node p2_registration.mjs BENCH_REGISTRATION
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { TOKEN, makePicture, startMock } from './lib/mock.mjs';
import { pairedRatio, printFigure, spread } from './lib/figures.mjs';
import { timed } from './lib/process.mjs';

const [registration] = process.argv.slice(2);
const RUNS = Number(process.env.BENCH_P2_RUNS ?? 7);
const SYSTEM_ROOTS = '/etc/ssl/certs/ca-certificates.crt';

function createMenu(mock, bodyFile) {
  return new Promise((resolve, reject) => {
    const request = https.request({
      host: '127.0.0.1', port: mock.ports.port, servername: 'api.line.me', method: 'POST',
      path: '/v2/bot/richmenu', ca: fs.readFileSync(mock.caFile), timeout: 30_000,
      headers: { host: 'api.line.me', authorization: `Bearer ${TOKEN}`, 'content-type': 'application/json' },
    }, (response) => {
      let text = '';
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve(JSON.parse(text).richMenuId));
    });
    request.on('error', reject);
    request.on('timeout', () => request.destroy(new Error('create timed out')));
    request.end(fs.readFileSync(bodyFile));
  });
}

function curlArguments(mock, caFile, bodies, picture, uploadIds) {
  const common = ['-s', '-o', '/dev/null', '-w', '%{http_code}\\n', '--no-sessionid', '--cacert', caFile,
    ...mock.connectTo.flatMap((entry) => ['--connect-to', entry.replace(':443:', '::')]),
    '-H', 'Connection: close', '-H', `Authorization: Bearer ${TOKEN}`];
  const requests = [];
  for (let status = 1; status <= 6; status++) {
    requests.push([...common, '-H', 'Content-Type: application/json',
      '--data-binary', `@${path.join(bodies, `menu-${status}.json`)}`,
      'https://api.line.me/v2/bot/richmenu']);
    requests.push([...common, '-H', 'Content-Type: image/png', '--data-binary', `@${picture}`,
      `https://api-data.line.me/v2/bot/richmenu/${uploadIds[status - 1]}/content`]);
  }
  return requests.flatMap((request, i) => (i ? ['--next', ...request] : request));
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-bench-p2-'));
const mock = await startMock();
try {
  const picture = path.join(work, 'picture.png');
  makePicture(picture);
  execFileSync(registration, ['--write-bodies', work]);
  const bundle = path.join(work, 'roots.pem');
  fs.writeFileSync(bundle, Buffer.concat([fs.readFileSync(SYSTEM_ROOTS), fs.readFileSync(mock.caFile)]));
  const curlRun = async (caFile) => {
    await mock.reset();
    const ids = [];
    for (let status = 1; status <= 6; status++) ids.push(await createMenu(mock, path.join(work, `menu-${status}.json`)));
    const run = await timed('curl', curlArguments(mock, caFile, work, picture, ids));
    const codes = run.output.trim().split('\n');
    if (codes.length !== 12 || codes.some((code) => code !== '200')) {
      throw new Error(`curl's requests were not all answered 200: ${codes.join(' ')}`);
    }
    return run;
  };
  const ours = [];
  const curl = [];
  const curlTestCa = [];
  const inProcess = [];
  for (let run = -1; run < RUNS; run++) { // run -1 warms the caches and is not counted
    await mock.reset();
    const mine = await timed(registration, [mock.connectTo.join(','), mock.caFile, picture, TOKEN]);
    const theirs = await curlRun(bundle);
    const strict = await curlRun(mock.caFile);
    if (run < 0) continue;
    ours.push(mine.ms);
    inProcess.push(Number(mine.output.trim()));
    curl.push(theirs.ms);
    curlTestCa.push(strict.ms);
  }
  printFigure('P2', 'registration_6x1mib', {
    ...spread(ours, 'ms'),
    ...spread(curl, 'ms', 'curl_'),
    calls_median_ms: spread(inProcess, 'ms').median_ms,
    curl_test_ca_median_ms: spread(curlTestCa, 'ms').median_ms,
    ratio: pairedRatio(ours, curl),
    test_ca_ratio: pairedRatio(ours, curlTestCa),
    target_ratio: 1.25,
  });
} finally {
  mock.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
