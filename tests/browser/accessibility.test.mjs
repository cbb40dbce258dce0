// axe-core (WCAG 2.0, 2.1 and 2.2, levels A and AA) on each state of the page a user reaches,
// and what no checker names: Tab reaching the settings file's control, the maker's head and main
// action in view at both ends of its scroll, the dialogs' focus.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import { assertNoViolations } from './axe.mjs';
import { ACCOUNT_NAME, START, STAMP, flowHarness, openReadyToRegister, runEnded, scriptAccount } from './flows.mjs';
import { answerMenuSources, listMenus } from './menu-sources.mjs';
import { makePng } from './png.mjs';
import { bodiesOfConfig, completeConfig } from '../../page/menus/registration-reading.js';
import { emptyActionOverrides, emptyActions } from '../../page/core.js';

const shared = flowHarness();
const WAIT_MS = 60_000;
const MAKER_TEST = { timeout: 240_000 };

const MENU_STAMP = '20261216010203';
const CONFIG = completeConfig({
  template: 'abc_de',
  chatBarText: 'お店メニュー',
  images: Array(6).fill(''),
  actions: { ...emptyActions(), A: { type: 'link', label: '予約', value: 'https://example.com/reserve' } },
  actionOverrides: emptyActionOverrides(),
});
// A whole registration at LINE, its settings kept, beside a menu made elsewhere.
const MENUS = [
  ...bodiesOfConfig(CONFIG, MENU_STAMP).map((body, index) => ({ richMenuId: `richmenu-${index + 1}`, ...body })),
  { richMenuId: 'richmenu-shop', name: 'お店のメニュー' },
];
const PICTURES = Object.fromEntries(
  MENUS.map(({ richMenuId }, index) => [richMenuId, { bytes: Array.from(makePng({ width: 2500, height: 1686, shade: 0x30 + 0x10 * index })), type: 'image/png' }]),
);
const FILES = {
  [`richmenu-config-${MENU_STAMP}.json`]: JSON.stringify(CONFIG),
  [`richmenu-ids-FAILED-${MENU_STAMP}.json`]: JSON.stringify([{ number: 1, richMenuId: 'richmenu-1' }]),
};

async function openListed(t) {
  const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
  await answerMenuSources(session, { defaultId: 'richmenu-shop', files: FILES, pictures: PICTURES });
  await listMenus(session, MENUS);
  await session.page.waitForFunction(() => document.querySelectorAll('#menuList .menu-mark').length > 0);
  await session.page.waitForFunction(() => document.querySelectorAll('#menuList img').length === 7, null, { timeout: WAIT_MS });
  return session;
}

async function openMaker(page) {
  await page.click('#pictureMakerButton');
  await page.waitForSelector('[data-picture-maker][open]', { timeout: WAIT_MS });
}

