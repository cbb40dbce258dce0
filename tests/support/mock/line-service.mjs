// The Messaging API's rich menu endpoints as LINE documents them: creating, validating, listing
// and deleting rich menus, setting the default one and linking one to a user on api.line.me, and
// uploading or downloading their pictures on api-data.line.me, with LINE's checks and error
// bodies, the account a token belongs to, and the menus' statistics (insight.mjs). State lives
// in memory until reset.
import { randomBytes, randomUUID } from 'node:crypto';
import { createInsight } from './insight.mjs';
import { pictureSize } from './picture-size.mjs';

export const API_HOST = 'api.line.me';
export const DATA_HOST = 'api-data.line.me';

const MAX_PICTURE_BYTES = 1024 * 1024;
const ACTION_TYPES = new Set(['postback', 'message', 'uri', 'datetimepicker', 'camera',
  'cameraRoll', 'location', 'richmenuswitch', 'clipboard']);
const URI_SCHEMES = new Set(['http:', 'https:', 'line:', 'tel:']);

const NOT_FOUND = { message: 'Not found' };
const NO_USER_MENU = { message: 'the user has no richmenu' };
const NO_SUCH_MENU = { message: "the rich menu doesn't exist" };
const NO_PICTURE = { message: 'must upload richmenu image before applying it to user' };
const NO_AUTHORIZATION = {
  message: "Authorization header required. Must follow the scheme, 'Authorization: Bearer <ACCESS TOKEN>'",
};
const INVALID_TOKEN = {
  message: 'Authentication failed due to the following reason: invalid token. ' +
    'Confirm that the access token in the authorization header is valid.',
};

// What LINE answers, with status 429, once a rate limit is used up.
export const TOO_MANY_REQUESTS = { message: 'Too Many Requests' };

// The account behind every valid token until a test names another.
const DEFAULT_ACCOUNT = Object.freeze({
  userId: 'U4af4980629cd7c2c9e3d2b1a0f6e5d4c',
  basicId: '@216ru5ga',
  displayName: 'コバロ テスト店',
  chatMode: 'chat',
  markAsReadMode: 'manual',
});

function json(status, value) {
  return {
    status,
    headers: [['Content-Type', 'application/json'], ['x-line-request-id', randomUUID()]],
    body: Buffer.from(JSON.stringify(value), 'utf8'),
  };
}

const characters = (text) => [...text].length;

function checkText(value, property, max, problems) {
  if (typeof value !== 'string') problems.push({ message: 'must be specified', property });
  else if (characters(value) > max) {
    problems.push({ message: `length must be between 0 and ${max}`, property });
  }
}

function checkAction(action, property, problems) {
  if (action === null || typeof action !== 'object' || !ACTION_TYPES.has(action.type)) {
    problems.push({ message: 'invalid action type', property: `${property}.type` });
    return;
  }
  if (action.label !== undefined) checkText(action.label, `${property}.label`, 20, problems);
  if (action.type === 'message') checkText(action.text, `${property}.text`, 300, problems);
  if (action.type === 'uri') {
    let scheme = null;
    try {
      scheme = new URL(action.uri).protocol;
    } catch {}
    if (typeof action.uri !== 'string' || action.uri.length > 1000 || !URI_SCHEMES.has(scheme)) {
      problems.push({ message: 'invalid uri', property: `${property}.uri` });
    }
  }
}

// The problems LINE reports for a rich menu object, in its detail format.
function richMenuProblems(menu) {
  const problems = [];
  for (const member of ['size', 'selected', 'name', 'chatBarText', 'areas']) {
    if (menu[member] === undefined || menu[member] === null) {
      problems.push({ message: 'must be specified', property: member });
    }
  }
  if (problems.length > 0) return problems;
  const { width, height } = menu.size;
  if (!Number.isInteger(width) || width < 800 || width > 2500) {
    problems.push({ message: 'must be between 800 and 2500', property: 'size.width' });
  }
  if (!Number.isInteger(height) || height < 250) {
    problems.push({ message: 'must be greater than or equal to 250', property: 'size.height' });
  }
  if (Number.isInteger(width) && Number.isInteger(height) && width / height < 1.45) {
    problems.push({ message: 'aspect ratio must be 1.45 or more', property: 'size' });
  }
  if (typeof menu.selected !== 'boolean') {
    problems.push({ message: 'must be a boolean', property: 'selected' });
  }
  checkText(menu.name, 'name', 300, problems);
  checkText(menu.chatBarText, 'chatBarText', 14, problems);
  if (!Array.isArray(menu.areas) || menu.areas.length < 1 || menu.areas.length > 20) {
    problems.push({ message: 'size must be between 1 and 20', property: 'areas' });
  } else {
    menu.areas.forEach((area, i) => checkAction(area?.action, `areas[${i}].action`, problems));
  }
  return problems;
}

