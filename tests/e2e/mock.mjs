// The loopback Messaging API mock for end-to-end tests: fresh certificates, the mock process,
// its control API, and the environment through which the testable binary reaches it under
// LINE's real host names.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SUPPORT = fileURLToPath(new URL('../support/', import.meta.url));
const START_TIMEOUT_MS = 20_000;
const CONTROL_TIMEOUT_MS = 10_000;

export const MOCK_TOKEN = 'e2e-token';

async function firstLine(child) {
  const lines = createInterface({ input: child.stdout });
  let timer;
  try {
    const [line] = await Promise.race([
      once(lines, 'line'),
      once(child, 'exit').then(([code]) => Promise.reject(new Error(`mock exited with ${code}`))),
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error('mock did not start')), START_TIMEOUT_MS);
      }),
    ]);
    return line;
  } finally {
    clearTimeout(timer);
    lines.close();
  }
}

export async function startMock({ token = MOCK_TOKEN } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-mock-'));
  const certs = path.join(dir, 'certs');
  execFileSync('sh', [path.join(SUPPORT, 'make-test-certs.sh'), certs], { timeout: START_TIMEOUT_MS });
  const child = spawn(
    process.execPath,
    [path.join(SUPPORT, 'mock-line-api.mjs'), '--certs', certs, '--token', token, '--exit-with-stdin'],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  let ports;
  try {
    ports = JSON.parse(await firstLine(child));
  } catch (error) {
    child.kill();
    throw error;
  }

  // `waitMs`: how long the mock may take to answer beyond its usual time. The control server ends
  // each connection with its answer, so no kept connection that it closed as idle is taken again.
  const control = async (method, route, body, waitMs = 0) => {
    const response = await fetch(`http://127.0.0.1:${ports.controlPort}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(CONTROL_TIMEOUT_MS + waitMs),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`mock control ${route}: ${answer.error}`);
    return answer;
  };

  return {
    token,
    // Added to the application's environment by openApp.
    env: {
      KOBARO_TEST_CONNECT_TO: `api.line.me:443:127.0.0.1:${ports.port},api-data.line.me:443:127.0.0.1:${ports.port}`,
      KOBARO_TEST_CA_FILE: path.join(certs, 'ca.pem'),
    },
    // { method?, host?, path?, pathPrefix?, answers: [...] }: answers before the service's own.
    script: (plan) => control('POST', '/control/script', plan),
    menus: async () => (await control('GET', '/control/menus')).menus,
    // Changes the account that /v2/bot/info describes until reset; answers the whole account.
    account: async (changes) => (await control('POST', '/control/account', changes)).account,
    // Makes a menu the account's default (null clears it), without LINE's checks.
    defaultMenu: (richMenuId) => control('POST', '/control/default-menu', { richMenuId }),
    // Replaces a menu's statistics: {richMenuId, withheld?, days: [{date, impression, clicks}]}.
    menuFigures: (figures) => control('POST', '/control/menu-figures', figures),
    // The users who have added the account as a friend (only they get a menu linked).
    friends: (userIds) => control('POST', '/control/users', { friends: userIds }),
    // Links a menu to a user behind the tool's back (null unlinks).
    setUserLink: (userId, richMenuId) => control('POST', '/control/user-links', { userId, richMenuId }),
    // {userId: richMenuId} of every user with a linked menu.
    userLinks: () => control('GET', '/control/user-links'),
    requests: async () => (await control('GET', '/control/requests')).requests,
    // Whether `count` requests have arrived within the time.
    waitForRequests: async (count, timeoutMs) =>
      (await control('POST', '/control/wait-requests', { count, timeoutMs }, timeoutMs)).reached,
    reset: () => control('POST', '/control/reset', {}),
    stop: async () => {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
