// The look of the page: narrow and wide layouts, the clear badge, disabled
// buttons, the sticky save bar and the main colours and sizes.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

const viewport = (width) => ({ width, height: 820 });

describe('narrow and wide windows', () => {
  const layouts = [
    { width: 760, columns: { grid: 1, images: 1, actions: 1, fields: 1 }, stacked: true },
    { width: 761, columns: { grid: 2, images: 2, actions: 2, fields: 3 }, stacked: false },
    { width: 1180, columns: { grid: 2, images: 2, actions: 2, fields: 3 }, stacked: false },
  ];
  for (const { width, columns, stacked } of layouts) {
    test(`at ${width} px the page is ${stacked ? 'one column' : 'in columns'}`, TEST_OPTIONS, async (t) => {
      const { page } = await harness.openFor(t, { viewport: viewport(width) });
      const measured = await page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        const tracks = (selector) => style(selector).gridTemplateColumns.split(' ');
        const rect = (element) => element.getBoundingClientRect();
        const flow = document.querySelector('.registration-flow');
        const arrows = [...flow.querySelectorAll('.flow-arrow')];
        const exportStep = flow.querySelector('.export-step');
        const flowInner = rect(flow).width;
        return {
          columns: {
            grid: tracks('.grid').length,
            images: tracks('.image-list').length,
            actions: tracks('.action-list').length,
            fields: tracks('.action-fields').length,
          },
          firstFieldTrack: tracks('.action-fields')[0],
          panelsSideBySide: (() => {
            const [first, second] = document.querySelectorAll('.grid > .panel');
            return rect(first).top === rect(second).top && rect(first).left < rect(second).left;
          })(),
          topbar: style('.topbar').flexDirection,
          flow: [style('.registration-flow').flexDirection, style('.registration-flow').alignItems],
          arrows: arrows.map((arrow) => {
            const arrowStyle = getComputedStyle(arrow);
            const centred = Math.abs(rect(arrow).left + rect(arrow).width / 2 - (rect(flow).left + flowInner / 2)) < 1;
            return [arrowStyle.transform, arrowStyle.marginTop, centred];
          }),
          exportWidth: Math.round(rect(exportStep).width),
          flowWidth: Math.round(flowInner),
          buttonsStacked: rect(document.getElementById('registerButton')).top > rect(document.getElementById('validateButton')).bottom,
        };
      });

      assert.deepEqual(measured.columns, columns);
      assert.equal(measured.panelsSideBySide, !stacked);
      if (stacked) {
        assert.equal(measured.topbar, 'column');
        assert.deepEqual(measured.flow, ['column', 'stretch']);
        // rotate(90deg): the arrows point down, centred, without margin.
        for (const [transform, marginTop, centred] of measured.arrows) {
          assert.match(transform, /^matrix\([-0-9.e]+, 1, -1, [-0-9.e]+, 0, 0\)$/);
          assert.equal(marginTop, '0px');
          assert.equal(centred, true);
        }
        assert.equal(measured.exportWidth, measured.flowWidth);
        assert.equal(measured.buttonsStacked, true);
      } else {
        assert.equal(measured.firstFieldTrack, '150px');
        assert.equal(measured.topbar, 'row');
        assert.deepEqual(measured.flow, ['row', 'flex-start']);
        assert.deepEqual(measured.arrows, [
          ['none', '9px', false],
          ['none', '9px', false],
        ]);
        assert.equal(measured.exportWidth, Math.min(380, measured.flowWidth));
        assert.equal(measured.buttonsStacked, false);
      }
    });
  }
});

