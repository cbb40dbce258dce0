// A small W3C WebDriver client for WebKitWebDriver, enough to drive the application's one
// window: sessions, elements, scripts, window rectangles and screenshots.
import { spawn } from 'node:child_process';
import net from 'node:net';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, deadline) {
  while (Date.now() < deadline) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.end();
        resolve(true);
      });
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

export class WebDriverError extends Error {
  constructor(name, message) {
    super(`${name}: ${message}`);
    this.webdriverError = name;
  }
}

export class Session {
  constructor(base, id, driverProcess) {
    this.base = base;
    this.id = id;
    this.driverProcess = driverProcess;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60_000),
    });
    const { value } = await response.json();
    if (value && value.error) throw new WebDriverError(value.error, value.message);
    return value;
  }

  async find(css) {
    const found = await this.command('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT_KEY];
  }

  async text(css) {
    return this.command('GET', `/element/${await this.find(css)}/text`);
  }

  async click(css) {
    return this.command('POST', `/element/${await this.find(css)}/click`, {});
  }

  async sendKeys(css, text) {
    return this.command('POST', `/element/${await this.find(css)}/value`, { text });
  }

  async execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  // `script` is the body of an async function; its return value is the result.
  async evaluate(script, ...args) {
    const wrapped = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ error: String(error?.message ?? error) }));`;
    const result = await this.command('POST', '/execute/async', { script: wrapped, args });
    if (result && 'error' in result) throw new Error(result.error);
    return result?.value;
  }

  async waitFor(script, { timeoutMs = 15_000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(script);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  }

  // The text of the dialog the page opens, once it is open: a confirmation may wait for an answer
  // of LINE first.
  async alertText({ timeoutMs = 30_000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await this.command('GET', '/alert/text');
      } catch (error) {
        if (error.webdriverError !== 'no such alert' || Date.now() > deadline) throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  }

  async url() {
    return this.command('GET', '/url');
  }

  async navigate(url) {
    return this.command('POST', '/url', { url });
  }

  async windowRect() {
    return this.command('GET', '/window/rect');
  }

  async setWindowRect(rect) {
    return this.command('POST', '/window/rect', rect);
  }

  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, {
        method: 'DELETE',
        signal: AbortSignal.timeout(10_000),
      });
    } catch {
      // The driver is stopped below either way.
    }
    stopDriver(this.driverProcess);
  }
}

// The driver starts the application as its child; both live in a process group of their own, so
// that ending the group leaves no application behind holding the test runner's streams.
function stopDriver(driverProcess) {
  try {
    process.kill(-driverProcess.pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

// Starts WebKitWebDriver and a session that launches `binary` with `env` added to the
// environment (the driver passes its own environment on to the application).
export async function startSession(binary, env = {}) {
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'ignore'],
    detached: true,
  });
  try {
    await waitForPort(port, Date.now() + 10_000);
    const base = `http://127.0.0.1:${port}`;
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } } },
      }),
      signal: AbortSignal.timeout(60_000),
    });
    const { value } = await response.json();
    if (value.error) throw new WebDriverError(value.error, value.message);
    return new Session(base, value.sessionId, driverProcess);
  } catch (error) {
    stopDriver(driverProcess);
    throw error;
  }
}
