// The overview and troubleshooting help dialogs.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS, startHarness } from './harness.mjs';
import { renderPicture } from './fixtures.mjs';

const TROUBLE_FALLBACK =
  '登録JSONは、アプリが動かない時にcurlやCLIで手動登録するための設定控えです。docs/curl-registration.mdを確認してください。';

let harness;
let overviewPicture;
before(async () => {
  harness = await startHarness();
  const maker = await harness.open({ bridge: [] });
  overviewPicture = await renderPicture(maker.page, { width: 1024, height: 1536 });
  await maker.close();
}, TEST_OPTIONS);
after(() => harness?.close());

// A tall stand-in for the overview picture, so that its region really scrolls.
const servePicture = (page) =>
  page.route('**/assets/tool-overview.png', (route) => route.fulfill({ body: overviewPicture, contentType: 'image/png' }));

// The page loads the picture lazily, when the dialog first shows it; these tests want it in
// place before they open the dialog, so they ask for it at once.
async function openWithPicture(t, options = {}) {
  const session = await harness.openFor(t, { ...options, beforeLoad: servePicture });
  await session.page.evaluate(() => {
    document.querySelector('.overview-image').loading = 'eager';
  });
  await session.page.waitForFunction(() => document.querySelector('.overview-image').naturalHeight === 1536);
  return session;
}

test('loads the overview picture only when the dialog first shows it', TEST_OPTIONS, async (t) => {
  const session = await harness.openFor(t, { beforeLoad: servePicture });
  const picture = () => session.page.evaluate(() => document.querySelector('.overview-image').naturalHeight);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await picture(), 0);
  await session.page.click('#overviewHelpButton');
  await session.page.waitForFunction(() => document.querySelector('.overview-image').naturalHeight === 1536);
});

const isOpen = (page, id) => page.$eval(`#${id}`, (dialog) => [dialog.open, dialog.matches(':modal')]);

