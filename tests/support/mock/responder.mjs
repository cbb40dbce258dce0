// Carries out one answer on a request: the service's own or a scripted one, optionally late,
// in pieces, or broken on purpose (reset or closed before the head, reset or stalled in the middle
// of the body, never answered). Every wait is bounded.

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const DEFAULT_HANG_MS = 30_000;

function headerList(headers) {
  if (headers === undefined) return [];
  return Array.isArray(headers) ? headers : Object.entries(headers);
}

// `padTo` fills the body with spaces up to that many bytes: JSON stays valid, and a large answer
// needs no large script.
function bodyOf(answer) {
  const body = answer.bodyBase64 !== undefined
    ? Buffer.from(answer.bodyBase64, 'base64')
    : Buffer.from(answer.body ?? '', 'utf8');
  if (!(answer.padTo > body.length)) return body;
  return Buffer.concat([body, Buffer.alloc(answer.padTo - body.length, ' ')]);
}

function flatHeaders(pairs, body, declaredLength) {
  const names = pairs.map(([name]) => name.toLowerCase());
  const flat = pairs.flatMap(([name, value]) => [name, String(value)]);
  if (!names.includes('content-length') && !names.includes('transfer-encoding')) {
    flat.push('Content-Length', String(declaredLength ?? body.length));
  }
  return flat;
}

function pieces(body, count) {
  const size = Math.max(1, Math.ceil(body.length / Math.max(1, count)));
  const parts = [];
  for (let at = 0; at < body.length; at += size) parts.push(body.subarray(at, at + size));
  return parts;
}

// Keeps the socket open without a byte more until the timer or a reset lets it go.
function hold(socket, ms, hanging) {
  hanging.add(socket);
  const timer = setTimeout(() => socket.destroy(), ms ?? DEFAULT_HANG_MS);
  socket.once('close', () => {
    clearTimeout(timer);
    hanging.delete(socket);
  });
}

// answer: the scripted answer (or {} for the service's); content(): the service's answer.
// rawSocket: the TCP socket under the TLS stream, for a hard reset. hanging: sockets held open.
export async function respond({ res, rawSocket, answer, content, hanging }) {
  const scripted = answer.status !== undefined;
  const { status, headers, body } = scripted
    ? { status: answer.status, headers: headerList(answer.headers), body: bodyOf(answer) }
    : content();
  if (answer.delayMs) await sleep(answer.delayMs);
  switch (answer.action ?? 'answer') {
    case 'reset-before-head':
      rawSocket.resetAndDestroy();
      return;
    case 'close-before-head':
      res.socket.end();
      return;
    case 'hang':
      hold(res.socket, answer.hangMs, hanging);
      return;
    case 'stall-mid-body':
      // The head and the first half of the body, then silence.
      res.writeHead(status, flatHeaders(headers, body));
      res.write(body.subarray(0, Math.floor(body.length / 2)));
      hold(res.socket, answer.hangMs, hanging);
      return;
    case 'reset-mid-body': {
      // Promise more than is sent, so the client sees the body cut short.
      res.writeHead(status, flatHeaders(headers, body, body.length + 100));
      res.write(body);
      await sleep(50);
      rawSocket.resetAndDestroy();
      return;
    }
    default: {
      res.writeHead(status, flatHeaders(headers, body));
      const parts = pieces(body, answer.pieces ?? 1);
      for (const [i, part] of parts.entries()) {
        if (i > 0 && answer.pieceDelayMs) await sleep(answer.pieceDelayMs);
        res.write(part);
      }
      res.end();
    }
  }
}