describe('axe finds nothing', () => {
  test('at start, with the token typed and the account line shown, and in each help dialog', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await shared.harness.openFor(t);
    await assertNoViolations(page, 'the start');
    await scriptAccount(bridge);
    await page.fill('#tokenInput', 'tok-123');
    await page.waitForFunction((name) => document.getElementById('accountStatus').textContent.includes(name), ACCOUNT_NAME);
    await assertNoViolations(page, 'the account line');
    for (const [button, dialog] of [
      ['#overviewHelpButton', '#overviewHelpDialog'],
      ['#troubleHelpButton', '#troubleHelpDialog'],
    ]) {
      await page.click(button);
      await page.waitForSelector(`${dialog}[open]`);
      await assertNoViolations(page, dialog);
      await page.keyboard.press('Escape');
      await page.waitForSelector(`${dialog}:not([open])`, { state: 'attached' });
    }
  });

  test('with section 6 listed with its marks and pictures, and with a set loaded from it', TEST_OPTIONS, async (t) => {
    const { page } = await openListed(t);
    await assertNoViolations(page, 'section 6 listed');
    await page.click(`[data-load-registration="${MENU_STAMP}"]`);
    await page.waitForFunction(() => document.querySelectorAll('#imageList .status.ok').length === 6, null, { timeout: WAIT_MS });
    await assertNoViolations(page, 'a loaded set');
  });

  test('with a passed pre-check beside the environment check\'s results opened, and after the registration', TEST_OPTIONS, async (t) => {
    const { page } = await openReadyToRegister(shared.harness, t, shared.pictures);
    await page.click('#envCheckDetails > summary');
    await page.waitForSelector('#fullSmokeTestButton', { state: 'visible' });
    await assertNoViolations(page, 'a passed pre-check');
    await page.click('#registerButton');
    await page.waitForFunction(() => !document.getElementById('downloadIdsButton').disabled, null, { timeout: WAIT_MS });
    // The ids export opens before the run has written its files and shown its offers.
    await runEnded(page);
    await assertNoViolations(page, 'a finished registration');
  });

  test('with a phone trial: the user id refused, nothing linked with the add-friend code, the trial line on', TEST_OPTIONS, async (t) => {
    const session = await openListed(t);
    const { page, bridge } = session;
    const user = `U${'0123456789abcdef'.repeat(2)}`;
    await scriptAccount(bridge);
    await page.evaluate(() => {
      window.__friend = false;
      window.__linked = null;
    });
    await bridge.handle('write_output_file', ({ filename }) => `/home/tester/Documents/KobaroLineTool/${filename}`);
    await bridge.handle('link_rich_menu_to_user', ({ richMenuId }) => {
      if (window.__friend) window.__linked = richMenuId;
      return null;
    });
    await bridge.handle('get_user_rich_menu', () => window.__linked);
    await bridge.handle('draw_add_friend_qr', () => ({
      link: 'https://line.me/R/ti/p/%40216ru5ga',
      svg: '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29"><rect width="29" height="29" fill="#fff"/></svg>',
    }));
    const chooser = `[data-trial-of="${MENU_STAMP}"]`;
    await page.fill('#userIdInput', 'U123');
    await page.waitForSelector('#userIdCheck:not([hidden])');
    await assertNoViolations(page, 'a malformed user id');
    await page.fill('#userIdInput', user);
    await page.click(`${chooser} button`);
    await page.waitForSelector(`${chooser} .trial-code img`);
    await page.waitForSelector('#addFriendCodeHelp img');
    await assertNoViolations(page, 'nothing linked, with the add-friend code');
    await page.evaluate(() => {
      window.__friend = true;
    });
    await page.selectOption(`${chooser} select`, '3');
    await page.click(`${chooser} button`);
    await page.waitForSelector('#trialLine:not([hidden])');
    await assertNoViolations(page, 'the trial line');
  });

  test('with two NG cards offering their fitting', TEST_OPTIONS, async (t) => {
    const session = await shared.harness.openFor(t);
    const tooTall = makePng({ width: 2500, height: 1687, shade: 0x60 });
    for (const index of [1, 2]) {
      await session.chooseFile(`[data-image="${index}"]`, { name: `tall-${index}.png`, type: 'image/png', bytes: tooTall });
      await session.page.waitForSelector(`.image-card:has([data-image="${index}"]) .picture-fitting select`, { timeout: WAIT_MS });
    }
    await assertNoViolations(session.page, 'the fitting offers');
  });

  test('with a stopped registration\'s clean-up offered', TEST_OPTIONS, async (t) => {
    const { page } = await shared.harness.openFor(t);
    await page.evaluate(
      async ([file, records]) => (await import('/registration/stopped-cleanup.js')).offerCleanup(file, records),
      [`richmenu-ids-FAILED-${STAMP}.json`, [{ number: 1, name: `kobaro-${STAMP}-1`, richMenuId: 'richmenu-a', uploadStatus: 'created' }]],
    );
    await page.waitForSelector('#cleanupActions button');
    await assertNoViolations(page, 'the clean-up');
  });

  test('in the picture maker, open, after making the six and in its phone view, and section 2\'s phone view', MAKER_TEST, async (t) => {
    const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
    const { page, bridge } = session;
    await page.clock.setFixedTime(START);
    await bridge.handle('write_picture_file', (args) => `/home/tester/Documents/KobaroLineTool/${args.filename}`);
    await openMaker(page);
    await assertNoViolations(page, 'the open maker');
    await page.click('[data-maker-use]');
    await page.waitForFunction(() => document.querySelector('[data-maker-message]').classList.contains('ok'), null, { timeout: WAIT_MS });
    await assertNoViolations(page, 'the maker after making');
    await page.click('[data-maker-phone-view]');
    await page.waitForSelector('[data-maker-frame].is-phone');
    await assertNoViolations(page, 'the maker\'s phone view');
    await page.click('[data-maker-close]');
    await page.waitForSelector('[data-picture-maker]:not([open])', { state: 'attached' });
    await page.click('#phoneViewButton');
    await page.waitForSelector('#templatePreviewFrame.is-phone');
    await assertNoViolations(page, 'section 2\'s phone view of a made picture');
  });
});
