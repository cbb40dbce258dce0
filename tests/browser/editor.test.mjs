// The template chooser, the area preview and the A-F action editor with its scope.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';

const NONE = { type: 'none', label: '', value: '' };

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

function previewBoxes(page) {
  return page.$$eval('#templatePreview .preview-box', (boxes) =>
    boxes.map((box) => ({
      text: box.textContent,
      left: box.style.left,
      top: box.style.top,
      width: box.style.width,
      height: box.style.height,
    })),
  );
}

const previewTexts = async (page) => (await previewBoxes(page)).map((box) => box.text);

async function setAction(page, letter, { type, label, value }) {
  if (type !== undefined) await page.selectOption(`[data-action-type="${letter}"]`, type);
  if (label !== undefined) await page.fill(`[data-action-label="${letter}"]`, label);
  if (value !== undefined) await page.fill(`[data-action-value="${letter}"]`, value);
}

function cardViews(page) {
  return page.$$eval('#actionList .action-card', (cards) =>
    cards.map((card) => {
      const toggle = card.querySelector('[data-action-override]');
      const fields = ['type', 'label', 'value'].map((role) => card.querySelector(`[data-action-${role}]`));
      return {
        letter: card.querySelector('h3').textContent,
        className: card.className,
        toggle: toggle && { checked: toggle.checked, text: toggle.closest('label').textContent },
        values: fields.map((field) => field.value),
        disabled: fields.map((field) => field.disabled),
      };
    }),
  );
}

