// Trying a status menu on the owner's phone: the user id field, linking and asking LINE, the line
// at the top while a trial is on, the trial kept from an earlier run, the add-friend code, and the
// unlinking before a deletion.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import { STAMP, enterToken, flowHarness, logLines, openReadyToRegister, runEnded, scriptAccount } from './flows.mjs';
import { answerMenuSources } from './menu-sources.mjs';

const shared = flowHarness();

const USER = `U${'0123456789abcdef'.repeat(2)}`;
const OTHER_USER = `U${'fedcba9876543210'.repeat(2)}`;
const TRIAL_FILE = 'kobaro-phone-trial.json';
const GROUP_STAMP = '20261216010203';
const GROUP_TITLE = '2026/12/16 10:02:03 の登録';
const MENUS = Array.from({ length: 6 }, (_, index) => ({
  richMenuId: `richmenu-${index + 1}`,
  name: `kobaro-${GROUP_STAMP}-${index + 1}`,
}));
const idOf = (status) => MENUS[status - 1].richMenuId;
const LINK = 'https://line.me/R/ti/p/%40216ru5ga';
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29" shape-rendering="crispEdges"><rect width="29" height="29" fill="#fff"/><path d="M4 4h7v7H4z"/></svg>';

const tried = (status) => `あなたのスマホにステータス${status}のメニューを表示しました（お試し中）`;
const lineText = (status, title = GROUP_TITLE) =>
  `お試し中: あなたのスマホにステータス${status}のメニュー（${title}）を表示しています。` +
  '試しを終えるまで、コバロのステータス切り替えはこのスマホに届きません。';
const NOT_LINKED_START = 'スマホにメニューを表示できませんでした（お試しは始まっていません）。';
const ENDED = 'お試しを終えました。スマホには通常のメニュー（コバロが切り替えるメニュー）が表示されます。';
const KEPT_UNCONFIRMED = '前回の記録から表示しています。チャネルアクセストークンを入力すると、LINEに確認します。';
const keptText = (userId, trial) => `${JSON.stringify({ userId, trial }, null, 2)}\n`;
const trialOf = (status, userId = USER) => ({
  userId,
  richMenuId: idOf(status),
  status,
  registration: GROUP_STAMP,
  registrationTitle: GROUP_TITLE,
});

// The fake LINE behind the user endpoints: window.__linked[userId] is the menu LINE shows that
// user; only friends get a link. Every file the page writes lands in window.__written.
async function scriptLine(session, { friends = [USER], linked = {} } = {}) {
  const { page, bridge } = session;
  await page.evaluate(
    ([friendList, links]) => {
      window.__friends = friendList;
      window.__linked = links;
      window.__written = [];
    },
    [friends, linked],
  );
  await scriptAccount(bridge);
  await bridge.handle('link_rich_menu_to_user', ({ userId, richMenuId }) => {
    if (window.__friends.includes(userId)) window.__linked[userId] = richMenuId;
    return null;
  });
  await bridge.handle('get_user_rich_menu', ({ userId }) => window.__linked[userId] ?? null);
  await bridge.handle('unlink_rich_menu_from_user', ({ userId }) => {
    delete window.__linked[userId];
    return null;
  });
  await bridge.handle('draw_add_friend_qr', ({ basicId }) => ({
    link: `https://line.me/R/ti/p/${basicId.replace('@', '%40')}`,
    svg: window.__svg,
  }));
  await page.evaluate((svg) => {
    window.__svg = svg;
  }, SVG);
  await bridge.handle('write_output_file', ({ filename, contents }) => {
    window.__written.push({ filename, contents });
    if (window.__menuSources) window.__menuSources.files[filename] = contents;
    return `/home/tester/Documents/KobaroLineTool/${filename}`;
  });
}

const written = (page, filename) =>
  page.evaluate((name) => window.__written.filter((file) => file.filename === name).map(({ contents }) => contents), filename);

// The user id typed as a user would, and its keeping settled.
async function typeUserId(session, text) {
  await session.page.fill('#userIdInput', text);
  await session.bridge.settled();
}

