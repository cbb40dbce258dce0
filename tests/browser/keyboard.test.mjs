// The page without a mouse: Tab reaches every visible control in reading order and shows where
// it is, the settings file's control and the maker's controls included; each dialog opens from
// the keyboard, is modal and named by its heading, keeps Tab inside, closes on Escape and gives
// focus back; the maker keeps its title, 閉じる and この6枚を使う in view at both ends of its scroll.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import { flowHarness } from './flows.mjs';
import { answerMenuSources } from './menu-sources.mjs';
import { describeControls, describeFocused } from '../support/keyboard-reading.mjs';

const shared = flowHarness();
const WAIT_MS = 60_000;

// Presses Tab `count` times and answers where focus was after each press.
async function tabStops(page, count) {
  const stops = [];
  for (let press = 0; press < count; press += 1) {
    await page.keyboard.press('Tab');
    stops.push(await page.evaluate(describeFocused));
  }
  return stops;
}

test('Tab reaches every visible control in reading order, each with a visible focus', TEST_OPTIONS, async (t) => {
  const { page } = await shared.harness.openFor(t);
  const controls = await page.evaluate(describeControls);
  assert.ok(controls.includes('loadConfigInput'), 'the settings file control is a Tab stop');
  assert.ok(controls.includes('statusPicture3'), 'the status cards\' file inputs are Tab stops');
  const stops = (await tabStops(page, controls.length)).filter(Boolean);
  assert.deepEqual(stops.map(({ name }) => name), controls);
  assert.deepEqual(stops.filter(({ ringed }) => !ringed), [], 'every stop shows its focus');
});

test('the settings file\'s control opens the file chooser from the keyboard', TEST_OPTIONS, async (t) => {
  const { page } = await shared.harness.openFor(t);
  await page.focus('#loadConfigInput');
  const chooser = page.waitForEvent('filechooser', { timeout: WAIT_MS });
  await page.keyboard.press('Space');
  assert.equal(await (await chooser).element().evaluate((input) => input.id), 'loadConfigInput');
});

const DIALOGS = [
  { opener: '#overviewHelpButton', dialog: '#overviewHelpDialog', name: 'このツールの概要' },
  { opener: '#troubleHelpButton', dialog: '#troubleHelpDialog', name: '登録JSONの使い方' },
  { opener: '#pictureMakerButton', dialog: '[data-picture-maker]', name: '画像をつくる' },
];

describe('dialogs from the keyboard', () => {
  for (const { opener, dialog, name } of DIALOGS) {
    test(`${name}: opens on Enter, modal and named, keeps Tab inside, closes on Escape, gives focus back`, TEST_OPTIONS, async (t) => {
      const { page } = await shared.harness.openFor(t);
      await page.focus(opener);
      await page.keyboard.press('Enter');
      await page.waitForSelector(`${dialog}[open]`, { timeout: WAIT_MS });
      assert.equal(await page.$eval(dialog, (shown) => shown.matches(':modal')), true);
      assert.equal(await page.getByRole('dialog', { name, exact: true }).count(), 1, 'named by its heading');
      assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('dialog[open]'))), true, 'focus moved in');

      const inside = await page.evaluate(describeControls, `${dialog}`);
      // Twice round, so that leaving at either end would show.
      const stops = await tabStops(page, inside.length * 2 + 1);
      assert.deepEqual(stops.filter((stop) => !stop?.inDialog), [], 'Tab stays inside');
      assert.deepEqual([...new Set(stops.map(({ name: stopName }) => stopName))].sort(), [...inside].sort(), 'every control inside is reached');
      assert.deepEqual(stops.filter(({ ringed }) => !ringed), [], 'every stop shows its focus');

      await page.keyboard.press('Escape');
      await page.waitForSelector(`${dialog}:not([open])`, { state: 'attached' });
      assert.equal(await page.evaluate(() => `#${document.activeElement.id}`), opener);
    });
  }
});

