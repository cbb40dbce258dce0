// The plain-HTTP loopback port through which tests steer the mock, and an HTTP CONNECT proxy on
// the same port (tunnels to loopback only) so that proxy settings can be seen to take effect.
//
//   GET  /control/health          {"ok":true}
//   POST /control/script          {method?, host?, path?, pathPrefix?, barrier?, answers:[...]}
//   GET  /control/requests        {"requests":[...], "connects":[...]}
//   POST /control/wait-requests   {count, timeoutMs} -> {"reached":bool}
//   GET  /control/menus           {"menus":[...]} with uploaded content as base64
//   POST /control/account         {displayName?, basicId?, ...} changes the account that
//                                 /v2/bot/info describes (null removes a member) until reset
//   POST /control/default-menu    {richMenuId} sets the account's default menu (null clears it)
//   POST /control/users           {friends: ["U…", …]} replaces the users who are friends of the
//                                 account (default none): linking a menu to anyone else answers
//                                 200 {} and links nothing, as LINE does
//   POST /control/user-links      {userId, richMenuId} links that menu to the user behind the
//                                 tool's back (null unlinks); answers the links as GET does
//   GET  /control/user-links      {"U…": "richMenuId", …}: the menu linked to each user
//   POST /control/menu-figures    {richMenuId, withheld?, days?: [{date: "yyyyMMdd",
//                                 impression?: {count, uniqueUsers}, clicks?: [{count,
//                                 uniqueUsers}, ...]}]} replaces the statistics of a menu the
//                                 mock has (clicks[i] are those of its areas[i]; what is not
//                                 given counts 0); withheld: true makes both reports answer
//                                 only {richMenuId}; 400 {error} for an unknown menu or bad
//                                 figures (see mock/insight.mjs)
//   POST /control/reset           {tokens?} clears scripts, records, rich menus and their
//                                 figures, friends and user links, and drops connections left
//                                 hanging
//
// A script matches requests by method, host (the Host header without port), exact path or path
// prefix; each match takes its next answer. With `barrier: n` each request waits (at most
// `barrierTimeoutMs`, default 5000, else 503) until n requests of the script are waiting.
// An answer:
//   status, headers ({name: value} or [[name, value]]), body (UTF-8) or bodyBase64
//                   a scripted answer; without `status` the service answers, and acts on the
//                   request before any `action` below breaks its answer: {action: "reset-mid-body"}
//                   on a creation makes the menu and loses the answer that names it
//   delayMs         wait before the head
//   pieces, pieceDelayMs   the body in that many writes, with pauses between
//   action          "answer" (default), "reset-before-head", "close-before-head",
//                   "reset-mid-body" (head promising 100 bytes more than sent, then a TCP reset),
//                   "hang" (never answered; the socket is closed after hangMs, default 30000)
//   repeat          use this answer for that many requests
//   rateLimited     true: LINE's 429 answer {"message":"Too Many Requests"} (instead of status,
//                   headers and body)
// A request record: seq, time, connection, localPort, servername (SNI), tlsProtocol,
// httpVersion, method, path, headers ([[name, value]] as parsed), rawHead (the request line and
// headers exactly as received, Latin-1), bodyBase64.
import http from 'node:http';
import net from 'node:net';

const MAX_WAIT_MS = 60_000;

function readJson(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('error', reject);
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      try {
        resolve(text === '' ? {} : JSON.parse(text));
      } catch (error) {
        reject(error);
      }
    });
  });
}

// Each answer ends its connection. A kept connection that this server closes after its idle time
// while the test's process is busy (reading a picture with OCR blocks it for seconds) would be
// taken for the test's next call and fail it with "other side closed".
function send(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), Connection: 'close' });
  res.end(body);
}

function tunnel(req, client, head, recorder) {
  recorder.recordConnect(req.url);
  const [host, port] = [req.url.slice(0, req.url.lastIndexOf(':')), Number(req.url.split(':').pop())];
  if (host !== '127.0.0.1' && host !== 'localhost') {
    client.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n');
    return;
  }
  const upstream = net.connect(port, '127.0.0.1', () => {
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  const close = () => {
    upstream.destroy();
    client.destroy();
  };
  upstream.on('error', () => client.end('HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n'));
  client.on('error', close);
  client.on('close', close);
}

export function createControlServer({ service, scripts, recorder, hanging }) {
  const routes = {
    'GET /control/health': async () => ({ ok: true }),
    'POST /control/script': async (body) => ({ queued: scripts.add(body) }),
    'GET /control/requests': async () => recorder.list(),
    'POST /control/wait-requests': async (body) => ({
      reached: await recorder.waitFor(body.count ?? 1, Math.min(body.timeoutMs ?? 5000, MAX_WAIT_MS)),
    }),
    'GET /control/menus': async () => ({ menus: service.snapshot() }),
    'POST /control/account': async (body) => ({ account: service.setAccount(body) }),
    'POST /control/default-menu': async (body) => service.setDefaultMenu(body.richMenuId),
    'POST /control/users': async (body) => service.setFriends(body.friends),
    'POST /control/user-links': async (body) => service.setUserLink(body.userId, body.richMenuId),
    'GET /control/user-links': async () => service.userLinks(),
    'POST /control/menu-figures': async (body) => service.setMenuFigures(body),
    'POST /control/reset': async (body) => {
      scripts.reset();
      recorder.reset();
      service.reset(body.tokens);
      for (const socket of hanging) socket.destroy();
      return {};
    },
  };
  const server = http.createServer(async (req, res) => {
    const route = routes[`${req.method} ${req.url}`];
    if (!route) return send(res, 404, { error: `no control route ${req.method} ${req.url}` });
    try {
      send(res, 200, await route(await readJson(req)));
    } catch (error) {
      send(res, 400, { error: error.message });
    }
  });
  server.on('connect', (req, client, head) => tunnel(req, client, head, recorder));
  return server;
}
