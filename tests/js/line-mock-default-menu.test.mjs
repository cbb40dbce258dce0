// The mock's default rich menu, as LINE documents it: set by POST only for a menu with a picture,
// read by GET (404 when none), cleared by DELETE or by deleting the menu itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createLineService } from '../support/mock/line-service.mjs';
import { TOKEN, callService, pngHead } from './line-service-calls.mjs';

const NOT_FOUND = { status: 404, body: { message: 'Not found' } };

test('the default menu is set, read and cleared as LINE does it', () => {
  const service = createLineService({ tokens: [TOKEN] });
  const api = (method, path, options) => callService(service, method, path, options);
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
  const uploaded = callService(service, 'POST', `/v2/bot/richmenu/${richMenuId}/content`, { host: 'api-data.line.me', body: pngHead(2500, 1686), type: 'image/png' });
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