test('the hidden clear badge takes no space; shown it sits at the row start', TEST_OPTIONS, async (t) => {
  const { page } = await harness.openFor(t);
  await page.click('#envCheckDetails > summary');
  const measure = () =>
    page.evaluate(() => {
      const panel = document.getElementById('envCheckDetails');
      const badge = document.getElementById('envCheckClearStatus');
      const summary = panel.querySelector('summary').getBoundingClientRect();
      const notice = panel.querySelector('.notice').getBoundingClientRect();
      const box = badge.getBoundingClientRect();
      const style = getComputedStyle(badge);
      return {
        display: style.display,
        height: box.height,
        summaryToNotice: Math.round(notice.top - summary.bottom),
        badgeToNotice: Math.round(notice.top - box.bottom),
        badgeLeftAtSummary: Math.abs(box.left - summary.left) < 1,
        narrowerThanRow: box.width < summary.width,
        look: [style.backgroundColor, style.color, style.fontSize, style.fontWeight, style.borderRadius, style.paddingLeft, style.marginTop],
      };
    });

  const hidden = await measure();
  assert.equal(hidden.display, 'none');
  assert.equal(hidden.height, 0);
  assert.equal(hidden.summaryToNotice, 12);

  await page.evaluate(() => {
    document.getElementById('envCheckClearStatus').hidden = false;
  });
  const shown = await measure();
  // inline-flex, blockified to flex as an item of the panel's grid.
  assert.match(shown.display, /^(inline-)?flex$/);
  assert.ok(shown.height >= 44, `badge height ${shown.height}`);
  assert.equal(shown.badgeToNotice, 14);
  assert.equal(shown.badgeLeftAtSummary, true);
  assert.equal(shown.narrowerThanRow, true);
  assert.deepEqual(shown.look, ['rgb(6, 199, 85)', 'rgb(255, 255, 255)', '20px', '900', '8px', '18px', '2px']);

  // Hiding it again through the page's own function takes the space back.
  await page.evaluate(async () => (await import('/app.js')).clearEnvLog());
  assert.equal((await measure()).summaryToNotice, 12);
});

test('disabled buttons are faded and keep their colour under the pointer', TEST_OPTIONS, async (t) => {
  const { page } = await harness.openFor(t);
  const look = () =>
    page.$eval('#downloadIdsButton', (button) => {
      const style = getComputedStyle(button);
      return [style.backgroundColor, style.opacity, style.cursor];
    });
  await page.hover('#downloadIdsButton', { force: true });
  assert.deepEqual(await look(), ['rgb(6, 199, 85)', '0.55', 'not-allowed']);

  await page.evaluate(() => {
    document.getElementById('downloadIdsButton').disabled = false;
  });
  await page.mouse.move(0, 0);
  await page.hover('#downloadIdsButton');
  assert.deepEqual(await look(), ['rgb(0, 184, 75)', '1', 'pointer']);

  const saveLook = async () => page.$eval('#saveConfigButton', (button) => getComputedStyle(button).backgroundColor);
  await page.mouse.move(0, 0);
  assert.equal(await saveLook(), 'rgb(220, 226, 222)');
  await page.hover('#saveConfigButton');
  assert.equal(await saveLook(), 'rgb(205, 213, 207)');
});

test('the save bar stays at the bottom of the window while the page scrolls', TEST_OPTIONS, async (t) => {
  const { page } = await harness.openFor(t);
  const scrollable = await page.evaluate(() => document.documentElement.scrollHeight - window.innerHeight);
  assert.ok(scrollable > 400, `page scrolls by ${scrollable}`);
  for (const y of [0, Math.round(scrollable / 2)]) {
    await page.evaluate((top) => window.scrollTo(0, top), y);
    const bar = await page.$eval('.bottom-actions', (element) => {
      const box = element.getBoundingClientRect();
      const button = element.querySelector('button').getBoundingClientRect();
      return { bottom: Math.round(box.bottom), buttonRight: Math.round(button.right), barRight: Math.round(box.right) };
    });
    assert.equal(bar.bottom, 820, `scrolled to ${y}`);
    assert.equal(bar.buttonRight, bar.barRight, 'the button is right-aligned');
  }
  const background = await page.$eval('.bottom-actions', (element) => getComputedStyle(element).backgroundImage);
  assert.match(background, /^linear-gradient\(to top, rgb\(243, 245, 242\) 0(px|%)?, rgb\(243, 245, 242\) 70%, rgba\(243, 245, 242, 0\)\)$/);
});

