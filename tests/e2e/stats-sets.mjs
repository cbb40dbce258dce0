// Registered sets for the statistics tests: six menus made at the mock through the application's
// own commands, and the statistics view of one of them opened from the list as a user would.
import assert from 'node:assert/strict';
import { clickInView, invoke } from './app.mjs';
import { makePng } from '../browser/png.mjs';

export const WAIT_MS = 60_000;

// Every status has its answer, the daily chart is drawn or says why not.
export const SETTLED = `return document.querySelectorAll('#statsView .stats-status').length === 6
  && !document.querySelector('#statsView [aria-busy]')
  && !!document.querySelector('#statsView .stats-daily [data-drawn], #statsView .stats-daily .stats-failure, #statsView .stats-daily .stats-withheld')`;

// Creates the six menus of `bodies` at LINE, each with a picture of its own grey; answers their ids.
export async function createSet(app, token, bodies) {
  const ids = [];
  for (const [index, body] of bodies.entries()) {
    const created = await invoke(app, 'create_rich_menu', { token, body });
    assert.ok(created.ok, JSON.stringify(created));
    ids.push(created.ok);
    const png = Buffer.from(makePng({ width: 2500, height: 1686, shade: 0x30 + 0x20 * index })).toString('base64');
    const uploaded = await app.evaluate(
      `const [token, richMenuId, base64] = args;
       const imageBytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
       try { return { ok: await window.__KOBARO__.core.invoke('upload_rich_menu_image', { token, richMenuId, imageBytes, contentType: 'image/png' }) }; }
       catch (error) { return { error }; }`,
      token,
      created.ok,
      png,
    );
    assert.ok(!uploaded.error, JSON.stringify(uploaded));
  }
  return ids;
}

// Lists the account's menus with the mock's token and waits for the button of registration `stamp`.
export async function listMenus(app, token, stamp) {
  await app.sendKeys('#tokenInput', token);
  await clickInView(app, '#loadMenusButton');
  await app.waitFor(`return !!document.querySelector('[data-show-stats="${stamp}"]')`, { timeoutMs: WAIT_MS });
}

// "タップ数を見る" of registration `stamp`, until the view has settled.
export async function openStats(app, stamp) {
  await clickInView(app, `[data-show-stats="${stamp}"]`);
  await app.waitFor(SETTLED, { timeoutMs: WAIT_MS });
}
