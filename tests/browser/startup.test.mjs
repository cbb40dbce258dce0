import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';

const AVAILABLE = 'Runtime: Kobaro command bridge is available.';
const NOT_AVAILABLE = 'Runtime: Kobaro command bridge is NOT available. Reinstall the latest build.';

let harness;
before(async () => {
  harness = await startHarness();
}, TEST_OPTIONS);
after(() => harness?.close());

describe('runtime line and bridge', () => {
  const placements = [
    { bridge: [], line: NOT_AVAILABLE },
    { bridge: ['core'], line: AVAILABLE },
    { bridge: ['public'], line: AVAILABLE },
    { bridge: ['internal'], line: AVAILABLE },
  ];
  for (const { bridge, line } of placements) {
    test(`with invoke at [${bridge.join(', ')}] the runtime line reads "${line}"`, TEST_OPTIONS, async (t) => {
      const session = await harness.openFor(t, { bridge });
      const runtime = session.page.locator('#runtimeStatus');
      assert.equal(await runtime.textContent(), line);
      assert.equal(await runtime.getAttribute('class'), 'notice');
      assert.deepEqual(session.errors, []);
    });
  }

  const precedence = [
    { bridge: ['core', 'public', 'internal'], used: 'core' },
    { bridge: ['public', 'internal'], used: 'public' },
    { bridge: ['internal'], used: 'internal' },
  ];
  for (const { bridge, used } of precedence) {
    test(`with invoke at [${bridge.join(', ')}] calls go to ${used}`, TEST_OPTIONS, async (t) => {
      const session = await harness.openFor(t, { bridge });
      await session.bridge.answer('list_rich_menus', { result: { richmenus: [] } });
      const result = await session.callApp('bridgeInvoke', 'list_rich_menus', { token: 't' });
      assert.deepEqual(result, { richmenus: [] });
      assert.deepEqual(await session.bridge.calls(), [{ command: 'list_rich_menus', args: { token: 't' }, via: used }]);
    });
  }

  test('the bridge is taken once, at start-up', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t, { bridge: ['core'] });
    const seenByReplacement = await session.page.evaluate(async () => {
      let called = false;
      window.__KOBARO__.core.invoke = async () => {
        called = true;
      };
      const { bridgeInvoke } = await import('/app.js');
      await bridgeInvoke('check_line_connectivity').catch(() => {});
      return called;
    });
    assert.equal(seenByReplacement, false);
    assert.equal((await session.bridge.calls('check_line_connectivity')).length, 1);

    const withoutBridge = await harness.openFor(t, { bridge: [] });
    const stillMissing = await withoutBridge.page.evaluate(async () => {
      window.__KOBARO__ = { core: { invoke: async () => 'late' } };
      return (await import('/app.js')).bridgeInvoke === null;
    });
    assert.equal(stillMissing, true);
  });

  test('a rejected call reaches the caller as the bridge text', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    await session.bridge.answer('delete_rich_menu', { error: 'LINE API error 404: {"message":"Not found"}' });
    const outcome = await session.page.evaluate(async () => {
      const { bridgeInvoke, formatError } = await import('/app.js');
      try {
        await bridgeInvoke('delete_rich_menu', { token: 't', richMenuId: 'richmenu-1' });
        return 'resolved';
      } catch (error) {
        return formatError(error);
      }
    });
    assert.equal(outcome, 'LINE API error 404: {"message":"Not found"}');
  });
});

