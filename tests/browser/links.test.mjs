// Links typed in the editor reach the native side, the preview and the bodies export in the form
// a browser sends them, and a link too long in that form stops the pre-check before LINE is asked.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_OPTIONS } from './harness.mjs';
import { flowHarness, logLines, openReadyToRegister, setAction, waitForCalls } from './flows.mjs';
import { isRfc3986Uri } from '../support/rfc3986.mjs';

const shared = flowHarness();
const WAIT_MS = 15_000;

// [box, action as typed, URI as sent]
const LINKS = [
  ['A', { type: 'link', label: '予約', value: 'https://example.com/予約?店=渋谷' }, 'https://example.com/%E4%BA%88%E7%B4%84?%E5%BA%97=%E6%B8%8B%E8%B0%B7'],
  ['B', { type: 'coupon', label: 'クーポン', value: 'https://例え.jp/クーポン' }, 'https://xn--r8jz45g.jp/%E3%82%AF%E3%83%BC%E3%83%9D%E3%83%B3'],
  ['C', { type: 'shopCard', label: 'カード', value: 'https://example.com/shop card' }, 'https://example.com/shop%20card'],
  ['D', { type: 'link', label: 'あ', value: 'https://example.com/%E3%81%82' }, 'https://example.com/%E3%81%82'],
  ['E', { type: 'link', label: '電話', value: 'tel:+81-3-1234-5678' }, 'tel:+81312345678'],
  ['F', { type: 'coupon', label: 'LINE', value: 'line://msg/text/こんにちは' }, 'line://msg/text/%E3%81%93%E3%82%93%E3%81%AB%E3%81%A1%E3%81%AF'],
];
const SENT = LINKS.map(([, , sent]) => sent);

const urisOf = (body) => body.areas.map((area) => area.action.uri);

async function setLinks(page, links) {
  for (const [box, action] of links) await setAction(page, box, action);
}

async function passPreCheck(page) {
  await page.click('#validateButton');
  await page.waitForFunction(() => !document.getElementById('registerButton').disabled, null, { timeout: WAIT_MS });
}

describe('links as sent', () => {
  test('LINE\'s check, the created menus, the preview and the bodies export carry the encoded links', TEST_OPTIONS, async (t) => {
    const session = await openReadyToRegister(shared.harness, t, shared.pictures);
    const { page, bridge } = session;
    await setLinks(page, LINKS);
    await passPreCheck(page);

    const checked = await bridge.calls('validate_rich_menu');
    assert.equal(checked.length, 6);
    for (const { args } of checked) assert.deepEqual(urisOf(args.body), SENT);

    assert.deepEqual(
      await page.$$eval('#templatePreview .preview-box', (boxes) => boxes.map((box) => box.title)),
      SENT,
      'each preview box names the URI it sends',
    );

    await bridge.forgetCalls();
    await page.click('#registerButton');
    await waitForCalls(page, 'write_output_file', 2);
    const created = await bridge.calls('create_rich_menu');
    assert.equal(created.length, 6);
    for (const { args } of created) {
      assert.deepEqual(urisOf(args.body), SENT);
      for (const uri of urisOf(args.body)) assert.ok(isRfc3986Uri(uri), `${uri} is a URI by RFC 3986`);
    }

    await bridge.handle('save_output_file_dialog', (args) => `/home/tester/Desktop/${args.filename}`);
    await page.click('#downloadBodiesButton');
    await waitForCalls(page, 'save_output_file_dialog', 1);
    const [exported] = await bridge.calls('save_output_file_dialog');
    const records = JSON.parse(exported.args.contents);
    assert.deepEqual(records.map(({ body }) => urisOf(body)), Array(6).fill(SENT));
    assert.deepEqual(records.map(({ body }) => body), created.map(({ args }) => args.body), 'the export is what was sent');
  });

  test('a link over 1000 characters as sent stops the pre-check naming its box; LINE is not asked', TEST_OPTIONS, async (t) => {
    const session = await openReadyToRegister(shared.harness, t, shared.pictures);
    const { page, bridge } = session;
    // 334 characters as typed, 2,846 as sent.
    const value = `https://example.com/${'予'.repeat(314)}`;
    await setAction(page, 'C', { type: 'shopCard', label: '長い', value });
    await bridge.forgetCalls();
    await page.click('#validateButton');
    const message = 'C: URLは送信する形で1000文字以内にしてください（日本語や空白は%XXに変換して数えます。現在2846文字）';
    assert.deepEqual(await logLines(page, message), [message]);
    assert.equal(await page.$eval('#registerButton', (button) => button.disabled), true);
    // The account line may still ask for the account after its typing pause; nothing else may go out.
    const calls = (await bridge.calls()).filter(({ command }) => command !== 'get_bot_info');
    assert.deepEqual(calls, [], 'no check at LINE and nothing created');
    assert.equal(await page.$eval('#templatePreview .preview-box:nth-child(3)', (box) => box.title), '');
  });
});
