// Starting a WebKitGTK program (the application or the reference window) with the observer
// library preloaded, waiting for its page to be ready and running scripts in that page.
// See observer.c for what the observer does and the protocol it speaks.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const REPLY_TIMEOUT_MS = 120_000;

// When each program's page has started: the application's runtime line says that the command
// bridge was found (the page's start-up writes it after its modules ran); the reference window's
// one line is in the document.
export const APP_READY = "document.getElementById('runtimeStatus')?.textContent.includes('is available')";
export const MINIMAL_READY = "document.getElementById('line') !== null";
// The page's HTML without its scripts, laid out with its style sheet (which sets the body's
// margin to 0).
export const PAGE_READY =
  "document.getElementById('runtimeStatus') !== null && getComputedStyle(document.body).marginTop === '0px'";

// A home folder of its own for one run, so that no run finds anything of an earlier one.
export function freshHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-bench-home-'));
  return {
    home,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
    },
    remove: () => fs.rmSync(home, { recursive: true, force: true }),
  };
}

export class ObservedProgram {
  // `readyCondition`: a JavaScript expression that holds once the page has started.
  static async start({ binary, args = [], observer, readyCondition, env = {} }) {
    const startedAt = performance.timeOrigin + performance.now();
    const child = spawn(binary, args, {
      env: {
        ...process.env,
        ...env,
        LD_PRELOAD: observer,
        BENCH_REPLY_FD: '3',
        BENCH_READY_CONDITION: readyCondition,
      },
      stdio: ['pipe', 'ignore', 'pipe', 'pipe'],
      detached: true, // its own process group, so that stop() ends the web processes too
    });
    const program = new ObservedProgram(child);
    try {
      const ready = await program.nextReply();
      if (!('ready' in ready)) throw new Error(`unexpected first reply ${JSON.stringify(ready)}`);
      program.readyMs = ready.ready - startedAt;
      return program;
    } catch (error) {
      await program.stop();
      throw new Error(`${binary}: ${error.message}\n${program.stderr.slice(-2000)}`);
    }
  }

  constructor(child) {
    this.child = child;
    this.pid = child.pid;
    this.stderr = '';
    this.lines = [];
    this.waiters = [];
    let partial = '';
    child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-20_000);
    });
    child.stdio[3].on('data', (chunk) => {
      partial += chunk;
      for (let at = partial.indexOf('\n'); at >= 0; at = partial.indexOf('\n')) {
        this.deliver(JSON.parse(partial.slice(0, at)));
        partial = partial.slice(at + 1);
      }
    });
    child.on('exit', (code, signal) => {
      this.exited = true;
      for (const waiter of this.waiters.splice(0)) {
        waiter.reject(new Error(`exited (${code ?? signal}) before answering`));
      }
    });
  }

  deliver(reply) {
    const waiter = this.waiters.shift();
    if (waiter) waiter.resolve(reply);
    else this.lines.push(reply);
  }

  nextReply() {
    if (this.lines.length) return Promise.resolve(this.lines.shift());
    if (this.exited) return Promise.reject(new Error('the program has ended'));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no reply in time')), REPLY_TIMEOUT_MS);
      this.waiters.push({
        resolve: (value) => { clearTimeout(timer); resolve(value); },
        reject: (error) => { clearTimeout(timer); reject(error); },
      });
    });
  }

  // Runs `body` as an async function in the page; answers its result (JSON-serialisable).
  async run(body) {
    if (body.includes('\0')) throw new Error('a script cannot hold a NUL');
    this.child.stdin.write(`${body}\0`);
    const reply = await this.nextReply();
    if ('error' in reply) throw new Error(`page script failed: ${reply.error}`);
    return reply.ok;
  }

  async stop() {
    if (this.exited) return;
    try {
      process.kill(-this.pid, 'SIGTERM');
    } catch {
      return;
    }
    const ended = once(this.child, 'exit');
    const timer = setTimeout(() => {
      try { process.kill(-this.pid, 'SIGKILL'); } catch {}
    }, 5_000);
    await ended;
    clearTimeout(timer);
  }
}