// Section 6 listing one complete registration, with the token and (optionally) a user id typed.
async function openListed(t, { userId = USER, line = {}, beforeLoad } = {}) {
  const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo', beforeLoad });
  await answerMenuSources(session, {});
  await scriptLine(session, line);
  await session.bridge.handle('list_rich_menus', () => ({ richmenus: window.__menus }));
  await session.bridge.handle('delete_rich_menu', ({ richMenuId }) => {
    window.__menus = window.__menus.filter((menu) => menu.richMenuId !== richMenuId);
    return null;
  });
  await session.page.evaluate((menus) => {
    window.__menus = menus;
  }, MENUS);
  await enterToken(session, 'tok-123');
  if (userId !== null) await typeUserId(session, userId);
  await session.page.click('#loadMenusButton');
  await session.page.waitForSelector(`[data-trial-of="${GROUP_STAMP}"]`);
  await session.bridge.forgetCalls();
  return session;
}

const chooser = (stamp = GROUP_STAMP) => `[data-trial-of="${stamp}"]`;

// Chooses `status` in the set's chooser, presses "スマホで試す" and waits for its answer.
async function tryStatus(page, status, stamp = GROUP_STAMP) {
  await page.selectOption(`${chooser(stamp)} select`, String(status));
  await page.click(`${chooser(stamp)} button`);
  await page.waitForFunction((selector) => {
    const said = document.querySelector(`${selector} .trial-result .result-line`);
    return said.textContent !== '' && said.textContent !== 'LINEに確認しています…' && !document.querySelector(`${selector} button`).disabled;
  }, chooser(stamp));
  return page.$eval(`${chooser(stamp)} .trial-result .result-line`, (said) => ({ text: said.textContent, className: said.className }));
}

// What the eye sees of the line at the top: hidden by its attribute and by its look alike.
const trialLine = (page) =>
  page.$eval('#trialLine', (line) => ({
    hidden: !line.checkVisibility(),
    text: line.querySelector('p').textContent,
    look: ['ok', 'error', 'warning'].find((name) => line.classList.contains(name)) ?? '',
    button: line.querySelector('button').checkVisibility() ? line.querySelector('button').textContent : null,
  }));

const userCalls = async (bridge) =>
  (await bridge.calls())
    .filter(({ command }) => /user|delete_rich_menu/.test(command))
    .map(({ command, args }) => [command, args.userId ?? null, args.richMenuId ?? null]);

describe('the user id field', () => {
  const malformed = [
    ['u0123456789abcdef0123456789abcdef', 'ユーザーIDは「U」で始まります。LINE Developersの「あなたのユーザーID」をそのまま貼り付けてください。'],
    [`${USER}0`, 'ユーザーIDは「U」のあとに半角の0〜9・a〜fが32文字続きます（いまは「U」のあとに33文字）。LINE Developersの「あなたのユーザーID」をそのまま貼り付けてください。'],
    [USER.slice(0, 20), 'ユーザーIDは「U」のあとに半角の0〜9・a〜fが32文字続きます（いまは「U」のあとに19文字）。LINE Developersの「あなたのユーザーID」をそのまま貼り付けてください。'],
    [USER.toUpperCase().replace(/^U/, 'U'), 'ユーザーIDは「U」のあとに半角の0〜9・a〜fが32文字続きます。LINE Developersの「あなたのユーザーID」をそのまま貼り付けてください。'],
    [`U${'0123456789abcdeg'.repeat(2)}`, 'ユーザーIDは「U」のあとに半角の0〜9・a〜fが32文字続きます。LINE Developersの「あなたのユーザーID」をそのまま貼り付けてください。'],
  ];

  test('a malformed id is refused as typed, in Japanese, and nothing is kept or sent', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t, { userId: null });
    for (const [typed, problem] of malformed) {
      await typeUserId({ page, bridge }, typed);
      assert.deepEqual(
        await page.$eval('#userIdCheck', (line) => ({ hidden: !line.checkVisibility(), text: line.textContent })),
        { hidden: false, text: problem },
        typed,
      );
      assert.equal(await page.getAttribute('#userIdInput', 'aria-invalid'), 'true');
      assert.deepEqual(await tryStatus(page, 3), { text: problem, className: 'result-line error' }, typed);
    }
    assert.deepEqual(await bridge.calls(), [], 'no call for a malformed id, not even to keep it');
  });

  test('an empty field asks for the id before any call', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t, { userId: null });
    assert.deepEqual(await tryStatus(page, 1), {
      text: 'スマホで試すには、「あなたのユーザーID（スマホで試す用）」を入力してください。',
      className: 'result-line error',
    });
    assert.deepEqual(await bridge.calls(), []);
  });

  test('an id with spaces around it is taken and kept once; emptying the field forgets it', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t, { userId: null });
    await typeUserId({ page, bridge }, `  ${USER}\t`);
    assert.equal(await page.$eval('#userIdCheck', (line) => !line.checkVisibility()), true);
    assert.equal(await page.getAttribute('#userIdInput', 'aria-invalid'), 'false');
    await typeUserId({ page, bridge }, ` ${USER} `);
    await typeUserId({ page, bridge }, USER.slice(0, 5));
    await typeUserId({ page, bridge }, '');
    assert.deepEqual(await written(page, TRIAL_FILE), [keptText(USER, null), keptText(null, null)]);
  });

  test('the kept id is in the field at start; the help shows the add-friend code on request', TEST_OPTIONS, async (t) => {
    const beforeLoad = (page) =>
      page.addInitScript((text) => {
        window.__fakeBridge.handlers.read_output_file = ({ filename }) => (filename === 'kobaro-phone-trial.json' ? text : null);
      }, keptText(USER, null));
    const session = await shared.harness.openFor(t, { beforeLoad });
    const { page, bridge } = session;
    assert.deepEqual(session.startupCalls.find(({ command }) => command === 'read_output_file').args, { filename: TRIAL_FILE });
    await page.waitForFunction((id) => document.getElementById('userIdInput').value === id, USER);
    await scriptLine(session);
    await page.click('#addFriendCodeDetails summary');
    const needsToken = 'チャネルアクセストークンを入力すると、その公式アカウントの友だち追加QRコードを表示します。';
    await page.waitForFunction((text) => document.getElementById('addFriendCodeHelp').textContent === text, needsToken);
    assert.deepEqual(await bridge.calls(), [], 'nothing asked without a token');
    await page.click('#addFriendCodeDetails summary');
    await page.fill('#tokenInput', 'tok-123');
    await page.click('#addFriendCodeDetails summary');
    await page.waitForSelector('#addFriendCodeHelp img');
    assert.equal(await page.getAttribute('#addFriendCodeHelp img', 'alt'), `友だち追加のQRコード（${LINK}）`);
    assert.equal(await page.textContent('#addFriendCodeHelp .add-friend-link'), LINK);
    assert.deepEqual(
      (await bridge.calls('draw_add_friend_qr')).map(({ args }) => args),
      [{ basicId: '@216ru5ga' }],
    );
  });
});

