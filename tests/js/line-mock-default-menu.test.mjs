// The mock's default rich menu, as LINE documents it: set by POST only for a menu with a picture,
// read by GET (404 when none), cleared by DELETE or by deleting the menu itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createLineService } from '../support/mock/line-service.mjs';

const TOKEN = 'test-token';
const NOT_FOUND = { status: 404, body: { message: 'Not found' } };

function call(service, method, host, path, { body = Buffer.alloc(0), type } = {}) {
  const headers = { authorization: `Bearer ${TOKEN}`, ...(type ? { 'content-type': type } : {}) };
  const answer = service.handle({ host, method, path, headers, body });
  return { status: answer.status, body: answer.body.length ? JSON.parse(answer.body.toString('utf8')) : null };
}

function pngHead(width, height) {
  const head = Buffer.alloc(24);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(head);
  head.write('IHDR', 12, 'latin1');
  head.writeUInt32BE(width, 16);
  head.writeUInt32BE(height, 20);
  return head;
}

test('the default menu is set, read and cleared as LINE does it', () => {
  const service = createLineService({ tokens: [TOKEN] });
  const api = (method, path, options) => call(service, method, 'api.line.me', path, options);
  const menu = {
    size: { width: 2500, height: 1686 }, selected: false, name: 'kobaro-20261216010203-1', chatBarText: 'Menu',
    areas: [{ bounds: { x: 0, y: 0, width: 2500, height: 1686 }, action: { type: 'message', text: 'hi' } }],
  };
  const { richMenuId } = api('POST', '/v2/bot/richmenu', { body: Buffer.from(JSON.stringify(menu)), type: 'application/json' }).body;

  assert.deepEqual(api('GET', '/v2/bot/user/all/richmenu'), NOT_FOUND);
  assert.deepEqual(api('POST', `/v2/bot/user/all/richmenu/${richMenuId}`), {
    status: 400, body: { message: 'must upload richmenu image before applying it to user' },
  });
  assert.deepEqual(api('POST', '/v2/bot/user/all/richmenu/richmenu-none'), NOT_FOUND);
  const uploaded = call(service, 'POST', 'api-data.line.me', `/v2/bot/richmenu/${richMenuId}/content`, { body: pngHead(2500, 1686), type: 'image/png' });
  assert.equal(uploaded.status, 200);

  assert.deepEqual(api('POST', `/v2/bot/user/all/richmenu/${richMenuId}`), { status: 200, body: {} });
  assert.deepEqual(api('GET', '/v2/bot/user/all/richmenu'), { status: 200, body: { richMenuId } });
  assert.deepEqual(api('DELETE', '/v2/bot/user/all/richmenu'), { status: 200, body: {} });
  assert.deepEqual(api('GET', '/v2/bot/user/all/richmenu'), NOT_FOUND);

  // Deleting the default menu leaves the account without one; the control call sets any id.
  service.setDefaultMenu(richMenuId);
  assert.deepEqual(api('DELETE', `/v2/bot/richmenu/${richMenuId}`), { status: 200, body: {} });
  assert.deepEqual(api('GET', '/v2/bot/user/all/richmenu'), NOT_FOUND);
  assert.deepEqual(service.setDefaultMenu('richmenu-any'), { richMenuId: 'richmenu-any' });
  assert.deepEqual(api('GET', '/v2/bot/user/all/richmenu'), { status: 200, body: { richMenuId: 'richmenu-any' } });
  service.reset();
  assert.deepEqual(api('GET', '/v2/bot/user/all/richmenu'), NOT_FOUND);
  // Other methods and longer paths are not LINE's.
  assert.deepEqual(api('PUT', '/v2/bot/user/all/richmenu'), NOT_FOUND);
  assert.deepEqual(api('GET', '/v2/bot/user/all/richmenu/a/b'), NOT_FOUND);
});
