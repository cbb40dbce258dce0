// A registered set read back into the editor and registered anew, end to end: the real
// application under Xvfb against the loopback Messaging API mock. Each case registers a set, starts
// the tool again, reads the set back (from the kept settings, then from LINE's objects alone) and
// registers it unchanged; LINE must then hold the same six menus again, pictures included.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { clickInView, closeAppAndMock, invoke, logText, makeHome, openApp, pastLastRegistrationSecond, saveFolder, writeStatusPictures } from './app.mjs';
import { startMock } from './mock.mjs';

const TEST_TIMEOUT = { timeout: 300_000 };
const FLOW_WAIT_MS = 60_000;
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const LABEL_20 = 'あいうえおかきくけこさしすせそたちつてと';
const SETTINGS_LOADED = '設定ファイルを読み込みました。画像ファイルは再選択してください。';
const NONE = { type: 'none', label: '', value: '' };

const emptyActions = () => Object.fromEntries(['A', 'B', 'C', 'D', 'E', 'F'].map((box) => [box, { ...NONE }]));
function settings(template, chatBarText, actions, overrides) {
  const actionOverrides = Array.from({ length: 6 }, (_, index) => overrides[index + 1] ?? {});
  return { template, chatBarText, images: Array(6).fill(''), actions: { ...emptyActions(), ...actions }, actionOverrides };
}
const act = (type, label, value) => ({ type, label, value });

const CASES = [
  {
    name: 'ABC / DEF with every action type and overrides in three statuses, one to none',
    settings: settings(
      'abc_def',
      'お店メニュー',
      {
        A: act('link', LABEL_20, 'https://example.com/reserve'),
        B: act('phone', '電話', '+81 90-1234-5678'),
        C: act('coupon', 'クーポン', 'https://example.com/coupon'),
        D: act('text', '営業時間', '営業時間を教えてください'),
        E: act('shopCard', 'カード', 'https://example.com/card'),
      },
      { 2: { A: NONE }, 4: { B: act('text', LABEL_20, '今日は休みですか') }, 6: { F: act('link', '地図', 'https://example.com/map') } },
    ),
  },
  {
    name: 'ABC / DE with a coupon and a shop card overridden',
    settings: settings(
      'abc_de',
      'Menu',
      {
        A: act('coupon', '', 'https://example.com/c1'),
        B: act('shopCard', 'ショップカード', 'line://shopcard'),
        C: act('phone', '', '+1 555 0100'),
        D: act('text', 'こんにちは', 'こんにちは'),
        E: act('link', 'サイト', 'https://example.com/'),
      },
      { 1: { D: NONE }, 3: { E: act('coupon', '限定', 'https://example.com/c2') }, 5: { A: act('phone', LABEL_20, '0300000000') } },
    ),
  },
  {
    name: 'AB / CDE with a link on every status but one',
    settings: settings(
      'ab_cde',
      '予約はこちら',
      { A: act('text', 'A', 'A'), B: act('link', '予約', 'https://example.com/b'), D: act('shopCard', 'カード', 'https://example.com/d') },
      { 2: { C: act('phone', '店', '+810300000000') }, 6: { B: NONE, E: act('coupon', '今月', 'https://example.com/e') } },
    ),
  },
];

// What LINE's objects alone say of the settings: coupons and shop cards are links, a phone
// number is what the builder sent, a label left empty is the box letter.
function asLineTellsIt(config) {
  const read = (box, { type, label, value }) => {
    if (type === 'none') return NONE;
    return {
      type: type === 'coupon' || type === 'shopCard' ? 'link' : type,
      label: label.trim() || box,
      value: type === 'phone' ? value.replace(/[^0-9+]/g, '') : value,
    };
  };
  const readMap = (map) => Object.fromEntries(Object.entries(map).map(([box, action]) => [box, read(box, action)]));
  return { ...config, actions: readMap(config.actions), actionOverrides: config.actionOverrides.map(readMap) };
}

// Letters outside the template never become areas; the editor resets them to none in the common map.
function withoutLettersOutside(config) {
  const boxes = config.template === 'abc_def' ? 'ABCDEF' : 'ABCDE';
  const actions = Object.fromEntries(Object.entries(config.actions).map(([box, action]) => [box, boxes.includes(box) ? action : NONE]));
  return { ...config, actions };
}

const pictureOptions = (index) => ({ shade: 0x20 * (index + 1), noiseRows: 40, seed: index + 3 });

// The members of a settings file that the set's menus are made from.
const settingsOf = ({ template, chatBarText, images, actions, actionOverrides }) => ({ template, chatBarText, images, actions, actionOverrides });
const readJson = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));
const withoutNames = (menus) => menus.map(({ richMenuId, name, content, ...rest }) => ({ ...rest, content }));

