// Runs axe-core inside the page under test and fails on any violation, naming rule, element and fix.

import assert from 'node:assert/strict';
import { AXE_OPTIONS, AXE_SOURCE, describeViolations } from '../support/axe.mjs';

export async function assertNoViolations(page, stateName) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE_SOURCE });
  const violations = await page.evaluate((options) => window.axe.run(document, options).then((result) => result.violations), AXE_OPTIONS);
  assert.equal(violations.length, 0, `axe finds in ${stateName}:\n${describeViolations(violations)}`);
}