describe('document at load', () => {
  test('head, headings and fixed texts', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const snapshot = await session.page.evaluate(() => {
      const text = (selector) => document.querySelector(selector)?.textContent;
      const texts = (selector) => [...document.querySelectorAll(selector)].map((node) => node.textContent);
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        viewport: document.querySelector('meta[name="viewport"]')?.content,
        title: document.title,
        eyebrow: text('.topbar .eyebrow'),
        h1: text('h1'),
        panelHeadings: texts('section.panel > h2'),
        guideSummary: text('.guide summary'),
        guideSteps: texts('.guide ol > li'),
        envSummary: text('#envCheckDetails > summary'),
        envNotice: text('#envCheckDetails .notice'),
        notices: texts('section.panel:not(.guide) > .notice'),
        exportNote: text('.export-step p'),
        userIdHelp: text('#userIdHelp'),
        addFriendSummary: text('#addFriendCodeDetails > summary'),
        labels: texts('label > span'),
        fileLabel: document.querySelector('.file-button').firstChild.textContent,
        settingsFileName: text('.file-button + .settings-file-name'),
        arrows: texts('.flow-arrow').concat([...document.querySelectorAll('.flow-arrow')].map((a) => a.getAttribute('aria-hidden'))),
        lastBodyChild: document.body.lastElementChild.outerHTML,
      };
    });
    assert.deepEqual(snapshot, {
      lang: 'ja',
      charset: 'UTF-8',
      viewport: 'width=device-width, initial-scale=1.0',
      title: 'コバロ LINE設定ツール',
      eyebrow: 'Kobaro',
      h1: 'コバロ LINE設定ツール',
      panelHeadings: [
        '1. LINE設定',
        '2. テンプレートタイプ選択',
        '3. A-F アクション',
        '4. ステータス画像6枚選択',
        '5. 登録',
        '6. 古いリッチメニュー削除',
      ],
      guideSummary: 'Messaging APIの準備手順',
      guideSteps: [
        'LINE Official Account Managerで対象アカウントを開く',
        '設定からMessaging APIを有効化する',
        'プロバイダーを選ぶ',
        'LINE Developersで作成されたMessaging APIチャネルを開く',
        'Messaging API設定でチャネルアクセストークンを発行する',
        'このアプリに貼り付けて登録する',
      ],
      envSummary: '0. 環境チェック結果',
      envNotice:
        '初回導入前に、PCの保存権限・画像処理・LINE API通信を確認します。チャネルアクセストークン（LINE Developers）を入力済みの場合は認証チェックも行います。',
      notices: [
        '「全6種類共通」でリンクを1回設定すると、6種類すべてに反映されます。必要な場合だけ画像別設定で上書きします。',
        'JPGまたはPNG、2500 x 1686px、1MB以下。1MBを超える画像は登録前に停止します。',
      ],
      exportNote:
        '書き出したファイルは、コバロの「管理・契約」ページ→「ツール」→「LINEリッチメニュー切り替え設定」で読み込み、反映後に保存してください。',
      userIdHelp:
        'LINE Developersでこのチャネルを開き、「チャネル基本設定」の「あなたのユーザーID」に表示されるIDです。「U」のあとに0〜9・a〜fの32文字が続きます。試すスマホのLINEで、この公式アカウントを友だち追加しておいてください。',
      addFriendSummary: '友だち追加のQRコード',
      labels: [
        'チャネルアクセストークン（LINE Developers）',
        'あなたのユーザーID（スマホで試す用）',
        'チャットバー表示名',
        'プレビューする画像',
        '編集対象',
        // Each status card's own file button, whatever the computer's language.
        ...Array(6).fill(['ファイルを選択', '選択されていません']).flat(),
      ],
      fileLabel: '設定ファイルを読み込み',
      settingsFileName: '選択されていません',
      arrows: ['→', '→', 'true', 'true'],
      lastBodyChild: '<script type="module" src="app.js"></script>',
    });
  });

  test('buttons: texts, types and the disabled ones', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const buttons = await session.page.evaluate(() =>
      [...document.querySelectorAll('button')].map((button) => ({
        id: button.id,
        text: button.textContent,
        type: button.type,
        disabled: button.disabled,
        className: button.className,
        name: button.getAttribute('aria-label'),
      })),
    );
    const plain = (id, text, className = '', disabled = false) => ({ id, text, type: 'button', disabled, className, name: null });
    assert.deepEqual(buttons, [
      // In the line at the top, hidden until a trial is on.
      plain('endTrialButton', '試しを終える'),
      plain('envCheckButton', '環境チェック', 'check-primary'),
      { ...plain('overviewHelpButton', '?', 'help-button'), name: 'このツールの概要' },
      { id: '', text: '閉じる', type: 'submit', disabled: false, className: '', name: '概要を閉じる' },
      plain('fullSmokeTestButton', 'フル疎通テスト（1件作成して削除）', 'register-muted'),
      plain('phoneViewButton', 'スマホの大きさで見る', 'phone-view-toggle'),
      plain('pictureMakerButton', '画像をつくる'),
      plain('validateButton', '①事前チェック', 'check-primary'),
      plain('registerButton', '②LINEに登録', 'register-muted', true),
      plain('downloadIdsButton', '③richMenuIdを書き出し', 'export-primary', true),
      plain('downloadBodiesButton', '登録JSONを書き出し（アプリのトラブル時）', '', true),
      { ...plain('troubleHelpButton', '?', 'help-button'), name: '登録JSONの使い方' },
      { id: '', text: '閉じる', type: 'submit', disabled: false, className: '', name: '閉じる' },
      plain('loadMenusButton', 'LINEから一覧取得'),
      plain('deleteMenusButton', '選択したものを削除', 'danger'),
      plain('saveConfigButton', '今回の設定を保存'),
    ]);

    const overviewButton = session.page.locator('#overviewHelpButton');
    assert.equal(await overviewButton.getAttribute('title'), 'このツールの概要');
    assert.equal(await overviewButton.getAttribute('aria-haspopup'), 'dialog');
    assert.equal(await overviewButton.getAttribute('aria-controls'), 'overviewHelpDialog');
  });

  test('controls and containers start as the page describes them', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const snapshot = await session.page.evaluate(() => {
      const byId = (id) => document.getElementById(id);
      const options = (id) => [...byId(id).options].map((option) => [option.value, option.text, option.selected]);
      return {
        actionStatus: [byId('actionStatus').textContent, byId('actionStatus').className],
        badgeHidden: byId('envCheckClearStatus').hidden,
        badgeText: byId('envCheckClearStatus').textContent,
        disclosuresOpen: [...document.querySelectorAll('details')].map((details) => details.open),
        logs: [byId('logOutput').textContent, byId('envCheckOutput').textContent],
        menuList: byId('menuList').innerHTML,
        token: [byId('tokenInput').value, byId('tokenInput').getAttribute('autocomplete'), byId('tokenInput').spellcheck],
        userId: [byId('userIdInput').value, byId('userIdInput').getAttribute('autocomplete'), byId('userIdInput').spellcheck],
        trialLineShown: byId('trialLine').checkVisibility(),
        chatBar: [byId('chatBarTextInput').value, byId('chatBarTextInput').maxLength],
        loadConfig: [byId('loadConfigInput').accept, getComputedStyle(byId('loadConfigInput')).display],
        templates: options('templateSelect'),
        previews: options('previewImageSelect'),
        phoneView: [byId('phoneViewButton').getAttribute('aria-pressed'), byId('templatePreviewFrame').querySelector('.phone-chat-bar').hidden],
        scopes: options('actionScopeSelect'),
        actionCards: [...document.querySelectorAll('#actionList .action-card h3')].map((heading) => heading.textContent),
        imageCards: [...document.querySelectorAll('#imageList .image-card')].map((card) => [
          card.querySelector('h3').textContent,
          card.querySelector('input').accept,
          card.querySelector('input').dataset.image,
          card.querySelector('.status').dataset.status,
          card.querySelector('.status').textContent,
        ]),
      };
    });
    assert.deepEqual(snapshot, {
      actionStatus: ['自動保存先: ドキュメント/KobaroLineTool', 'notice'],
      badgeHidden: true,
      badgeText: 'チェック項目クリア',
      disclosuresOpen: [false, false, false],
      logs: ['', ''],
      menuList: '',
      token: ['', 'off', false],
      userId: ['', 'off', false],
      trialLineShown: false,
      chatBar: ['Menu', 14],
      // Hidden to the eye only: Tab and screen readers still reach it.
      loadConfig: ['application/json,.json', 'block'],
      templates: [
        ['abc_def', 'ABC / DEF', true],
        ['abc_de', 'ABC / DE', false],
        ['ab_cde', 'AB / CDE', false],
      ],
      previews: [0, 1, 2, 3, 4, 5].map((index) => [String(index), `ステータス${index + 1}`, index === 0]),
      // The wide preview; the phone view is one press away.
      phoneView: ['false', true],
      scopes: [['common', '全6種類共通', true]].concat(
        [0, 1, 2, 3, 4, 5].map((index) => [String(index), `ステータス${index + 1}だけ`, false]),
      ),
      actionCards: ['A', 'B', 'C', 'D', 'E', 'F'],
      imageCards: [0, 1, 2, 3, 4, 5].map((index) => [
        `ステータス${index + 1}`,
        'image/png,image/jpeg',
        String(index),
        String(index),
        '未選択',
      ]),
    });
    assert.deepEqual(session.errors, []);
  });

  test('the chat bar field refuses a fifteenth character', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const field = session.page.locator('#chatBarTextInput');
    await field.fill('');
    await field.pressSequentially('ABCDEFGHIJKLMNO');
    assert.equal(await field.inputValue(), 'ABCDEFGHIJKLMN');
  });

  test('the initial state holds six empty entries and all-none actions', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t);
    const none = { type: 'none', label: '', value: '' };
    assert.deepEqual(await session.readState(), {
      files: [null, null, null, null, null, null],
      fileMeta: [null, null, null, null, null, null],
      actions: { A: none, B: none, C: none, D: none, E: none, F: none },
      actionOverrides: [{}, {}, {}, {}, {}, {}],
      previewUrls: ['', '', '', '', '', ''],
      ids: [],
      bodies: [],
      pictureStyle: null,
    });
  });
});