describe('trying a status', () => {
  test('status 3 links exactly its menu, asks LINE, says so and shows the line; status 5 switches', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t);
    assert.deepEqual(await tryStatus(page, 3), { text: tried(3), className: 'result-line ok' });
    assert.deepEqual(await userCalls(bridge), [
      ['link_rich_menu_to_user', USER, idOf(3)],
      ['get_user_rich_menu', USER, null],
    ]);
    assert.deepEqual((await bridge.calls('link_rich_menu_to_user'))[0].args, { token: 'tok-123', userId: USER, richMenuId: idOf(3) });
    assert.deepEqual(await trialLine(page), { hidden: false, text: lineText(3), look: '', button: '試しを終える' });
    await bridge.forgetCalls();

    assert.deepEqual(await tryStatus(page, 5), { text: tried(5), className: 'result-line ok' });
    assert.deepEqual(await userCalls(bridge), [
      ['link_rich_menu_to_user', USER, idOf(5)],
      ['get_user_rich_menu', USER, null],
    ]);
    assert.deepEqual(await trialLine(page), { hidden: false, text: lineText(5), look: '', button: '試しを終える' });
    assert.deepEqual((await written(page, TRIAL_FILE)).slice(-2), [keptText(USER, trialOf(3)), keptText(USER, trialOf(5))]);
  });

  test('a user who is not a friend gets the explanation and the add-friend code, and no trial', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t, { line: { friends: [] } });
    const said = await tryStatus(page, 3);
    assert.equal(said.className, 'result-line error');
    assert.ok(said.text.startsWith(NOT_LINKED_START), said.text);
    assert.match(said.text, /友だち追加/);
    assert.match(said.text, /別のプロバイダー/);
    await page.waitForSelector(`${chooser()} .trial-code img`);
    const code = await page.$eval(`${chooser()} .trial-code`, (place) => ({
      alt: place.querySelector('img').alt,
      blob: place.querySelector('img').src.startsWith('blob:'),
      loaded: place.querySelector('img').naturalWidth > 0,
      link: place.querySelector('.add-friend-link').textContent,
    }));
    assert.deepEqual(code, { alt: `友だち追加のQRコード（${LINK}）`, blob: true, loaded: true, link: LINK });
    // The same code in the user id's help, opened.
    assert.equal(await page.$eval('#addFriendCodeDetails', (details) => details.open), true);
    assert.equal(await page.textContent('#addFriendCodeHelp .add-friend-link'), LINK);
    assert.equal((await bridge.calls('draw_add_friend_qr')).length, 1);
    assert.equal((await trialLine(page)).hidden, true);
    assert.deepEqual(await written(page, TRIAL_FILE), [keptText(USER, null)], 'the id only, no trial');
  });

  const refusals = [
    [
      'a menu LINE no longer has',
      'LINE API error 400: {"message":"the rich menu doesn\'t exist"}',
      'このリッチメニューはLINEにありません。削除された可能性があります。「LINEから一覧取得」で一覧を取り直し、LINEにある登録で試してください。',
    ],
    [
      'a menu without its picture',
      'LINE API error 400: {"message":"must upload richmenu image before applying it to user"}',
      'このリッチメニューには画像がないため、スマホに表示できません。6枚の画像がそろった登録で試してください。',
    ],
    ['a refused token', 'LINE API error 401: {"message":"Authentication failed"}', /チャネルアクセストークンをLINEが認めませんでした/],
    ['too many questions', 'LINE API error 429: {"message":"Too Many Requests"}', 'LINEへの問い合わせが多すぎます。しばらく待ってから、もう一度お試しください。'],
    ['no network', 'error sending request for url (https://api.line.me/v2/bot/user/x/richmenu/y)', /LINEに接続できませんでした。トークンの問題ではありません/],
  ];
  for (const [name, answer, advice] of refusals) {
    test(`${name}: LINE's text, then what to do; no trial, the link not asked after`, TEST_OPTIONS, async (t) => {
      const { page, bridge } = await openListed(t);
      await bridge.answer('link_rich_menu_to_user', { error: answer });
      const said = await tryStatus(page, 2);
      const [first, second] = said.text.split('\n');
      assert.equal(first, answer);
      if (typeof advice === 'string') assert.equal(second, advice);
      else assert.match(second, advice);
      assert.equal(said.className, 'result-line error');
      assert.deepEqual(await userCalls(bridge), [['link_rich_menu_to_user', USER, idOf(2)]]);
      assert.equal((await trialLine(page)).hidden, true);
      assert.equal((await logLines(page, second)).at(-1), second);
    });
  }

  test('while another user\'s trial is on, a try for a new id is refused before any call', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t);
    await tryStatus(page, 1);
    await typeUserId({ page, bridge }, OTHER_USER);
    await bridge.forgetCalls();
    assert.deepEqual(await tryStatus(page, 2), {
      text: '別のユーザーIDでお試し中です。先に画面上部の「試しを終える」を押してください。',
      className: 'result-line error',
    });
    assert.deepEqual(await userCalls(bridge), []);
    assert.equal((await trialLine(page)).text, lineText(1));
  });
});