// `now` is the clock the statistics' three years are counted back from.
export function createLineService({ tokens, now }) {
  const insight = createInsight({ now });
  let validTokens = new Set(tokens);
  let menus = new Map();
  let account = DEFAULT_ACCOUNT;
  let defaultMenuId = null;
  // The users who have added the account as a friend, and the menu linked to each user.
  let friends = new Set();
  let userLinks = new Map();
  const linksByUser = () => Object.fromEntries(userLinks);

  function authorise(headers) {
    const value = headers.authorization;
    if (value === undefined || !value.startsWith('Bearer ')) return json(401, NO_AUTHORIZATION);
    if (!validTokens.has(value.slice('Bearer '.length))) return json(401, INVALID_TOKEN);
    return null;
  }

  // The menu object of a creation or validation request, or LINE's refusal of it.
  function readMenu(request) {
    if (!(request.headers['content-type'] ?? '').startsWith('application/json')) {
      return { refusal: json(415, { message: 'Unsupported Media Type' }) };
    }
    let menu;
    try {
      menu = JSON.parse(request.body.toString('utf8'));
    } catch {
      menu = undefined;
    }
    if (menu === null || typeof menu !== 'object' || Array.isArray(menu)) {
      return { refusal: json(400, { message: 'The request body could not be parsed as JSON' }) };
    }
    const problems = richMenuProblems(menu);
    if (problems.length > 0) {
      return { refusal: json(400, { message: `The request body has ${problems.length} error(s)`, details: problems }) };
    }
    return { menu };
  }

  function create(request) {
    const { menu, refusal } = readMenu(request);
    if (refusal) return refusal;
    const richMenuId = `richmenu-${randomBytes(16).toString('hex')}`;
    const { size, selected, name, chatBarText, areas } = menu;
    menus.set(richMenuId, { menu: { richMenuId, size, selected, name, chatBarText, areas }, content: null });
    return json(200, { richMenuId });
  }

  function validate(request) {
    return readMenu(request).refusal ?? json(200, {});
  }

  function upload(id, request) {
    const entry = menus.get(id);
    if (!entry) return json(404, NOT_FOUND);
    const contentType = (request.headers['content-type'] ?? '').split(';')[0].trim();
    if (contentType !== 'image/jpeg' && contentType !== 'image/png') {
      return json(415, { message: 'Unsupported Media Type' });
    }
    if (request.body.length > MAX_PICTURE_BYTES) {
      return json(413, { message: 'Request Entity Too Large' });
    }
    if (entry.content) return json(400, { message: 'An image has already been uploaded to the richmenu' });
    const size = pictureSize(contentType, request.body);
    if (!size || size.width !== entry.menu.size.width || size.height !== entry.menu.size.height) {
      return json(400, { message: 'The image size is not allowed for richmenu' });
    }
    entry.content = { contentType, bytes: request.body };
    return json(200, {});
  }

  function download(id) {
    const content = menus.get(id)?.content;
    if (!content) return json(404, NOT_FOUND);
    return { status: 200, headers: [['Content-Type', content.contentType]], body: content.bytes };
  }

  function setDefault(id) {
    const entry = menus.get(id);
    if (!entry) return json(404, NOT_FOUND);
    if (!entry.content) return json(400, NO_PICTURE);
    defaultMenuId = id;
    return json(200, {});
  }

  // GET, POST /{id} and DELETE of /v2/bot/user/all/richmenu: the menu every user sees.
  function routeDefault(method, id) {
    if (id === undefined && method === 'GET') {
      return () => (defaultMenuId === null ? json(404, NOT_FOUND) : json(200, { richMenuId: defaultMenuId }));
    }
    if (id === undefined && method === 'DELETE') {
      return () => {
        defaultMenuId = null;
        return json(200, {});
      };
    }
    if (id !== undefined && method === 'POST') return () => setDefault(id);
    return null;
  }

  // LINE answers 200 whether or not it linked: a user who is not a friend of the account (or an
  // id of another provider's) gets nothing, and only GET tells.
  function linkToUser(userId, id) {
    const entry = menus.get(id);
    if (!entry) return json(400, NO_SUCH_MENU);
    if (!entry.content) return json(400, NO_PICTURE);
    if (friends.has(userId)) userLinks.set(userId, id);
    return json(200, {});
  }

  // GET and DELETE of /v2/bot/user/{userId}/richmenu, POST of …/richmenu/{id}.
  function routeUser(method, userId, id) {
    if (id === undefined && method === 'GET') {
      return () => (userLinks.has(userId) ? json(200, { richMenuId: userLinks.get(userId) }) : json(404, NO_USER_MENU));
    }
    if (id === undefined && method === 'DELETE') {
      return () => {
        userLinks.delete(userId);
        return json(200, {});
      };
    }
    if (id !== undefined && method === 'POST') return () => linkToUser(userId, id);
    return null;
  }

  function remove(id) {
    if (!menus.delete(id)) return json(404, NOT_FOUND);
    insight.forget(id);
    if (defaultMenuId === id) defaultMenuId = null;
    for (const [userId, linked] of userLinks) if (linked === id) userLinks.delete(userId);
    return json(200, {});
  }

  // GET /v2/bot/insight/richmenu/{id}/summary and /daily.
  function routeInsight(method, [id, report, ...rest]) {
    if (method !== 'GET' || rest.length > 0 || (report !== 'summary' && report !== 'daily')) return null;
    return (request) => {
      const query = new URL(request.path, 'https://api.line.me').searchParams;
      const { status, body } = insight.report(report, menus.get(id)?.menu, query);
      return json(status, body);
    };
  }

  // Finds the endpoint for a request; null when the host has no such path.
  function route(host, method, segments) {
    if (host === API_HOST && segments.join('/') === 'v2/bot/info') {
      return method === 'GET' ? () => json(200, account) : null;
    }
    if (host === API_HOST && segments.slice(0, 4).join('/') === 'v2/bot/insight/richmenu') {
      return routeInsight(method, segments.slice(4));
    }
    if (host === API_HOST && segments.length <= 6 && segments.slice(0, 5).join('/') === 'v2/bot/user/all/richmenu') {
      return routeDefault(method, segments[5]);
    }
    if (host === API_HOST && segments.length >= 5 && segments.length <= 6 && segments[0] === 'v2' &&
        segments[1] === 'bot' && segments[2] === 'user' && segments[4] === 'richmenu') {
      return routeUser(method, segments[3], segments[5]);
    }
    const [v2, bot, richmenu, id, tail, ...rest] = segments;
    if (v2 !== 'v2' || bot !== 'bot' || richmenu !== 'richmenu' || rest.length > 0) return null;
    if (host === API_HOST) {
      if (id === undefined) return method === 'POST' ? create : null;
      if (tail !== undefined) return null;
      if (id === 'list') return method === 'GET' ? () => list() : null;
      if (id === 'validate') return method === 'POST' ? validate : null;
      if (method === 'GET') return () => (menus.has(id) ? json(200, menus.get(id).menu) : json(404, NOT_FOUND));
      if (method === 'DELETE') return () => remove(id);
      return null;
    }
    if (host === DATA_HOST && id !== undefined && tail === 'content') {
      if (method === 'POST') return (request) => upload(id, request);
      if (method === 'GET') return () => download(id);
    }
    return null;
  }

  function list() {
    return json(200, { richmenus: [...menus.values()].map((entry) => entry.menu) });
  }

  return {
    // request: { host, method, path, headers (lower-case names), body (Buffer) }
    handle(request) {
      let segments;
      try {
        segments = request.path.split('?')[0].split('/').slice(1).map(decodeURIComponent);
      } catch {
        return json(404, NOT_FOUND);
      }
      const endpoint = route(request.host, request.method, segments);
      if (!endpoint) return json(404, NOT_FOUND);
      return authorise(request.headers) ?? endpoint(request);
    },
    reset(newTokens) {
      validTokens = new Set(newTokens ?? tokens);
      menus = new Map();
      account = DEFAULT_ACCOUNT;
      defaultMenuId = null;
      friends = new Set();
      userLinks = new Map();
      insight.reset();
    },
    // The members given replace the account's; null removes one (pictureUrl, premiumId).
    setAccount(changes) {
      account = Object.fromEntries(
        Object.entries({ ...account, ...changes }).filter(([, value]) => value !== null && value !== undefined),
      );
      return account;
    },
    // The test's own way to set (or clear, with null) the default menu, without LINE's checks.
    setDefaultMenu(id) {
      defaultMenuId = id ?? null;
      return { richMenuId: defaultMenuId };
    },
    // Replaces the users who are friends of the account; a user not listed is not one.
    setFriends(userIds) {
      if (!Array.isArray(userIds) || !userIds.every((id) => typeof id === 'string')) {
        throw new Error('friends must be a list of user IDs');
      }
      friends = new Set(userIds);
      return { friends: [...friends] };
    },
    // Links a menu to a user (or unlinks, with null) behind the tool's back, without LINE's
    // checks: a trial ended elsewhere, or a menu the tool did not link.
    setUserLink(userId, richMenuId) {
      if (typeof userId !== 'string') throw new Error('userId must be a text');
      if (richMenuId === null || richMenuId === undefined) userLinks.delete(userId);
      else userLinks.set(userId, richMenuId);
      return linksByUser();
    },
    userLinks: linksByUser,
    // The test's figures of one menu LINE has (see insight.mjs); throws for any other.
    setMenuFigures(figures) {
      const entry = menus.get(figures?.richMenuId);
      if (!entry) throw new Error(`no rich menu ${figures?.richMenuId}`);
      return insight.setFigures(entry.menu, figures);
    },
    snapshot() {
      return [...menus.values()].map(({ menu, content }) => ({
        ...menu,
        content: content && { contentType: content.contentType, bodyBase64: content.bytes.toString('base64') },
      }));
    },
  };
}
