// The picture maker end to end, for each of the three templates: the real application makes
// six pictures from per-status actions, the pre-check passes and the registration uploads them
// to the loopback mock; the pictures LINE receives are then read back: their size and bytes,
// the background around every tile, the tiles that differ between statuses and, by OCR, the
// labels.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { clickInView, closeAppAndMock, openAppWithMock } from './app.mjs';
import { labelLines, readLine, readPixels } from './picture-reading.mjs';

const TEMPLATE_TIMEOUT = { timeout: 900_000 };
const WAIT_MS = 120_000;
const MAX_IMAGE_BYTES = 1024 * 1024;
const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';

// The boxes of the three templates, as the model defines them.
const TEMPLATES = {
  abc_def: { A: [0, 0, 833, 843], B: [833, 0, 834, 843], C: [1667, 0, 833, 843], D: [0, 843, 833, 843], E: [833, 843, 834, 843], F: [1667, 843, 833, 843] },
  abc_de: { A: [0, 0, 833, 843], B: [833, 0, 834, 843], C: [1667, 0, 833, 843], D: [0, 843, 1250, 843], E: [1250, 843, 1250, 843] },
  ab_cde: { A: [0, 0, 1250, 843], B: [1250, 0, 1250, 843], C: [0, 843, 833, 843], D: [833, 843, 834, 843], E: [1667, 843, 833, 843] },
};

// Short, long (two lines, broken between phrases or at a space) and mixed Japanese and Latin
// labels, each fitting its tile at 74 px or more.
const COMMON = {
  A: { type: 'link', label: 'お店', value: 'https://example.com/shop' },
  B: { type: 'text', label: 'ご予約はこちらのフォームから', value: '予約したいです' },
  C: { type: 'coupon', label: 'Wi-Fi予約', value: 'https://example.com/wifi' },
  D: { type: 'coupon', label: 'LINEクーポン 500円OFF', value: 'https://example.com/coupon' },
  E: { type: 'shopCard', label: 'Shop Card', value: 'https://example.com/card' },
  F: { type: 'phone', label: '電話', value: '0300000000' },
};
// Status 2 switches box B off; status 3 gives box A a label of its own.
const OVERRIDES = { 1: { B: { type: 'none', label: '', value: '' } }, 2: { A: { type: 'link', label: 'ネット予約', value: 'https://example.com/r' } } };
const BAND_TEXT = 'ただいま営業中';

// The design's defaults: the green palette, gap 24, the band 220 px high.
const BACKGROUND = [0x06, 0xc7, 0x55];
const GAP = 24;
// A label keeps 36 px from its tile's sides; a tile is at most half a gap inside its place. The
// crop stays clear of the tile's edge, which tesseract would read as a stroke.
const LABEL_INSET = 30;
const BAND_HEIGHT = 220;
// The band's text is drawn at 110 px; its glyphs stand about 100 px high.
const BAND_TEXT_INK = 100;

// No label is drawn below 74 px: each line of these labels drawn at 74 px has ink 65 to 73 px tall
// (a glyph of kana or kanji in each, or a descender), and at 64 px 58 to 63 px.
const SMALLEST_LINE_INK = 64;

const effective = (status, letter) => OVERRIDES[status]?.[letter] ?? COMMON[letter];
const boxesOf = (key) => Object.entries(TEMPLATES[key]).map(([letter, [x, y, width, height]]) => ({ letter, x, y, width, height }));

// Where a box's tile may lie: the box less half the gap on every side, below the band.
function tilePlace(box, top) {
  const upper = Math.max(box.y, top);
  return { x: box.x + GAP / 2, y: upper + GAP / 2, width: box.width - GAP, height: box.y + box.height - upper - GAP };
}

const inside = (place, x, y) => x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;

function regionHash(pixels, { x, y, width, height }) {
  const hash = createHash('sha256');
  for (let row = y; row < y + height; row += 1) hash.update(pixels.rgb.subarray((row * pixels.width + x) * 3, (row * pixels.width + x + width) * 3));
  return hash.digest('hex');
}

