// Resident memory of a process and all its descendants (for a WebKitGTK program: its UI
// process, its web and network processes and their sandbox helpers), from /proc.
import fs from 'node:fs';

function read(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null; // the process has just ended
  }
}

function parentOf(pid) {
  const stat = read(`/proc/${pid}/stat`);
  if (!stat) return null;
  // The command name may hold spaces and parentheses: the fields start after the last ')'.
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

export function descendants(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(entry);
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const found = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

function kibField(text, name) {
  const match = text?.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'));
  return match ? Number(match[1]) : null;
}

function role(pid, root) {
  if (pid === root) return 'ui';
  const name = (read(`/proc/${pid}/comm`) ?? '').trim();
  if (name.startsWith('WebKitWebProces')) return 'web';
  if (name.startsWith('WebKitNetworkPr')) return 'network';
  return 'other';
}

// MiB of RSS and PSS summed over the tree and by role; pss is null where smaps_rollup is not
// readable.
export function treeMemory(root) {
  const totals = { rss: 0, pss: 0, byRole: {} };
  for (const pid of descendants(root)) {
    const rss = kibField(read(`/proc/${pid}/status`), 'VmRSS');
    if (rss === null) continue;
    const pss = kibField(read(`/proc/${pid}/smaps_rollup`), 'Pss');
    const which = role(pid, root);
    const slot = (totals.byRole[which] ??= { rss: 0, pss: 0 });
    slot.rss += rss / 1024;
    totals.rss += rss / 1024;
    if (pss === null || totals.pss === null) {
      totals.pss = null;
    } else {
      slot.pss += pss / 1024;
      totals.pss += pss / 1024;
    }
  }
  return totals;
}