describe('ending a trial', () => {
  test('"試しを終える" unlinks, asks LINE, forgets the trial and says the phone shows the normal menu', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t);
    await tryStatus(page, 4);
    await bridge.forgetCalls();
    await page.click('#endTrialButton');
    await page.waitForFunction((text) => document.getElementById('trialLineText').textContent === text, ENDED);
    assert.deepEqual(await trialLine(page), { hidden: false, text: ENDED, look: 'ok', button: null });
    assert.deepEqual(await userCalls(bridge), [
      ['unlink_rich_menu_from_user', USER, null],
      ['get_user_rich_menu', USER, null],
    ]);
    assert.equal((await written(page, TRIAL_FILE)).at(-1), keptText(USER, null));
    assert.equal(await page.evaluate(() => JSON.stringify(window.__linked)), '{}');
  });

  test('an unlink that fails keeps the trial, its line and its record, and can be pressed again', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t);
    await tryStatus(page, 4);
    const timeout = 'error sending request for url (https://api.line.me/v2/bot/user/x/richmenu): operation timed out';
    await bridge.answer('unlink_rich_menu_from_user', { error: timeout });
    await page.click('#endTrialButton');
    await page.waitForFunction(() => document.getElementById('trialLine').classList.contains('error'));
    const shown = await trialLine(page);
    assert.equal(shown.button, '試しを終える');
    assert.deepEqual(shown.text.split('\n').slice(0, 2), [lineText(4), timeout]);
    assert.equal((await written(page, TRIAL_FILE)).at(-1), keptText(USER, trialOf(4)));
    await page.click('#endTrialButton');
    await page.waitForFunction((text) => document.getElementById('trialLineText').textContent === text, ENDED);
  });
});

