// The real window under a computer whose language is not Japanese (LANG=C): axe-core finds
// nothing at start and with the picture maker open; Tab reaches every visible control, the
// settings file's control and every control of the maker included; each dialog opens from the
// keyboard, is modal and named, keeps Tab inside, closes on Escape and gives focus back; the
// maker keeps its title, 閉じる and この6枚を使う in view at both ends of its scroll; and no file
// button shows the engine's own English.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { openApp } from './app.mjs';
import { AXE_OPTIONS, AXE_SOURCE, describeViolations } from '../support/axe.mjs';
import { describeControls, describeFocused } from '../support/keyboard-reading.mjs';

const TEST_TIMEOUT = { timeout: 300_000 };
const WAIT_MS = 60_000;
const KEYS = { Tab: '\uE004', Enter: '\uE007', Escape: '\uE00C' };
const ENGLISH_FILE_TEXTS = /choose\s*file|no\s*file\s*selected/i;

let app;
before(async () => {
  app = await openApp({ LANG: 'C', LANGUAGE: '', LC_ALL: '' });
  await app.execute(AXE_SOURCE);
}, TEST_TIMEOUT);
after(() => app?.close());

async function press(key) {
  await app.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: KEYS[key] }, { type: 'keyUp', value: KEYS[key] }] }],
  });
}

async function tabStops(count) {
  const stops = [];
  for (let pressed = 0; pressed < count; pressed += 1) {
    await press('Tab');
    stops.push(await app.execute(`return (${describeFocused})()`));
  }
  return stops;
}

async function assertNoViolations(stateName) {
  const violations = await app.evaluate('return (await window.axe.run(document, args[0])).violations;', AXE_OPTIONS);
  assert.equal(violations.length, 0, `axe finds in ${stateName}:\n${describeViolations(violations)}`);
}

// The window's text as tesseract reads it from a screenshot.
function screenText(png) {
  const scratch = fs.mkdtempSync(path.join(app.home, 'screen-'));
  const file = path.join(scratch, 'window.png');
  fs.writeFileSync(file, png);
  const text = execFileSync('tesseract', [file, '-', '-l', 'eng'], { timeout: WAIT_MS, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  fs.rmSync(scratch, { recursive: true });
  return text;
}

const makerOpen = () => app.execute("return Boolean(document.querySelector('[data-picture-maker]')?.open)");

async function openByKeyboard(opener, dialog) {
  await app.execute(`document.querySelector(${JSON.stringify(opener)}).focus()`);
  await press('Enter');
  await app.waitFor(`return Boolean(document.querySelector(${JSON.stringify(dialog)})?.open)`, { timeoutMs: WAIT_MS });
}

describe('the real window', () => {
  test('at start: axe finds nothing, Tab reaches every visible control, the file buttons are Japanese', TEST_TIMEOUT, async () => {
    await assertNoViolations('the start');
    const controls = await app.execute(`return (${describeControls})()`);
    assert.ok(controls.includes('loadConfigInput'));
    await app.execute('document.activeElement.blur(); window.scrollTo(0, 0);');
    const stops = (await tabStops(controls.length)).filter(Boolean);
    assert.deepEqual(stops.map(({ name }) => name), controls);
    assert.deepEqual(stops.filter(({ ringed }) => !ringed), [], 'every stop shows its focus');

    // The top bar's settings file control and the six cards, each read from the screen.
    for (const where of ["document.querySelector('.topbar')", "document.getElementById('imageList')"]) {
      await app.execute(`${where}.scrollIntoView({ block: 'start' })`);
      const shown = screenText(await app.screenshot());
      assert.match(shown, /\S/, 'the screenshot was read');
      assert.doesNotMatch(shown, ENGLISH_FILE_TEXTS);
    }
    assert.equal(await app.execute("return document.querySelectorAll('#imageList .file-picker-name').length"), 6);
    assert.deepEqual(
      await app.execute("return [...document.querySelectorAll('#imageList .file-picker')].map((picker) => picker.innerText.replace(/\\s+/g, ' ').trim())"),
      Array(6).fill('ファイルを選択 選択されていません'),
    );
    assert.equal(await app.execute("return document.querySelector('.file-button + .settings-file-name').innerText"), '選択されていません');
  });

  for (const { opener, dialog, name } of [
    { opener: '#overviewHelpButton', dialog: '#overviewHelpDialog', name: 'このツールの概要' },
    { opener: '#troubleHelpButton', dialog: '#troubleHelpDialog', name: '登録JSONの使い方' },
    { opener: '#pictureMakerButton', dialog: '[data-picture-maker]', name: '画像をつくる' },
  ]) {
    test(`${name}: opens from the keyboard, modal and named, keeps Tab inside, closes on Escape, gives focus back`, TEST_TIMEOUT, async () => {
      await openByKeyboard(opener, dialog);
      const seen = await app.execute(
        `const shown = document.querySelector(arguments[0]);
         const title = document.getElementById(shown.getAttribute('aria-labelledby'));
         return { modal: shown.matches(':modal'), name: title?.textContent, focusInside: shown.contains(document.activeElement) };`,
        dialog,
      );
      assert.deepEqual(seen, { modal: true, name, focusInside: true });
      if (dialog === '[data-picture-maker]') await assertNoViolations('the open maker');

      const inside = await app.execute(`return (${describeControls})(arguments[0])`, dialog);
      const stops = await tabStops(inside.length * 2 + 1);
      assert.deepEqual(stops.filter((stop) => !stop?.inDialog), [], 'Tab stays inside');
      assert.deepEqual([...new Set(stops.map((stop) => stop.name))].sort(), [...inside].sort(), 'every control inside is reached');
      assert.deepEqual(stops.filter(({ ringed }) => !ringed), [], 'every stop shows its focus');

      await press('Escape');
      await app.waitFor(`return !document.querySelector(${JSON.stringify(dialog)}).open`, { timeoutMs: WAIT_MS });
      assert.equal(await app.execute('return `#${document.activeElement.id}`'), opener);
    });
  }

  test('the maker keeps its title, 閉じる and この6枚を使う in view at both ends of its scroll, its photo button in Japanese', TEST_TIMEOUT, async () => {
    await openByKeyboard('#pictureMakerButton', '[data-picture-maker]');
    const inViewAt = (end) =>
      app.execute(
        `const body = document.querySelector('.maker-body');
         body.scrollTop = arguments[0] ? body.scrollHeight : 0;
         const seen = (element) => {
           const box = element.getBoundingClientRect();
           return box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
         };
         const maker = document.querySelector('[data-picture-maker]');
         return [seen(maker.querySelector('h2')), seen(maker.querySelector('[data-maker-close]')), seen(maker.querySelector('[data-maker-use]'))];`,
        end,
      );
    assert.deepEqual(await inViewAt(false), [true, true, true]);
    assert.deepEqual(await inViewAt(true), [true, true, true]);

    await app.execute("document.querySelector('.maker-body').scrollTop = 0");
    const shown = screenText(await app.screenshot());
    assert.doesNotMatch(shown, ENGLISH_FILE_TEXTS);
    assert.equal(await app.execute("return document.querySelector('[data-picture-maker] .file-picker').innerText.replace(/\\s+/g, ' ').trim()"), 'ファイルを選択 選択されていません');
    await press('Escape');
    await app.waitFor(`return !document.querySelector('[data-picture-maker]').open`, { timeoutMs: WAIT_MS });
    assert.equal(await makerOpen(), false);
  });
});