describe('overview dialog', () => {
  test('opens modally with the close button focused and its contents described', TEST_OPTIONS, async (t) => {
    const { page } = await openWithPicture(t);
    await page.click('#overviewHelpButton');
    assert.deepEqual(await isOpen(page, 'overviewHelpDialog'), [true, true]);
    const content = await page.evaluate(() => {
      const dialog = document.getElementById('overviewHelpDialog');
      const region = dialog.querySelector('.overview-image-scroll');
      const picture = dialog.querySelector('img');
      return {
        className: dialog.className,
        labelledBy: dialog.getAttribute('aria-labelledby'),
        title: document.getElementById('overviewHelpTitle').textContent,
        titleLevel: document.getElementById('overviewHelpTitle').tagName,
        focused: [document.activeElement.textContent, document.activeElement.getAttribute('aria-label'), document.activeElement.type],
        formMethod: dialog.querySelector('form').method,
        region: [region.getAttribute('role'), region.tabIndex, region.getAttribute('aria-label')],
        picture: [picture.getAttribute('src'), picture.width, picture.getAttribute('width'), picture.getAttribute('height'), picture.alt],
        headClass: dialog.querySelector('.dialog-head').className,
      };
    });
    assert.deepEqual(content, {
      className: 'help-dialog overview-dialog',
      labelledBy: 'overviewHelpTitle',
      title: 'このツールの概要',
      titleLevel: 'H2',
      focused: ['閉じる', '概要を閉じる', 'submit'],
      formMethod: 'dialog',
      region: ['region', 0, 'ツールの概要画像。下にスクロールして全体を確認できます'],
      picture: [
        'assets/tool-overview.png',
        content.picture[1],
        '1024',
        '1536',
        'リッチメニュー設置ツールの全体像。材料をそろえる、LINEへ登録してrichMenuIdを書き出す、管理・契約ページの「ツール」でJSONを読み込む、の3段階を解説。',
      ],
      headClass: 'dialog-head overview-dialog-head',
    });

    await page.click('#overviewHelpDialog button[type="submit"]');
    assert.deepEqual(await isOpen(page, 'overviewHelpDialog'), [false, false]);
  });

  test('is laid out to keep its head in view while the picture scrolls', TEST_OPTIONS, async (t) => {
    const { page } = await openWithPicture(t);
    await page.click('#overviewHelpButton');
    const box = await page.evaluate(() => {
      const dialog = document.getElementById('overviewHelpDialog');
      const region = dialog.querySelector('.overview-image-scroll');
      const head = dialog.querySelector('.dialog-head');
      const headTop = head.getBoundingClientRect().top;
      region.scrollTop = 400;
      const style = getComputedStyle(dialog);
      return {
        width: dialog.getBoundingClientRect().width,
        height: dialog.getBoundingClientRect().height,
        display: [style.display, style.flexDirection, style.overflow, style.backgroundColor, style.paddingTop],
        headStays: head.getBoundingClientRect().top === headTop,
        headStyle: [getComputedStyle(head).paddingTop, getComputedStyle(head).paddingLeft, getComputedStyle(head).borderBottomWidth, getComputedStyle(head).flexShrink],
        regionScrolled: region.scrollTop,
        regionStyle: [getComputedStyle(region).overflowY, getComputedStyle(region).overscrollBehaviorY],
        pictureWidth: dialog.querySelector('img').getBoundingClientRect().width === region.clientWidth,
        backdrop: getComputedStyle(dialog, '::backdrop').backgroundColor,
      };
    });
    assert.deepEqual(box, {
      width: 1080,
      height: 780,
      display: ['flex', 'column', 'hidden', 'rgb(255, 255, 255)', '0px'],
      headStays: true,
      headStyle: ['12px', '18px', '1px', '0'],
      regionScrolled: 400,
      regionStyle: ['auto', 'contain'],
      pictureWidth: true,
      backdrop: 'rgba(19, 26, 22, 0.35)',
    });
  });

  test('reopens at the top of the picture after being scrolled to its end', TEST_OPTIONS, async (t) => {
    const { page } = await openWithPicture(t);
    await page.click('#overviewHelpButton');
    const scrolledTo = await page.evaluate(() => {
      const region = document.querySelector('.overview-image-scroll');
      region.scrollTop = region.scrollHeight;
      return region.scrollTop;
    });
    assert.ok(scrolledTo > 300, `scrolled to ${scrolledTo}`);
    await page.keyboard.press('Escape');
    assert.deepEqual(await isOpen(page, 'overviewHelpDialog'), [false, false]);

    await page.click('#overviewHelpButton');
    assert.equal(await page.$eval('.overview-image-scroll', (region) => region.scrollTop), 0);
  });

  test('closes on the backdrop only, not on its own box or picture', TEST_OPTIONS, async (t) => {
    const { page } = await openWithPicture(t);
    await page.click('#overviewHelpButton');
    const places = await page.evaluate(() => {
      const dialog = document.getElementById('overviewHelpDialog').getBoundingClientRect();
      const head = document.querySelector('.overview-dialog-head').getBoundingClientRect();
      return {
        headBlank: { x: head.left + head.width / 2, y: head.top + head.height / 2 },
        title: { x: head.left + 30, y: head.top + head.height / 2 },
        picture: { x: dialog.left + dialog.width / 2, y: dialog.top + dialog.height / 2 },
        dialogEdge: { x: dialog.left + 0.5, y: dialog.bottom - 0.5 },
        backdrop: { x: Math.max(2, dialog.left / 2), y: Math.max(2, dialog.top / 2) },
      };
    });
    for (const name of ['headBlank', 'title', 'picture', 'dialogEdge']) {
      await page.mouse.click(places[name].x, places[name].y);
      assert.deepEqual(await isOpen(page, 'overviewHelpDialog'), [true, true], name);
    }
    // A click on the dialog element itself, inside its box (its border), does nothing either.
    await page.$eval('#overviewHelpDialog', (dialog) => {
      const box = dialog.getBoundingClientRect();
      dialog.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: box.left + 1, clientY: box.top + 1 }));
    });
    assert.deepEqual(await isOpen(page, 'overviewHelpDialog'), [true, true]);

    await page.mouse.click(places.backdrop.x, places.backdrop.y);
    assert.deepEqual(await isOpen(page, 'overviewHelpDialog'), [false, false]);
  });

  test('scrolling past the end of the picture does not scroll the page', TEST_OPTIONS, async (t) => {
    const { page } = await openWithPicture(t);
    await page.click('#overviewHelpButton');
    const centre = await page.evaluate(() => {
      const region = document.querySelector('.overview-image-scroll');
      region.scrollTop = region.scrollHeight;
      const box = region.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    });
    await page.mouse.move(centre.x, centre.y);
    for (let turn = 0; turn < 3; turn += 1) await page.mouse.wheel(0, 600);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.scrollY), 0);
  });
});

