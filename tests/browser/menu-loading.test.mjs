// Section 6's "この登録を編集に読み込む" with a fake bridge: the editor from the kept settings or from
// LINE's objects, the six pictures on the cards, and nothing changed when the set cannot be read.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { logLines } from './flows.mjs';
import { answerMenuSources, listMenus } from './menu-sources.mjs';
import { makePng } from './png.mjs';
import { emptyActionOverrides } from '../../page/core.js';
import { STAMP, THREE_BOX_ACTIONS, listedMenusOf, shopSettings } from '../support/shop-settings.mjs';

const SHOWN_TIME = '2026/12/16 10:02:03';
const KEPT = `richmenu-config-${STAMP}.json`;
const LOADED = `${SHOWN_TIME} の登録から設定と画像6枚を読み込みました。LINEのリッチメニューは変更できないため、登録すると新しいリッチメニューが6件作成されます。`;

const overrides = emptyActionOverrides();
overrides[3] = { A: { type: 'text', label: '休み', value: '今日は休みです' } };
const SETTINGS = shopSettings(THREE_BOX_ACTIONS, overrides);
const MENUS = listedMenusOf(SETTINGS);
const PICTURES = Object.fromEntries(
  MENUS.map(({ richMenuId }, index) => [richMenuId, { bytes: Array.from(makePng({ width: 2500, height: 1686, shade: 0x30 + 0x20 * index })), type: 'image/png' }]),
);
const CARD_NAMES = MENUS.map(({ richMenuId }, index) => `status-${index + 1}-${richMenuId}.png`);

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

async function openListed(t, { menus = MENUS, files = {}, pictures = PICTURES } = {}) {
  const session = await harness.openFor(t, { timezoneId: 'Asia/Tokyo' });
  await answerMenuSources(session, { files, pictures });
  await listMenus(session, menus);
  // The small pictures follow the list, each with an answer of its own: the calls forgotten are
  // the listing's only once none is still on its way.
  await session.page.waitForFunction(() => !document.querySelector('#menuList .menu-picture.is-loading'));
  await session.bridge.forgetCalls();
  return session;
}

const editor = (session) =>
  session.page.evaluate(async () => {
    const { state } = await import('/app.js');
    return {
      template: document.getElementById('templateSelect').value,
      chatBar: document.getElementById('chatBarTextInput').value,
      actions: state.actions,
      actionOverrides: state.actionOverrides,
      files: state.files.map((file) => file?.name ?? null),
      cards: Array.from(document.querySelectorAll('#imageList .image-card'), (card) => [
        card.querySelector('input').files[0]?.name ?? '',
        card.querySelector('.status').textContent,
      ]),
      status: document.getElementById('actionStatus').textContent,
    };
  });

async function loadBack(session, lastLine) {
  await session.page.click(`[data-load-registration="${STAMP}"]`);
  return logLines(session.page, lastLine);
}