describe('template preview', () => {
  test('each template draws its boxes at unrounded percent positions', TEST_OPTIONS, async (t) => {
    const { page } = await harness.openFor(t);
    const expected = {
      abc_def: [
        ['A', '0%', '0%', '33.32%', '50%'],
        ['B', '33.32%', '0%', '33.36%', '50%'],
        ['C', '66.68%', '0%', '33.32%', '50%'],
        ['D', '0%', '50%', '33.32%', '50%'],
        ['E', '33.32%', '50%', '33.36%', '50%'],
        ['F', '66.68%', '50%', '33.32%', '50%'],
      ],
      abc_de: [
        ['A', '0%', '0%', '33.32%', '50%'],
        ['B', '33.32%', '0%', '33.36%', '50%'],
        ['C', '66.68%', '0%', '33.32%', '50%'],
        ['D', '0%', '50%', '50%', '50%'],
        ['E', '50%', '50%', '50%', '50%'],
      ],
      ab_cde: [
        ['A', '0%', '0%', '50%', '50%'],
        ['B', '50%', '0%', '50%', '50%'],
        ['C', '0%', '50%', '33.32%', '50%'],
        ['D', '33.32%', '50%', '33.36%', '50%'],
        ['E', '66.68%', '50%', '33.32%', '50%'],
      ],
    };
    for (const [templateKey, boxes] of Object.entries(expected)) {
      await page.selectOption('#templateSelect', templateKey);
      assert.deepEqual(
        await previewBoxes(page),
        boxes.map(([letter, left, top, width, height]) => ({ text: `${letter}\n設定なし`, left, top, width, height })),
        templateKey,
      );
      const cards = await page.$$eval('#actionList .action-card h3', (headings) => headings.map((h) => h.textContent));
      assert.deepEqual(cards, boxes.map(([letter]) => letter), templateKey);
    }

    // B of abc_def lands where its percentages say, measured in pixels.
    await page.selectOption('#templateSelect', 'abc_def');
    const placed = await page.evaluate(() => {
      const area = document.getElementById('templatePreview');
      const box = area.querySelectorAll('.preview-box')[1].getBoundingClientRect();
      const frame = area.getBoundingClientRect();
      const inner = { left: frame.left + area.clientLeft, width: area.clientWidth };
      return { leftShare: (box.left - inner.left) / inner.width, widthShare: box.width / inner.width };
    });
    assert.ok(Math.abs(placed.leftShare - 0.3332) < 0.002, JSON.stringify(placed));
    assert.ok(Math.abs(placed.widthShare - 0.3336) < 0.002, JSON.stringify(placed));
  });

  test('box labels: none, own label, type label, unknown type', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await setAction(page, 'A', { type: 'none', label: '入力したラベル' });
    await setAction(page, 'B', { type: 'link', value: 'https://example.com' });
    await setAction(page, 'C', { type: 'phone', label: '電話する', value: '0300000000' });
    await setAction(page, 'D', { type: 'shopCard' });
    assert.deepEqual(await previewTexts(page), [
      'A\n設定なし',
      'B\nリンク(URL)',
      'C\n電話する',
      'D\nショップカード',
      'E\n設定なし',
      'F\n設定なし',
    ]);

    // A type the editor does not know, as a loaded settings file can bring.
    const unknown = await page.evaluate(async () => {
      const app = await import('/app.js');
      app.state.actions.E = { type: 'lineCall', label: '', value: 'x' };
      app.state.actions.F = { type: 'lineCall', label: '独自', value: 'y' };
      app.renderTemplatePreview();
      app.renderActions();
      const select = document.querySelector('[data-action-type="E"]');
      return { shown: select.value, text: select.selectedOptions[0].text };
    });
    assert.deepEqual((await previewTexts(page)).slice(4), ['E\nlineCall', 'F\n独自']);
    assert.deepEqual(unknown, { shown: 'none', text: '設定なし' });

    // The next edit in the common scope stores the unknown action as none.
    await page.fill('[data-action-label="A"]', 'x');
    assert.deepEqual((await session.readState()).actions.E, { type: 'none', label: '', value: 'x' });
  });

  test('the type chooser offers the six types in order', TEST_OPTIONS, async (t) => {
    const { page } = await harness.openFor(t);
    const options = await page.$$eval('[data-action-type="A"] option', (list) => list.map((o) => [o.value, o.text]));
    assert.deepEqual(options, [
      ['none', '設定なし'],
      ['link', 'リンク(URL)'],
      ['phone', '電話番号'],
      ['coupon', 'クーポン'],
      ['text', 'テキスト'],
      ['shopCard', 'ショップカード'],
    ]);
    const placeholders = await page.$$eval('#actionList .action-card:first-child input[type="text"]', (inputs) =>
      inputs.map((input) => input.placeholder),
    );
    assert.deepEqual(placeholders, ['ラベル(20文字以内)', 'URL / 電話番号 / テキスト']);
  });

  test('typing keeps the focus and caret in the field and updates the preview', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await page.selectOption('[data-action-type="B"]', 'text');
    const field = page.locator('[data-action-label="B"]');
    await field.click();
    await page.keyboard.type('予約');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.type('X');
    assert.equal(await field.inputValue(), '予X約');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.actionLabel), 'B');
    assert.equal((await previewTexts(page))[1], 'B\n予X約');
    assert.deepEqual((await session.readState()).actions.B, { type: 'text', label: '予X約', value: '' });
  });

  test('the preview shows the previewed status with its overrides', TEST_OPTIONS, async (t) => {
    const { page } = await harness.openFor(t);
    await page.evaluate(async () => {
      const app = await import('/app.js');
      app.state.actions.A = { type: 'link', label: '共通', value: 'https://example.com' };
      app.state.actionOverrides[4] = { A: { type: 'none', label: '無効', value: '' } };
      app.renderTemplatePreview();
    });
    assert.equal((await previewTexts(page))[0], 'A\n共通');
    await page.selectOption('#previewImageSelect', '4');
    assert.equal((await previewTexts(page))[0], 'A\n設定なし');
    const background = await page.$eval('#templatePreview', (area) => getComputedStyle(area).backgroundImage);
    assert.equal(background, 'none');
  });
});