describe('the picture maker without a mouse', () => {
  for (const viewport of [{ width: 1180, height: 820 }, { width: 1000, height: 560 }]) {
    test(`keeps its title, 閉じる and この6枚を使う in view at both ends of its scroll at ${viewport.width}x${viewport.height}`, TEST_OPTIONS, async (t) => {
      const { page } = await shared.harness.openFor(t, { viewport });
      await page.click('#pictureMakerButton');
      await page.waitForSelector('[data-picture-maker][open]', { timeout: WAIT_MS });
      const inViewAt = (end) =>
        page.evaluate((toEnd) => {
          const body = document.querySelector('.maker-body');
          body.scrollTop = toEnd ? body.scrollHeight : 0;
          const seen = (element) => {
            const box = element.getBoundingClientRect();
            return box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0;
          };
          const maker = document.querySelector('[data-picture-maker]');
          return {
            title: seen(maker.querySelector('h2')),
            close: seen(maker.querySelector('[data-maker-close]')),
            use: seen(maker.querySelector('[data-maker-use]')),
            scrolled: toEnd ? body.scrollTop > 0 || body.scrollHeight <= body.clientHeight : body.scrollTop === 0,
          };
        }, end);
      const whole = { title: true, close: true, use: true, scrolled: true };
      assert.deepEqual(await inViewAt(false), whole);
      assert.deepEqual(await inViewAt(true), whole);
      if (viewport.height < 600) {
        assert.ok(await page.$eval('.maker-body', (body) => body.scrollHeight > body.clientHeight), 'the body does scroll here');
      }
    });
  }

  test('palettes, status switcher and sliders answer the keyboard', TEST_OPTIONS, async (t) => {
    const { page } = await shared.harness.openFor(t);
    await page.click('#pictureMakerButton');
    await page.waitForSelector('[data-picture-maker][open]', { timeout: WAIT_MS });
    const style = () => page.evaluate(async () => (await import('/maker/picture-maker.js')).currentStyle());

    const palette = await page.$eval('[data-palette]:not([aria-pressed="true"])', (button) => button.dataset.palette);
    await page.focus(`[data-palette="${palette}"]`);
    await page.keyboard.press('Space');
    assert.equal((await style()).palette, palette);
    assert.equal(await page.getAttribute(`[data-palette="${palette}"]`, 'aria-pressed'), 'true');

    await page.focus('[data-status-tab="3"]');
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute('[data-status-tab="3"]', 'aria-pressed'), 'true');

    const gap = (await style()).gap;
    await page.focus('[data-range="gap"]');
    await page.keyboard.press('ArrowRight');
    assert.equal((await style()).gap, gap + 2);

    // A colour's button opens its input's chooser, and names the colour it shows.
    await page.$eval('[data-colour="tile"]', (input) => input.addEventListener('click', () => (window.__chooserOpened = true)));
    await page.focus('[data-colour-button="tile"]');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.__chooserOpened), true);
    const tile = (await style()).tile;
    assert.equal(await page.getByRole('button', { name: `ボタンの色 ${tile}`, exact: true }).count(), 1);
  });
});

test('section 6\'s group tick answers Space', TEST_OPTIONS, async (t) => {
  const session = await shared.harness.openFor(t);
  const { page, bridge } = session;
  await answerMenuSources(session);
  await page.fill('#tokenInput', 'tok-123');
  await bridge.handle('list_rich_menus', () => ({
    richmenus: [1, 2].map((number) => ({ richMenuId: `richmenu-${number}`, name: `kobaro-20261216010203-${number}` })),
  }));
  await page.click('#loadMenusButton');
  await page.waitForFunction(() => document.querySelectorAll('#menuList .menu-item').length === 2);
  await page.focus('[data-group-tick]');
  await page.keyboard.press('Space');
  assert.deepEqual(await page.$$eval('#menuList .menu-item input', (boxes) => boxes.map((box) => box.checked)), [true, true]);
});