test('colours, type and boxes of the main elements', TEST_OPTIONS, async (t) => {
  const { page } = await harness.openFor(t);
  await page.selectOption('#actionScopeSelect', '0');
  const expectations = [
    ['body', { backgroundColor: 'rgb(243, 245, 242)', color: 'rgb(32, 37, 34)', marginTop: '0px' }],
    ['.app', { width: '1160px', paddingTop: '18px', boxSizing: 'border-box' }],
    ['h1', { fontSize: '30px', marginTop: '0px', marginBottom: '0px' }],
    ['section.panel > h2', { fontSize: '18px', marginTop: '0px' }],
    ['.eyebrow', { fontSize: '13px', fontWeight: '700', color: 'rgb(101, 113, 107)' }],
    ['.panel', { backgroundColor: 'rgb(255, 255, 255)', borderTopColor: 'rgb(216, 221, 215)', borderTopWidth: '1px', borderTopLeftRadius: '8px', paddingTop: '16px', rowGap: '12px', marginBottom: '12px' }],
    ['.guide summary', { fontWeight: '900', cursor: 'pointer' }],
    ['#envCheckDetails > summary', { fontSize: '18px', fontWeight: '900', cursor: 'pointer' }],
    ['.grid', { columnGap: '12px' }],
    ['.scope-select', { maxWidth: '320px', fontWeight: '800', rowGap: '6px' }],
    ['#tokenInput', { minHeight: '92px', resize: 'vertical', paddingTop: '10px', borderTopColor: 'rgb(207, 215, 209)', borderTopLeftRadius: '7px' }],
    ['#chatBarTextInput', { paddingLeft: '10px', borderTopColor: 'rgb(207, 215, 209)', borderTopLeftRadius: '7px', fontWeight: '400' }],
    ['#envCheckButton', { backgroundColor: 'rgb(13, 133, 96)', color: 'rgb(255, 255, 255)', fontWeight: '900', minHeight: '40px', borderTopWidth: '0px', borderTopLeftRadius: '7px', paddingLeft: '14px', cursor: 'pointer' }],
    ['.file-button', { backgroundColor: 'rgb(228, 233, 228)', color: 'rgb(31, 40, 35)', minHeight: '40px', cursor: 'pointer' }],
    ['#overviewHelpButton', { width: '40px', paddingLeft: '0px', borderTopLeftRadius: '50%' }],
    ['#registerButton', { backgroundColor: 'rgb(223, 228, 223)', color: 'rgb(92, 102, 96)' }],
    ['#deleteMenusButton', { backgroundColor: 'rgb(244, 220, 220)', color: 'rgb(157, 39, 39)' }],
    ['#saveConfigButton', { color: 'rgb(54, 66, 58)' }],
    ['.bottom-actions', { position: 'sticky', bottom: '0px', justifyContent: 'flex-end', paddingTop: '12px' }],
    ['#logOutput', { backgroundColor: 'rgb(23, 32, 28)', color: 'rgb(232, 242, 236)', minHeight: '160px', maxHeight: '300px', overflowY: 'auto', whiteSpace: 'pre-wrap', paddingTop: '12px', borderTopLeftRadius: '8px', marginTop: '0px' }],
    ['#envCheckOutput', { minHeight: '96px', maxHeight: '220px' }],
    ['.flow-arrow', { fontSize: '22px', fontWeight: '800', lineHeight: '22px', color: 'rgb(82, 97, 88)' }],
    ['.export-step', { rowGap: '6px' }],
    ['.export-step p', { fontSize: '13px', lineHeight: '19.5px', color: 'rgb(77, 90, 82)' }],
    ['.template-preview', { minHeight: '170px', position: 'relative', backgroundColor: 'rgb(237, 241, 237)', borderTopColor: 'rgb(216, 221, 215)' }],
    ['.preview-box', { position: 'absolute', display: 'grid', borderTopColor: 'rgb(127, 147, 127)', backgroundColor: 'rgba(255, 255, 255, 0.68)', color: 'rgb(52, 66, 56)', fontWeight: '900', textAlign: 'center', whiteSpace: 'pre-line' }],
    ['.action-card', { backgroundColor: 'rgb(241, 243, 241)', borderTopLeftRadius: '8px', paddingTop: '12px', rowGap: '8px' }],
    ['.action-fields', { columnGap: '8px' }],
    ['.override-toggle', { display: 'flex', columnGap: '8px', alignItems: 'center', fontSize: '13px' }],
    ['.override-toggle input', { width: '18px', height: '18px' }],
    ['.image-card', { backgroundColor: 'rgb(251, 252, 251)', borderTopColor: 'rgb(216, 221, 215)', paddingTop: '12px' }],
    ['.image-card .status', { minHeight: '20px', fontSize: '13px', fontWeight: '800' }],
    ['.image-list', { columnGap: '10px' }],
  ];
  const actual = await page.evaluate((list) => {
    return list.map(([selector, properties]) => {
      const style = getComputedStyle(document.querySelector(selector));
      return [selector, Object.fromEntries(Object.keys(properties).map((name) => [name, style[name]]))];
    });
  }, expectations);
  assert.deepEqual(actual, expectations);

  const fonts = await page.evaluate(() => [getComputedStyle(document.body).fontFamily, getComputedStyle(document.querySelector('button')).fontFamily]);
  assert.deepEqual(fonts, [
    'system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
    'system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
  ]);
});
