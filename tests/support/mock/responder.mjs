// Carries out one answer on a request: the service's own or a scripted one, optionally late,
// in pieces, or broken on purpose (reset or closed before the head, reset in the middle of the
// body, never answered). Every wait is bounded.

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const DEFAULT_HANG_MS = 30_000;

function headerList(headers) {
  if (headers === undefined) return [];
  return Array.isArray(headers) ? headers : Object.entries(headers);
}

function bodyOf(answer) {
  if (answer.bodyBase64 !== undefined) return Buffer.from(answer.bodyBase64, 'base64');
  return Buffer.from(answer.body ?? '', 'utf8');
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
    case 'hang': {
      const socket = res.socket;
      hanging.add(socket);
      const timer = setTimeout(() => socket.destroy(), answer.hangMs ?? DEFAULT_HANG_MS);
      socket.once('close', () => {
        clearTimeout(timer);
        hanging.delete(socket);
      });
      return;
    }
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