describe('a registered set read back into the editor', { timeout: 1_200_000 }, () => {
  let mock;
  let app;
  let home;
  let pictures;
  let savedSettingsPath;

  const open = async () => {
    app = await openApp({ ...mock.env, HOME: home, KOBARO_TEST_SAVE_DIALOG: savedSettingsPath });
    await app.sendKeys('#tokenInput', mock.token);
  };
  const restart = async () => {
    await app.close();
    await open();
  };

  before(async () => {
    mock = await startMock();
    home = makeHome();
    savedSettingsPath = path.join(home, 'saved-settings.json');
    pictures = writeStatusPictures(path.join(home, 'pictures'), pictureOptions).map(({ file }) => file);
    await open();
  });
  after(() => closeAppAndMock({ app, mock }));

  const click = (selector) => clickInView(app, selector);
  async function logEndsWith(line) {
    await app
      .waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${line}\n`)})`, { timeoutMs: FLOW_WAIT_MS })
      .catch(() => {});
    const text = await logText(app);
    assert.ok(text.endsWith(`${line}\n`), text);
  }
  // The registration's time as section 6 shows it.
  const shownTimeOf = (stamp) =>
    app.execute(`return document.querySelector('[data-menu-group="${stamp}"] .menu-group-title').textContent.replace(' の登録', '')`);
  const statusLine = () => app.execute("return document.getElementById('actionStatus').textContent");

  async function register() {
    await pastLastRegistrationSecond(home);
    await click('#validateButton');
    await logEndsWith(LINE_OK);
    await click('#registerButton');
    await logEndsWith(DONE_NOTE);
    const latest = readJson(path.join(saveFolder(home), 'richmenu-ids-latest.json'));
    return latest[0].name.split('-')[1];
  }

  async function listMenus(groups) {
    await click('#loadMenusButton');
    await app.waitFor(`return document.querySelectorAll('#menuList .menu-group').length === ${groups}`, { timeoutMs: FLOW_WAIT_MS });
  }

  async function loadBack(stamp) {
    await click(`[data-load-registration="${stamp}"]`);
    await app.waitFor("return document.getElementById('actionStatus').textContent.includes('の登録から設定と画像6枚を読み込みました')", {
      timeoutMs: FLOW_WAIT_MS,
    });
  }

  // The editor as "今回の設定を保存" writes it.
  async function savedSettings() {
    fs.rmSync(savedSettingsPath, { force: true });
    await click('#saveConfigButton');
    await logEndsWith(`Saved: ${savedSettingsPath}`);
    return readJson(savedSettingsPath);
  }

  async function cardsOf(menus) {
    const cards = await app.execute(`return Array.from(document.querySelectorAll('#imageList .image-card'), (card) => ({
      file: card.querySelector('input').files[0]?.name ?? '',
      status: card.querySelector('.status').textContent,
    }))`);
    return { cards, expected: menus.map((menu, index) => `status-${index + 1}-${menu.richMenuId}.png`) };
  }

  for (const { name, settings: typed } of CASES) {
    test(`${name}: kept settings and LINE's objects both restore the set`, TEST_TIMEOUT, async () => {
      await mock.reset();
      const settingsFile = path.join(home, 'typed-settings.json');
      fs.writeFileSync(settingsFile, JSON.stringify(typed));
      await app.sendKeys('#loadConfigInput', settingsFile);
      // The file is read after the choice; the status line says so in place of what the start or the
      // last registration left there.
      await app.waitFor(`return document.getElementById('actionStatus').textContent === ${JSON.stringify(SETTINGS_LOADED)}`, {
        timeoutMs: FLOW_WAIT_MS,
      });
      for (const [index, file] of pictures.entries()) await app.sendKeys(`[data-image="${index}"]`, file);
      await app.waitFor("return document.querySelectorAll('#imageList .status.ok').length === 6", { timeoutMs: FLOW_WAIT_MS });
      const firstStamp = await register();
      const snapshot = path.join(saveFolder(home), `richmenu-config-${firstStamp}.json`);
      const expected = withoutLettersOutside({ ...typed, images: pictures.map((file) => path.basename(file)) });
      const kept = readJson(snapshot);
      assert.deepEqual(kept, await savedSettings(), 'the kept settings are what saving writes');
      assert.deepEqual(settingsOf(kept), expected);
      const first = await mock.menus();

      // From the kept settings, after a restart.
      await restart();
      await listMenus(1);
      await loadBack(firstStamp);
      const { cards, expected: names } = await cardsOf(first);
      assert.deepEqual(cards.map(({ file }) => file), names);
      for (const { status } of cards) assert.match(status, /^OK: 2500x1686, \d+ bytes$/);
      assert.equal(
        await statusLine(),
        `${await shownTimeOf(firstStamp)} の登録から設定と画像6枚を読み込みました。LINEのリッチメニューは変更できないため、登録すると新しいリッチメニューが6件作成されます。`,
      );
      assert.deepEqual(settingsOf(await savedSettings()), { ...expected, images: names });

      // Registered unchanged: the same six menus and pictures again, under new names.
      await register();
      const second = (await mock.menus()).slice(6);
      assert.deepEqual(withoutNames(second), withoutNames(first));

      // From LINE's objects alone: coupons and shop cards come back as links, the bodies are the same.
      fs.rmSync(snapshot);
      await listMenus(2);
      await loadBack(firstStamp);
      assert.deepEqual(settingsOf(await savedSettings()), { ...asLineTellsIt(expected), images: names });
      await register();
      const third = (await mock.menus()).slice(12);
      assert.deepEqual(withoutNames(third), withoutNames(first));
    });
  }

  // A set whose menus the tool did not make as they are: each refused, naming status and box.
  const REFUSALS = [
    {
      name: 'a postback action',
      change: (body, number) => (number === 3 ? { ...body, areas: [{ ...body.areas[0], action: { type: 'postback', label: 'p', data: 'x=1' } }] } : body),
      message: 'ステータス3のボックスA: アクション「postback」はこのツールでは作れません。この登録は編集に読み込めません',
    },
    {
      name: 'bounds of no template',
      change: (body, number) => (number === 2 ? { ...body, areas: [{ ...body.areas[0], bounds: { x: 0, y: 0, width: 1000, height: 843 } }] } : body),
      message: 'ステータス2の1番目のボックス（x=0, y=0, 幅1000, 高さ843）: どのテンプレートのボックスとも一致しません。この登録は編集に読み込めません',
    },
    {
      name: 'a compact menu',
      change: (body, number) => (number === 6 ? { ...body, size: { width: 2500, height: 843 } } : body),
      message: 'ステータス6: 大きさが2500x843です（2500x1686のみ）。この登録は編集に読み込めません',
    },
  ];

  test('sets the tool cannot rebuild are refused and the editor stays as it was', TEST_TIMEOUT, async () => {
    await mock.reset();
    const body = {
      size: { width: 2500, height: 1686 },
      selected: true,
      name: '',
      chatBarText: 'Menu',
      areas: [{ bounds: { x: 0, y: 0, width: 833, height: 843 }, action: { type: 'uri', label: 'A', uri: 'https://example.com/' } }],
    };
    const stamps = ['20261201000001', '20261201000002', '20261201000003'];
    for (const [index, { change }] of REFUSALS.entries()) {
      for (let number = 1; number <= 6; number += 1) {
        const created = await invoke(app, 'create_rich_menu', { token: mock.token, body: change({ ...body, name: `kobaro-${stamps[index]}-${number}` }, number) });
        assert.ok(created.ok, JSON.stringify(created));
      }
    }
    const editor = () =>
      app.execute(`return {
        template: document.getElementById('templateSelect').value,
        chatBar: document.getElementById('chatBarTextInput').value,
        cards: Array.from(document.querySelectorAll('#imageList .status'), (line) => line.textContent),
        actions: document.getElementById('actionList').innerHTML,
        status: document.getElementById('actionStatus').textContent,
      }`);
    const before = await editor();
    await listMenus(3);
    for (const [index, { name, message }] of REFUSALS.entries()) {
      await click(`[data-load-registration="${stamps[index]}"]`);
      await logEndsWith(message);
      assert.deepEqual(await editor(), before, name);
    }
  });

  test('after the set is registered anew, "以前の6件を削除" deletes exactly the old six', TEST_TIMEOUT, async () => {
    await mock.reset();
    const firstStamp = await register();
    const old = (await mock.menus()).map(({ richMenuId }) => richMenuId);
    await listMenus(1);
    await loadBack(firstStamp);
    await register();
    const fresh = (await mock.menus()).map(({ richMenuId }) => richMenuId).slice(6);
    // The shop's default menu is one of the old six: a second question.
    await mock.defaultMenu(old[2]);

    const button = `#cleanupActions button[data-retire-set="${firstStamp}"]`;
    assert.equal(await app.execute(`return document.querySelector(${JSON.stringify(button)}).textContent`), '以前の6件を削除');
    const shownTime = await shownTimeOf(firstStamp);
    await click(button);
    assert.equal(
      await app.alertText(),
      `${shownTime} の登録の6件のリッチメニューをLINEから削除します。コバロは、新しいIDのファイルを読み込むまで以前のIDを使い続けます。新しいIDをコバロに読み込んでから削除してください。よろしいですか？`,
    );
    await app.command('POST', '/alert/accept', {});
    assert.equal(
      await app.alertText(),
      '選択に「デフォルト」1件が含まれています。削除すると、新しいIDをコバロに読み込むまで、お店のLINEメニューが切り替わらなくなります。本当に削除しますか？',
    );
    await app.command('POST', '/alert/accept', {});
    await logEndsWith('Delete done.');
    const text = await logText(app);
    assert.ok(text.endsWith([...old.map((id) => `Deleting ${id}...`), 'Delete done.', ''].join('\n')), text);
    assert.deepEqual((await mock.menus()).map(({ richMenuId }) => richMenuId), fresh);
    assert.deepEqual(await app.execute("return Array.from(document.querySelectorAll('#menuList .menu-item input'), (box) => box.value)"), fresh);
    assert.equal(await app.execute(`return document.querySelector(${JSON.stringify(button)})`), null);
  });
  const groupMarks = () =>
    app.execute(`return Array.from(document.querySelectorAll('#menuList .menu-group'), (group) => [
      group.dataset.menuGroup,
      Array.from(group.querySelectorAll('.menu-item'), (row) => Array.from(row.querySelectorAll('.menu-mark'), (mark) => mark.textContent).join()),
    ])`);

  test('with a change not kept, loading a set back asks once; declining keeps the editor', TEST_TIMEOUT, async () => {
    await mock.reset();
    const stamp = await register();
    await listMenus(1);
    await app.sendKeys('#chatBarTextInput', '!');
    const editor = () =>
      app.execute(`return {
        chatBar: document.getElementById('chatBarTextInput').value,
        cards: Array.from(document.querySelectorAll('#imageList .image-card'), (card) => card.querySelector('input').files[0]?.name ?? ''),
        status: document.getElementById('actionStatus').textContent,
        log: document.getElementById('logOutput').textContent,
      }`);
    const before = await editor();
    assert.ok(before.chatBar.endsWith('!'), before.chatBar);

    await click(`[data-load-registration="${stamp}"]`);
    assert.equal(await app.alertText(), '保存も登録もしていない変更があります。読み込むと、今の編集内容が置き換わります。よろしいですか？');
    await app.command('POST', '/alert/dismiss', {});
    assert.deepEqual(await editor(), before);

    // Asked again, and accepted: the set replaces the change.
    await click(`[data-load-registration="${stamp}"]`);
    assert.equal(await app.alertText(), '保存も登録もしていない変更があります。読み込むと、今の編集内容が置き換わります。よろしいですか？');
    await app.command('POST', '/alert/accept', {});
    await loadBack(stamp);
    assert.equal((await editor()).chatBar, before.chatBar.slice(0, -1));
  });

  test('the owner\'s word that the store service has the newest ids moves the guard, and survives a restart', TEST_TIMEOUT, async () => {
    await mock.reset();
    const olderStamp = await register();
    const newerStamp = await register();
    const newer = (await mock.menus()).slice(6).map(({ richMenuId }) => richMenuId);
    await listMenus(2);
    assert.deepEqual(await groupMarks(), [
      [newerStamp, Array(6).fill('コバロ読み込み未確認')],
      [olderStamp, Array(6).fill('コバロで使用中の可能性')],
    ]);

    // Section 5 offers the word under the ids export; section 6 is listed again with it.
    assert.equal(await app.execute("return document.querySelector('#storeServiceMark button').textContent"), 'コバロに読み込み済みにする');
    await click('#storeServiceMark button');
    await app.waitFor("return document.querySelector('#menuList .menu-mark')?.textContent === '使用中'", { timeoutMs: FLOW_WAIT_MS });
    assert.deepEqual(readJson(path.join(saveFolder(home), 'richmenu-loaded-in-kobaro.json')), { registration: newerStamp, richMenuIds: newer });

    await restart();
    await listMenus(2);
    assert.deepEqual(await groupMarks(), [
      [newerStamp, Array(6).fill('使用中')],
      [olderStamp, Array(6).fill('')],
    ]);
    assert.equal(await app.execute("return document.querySelectorAll('[data-mark-loaded]').length"), 0);
    await click(`[data-menu-group="${olderStamp}"] [data-group-tick]`);
    await click('#deleteMenusButton');
    assert.equal(await app.alertText(), '6件のリッチメニューを削除します。よろしいですか？');
    await app.command('POST', '/alert/accept', {});
    await logEndsWith('Delete done.');
    assert.deepEqual((await mock.menus()).map(({ richMenuId }) => richMenuId), newer);
  });
});
