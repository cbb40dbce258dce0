// Runs the shell blocks of docs/curl-registration.md, exactly as a user would paste them into
// bash, against the loopback Messaging API mock: the guide must register the six menus from
// the tool's bodies file, write an identifier file in the tool's own format, list and delete,
// and never let the token out of the shell variable.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { createRichMenuBody } from '../../page/core.js';
import { startLineMock } from './line-mock.mjs';

const GUIDE = readFileSync(fileURLToPath(new URL('../../docs/curl-registration.md', import.meta.url)), 'utf8');
const TOKEN = 'guide-secret-token-5f1c';
const ID_RECORD_KEYS = ['number', 'name', 'richMenuId', 'imageName', 'template', 'uploadStatus', 'createdAt'];
const STEP_LIMIT = { timeout: 60_000 };

const bashBlocks = [...GUIDE.matchAll(/```bash\n([\s\S]*?)```/g)].map((match) => match[1]);
function guideBlock(marker) {
  const found = bashBlocks.filter((block) => block.includes(marker));
  assert.equal(found.length, 1, `exactly one bash block of the guide holds ${marker}`);
  return found[0];
}
const SESSION = guideBlock('read -rs LINE_TOKEN');
const CHOICES = guideBlock('IMAGES=(');
const REGISTER = guideBlock('for n in 1 2 3 4 5 6');
const LIST = guideBlock("'.richmenus[] |");
const DELETE_FAILED = guideBlock('richmenu-ids-FAILED.json); do');
const IMAGE_NAMES = CHOICES.match(/IMAGES=\(([^)]*)\)/)[1].trim().split(/\s+/);
const TEMPLATE = CHOICES.match(/^TEMPLATE=(\S+)$/m)[1];

