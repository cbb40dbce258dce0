// axe-core's checks of WCAG 2.0, 2.1 and 2.2 at levels A and AA, shared by the browser suite and
// the end-to-end suite: its source to inject, the options of a run, and a report of what it found.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

export const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export const AXE_OPTIONS = {
  runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
  resultTypes: ['violations'],
};

// One line per element that fails a rule: the rule, the element and what would fix it.
export function describeViolations(violations) {
  return violations
    .flatMap(({ id, help, nodes }) =>
      nodes.map((node) => `${id} (${help}) at ${node.target.join(' ')}: ${node.failureSummary.replace(/\s*\n\s*/g, ' ')}`),
    )
    .join('\n');
}