describe('scope and overrides', () => {
  test('the common scope shows no toggles and no marked cards', TEST_OPTIONS, async (t) => {
    const { page } = await harness.openFor(t);
    const cards = await cardViews(page);
    assert.equal(cards.length, 6);
    for (const card of cards) {
      assert.deepEqual({ className: card.className, toggle: card.toggle, disabled: card.disabled }, {
        className: 'action-card',
        toggle: null,
        disabled: [false, false, false],
      });
    }
  });

  test('ticking copies the common action, unticking restores it', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await setAction(page, 'B', { type: 'link', label: 'Web', value: 'https://example.com/b' });

    await page.selectOption('#actionScopeSelect', '2');
    assert.equal(await page.inputValue('#previewImageSelect'), '2');
    let cards = await cardViews(page);
    for (const card of cards) {
      assert.equal(card.className, 'action-card is-inherited', card.letter);
      assert.deepEqual(card.toggle, { checked: false, text: 'ステータス3だけ変更する' });
      assert.deepEqual(card.disabled, [true, true, true]);
    }
    assert.deepEqual(cards[1].values, ['link', 'Web', 'https://example.com/b']);

    await page.check('[data-action-override="B"]');
    cards = await cardViews(page);
    assert.equal(cards[1].className, 'action-card is-overridden');
    assert.deepEqual(cards[1].disabled, [false, false, false]);
    assert.deepEqual(cards[1].values, ['link', 'Web', 'https://example.com/b']);
    assert.equal(cards[0].className, 'action-card is-inherited');
    const bar = await page.$eval('#actionList .is-overridden', (card) => {
      const style = getComputedStyle(card);
      return [style.borderTopColor, style.boxShadow];
    });
    assert.deepEqual(bar, ['rgb(6, 168, 74)', 'rgb(6, 199, 85) 4px 0px 0px 0px inset']);
    let state = await session.readState();
    assert.deepEqual(state.actionOverrides[2], { B: { type: 'link', label: 'Web', value: 'https://example.com/b' } });

    // Editing the override leaves the common action and the other statuses alone.
    await page.fill('[data-action-label="B"]', 'ステータス3用');
    assert.equal((await previewTexts(page))[1], 'B\nステータス3用');
    state = await session.readState();
    assert.equal(state.actionOverrides[2].B.label, 'ステータス3用');
    assert.equal(state.actions.B.label, 'Web');
    assert.deepEqual(state.actionOverrides.filter((_, index) => index !== 2), [{}, {}, {}, {}, {}]);

    await page.uncheck('[data-action-override="B"]');
    cards = await cardViews(page);
    assert.equal(cards[1].className, 'action-card is-inherited');
    assert.deepEqual(cards[1].values, ['link', 'Web', 'https://example.com/b']);
    assert.deepEqual(cards[1].disabled, [true, true, true]);
    assert.deepEqual((await session.readState()).actionOverrides[2], {});
    assert.equal((await previewTexts(page))[1], 'B\nWeb');

    // Back to the common scope: the previewed status stays where it was.
    await page.selectOption('#actionScopeSelect', 'common');
    assert.equal(await page.inputValue('#previewImageSelect'), '2');
    assert.equal((await cardViews(page))[1].toggle, null);
  });

  test('an override of type none counts by its presence', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await setAction(page, 'A', { type: 'text', label: 'こんにちは', value: 'hi' });
    await page.selectOption('#actionScopeSelect', '0');
    await page.check('[data-action-override="A"]');
    await page.selectOption('[data-action-type="A"]', 'none');
    assert.deepEqual((await session.readState()).actionOverrides[0], { A: { type: 'none', label: 'こんにちは', value: 'hi' } });
    assert.equal((await previewTexts(page))[0], 'A\n設定なし');

    // Switching away and back keeps it overridden.
    await page.selectOption('#actionScopeSelect', '1');
    await page.selectOption('#actionScopeSelect', '0');
    const card = (await cardViews(page))[0];
    assert.equal(card.className, 'action-card is-overridden');
    assert.deepEqual(card.values, ['none', 'こんにちは', 'hi']);
  });

  test('a letter the template lacks is reset in common scope and dropped from overrides', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    await setAction(page, 'F', { type: 'link', label: 'F共通', value: 'https://example.com/f' });
    await page.selectOption('#actionScopeSelect', '1');
    await page.check('[data-action-override="F"]');
    await page.selectOption('#actionScopeSelect', 'common');

    await page.selectOption('#templateSelect', 'abc_de');
    let state = await session.readState();
    assert.equal(state.actions.F.type, 'link', 'switching the template alone does not reset F');

    await page.fill('[data-action-label="A"]', 'a');
    state = await session.readState();
    assert.deepEqual(state.actions.F, NONE);
    assert.deepEqual(Object.keys(state.actionOverrides[1]), ['F'], 'common edits leave overrides alone');

    await page.selectOption('#actionScopeSelect', '1');
    await page.check('[data-action-override="A"]');
    assert.deepEqual(Object.keys((await session.readState()).actionOverrides[1]), ['A']);

    await page.selectOption('#actionScopeSelect', 'common');
    await page.selectOption('#templateSelect', 'abc_def');
    const cards = await cardViews(page);
    assert.deepEqual(cards[5].values, ['none', '', '']);
    assert.equal((await previewTexts(page))[5], 'F\n設定なし');
  });

  test('markup characters in labels and values survive every rebuild', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const { page } = session;
    const label = `"<b>R&D</b>' &amp;`;
    const value = `https://example.com/?q="<x>"&y=1</textarea><img src=x>`;
    await setAction(page, 'C', { type: 'link', label, value });

    await page.selectOption('#actionScopeSelect', '3');
    await page.check('[data-action-override="C"]');
    await page.selectOption('#actionScopeSelect', '4');
    await page.selectOption('#actionScopeSelect', '3');
    await page.selectOption('#templateSelect', 'ab_cde');
    await page.selectOption('#templateSelect', 'abc_def');

    const card = (await cardViews(page))[2];
    assert.deepEqual(card.values, ['link', label, value]);
    assert.equal(await page.$$eval('#actionList b, #actionList img, #actionList textarea', (nodes) => nodes.length), 0);
    assert.equal((await previewTexts(page))[2], `C\n${label}`);
    const state = await session.readState();
    assert.deepEqual(state.actionOverrides[3].C, { type: 'link', label, value });
    assert.deepEqual(state.actions.C, { type: 'link', label, value });
  });
});

