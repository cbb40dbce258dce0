// The mock's menus linked to single users, as LINE documents them: a link to a friend of the
// account shows in GET until it is unlinked or the menu deleted; a link to anyone else answers
// 200 {} and links nothing; a menu that does not exist or has no picture is refused. The control
// routes set the friends and change links behind the tool's back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createControlServer } from '../support/mock/control.mjs';
import { createLineService } from '../support/mock/line-service.mjs';
import { createRecorder } from '../support/mock/recorder.mjs';
import { createScripts } from '../support/mock/scripts.mjs';
import { TIME_LIMIT } from './time-limit.mjs';
import { TOKEN, callService as call, pngHead } from './line-service-calls.mjs';

const FRIEND = 'U0123456789abcdef0123456789abcdef';
const STRANGER = 'Ufedcba9876543210fedcba9876543210';
const NO_USER_MENU = { status: 404, body: { message: 'the user has no richmenu' } };
const OK = { status: 200, body: {} };

// A menu at the service, with its picture unless `picture` is false.
function createMenu(service, { picture = true } = {}) {
  const menu = {
    size: { width: 2500, height: 1686 }, selected: false, name: 'kobaro-20270105010203-3', chatBarText: 'Menu',
    areas: [{ bounds: { x: 0, y: 0, width: 2500, height: 1686 }, action: { type: 'message', text: 'hi' } }],
  };
  const { richMenuId } = call(service, 'POST', '/v2/bot/richmenu', { body: Buffer.from(JSON.stringify(menu)), type: 'application/json' }).body;
  if (picture) {
    const uploaded = call(service, 'POST', `/v2/bot/richmenu/${richMenuId}/content`, {
      host: 'api-data.line.me', body: pngHead(2500, 1686), type: 'image/png',
    });
    assert.equal(uploaded.status, 200);
  }
  return richMenuId;
}

const link = (service, userId, id, options) => call(service, 'POST', `/v2/bot/user/${userId}/richmenu/${id}`, options);
const linked = (service, userId, options) => call(service, 'GET', `/v2/bot/user/${userId}/richmenu`, options);
const unlink = (service, userId, options) => call(service, 'DELETE', `/v2/bot/user/${userId}/richmenu`, options);

test('a friend is linked, switched and unlinked; GET names the menu until then', TIME_LIMIT, () => {
  const service = createLineService({ tokens: [TOKEN] });
  service.setFriends([FRIEND]);
  const third = createMenu(service);
  const fifth = createMenu(service);

  assert.deepEqual(linked(service, FRIEND), NO_USER_MENU);
  assert.deepEqual(link(service, FRIEND, third), OK);
  assert.deepEqual(linked(service, FRIEND), { status: 200, body: { richMenuId: third } });
  assert.deepEqual(link(service, FRIEND, fifth), OK);
  assert.deepEqual(linked(service, FRIEND), { status: 200, body: { richMenuId: fifth } });
  assert.deepEqual(service.userLinks(), { [FRIEND]: fifth });
  // The per-user link stands apart from the default menu.
  assert.deepEqual(call(service, 'GET', '/v2/bot/user/all/richmenu').status, 404);

  assert.deepEqual(unlink(service, FRIEND), OK);
  assert.deepEqual(linked(service, FRIEND), NO_USER_MENU);
  // Unlinking a user with no menu linked is no error at LINE.
  assert.deepEqual(unlink(service, FRIEND), OK);
  assert.deepEqual(service.userLinks(), {});
});

test('a user who is not a friend gets 200 and nothing linked', TIME_LIMIT, () => {
  const service = createLineService({ tokens: [TOKEN] });
  const id = createMenu(service);
  // Nobody is a friend until a test says so.
  assert.deepEqual(link(service, FRIEND, id), OK);
  assert.deepEqual(linked(service, FRIEND), NO_USER_MENU);

  service.setFriends([FRIEND]);
  assert.deepEqual(link(service, STRANGER, id), OK);
  assert.deepEqual(linked(service, STRANGER), NO_USER_MENU);
  assert.deepEqual(service.userLinks(), {});
  // The friends are replaced, not added to: a former friend's link stays until unlinked.
  assert.deepEqual(link(service, FRIEND, id), OK);
  assert.deepEqual(service.setFriends([STRANGER]), { friends: [STRANGER] });
  assert.deepEqual(link(service, FRIEND, createMenu(service)), OK);
  assert.deepEqual(linked(service, FRIEND), { status: 200, body: { richMenuId: id } });
});

