// Calls straight into the mock's Messaging API service, as the tool's client would make them over
// HTTPS, for the suites that check the mock against LINE's documented behaviour.

export const TOKEN = 'test-token';

// One request; answers its status and its body read as JSON (null when empty). `token` null sends
// no Authorization header.
export function callService(service, method, path, { host = 'api.line.me', body = Buffer.alloc(0), type, token = TOKEN } = {}) {
  const headers = { ...(token === null ? {} : { authorization: `Bearer ${token}` }), ...(type ? { 'content-type': type } : {}) };
  const answer = service.handle({ host, method, path, headers, body });
  return { status: answer.status, body: answer.body.length ? JSON.parse(answer.body.toString('utf8')) : null };
}

// The first bytes of a PNG of that size: as much as the mock reads of an uploaded picture.
export function pngHead(width, height) {
  const head = Buffer.alloc(24);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(head);
  head.write('IHDR', 12, 'latin1');
  head.writeUInt32BE(width, 16);
  head.writeUInt32BE(height, 20);
  return head;
}
