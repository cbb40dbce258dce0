// The processes of a running application, found through /proc.
import fs from 'node:fs';

// The processes among the descendants of `root` whose name starts with `prefix`.
export function processesOf(root, prefix) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const [, name, rest] = stat.match(/^[0-9]+ \((.*)\) (.*)$/s);
      parents.set(Number(entry), { name, parent: Number(rest.split(' ')[1]) });
    } catch {
      // ended meanwhile
    }
  }
  const descends = (pid) => pid === root || (parents.has(pid) && pid > 1 && descends(parents.get(pid).parent));
  return [...parents].filter(([pid, { name }]) => name.startsWith(prefix) && descends(pid)).map(([pid]) => pid);
}

export const webProcessesOf = (root) => processesOf(root, 'WebKitWebProces');

// The environment a process was started with.
export function startEnvironmentOf(pid) {
  const entries = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
  return Object.fromEntries(entries.map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]));
}

// The process of `binary` started with `home` (the driver's child), or null.
export function applicationPid(binary, home) {
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) !== fs.realpathSync(binary)) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) return Number(pid);
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return null;
}
