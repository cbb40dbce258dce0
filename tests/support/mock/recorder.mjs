// Keeps what reached the mock: every request with its head exactly as sent on the wire
// (header values are not trimmed there, unlike in Node's parsed headers) and its body bytes,
// and every CONNECT that reached the proxy.

export function createRecorder() {
  let requests = [];
  let connects = [];
  let waiters = [];
  let connectionCount = 0;
  const connections = new WeakMap();

  function notify() {
    waiters = waiters.filter((waiter) => !waiter());
  }

  return {
    // Captures the decrypted bytes of a TLS connection, so each request's raw head can be cut out.
    watch(socket) {
      const state = { id: ++connectionCount, chunks: [] };
      connections.set(socket, state);
      socket.on('data', (chunk) => state.chunks.push(chunk));
    },
    // Called once the request's body has been read in full, when its bytes have all been seen.
    record(req, body) {
      const state = connections.get(req.socket);
      let rawHead = null;
      if (state) {
        const pending = Buffer.concat(state.chunks);
        const end = pending.indexOf('\r\n\r\n');
        if (end >= 0) {
          rawHead = pending.subarray(0, end + 4).toString('latin1');
          state.chunks = [pending.subarray(Math.min(pending.length, end + 4 + body.length))];
        }
      }
      const headers = [];
      for (let i = 0; i < req.rawHeaders.length; i += 2) headers.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
      requests.push({
        seq: requests.length + 1,
        time: Date.now(),
        connection: state?.id ?? null,
        localPort: req.socket.localPort,
        servername: req.socket.servername ?? null,
        tlsProtocol: req.socket.getProtocol?.() ?? null,
        httpVersion: req.httpVersion,
        method: req.method,
        path: req.url,
        headers,
        rawHead,
        bodyBase64: body.toString('base64'),
      });
      notify();
    },
    recordConnect(target) {
      connects.push({ seq: connects.length + 1, time: Date.now(), target });
    },
    list() {
      return { requests, connects };
    },
    // Resolves true once `count` requests are recorded, false after `timeoutMs`.
    waitFor(count, timeoutMs) {
      if (requests.length >= count) return Promise.resolve(true);
      return new Promise((resolve) => {
        const timer = setTimeout(() => resolve(false), timeoutMs);
        waiters.push(() => {
          if (requests.length < count) return false;
          clearTimeout(timer);
          resolve(true);
          return true;
        });
      });
    },
    reset() {
      requests = [];
      connects = [];
    },
  };
}