describe('reading a registered set back', () => {
  test('the kept settings restore every action, the coupon included, and the six pictures', TEST_OPTIONS, async (t) => {
    const session = await openListed(t, { files: { [KEPT]: JSON.stringify({ ...SETTINGS, pictureStyle: { kept: true } }) } });
    const lines = await loadBack(session, `${SHOWN_TIME} の登録を読み込みました。`);
    assert.deepEqual(lines, [`${SHOWN_TIME} の登録を読み込んでいます...`, `${SHOWN_TIME} の登録を読み込みました。`]);
    const shown = await editor(session);
    assert.deepEqual(
      { template: shown.template, chatBar: shown.chatBar, actions: shown.actions, actionOverrides: shown.actionOverrides },
      { template: 'abc_de', chatBar: 'お店メニュー', actions: SETTINGS.actions, actionOverrides: SETTINGS.actionOverrides },
    );
    assert.deepEqual(shown.files, CARD_NAMES);
    assert.deepEqual(shown.cards.map(([name]) => name), CARD_NAMES);
    for (const [, status] of shown.cards) assert.match(status, /^OK: 2500x1686, \d+ bytes$/);
    assert.equal(shown.status, LOADED);
    // The kept file by its name only, and each picture whole: no thumbnail width.
    // The account line asks for the account whenever its typing pause ends; that call is not the load's.
    const calls = (await session.bridge.calls()).filter(({ command }) => command !== 'get_bot_info');
    assert.deepEqual(calls[0], { command: 'read_output_file', args: { filename: KEPT }, via: 'core' });
    assert.deepEqual(
      calls.filter(({ command }) => command === 'download_rich_menu_image').map(({ args }) => args),
      MENUS.map(({ richMenuId }) => ({ token: 'tok-123', richMenuId, decoded: true })),
    );
    assert.deepEqual(session.errors, []);
  });

  test('kept settings that LINE no longer matches give way to LINE\'s objects, coupon read as link', TEST_OPTIONS, async (t) => {
    const edited = structuredClone(SETTINGS);
    edited.actions.A.value = 'https://example.com/other';
    const session = await openListed(t, { files: { [KEPT]: JSON.stringify(edited) } });
    const lines = await loadBack(session, `${SHOWN_TIME} の登録を読み込みました。`);
    assert.equal(
      lines[1],
      `${KEPT} はLINEの登録内容と一致しないため使いません（ステータス1のボックスA: LINEの設定（{"type":"uri","label":"予約","uri":"https://example.com/reserve"}）を作り直せません。この登録は編集に読み込めません）。LINEのリッチメニューから読み込みます。`,
    );
    const shown = await editor(session);
    assert.deepEqual(shown.actions.A, SETTINGS.actions.A);
    assert.deepEqual(shown.actions.C, { ...SETTINGS.actions.C, type: 'link' });
    assert.deepEqual(shown.actions.E, { type: 'phone', label: '電話', value: '+81300000000' });
    assert.deepEqual(shown.actionOverrides, SETTINGS.actionOverrides);
    assert.equal(shown.status, LOADED);
  });

  const refusals = [
    {
      name: 'a picture LINE cannot give',
      pictures: { ...PICTURES, 'richmenu-4': undefined },
      line: 'LINE API error 404: {"message":"Not found"}',
    },
    {
      name: 'a postback action',
      menus: MENUS.map((menu, index) =>
        index === 1 ? { ...menu, areas: [{ ...menu.areas[0], action: { type: 'postback', label: 'p', data: 'x' } }, ...menu.areas.slice(1)] } : menu,
      ),
      line: 'ステータス2のボックスA: アクション「postback」はこのツールでは作れません。この登録は編集に読み込めません',
    },
  ];
  for (const { name, menus, pictures, line } of refusals) {
    test(`${name}: the editor stays as it was`, TEST_OPTIONS, async (t) => {
      const session = await openListed(t, { menus, pictures: JSON.parse(JSON.stringify(pictures ?? PICTURES)) });
      const before = await editor(session);
      const lines = await loadBack(session, line);
      assert.deepEqual(lines, [`${SHOWN_TIME} の登録を読み込んでいます...`, line]);
      assert.deepEqual(await editor(session), before);
    });
  }

  test('a loaded picture is held to the rules of a chosen file: wrong size or not decodable shows on its card', TEST_OPTIONS, async (t) => {
    const pictures = {
      ...PICTURES,
      'richmenu-2': { bytes: Array.from(makePng({ width: 2500, height: 1600, shade: 0x50 })), type: 'image/png' },
      'richmenu-5': { bytes: Array.from(new TextEncoder().encode('not a picture at all')), type: 'image/png' },
    };
    const session = await openListed(t, { files: { [KEPT]: JSON.stringify(SETTINGS) }, pictures });
    await loadBack(session, `${SHOWN_TIME} の登録を読み込みました。`);
    const cards = (await editor(session)).cards.map(([, status]) => status);
    assert.equal(cards[1], 'ステータス2: 2500x1600です。2500x1686にしてください');
    assert.equal(cards[4], '画像として読み込めませんでした。JPEG・PNG・HEIC・WebP・GIFなどの画像ファイルを選んでください');
    for (const index of [0, 2, 3, 5]) assert.match(cards[index], /^OK: 2500x1686, \d+ bytes$/);
  });

  test('each card shows the picture it now sends by its name, with the small copy the list already holds', TEST_OPTIONS, async (t) => {
    const session = await openListed(t, { files: { [KEPT]: JSON.stringify(SETTINGS) } });
    // The list has shown its six small pictures: every download after this is the load's.
    await session.page.waitForFunction(() => document.querySelectorAll('#menuList .menu-picture.is-shown').length === 6, null, { timeout: 15_000 });
    await session.bridge.forgetCalls();
    await loadBack(session, `${SHOWN_TIME} の登録を読み込みました。`);
    await session.page.waitForFunction(() => document.querySelectorAll('#imageList .picture-sent img').length === 6, null, { timeout: 15_000 });
    const shown = await session.page.evaluate((ids) => {
      const cards = Array.from(document.querySelectorAll('#imageList .image-card'));
      return cards.map((card, index) => ({
        caption: card.querySelector('.picture-sent figcaption').textContent,
        sameAsList: card.querySelector('.picture-sent img').src === document.querySelector(`[data-menu-picture="${ids[index]}"] img`).src,
      }));
    }, MENUS.map(({ richMenuId }) => richMenuId));
    assert.deepEqual(
      shown,
      CARD_NAMES.map((name) => ({ caption: `送信する画像: ${name}`, sameAsList: true })),
    );
    // Nothing is fetched again for them: the six whole pictures are the load's only downloads.
    const downloads = (await session.bridge.calls('download_rich_menu_image')).map(({ args }) => args);
    assert.deepEqual(downloads, MENUS.map(({ richMenuId }) => ({ token: 'tok-123', richMenuId, decoded: true })));
  });

  test('the list\'s pictures promise their URLs: once known, once here, or null when they failed', TEST_OPTIONS, async (t) => {
    const { page } = await harness.openFor(t);
    const outcome = await page.evaluate(async () => {
      const { createPictureLoader } = await import('/menus/menu-pictures.js');
      const asked = [];
      const answers = {};
      const loader = createPictureLoader((richMenuId) => {
        asked.push(richMenuId);
        return new Promise((resolve, reject) => {
          answers[richMenuId] = { resolve, reject };
        });
      });
      const listed = loader.placeholder('shown');
      loader.fetchMissing();
      const early = loader.urlOf('shown');
      const unlisted = loader.urlOf('unlisted');
      const again = loader.urlOf('unlisted');
      answers.shown.resolve({ imageBytes: new Uint8Array([1, 2, 3]), contentType: 'image/png' });
      const shownUrl = await early;
      answers.unlisted.reject('LINE API error 404: {"message":"Not found"}');
      return {
        asked,
        shownUrl: shownUrl === listed.querySelector('img').src && shownUrl.startsWith('blob:'),
        later: (await loader.urlOf('shown')) === shownUrl,
        unlisted: [await unlisted, await again],
      };
    });
    assert.deepEqual(outcome, { asked: ['shown', 'unlisted'], shownUrl: true, later: true, unlisted: [null, null] });
  });

  test('only a registration of statuses 1 to 6 offers to be read back', TEST_OPTIONS, async (t) => {
    const session = await openListed(t, { menus: [...MENUS.slice(0, 5), { ...MENUS[5], name: 'kobaro-20261216010204-6' }] });
    assert.equal(await session.page.$$eval('[data-load-registration]', (found) => found.length), 0);
  });
});