describe('troubleshooting dialog', () => {
  test('shows its help text, ignores the backdrop and closes by button or Escape', TEST_OPTIONS, async (t) => {
    const { page } = await harness.openFor(t);
    await page.click('#troubleHelpButton');
    assert.deepEqual(await isOpen(page, 'troubleHelpDialog'), [true, true]);

    const content = await page.evaluate(() => {
      const dialog = document.getElementById('troubleHelpDialog');
      const copy = dialog.querySelector('.help-copy');
      return {
        className: dialog.className,
        formIsWhole: dialog.children.length === 1 && dialog.firstElementChild.tagName === 'FORM' && dialog.firstElementChild.method === 'dialog',
        heading: dialog.querySelector('.dialog-head h2').textContent,
        close: [dialog.querySelector('.dialog-head button').textContent, dialog.querySelector('.dialog-head button').getAttribute('aria-label')],
        parts: [...copy.children].map((child) => [child.tagName, child.tagName === 'OL' ? [...child.children].map((li) => li.textContent) : child.textContent]),
        preLook: (() => {
          const style = getComputedStyle(copy.querySelector('pre'));
          return [style.backgroundColor, style.color, style.whiteSpace, style.marginTop];
        })(),
        copyLook: [getComputedStyle(copy).lineHeight, getComputedStyle(copy).rowGap],
        width: dialog.getBoundingClientRect().width,
      };
    });
    assert.deepEqual(content, {
      className: 'help-dialog',
      formIsWhole: true,
      heading: '登録JSONの使い方',
      close: ['閉じる', '閉じる'],
      parts: [
        ['P', '通常は「richMenuIdを書き出し」だけ使います。「登録JSON」は、アプリからLINE登録できない時にcurlやCLIで手動登録するための設定控えです。'],
        ['OL', ['登録JSONを書き出します。', 'ステータス画像6枚とチャネルアクセストークンを手元に用意します。', '開発者またはAIに、下の文を渡します。']],
        [
          'PRE',
          'LINE Messaging APIでリッチメニューを手動登録したいです。手元にrichmenu-bodies.json、ステータス画像6枚、チャネルアクセストークンがあります。curlまたはNode.jsで、リッチメニュー作成、画像アップロード、richMenuId一覧出力までの手順を教えてください。',
        ],
        ['P', 'curl手順書はアプリ配布フォルダの docs/curl-registration.md にあります。'],
      ],
      preLook: ['rgb(23, 32, 28)', 'rgb(232, 242, 236)', 'pre-wrap', '0px'],
      copyLook: [`${16 * 1.7}px`, '12px'],
      width: 680,
    });

    await page.mouse.click(5, 5);
    assert.deepEqual(await isOpen(page, 'troubleHelpDialog'), [true, true], 'backdrop click');
    await page.keyboard.press('Escape');
    assert.deepEqual(await isOpen(page, 'troubleHelpDialog'), [false, false]);

    await page.click('#troubleHelpButton');
    await page.click('#troubleHelpDialog button[type="submit"]');
    assert.deepEqual(await isOpen(page, 'troubleHelpDialog'), [false, false]);
  });

  test('falls back to a message box where modal dialogs are missing', TEST_OPTIONS, async (t) => {
    const session = await harness.openFor(t, {
      beforeLoad: (page) =>
        page.addInitScript(() => {
          delete HTMLDialogElement.prototype.showModal;
        }),
    });
    await session.page.click('#troubleHelpButton');
    assert.deepEqual(session.dialogs, [{ type: 'alert', message: TROUBLE_FALLBACK }]);
    assert.deepEqual(await isOpen(session.page, 'troubleHelpDialog'), [false, false]);
  });
});