// Glyphs tesseract itself misreads in well-drawn labels, seen on these pictures: the read text
// passes when undoing them gives the typed label, and the test's note shows the case.
const OCR_CONFUSIONS = [['ボポ', 'ポ']];

function assertLabelRead(t, read, typed, where) {
  const expected = typed.replaceAll(' ', '');
  if (read === expected) return;
  const undone = OCR_CONFUSIONS.reduce((text, [misread, glyph]) => text.replaceAll(misread, glyph), read);
  assert.equal(undone, expected, `${where}: read ${JSON.stringify(read)}`);
  t.diagnostic(`${where}: tesseract read ${JSON.stringify(read)} for ${JSON.stringify(typed)}`);
}

describe('the picture maker against the Messaging API mock', { timeout: 3_000_000 }, () => {
  let mock;
  let app;
  let scratch;

  before(async () => {
    ({ mock, app } = await openAppWithMock((home) => {
      scratch = fs.mkdtempSync(path.join(home, 'read-'));
    }));
    await app.sendKeys('#tokenInput', mock.token);
  });
  after(() => closeAppAndMock({ app, mock }));

  const execute = (script, ...args) => app.execute(script, ...args);
  const click = (selector) => clickInView(app, selector);

  async function fillAction(letter, { type, label, value }) {
    await execute(
      `const [letter, type, label, value] = arguments;
       document.querySelector('[data-action-type="' + letter + '"]').value = type;
       document.querySelector('[data-action-label="' + letter + '"]').value = label;
       const field = document.querySelector('[data-action-value="' + letter + '"]');
       field.value = value;
       field.dispatchEvent(new Event('input', { bubbles: true }));`,
      letter,
      type,
      label,
      value,
    );
  }

  async function choose(selector, value) {
    await execute(
      `const element = document.querySelector(arguments[0]);
       element.value = arguments[1];
       element.dispatchEvent(new Event('change', { bubbles: true }));`,
      selector,
      value,
    );
  }

  async function overrideBox(status, letter, action) {
    await choose('#actionScopeSelect', String(status));
    await execute(
      `const box = document.querySelector('[data-action-override="' + arguments[0] + '"]');
       box.checked = true;
       box.dispatchEvent(new Event('change', { bubbles: true }));`,
      letter,
    );
    await fillAction(letter, action);
  }

  async function setUpActions(templateKey) {
    await choose('#templateSelect', templateKey);
    await choose('#actionScopeSelect', 'common');
    for (const { letter } of boxesOf(templateKey)) await fillAction(letter, COMMON[letter]);
    for (const [status, boxes] of Object.entries(OVERRIDES)) {
      for (const [letter, action] of Object.entries(boxes)) await overrideBox(Number(status), letter, action);
    }
    await choose('#actionScopeSelect', 'common');
  }

  async function makeSixPictures() {
    await click('#pictureMakerButton');
    await app.waitFor("return document.querySelector('[data-picture-maker]')?.open === true", { timeoutMs: WAIT_MS });
    await click('[data-status-tab="0"]');
    await execute(
      `const field = document.querySelector('[data-band-text]');
       field.value = arguments[0];
       field.dispatchEvent(new Event('input', { bubbles: true }));`,
      BAND_TEXT,
    );
    await click('[data-maker-use]');
    await app.waitFor("return document.querySelector('[data-maker-message]').className !== 'maker-message busy'", { timeoutMs: WAIT_MS });
    assert.equal(await app.text('[data-maker-message]'), '6枚の画像を4. ステータス画像に設定しました。');
    await app.waitFor("return document.querySelectorAll('#imageList .status.ok').length === 6", { timeoutMs: WAIT_MS });
    await click('[data-maker-close]');
  }

  async function logEndingWith(line) {
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${line}\n`)})`, { timeoutMs: WAIT_MS }).catch(() => {});
    return (await app.text('#logOutput')).trim().split('\n');
  }

  // The uploaded pictures, written to files for ImageMagick and tesseract.
  async function receivedPictures(templateKey) {
    const menus = await mock.menus();
    assert.equal(menus.length, 6);
    return menus.map((menu, index) => {
      assert.equal(menu.content.contentType, 'image/png');
      const bytes = Buffer.from(menu.content.bodyBase64, 'base64');
      assert.ok(bytes.length <= MAX_IMAGE_BYTES, `status ${index + 1}: ${bytes.length} bytes`);
      const file = path.join(scratch, `${templateKey}-status-${index + 1}.png`);
      fs.writeFileSync(file, bytes);
      const pixels = readPixels(file);
      assert.deepEqual([pixels.width, pixels.height], [2500, 1686]);
      return { file, pixels };
    });
  }

  function assertBackgroundOutsideTiles({ pixels }, boxes, top, status) {
    const places = boxes.map((box) => tilePlace(box, top));
    let checked = 0;
    for (let y = top; y < pixels.height; y += 4) {
      for (let x = 0; x < pixels.width; x += 4) {
        if (places.some((place) => inside(place, x, y))) continue;
        checked += 1;
        assert.deepEqual(pixels.at(x, y), BACKGROUND, `status ${status + 1}: (${x}, ${y}) lies outside every tile`);
      }
    }
    assert.ok(checked > 5_000);
  }

  function readLabel({ file, pixels }, place) {
    const lines = labelLines(pixels, place);
    return lines
      .map((line) => readLine(file, { x: place.x + LABEL_INSET, y: line.top - 12, width: place.width - 2 * LABEL_INSET, height: line.bottom - line.top + 24, inkHeight: line.bottom - line.top }, scratch))
      .join('');
  }

  for (const templateKey of Object.keys(TEMPLATES)) {
    test(`template ${templateKey}: six made pictures are registered as drawn`, TEMPLATE_TIMEOUT, async (t) => {
      await mock.reset();
      await setUpActions(templateKey);
      await makeSixPictures();

      await click('#validateButton');
      assert.deepEqual(await logEndingWith(LINE_OK), [PRECHECK_OK, LINE_OK]);
      await click('#registerButton');
      assert.equal((await logEndingWith(DONE_NOTE)).at(-1), DONE_NOTE);

      const pictures = await receivedPictures(templateKey);
      const boxes = boxesOf(templateKey);
      pictures.forEach((picture, status) => assertBackgroundOutsideTiles(picture, boxes, status === 0 ? BAND_HEIGHT : 0, status));

      // Statuses 2 to 6 have no band: a box's whole picture is the same exactly where its
      // effective action is.
      for (const box of boxes) {
        for (let status = 1; status < 6; status += 1) {
          for (let other = status + 1; other < 6; other += 1) {
            const sameAction = JSON.stringify(effective(status, box.letter)) === JSON.stringify(effective(other, box.letter));
            const sameTile = regionHash(pictures[status].pixels, box) === regionHash(pictures[other].pixels, box);
            assert.equal(sameTile, sameAction, `box ${box.letter}, statuses ${status + 1} and ${other + 1}`);
          }
        }
      }

      // The labels read back: every box of status 1, and the two overridden boxes.
      for (const box of boxes) {
        assertLabelRead(t, readLabel(pictures[0], tilePlace(box, BAND_HEIGHT)), COMMON[box.letter].label, `status 1, box ${box.letter}`);
      }
      assertLabelRead(t, readLabel(pictures[2], tilePlace(boxes[0], 0)), 'ネット予約', 'status 3, box A');
      // No label is drawn below 74 px, on one line or two.
      for (const box of boxes) {
        for (const line of labelLines(pictures[0].pixels, tilePlace(box, BAND_HEIGHT))) {
          assert.ok(line.bottom - line.top + 1 >= SMALLEST_LINE_INK, `status 1, box ${box.letter}: a line ${line.bottom - line.top + 1} px tall`);
        }
      }
      assert.deepEqual(labelLines(pictures[1].pixels, tilePlace(boxes[1], 0)), [], 'status 2, box B is drawn without a label');
      assert.equal(
        readLine(pictures[0].file, { x: 0, y: 0, width: 2500, height: BAND_HEIGHT, inkHeight: BAND_TEXT_INK }, scratch),
        BAND_TEXT,
      );
    });
  }
});