// Only the header matters to the service, which checks the pixel size of every upload.
function pictureBytes(name, { width, height }) {
  if (name.endsWith('.png')) {
    const png = Buffer.alloc(33);
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(png, 0);
    png.writeUInt32BE(13, 8);
    png.write('IHDR', 12, 'latin1');
    png.writeUInt32BE(width, 16);
    png.writeUInt32BE(height, 20);
    png.writeUInt8(8, 24);
    png.writeUInt8(2, 25);
    return png;
  }
  const sof = Buffer.from([0xff, 0xc0, 0x00, 0x11, 0x08, 0, 0, 0, 0, 0x03, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
  sof.writeUInt16BE(height, 5);
  sof.writeUInt16BE(width, 7);
  return Buffer.concat([Buffer.from([0xff, 0xd8]), sof, Buffer.from([0xff, 0xd9])]);
}

function bodiesFile() {
  return [1, 2, 3, 4, 5, 6].map((number) => ({
    number,
    body: createRichMenuBody({
      templateKey: TEMPLATE,
      name: `kobaro-20250131001502-${number}`,
      chatBarText: 'メニュー',
      actions: {
        A: { type: 'link', label: '予約する', value: `https://example.com/reserve/${number}` },
        B: { type: 'phone', label: '電話', value: '03-0000-0000' },
        C: { type: 'text', label: '', value: `ステータス${number}` },
      },
    }),
  }));
}

function runBash(dir, mock, script) {
  return new Promise((resolve, reject) => {
    const child = spawn('bash', ['-c', script], {
      cwd: dir,
      env: { PATH: process.env.PATH, HOME: dir, CURL_HOME: mock.curlHome, LANG: 'C.UTF-8' },
      stdio: ['pipe', 'pipe', 'pipe'],
      timeout: 45_000,
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('error', reject);
    child.on('close', (code, signal) => resolve({ code, signal, stdout, stderr }));
    // What the user pastes at the hidden prompt of `read -rs`.
    child.stdin.end(`${TOKEN}\n`);
  });
}

function filesHoldingToken(dir) {
  const hits = [];
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (readFileSync(path).includes(TOKEN)) hits.push(path);
    }
  };
  walk(dir);
  return hits;
}

describe('the manual registration guide', STEP_LIMIT, () => {
  let root;
  let mock;
  let dir;
  let bodies;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), 'curl-guide-'));
    mock = await startLineMock({ dir: root, token: TOKEN });
  });
  after(async () => {
    await mock?.stop();
    rmSync(root, { recursive: true, force: true });
  });
  beforeEach(async (t) => {
    dir = mkdtempSync(join(root, 'work-'));
    bodies = bodiesFile();
    writeFileSync(join(dir, 'richmenu-bodies.json'), JSON.stringify(bodies, null, 2));
    IMAGE_NAMES.forEach((name) => writeFileSync(join(dir, name), pictureBytes(name, { width: 2500, height: 1686 })));
    // Menus left over from an earlier case would show up in the list and delete checks.
    for (const menu of await mock.menus()) assert.fail(`menu left at the mock: ${menu.richMenuId} (${t.name})`);
  });

  test('registers six menus, writes richmenu-ids.json in the tool format, and lists them', async () => {
    const started = Date.now();
    const run = await runBash(dir, mock, [SESSION, CHOICES, REGISTER, LIST].join('\n'));
    assert.equal(run.code, 0, run.stderr);

    const menus = await mock.menus();
    assert.equal(menus.length, 6);
    const text = readFileSync(join(dir, 'richmenu-ids.json'), 'utf8');
    assert.ok(!text.endsWith('\n'), 'no line break after the closing bracket');
    const ids = JSON.parse(text);
    assert.equal(text, JSON.stringify(ids, null, 2), 'two-space JSON text');
    assert.deepEqual(ids.map((record) => record.number), [1, 2, 3, 4, 5, 6]);
    ids.forEach((record, index) => {
      assert.deepEqual(Object.keys(record), ID_RECORD_KEYS);
      const menu = menus.find((candidate) => candidate.richMenuId === record.richMenuId);
      assert.ok(menu, `menu ${record.richMenuId} exists`);
      const { richMenuId, content, ...sent } = menu;
      assert.deepEqual(sent, bodies[index].body, `status ${index + 1} was created from its body`);
      assert.equal(record.name, bodies[index].body.name);
      assert.equal(record.imageName, IMAGE_NAMES[index]);
      assert.equal(record.template, TEMPLATE);
      assert.equal(record.uploadStatus, 'ready');
      assert.match(record.createdAt, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
      const createdAt = Date.parse(record.createdAt);
      assert.ok(createdAt >= started - 1_000 && createdAt <= Date.now() + 1_000, record.createdAt);
      const picture = readFileSync(join(dir, IMAGE_NAMES[index]));
      assert.equal(content.contentType, IMAGE_NAMES[index].endsWith('.png') ? 'image/png' : 'image/jpeg');
      assert.ok(Buffer.from(content.bodyBase64, 'base64').equals(picture), `picture ${index + 1} uploaded whole`);
    });

    const listed = run.stdout.split('\n').filter((line) => line.startsWith('richmenu-'));
    assert.deepEqual(listed.sort(), ids.map((record) => `${record.richMenuId}\t${record.name}`).sort());
    assert.ok(!run.stdout.includes(TOKEN) && !run.stderr.includes(TOKEN), 'the token is never printed');
    assert.deepEqual(filesHoldingToken(dir), []);
    for (const request of await mock.requests()) {
      if (request.path.startsWith('/v2/bot/richmenu')) {
        assert.ok(request.headers.some(([name, value]) => name.toLowerCase() === 'authorization' && value === `Bearer ${TOKEN}`));
      }
    }

    // Clean up through the guide's own delete command for a failure file of the same form.
    writeFileSync(join(dir, 'richmenu-ids-FAILED.json'), text);
    const cleanup = await runBash(dir, mock, [SESSION, DELETE_FAILED].join('\n'));
    assert.equal(cleanup.code, 0, cleanup.stderr);
    assert.deepEqual(await mock.menus(), []);
  });

  test('stops at a refused picture, keeps the created ids in the failure file, and deletes them', async () => {
    const third = IMAGE_NAMES[2];
    writeFileSync(join(dir, third), pictureBytes(third, { width: 2500, height: 843 }));
    const run = await runBash(dir, mock, [SESSION, CHOICES, REGISTER].join('\n'));
    assert.match(run.stdout, /The image size is not allowed for richmenu/);
    assert.match(run.stdout, /ステータス3 で停止しました/);
    assert.ok(!existsSync(join(dir, 'richmenu-ids.json')));

    const failed = JSON.parse(readFileSync(join(dir, 'richmenu-ids-FAILED.json'), 'utf8'));
    assert.deepEqual(failed.map((record) => [record.number, record.uploadStatus]), [[1, 'ready'], [2, 'ready'], [3, 'created']]);
    assert.deepEqual((await mock.menus()).map((menu) => menu.richMenuId).sort(), failed.map((record) => record.richMenuId).sort());

    const cleanup = await runBash(dir, mock, [SESSION, DELETE_FAILED].join('\n'));
    assert.equal(cleanup.code, 0, cleanup.stderr);
    assert.deepEqual(await mock.menus(), []);
    assert.equal(cleanup.stdout.split('\n').filter((line) => line.startsWith('Deleted: ')).length, 3);
  });

  test('creates nothing and writes no file when LINE refuses the token', async () => {
    const run = await runBash(dir, mock, [SESSION.replace('read -rs LINE_TOKEN', 'read -rs LINE_TOKEN; LINE_TOKEN=wrong'), CHOICES, REGISTER].join('\n'));
    assert.match(run.stdout, /invalid token/);
    assert.match(run.stdout, /ステータス1 で停止しました。作成されたリッチメニューはありません。/);
    assert.deepEqual(readdirSync(dir).filter((name) => name.startsWith('richmenu-ids')), []);
    assert.deepEqual(await mock.menus(), []);
  });
});