describe('a trial kept from an earlier run', () => {
  const keptTrial = (page) =>
    page.addInitScript((text) => {
      window.__fakeBridge.handlers.read_output_file = ({ filename }) => (filename === 'kobaro-phone-trial.json' ? text : null);
    }, keptText(USER, trialOf(3)));

  async function openKept(t, linked) {
    const session = await shared.harness.openFor(t, { timezoneId: 'Asia/Tokyo', beforeLoad: keptTrial });
    await session.page.waitForFunction(() => !!document.getElementById('trialLine').checkVisibility());
    assert.deepEqual(await trialLine(session.page), {
      hidden: false,
      text: `${lineText(3)}\n${KEPT_UNCONFIRMED}`,
      look: 'warning',
      button: '試しを終える',
    });
    await scriptLine(session, { linked });
    return session;
  }

  const enterTokenAndAsk = async ({ page, bridge }) => {
    await page.fill('#tokenInput', 'tok-123');
    await page.waitForFunction(() => window.__fakeBridge.calls.some(({ command }) => command === 'get_user_rich_menu'));
    await bridge.settled();
  };

  test('LINE naming the same menu keeps it; LINE is asked once, not at every change of the token', TEST_OPTIONS, async (t) => {
    const session = await openKept(t, { [USER]: idOf(3) });
    const { page, bridge } = session;
    await enterTokenAndAsk(session);
    assert.deepEqual(await trialLine(page), { hidden: false, text: lineText(3), look: '', button: '試しを終える' });
    await page.fill('#tokenInput', 'tok-456');
    await page.waitForFunction(() => window.__fakeBridge.calls.filter(({ command }) => command === 'get_bot_info').length >= 2);
    await bridge.settled();
    assert.deepEqual(await userCalls(bridge), [['get_user_rich_menu', USER, null]]);
    assert.deepEqual(await written(page, TRIAL_FILE), []);
  });

  test('a trial cleared elsewhere clears the line and the record', TEST_OPTIONS, async (t) => {
    const session = await openKept(t, {});
    await enterTokenAndAsk(session);
    await session.page.waitForFunction(() => !document.getElementById('trialLine').checkVisibility());
    assert.deepEqual(await written(session.page, TRIAL_FILE), [keptText(USER, null)]);
    const note = '前回のお試しは終わっていました（LINEでは、このユーザーにリンクされたメニューはありません）。記録を消しました。';
    assert.equal((await logLines(session.page, note)).at(-1), note);
  });

  test('a menu the tool did not link is reported and never unlinked', TEST_OPTIONS, async (t) => {
    const session = await openKept(t, { [USER]: 'richmenu-elsewhere' });
    await enterTokenAndAsk(session);
    const shown = await trialLine(session.page);
    assert.equal(shown.look, 'warning');
    assert.match(shown.text, /別のメニュー（richmenu-elsewhere）がリンクされています。ツールはこのリンクを外していません。/);
    assert.deepEqual(await userCalls(session.bridge), [['get_user_rich_menu', USER, null]]);
    assert.deepEqual(await written(session.page, TRIAL_FILE), []);
  });

  test('a question that fails says so and is asked again with the next token', TEST_OPTIONS, async (t) => {
    const session = await openKept(t, {});
    await session.bridge.answer('get_user_rich_menu', { error: 'LINE API error 401: {"message":"Authentication failed"}' });
    await enterTokenAndAsk(session);
    const shown = await trialLine(session.page);
    assert.equal(shown.look, 'error');
    assert.match(shown.text, /LINE API error 401/);
    await session.page.fill('#tokenInput', 'tok-good');
    await session.page.waitForFunction(() => !document.getElementById('trialLine').checkVisibility());
    assert.equal((await session.bridge.calls('get_user_rich_menu')).length, 2);
  });
});

