#!/usr/bin/env node
// A loopback HTTPS mock of the LINE Messaging API for tests and benchmarks.
//
//   node mock-line-api.mjs --certs DIR [--token TOKEN]... [--exit-with-stdin]
//
// DIR holds the certificates made by make-test-certs.sh. The mock listens on 127.0.0.1 only:
//   port           both api.line.me and api-data.line.me; the certificate follows the SNI name
//                  and requests are routed by their Host header (clients reach it by mapping
//                  both names to this port, e.g. libcurl's connect-to)
//   untrustedPort  the same service behind a certificate of an authority nobody trusts
//   wrongHostPort  the same service behind a trusted certificate for another host name
//   controlPort    plain HTTP: the control API (see mock/control.mjs) and a CONNECT proxy
// When ready it prints the ports as one JSON line on stdout. Valid tokens default to
// "test-token". With --exit-with-stdin it ends when its standard input closes, so a crashed
// parent leaves nothing behind.
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import tls from 'node:tls';
import { parseArgs } from 'node:util';
import { createControlServer } from './mock/control.mjs';
import { API_HOST, DATA_HOST, createLineService } from './mock/line-service.mjs';
import { createRecorder } from './mock/recorder.mjs';
import { respond } from './mock/responder.mjs';
import { createScripts } from './mock/scripts.mjs';

const MAX_BODY_BYTES = 16 * 1024 * 1024;

const { values: options } = parseArgs({
  options: {
    certs: { type: 'string' },
    token: { type: 'string', multiple: true, default: ['test-token'] },
    'exit-with-stdin': { type: 'boolean', default: false },
  },
});
if (!options.certs) {
  console.error('usage: mock-line-api.mjs --certs DIR [--token TOKEN]... [--exit-with-stdin]');
  process.exit(2);
}

const pair = (name) => ({
  key: fs.readFileSync(path.join(options.certs, `${name}.key`)),
  cert: fs.readFileSync(path.join(options.certs, `${name}.pem`)),
});

const service = createLineService({ tokens: options.token });
const scripts = createScripts();
const recorder = createRecorder();
const hanging = new Set();

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) req.destroy(new Error('request body too large'));
      else chunks.push(chunk);
    });
    req.on('error', reject);
    req.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

function serve(tlsOptions) {
  const rawSockets = new Map();
  const server = https.createServer({ ...tlsOptions, minVersion: 'TLSv1.2' }, async (req, res) => {
    try {
      const body = await readBody(req);
      recorder.record(req, body);
      const request = {
        host: (req.headers.host ?? '').replace(/:\d+$/, ''),
        method: req.method,
        path: req.url,
        headers: req.headers,
        body,
      };
      const taken = scripts.take(request);
      if (taken && !(await taken.ready)) {
        res.writeHead(503, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ message: 'mock: barrier not reached in time' }));
        return;
      }
      const rawSocket = rawSockets.get(`${req.socket.remoteAddress}:${req.socket.remotePort}`);
      await respond({ res, rawSocket, answer: taken?.answer ?? {}, content: () => service.handle(request), hanging });
    } catch (error) {
      console.error(`mock: ${error.message}`);
      res.destroy();
    }
  });
  server.on('connection', (socket) => {
    const key = `${socket.remoteAddress}:${socket.remotePort}`;
    rawSockets.set(key, socket);
    socket.once('close', () => rawSockets.delete(key));
  });
  server.on('secureConnection', (socket) => recorder.watch(socket));
  server.on('tlsClientError', () => {});
  return server;
}

const listen = (server) =>
  new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });

const api = pair('api');
const contexts = {
  [API_HOST]: tls.createSecureContext(api),
  [DATA_HOST]: tls.createSecureContext(pair('data')),
};
const main = serve({ ...api, SNICallback: (name, done) => done(null, contexts[name] ?? contexts[API_HOST]) });
const untrusted = serve(pair('untrusted'));
const wrongHost = serve(pair('wrong-host'));
const control = createControlServer({ service, scripts, recorder, hanging });

const ports = {
  port: await listen(main),
  untrustedPort: await listen(untrusted),
  wrongHostPort: await listen(wrongHost),
  controlPort: await listen(control),
};
process.stdout.write(`${JSON.stringify(ports)}\n`);

process.on('SIGTERM', () => process.exit(0));
process.on('SIGINT', () => process.exit(0));
if (options['exit-with-stdin']) {
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('close', () => process.exit(0));
  process.stdin.resume();
}