describe('edits take back the permission to register', () => {
  const disabling = [
    ['typing in the token field', (page) => page.fill('#tokenInput', 'token')],
    ['typing in the chat bar field', (page) => page.fill('#chatBarTextInput', 'メニュー')],
    ['typing an action label', (page) => page.fill('[data-action-label="A"]', 'A')],
    ['typing an action value', (page) => page.fill('[data-action-value="B"]', 'https://example.com')],
    ['choosing an action type', (page) => page.selectOption('[data-action-type="C"]', 'text')],
    ['switching the template', (page) => page.selectOption('#templateSelect', 'abc_de')],
    ['ticking an override', async (page) => {
      await page.selectOption('#actionScopeSelect', '1');
      await page.evaluate(async () => (await import('/app.js')).setRegisterReady(true));
      await page.check('[data-action-override="D"]');
    }],
  ];
  const keeping = [
    ['changing the previewed status', (page) => page.selectOption('#previewImageSelect', '3')],
    ['changing the editing scope', (page) => page.selectOption('#actionScopeSelect', '5')],
  ];

  const registerLook = (page) =>
    page.$eval('#registerButton', (button) => ({ disabled: button.disabled, ready: button.classList.contains('register-ready') }));

  for (const [name, edit] of disabling) {
    test(`${name} disables ②LINEに登録`, TEST_OPTIONS, async (t) => {
      const { page } = await harness.openFor(t);
      await page.evaluate(async () => (await import('/app.js')).setRegisterReady(true));
      assert.deepEqual(await registerLook(page), { disabled: false, ready: true });
      await edit(page);
      assert.deepEqual(await registerLook(page), { disabled: true, ready: false });
    });
  }

  test('changing only the view keeps ②LINEに登録 enabled', TEST_OPTIONS, async (t) => {
    const { page } = await harness.openFor(t);
    await page.evaluate(async () => (await import('/app.js')).setRegisterReady(true));
    for (const [name, edit] of keeping) {
      await edit(page);
      assert.deepEqual(await registerLook(page), { disabled: false, ready: true }, name);
    }
  });
});