describe('deleting menus under a phone', () => {
  const tick = (page, ids) =>
    page.evaluate((wanted) => {
      for (const box of document.querySelectorAll('#menuList .menu-item input')) box.checked = wanted.includes(box.value);
    }, ids);
  const deleted = async (page, count) => {
    await page.waitForSelector('[data-result-of="menu-deletion"]');
    assert.equal(await page.textContent('[data-result-of="menu-deletion"]'), `${count}件のリッチメニューを削除しました。`);
  };

  test('section 6 unlinks the user first when one of the menus is on the phone, and says so', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t);
    await tryStatus(page, 2);
    await bridge.forgetCalls();
    await tick(page, [idOf(1), idOf(2)]);
    await page.click('#deleteMenusButton');
    await deleted(page, 2);
    assert.deepEqual(await userCalls(bridge), [
      ['get_user_rich_menu', USER, null],
      ['unlink_rich_menu_from_user', USER, null],
      ['delete_rich_menu', null, idOf(1)],
      ['delete_rich_menu', null, idOf(2)],
    ]);
    const lines = await logLines(page);
    assert.ok(lines.includes(`削除するメニュー（${idOf(2)}）があなたのスマホに表示されているため、先にリンクを外します。`), lines.join('\n'));
    assert.ok(lines.includes('リンクを外しました。スマホには通常のメニューが表示されます。'));
    assert.deepEqual(await trialLine(page), { hidden: false, text: ENDED, look: 'ok', button: null });
    assert.equal((await written(page, TRIAL_FILE)).at(-1), keptText(USER, null));
  });

  test('a phone showing none of them is left alone', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t);
    await tryStatus(page, 6);
    await bridge.forgetCalls();
    await tick(page, [idOf(1)]);
    await page.click('#deleteMenusButton');
    await deleted(page, 1);
    assert.deepEqual(await userCalls(bridge), [
      ['get_user_rich_menu', USER, null],
      ['delete_rich_menu', null, idOf(1)],
    ]);
    assert.equal((await trialLine(page)).text, lineText(6));
  });

  test('an unlink that fails stops the deletion before any menu goes', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t);
    await tryStatus(page, 2);
    await bridge.forgetCalls();
    await bridge.answer('unlink_rich_menu_from_user', { error: 'LINE API error 500: {"message":"Internal error"}' });
    await tick(page, [idOf(2)]);
    await page.click('#deleteMenusButton');
    await page.waitForSelector('[data-result-of="menu-deletion"].error');
    const result = await page.textContent('[data-result-of="menu-deletion"]');
    assert.match(result, /^スマホのメニューのリンクを外せなかったため、削除しませんでした: LINE API error 500/);
    assert.match(result, /LINE側で一時的な問題が起きています/);
    assert.deepEqual(await userCalls(bridge), [
      ['get_user_rich_menu', USER, null],
      ['unlink_rich_menu_from_user', USER, null],
    ]);
    assert.equal((await trialLine(page)).text, lineText(2));
  });

  test('with no user id kept, a deletion asks nothing of users', TEST_OPTIONS, async (t) => {
    const { page, bridge } = await openListed(t, { userId: null });
    await tick(page, [idOf(1)]);
    await page.click('#deleteMenusButton');
    await deleted(page, 1);
    assert.deepEqual(await userCalls(bridge), [['delete_rich_menu', null, idOf(1)]]);
  });
});

describe('section 5', () => {
  test('the set just registered offers the trial; its id stays out of every other file written', TEST_OPTIONS, async (t) => {
    const session = await openReadyToRegister(shared.harness, t, shared.pictures);
    const { page, bridge } = session;
    await answerMenuSources(session, {});
    await scriptLine(session);
    await typeUserId(session, USER);
    await page.click('#registerButton');
    await runEnded(page);
    await page.waitForSelector(`#registeredTrial${chooser(STAMP)}`);
    assert.equal(await page.$eval('#registeredTrial', (group) => group.closest('.export-step') !== null), true);
    await bridge.forgetCalls();
    assert.deepEqual(await tryStatus(page, 3, STAMP), { text: tried(3), className: 'result-line ok' });
    assert.deepEqual(await userCalls(bridge), [
      ['link_rich_menu_to_user', USER, 'richmenu-3'],
      ['get_user_rich_menu', USER, null],
    ]);
    assert.equal((await trialLine(page)).text, lineText(3, '2025/01/31 09:15:02 の登録'));
    await page.click('#saveConfigButton');
    await page.waitForSelector('.bottom-actions .result-line');
    const others = await page.evaluate(() => window.__written.filter(({ filename }) => filename !== 'kobaro-phone-trial.json'));
    assert.ok(others.length >= 3, others.map(({ filename }) => filename).join(', '));
    for (const { filename, contents } of others) assert.equal(contents.includes(USER), false, filename);
  });
});