test('LINE refuses a menu it does not have, one without a picture, and a bad token', TIME_LIMIT, () => {
  const service = createLineService({ tokens: [TOKEN] });
  service.setFriends([FRIEND]);
  const bare = createMenu(service, { picture: false });
  const cases = [
    { label: 'no such menu', answer: link(service, FRIEND, 'richmenu-00000000000000000000000000000000'),
      expected: { status: 400, body: { message: "the rich menu doesn't exist" } } },
    { label: 'no picture', answer: link(service, FRIEND, bare),
      expected: { status: 400, body: { message: 'must upload richmenu image before applying it to user' } } },
    // The menu is judged before the friendship: a stranger is refused the same way.
    { label: 'no picture, not a friend', answer: link(service, STRANGER, bare),
      expected: { status: 400, body: { message: 'must upload richmenu image before applying it to user' } } },
    { label: 'invalid token on link', answer: link(service, FRIEND, bare, { token: 'other-token' }), status: 401 },
    { label: 'invalid token on GET', answer: linked(service, FRIEND, { token: 'other-token' }), status: 401 },
    { label: 'no token on DELETE', answer: unlink(service, FRIEND, { token: null }), status: 401 },
    { label: 'PUT is not LINE\'s', answer: call(service, 'PUT', `/v2/bot/user/${FRIEND}/richmenu`), status: 404 },
    { label: 'GET of a link path', answer: call(service, 'GET', `/v2/bot/user/${FRIEND}/richmenu/${bare}`), status: 404 },
    { label: 'a longer path', answer: call(service, 'POST', `/v2/bot/user/${FRIEND}/richmenu/${bare}/x`), status: 404 },
    { label: 'on the data host', answer: linked(service, FRIEND, { host: 'api-data.line.me' }), status: 404 },
  ];
  for (const c of cases) {
    if (c.expected) assert.deepEqual(c.answer, c.expected, c.label);
    else assert.equal(c.answer.status, c.status, c.label);
  }
  assert.deepEqual(service.userLinks(), {});
});

test('deleting a linked menu unlinks it; reset forgets friends and links', TIME_LIMIT, () => {
  const service = createLineService({ tokens: [TOKEN] });
  service.setFriends([FRIEND, STRANGER]);
  const kept = createMenu(service);
  const deleted = createMenu(service);
  link(service, FRIEND, deleted);
  link(service, STRANGER, kept);
  assert.deepEqual(call(service, 'DELETE', `/v2/bot/richmenu/${deleted}`), OK);
  assert.deepEqual(linked(service, FRIEND), NO_USER_MENU);
  assert.deepEqual(service.userLinks(), { [STRANGER]: kept });

  service.reset();
  assert.deepEqual(service.userLinks(), {});
  const again = createMenu(service);
  assert.deepEqual(link(service, STRANGER, again), OK);
  assert.deepEqual(linked(service, STRANGER), NO_USER_MENU);
});

test('the control routes set friends and change links behind the tool\'s back', TIME_LIMIT, async (t) => {
  const service = createLineService({ tokens: [TOKEN] });
  const server = createControlServer({ service, scripts: createScripts(), recorder: createRecorder(), hanging: new Set() });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const control = async (method, route, body) => {
    const answer = await fetch(`http://127.0.0.1:${server.address().port}${route}`, {
      method, body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(4000),
    });
    return { status: answer.status, body: await answer.json() };
  };
  const id = createMenu(service);

  assert.deepEqual(await control('POST', '/control/users', { friends: [FRIEND] }), { status: 200, body: { friends: [FRIEND] } });
  link(service, FRIEND, id);
  assert.deepEqual(await control('GET', '/control/user-links'), { status: 200, body: { [FRIEND]: id } });
  // A trial ended elsewhere.
  assert.deepEqual(await control('POST', '/control/user-links', { userId: FRIEND, richMenuId: null }), { status: 200, body: {} });
  assert.deepEqual(linked(service, FRIEND), NO_USER_MENU);
  // A menu the tool did not link, even to a user who is no friend.
  assert.deepEqual(await control('POST', '/control/user-links', { userId: STRANGER, richMenuId: 'richmenu-elsewhere' }),
    { status: 200, body: { [STRANGER]: 'richmenu-elsewhere' } });
  assert.deepEqual(linked(service, STRANGER), { status: 200, body: { richMenuId: 'richmenu-elsewhere' } });

  assert.equal((await control('POST', '/control/users', { friends: FRIEND })).status, 400);
  assert.equal((await control('POST', '/control/user-links', { richMenuId: id })).status, 400);
  await control('POST', '/control/reset', {});
  assert.deepEqual(await control('GET', '/control/user-links'), { status: 200, body: {} });
});
