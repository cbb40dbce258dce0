// Starts the loopback Messaging API mock with fresh certificates, and writes a curl
// configuration that sends the real host names to it, so shell commands that name
// https://api.line.me run unchanged against the mock.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SUPPORT = fileURLToPath(new URL('../support/', import.meta.url));

export async function startLineMock({ dir, token }) {
  const certs = join(dir, 'certs');
  execFileSync('sh', [join(SUPPORT, 'make-test-certs.sh'), certs], { timeout: 20_000 });
  const child = spawn('node', [join(SUPPORT, 'mock-line-api.mjs'), '--certs', certs, '--token', token, '--exit-with-stdin'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const [firstLine] = await Promise.race([
    once(createInterface({ input: child.stdout }), 'line'),
    once(child, 'exit').then(([code]) => Promise.reject(new Error(`mock exited with ${code}`))),
  ]);
  const { port, controlPort } = JSON.parse(firstLine);

  const curlHome = join(dir, 'curl-home');
  mkdirSync(curlHome);
  writeFileSync(
    join(curlHome, '.curlrc'),
    [
      `connect-to = "api.line.me:443:127.0.0.1:${port}"`,
      `connect-to = "api-data.line.me:443:127.0.0.1:${port}"`,
      `cacert = "${join(certs, 'ca.pem')}"`,
      'max-time = 20',
      '',
    ].join('\n'),
  );

  const control = async (method, path) => {
    const response = await fetch(`http://127.0.0.1:${controlPort}${path}`, { method, signal: AbortSignal.timeout(5_000) });
    return response.json();
  };
  return {
    curlHome,
    menus: async () => (await control('GET', '/control/menus')).menus,
    requests: async () => (await control('GET', '/control/requests')).requests,
    stop: async () => {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}
