// The picture helper failing under the real window: a fit whose helper is killed (SIGKILL from
// the test), one whose picture makes the helper pass its memory limit (lowered through the
// testable program's seam) and one that the crash seam makes the helper crash each answer
// "画像を処理できませんでした: …" within 10 s, while a registration runs against the mock. The
// window stays up, the editor keeps what the user entered, the registration completes, and the
// next fit succeeds.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeInterlacedPng } from '../browser/png.mjs';
import { clickInView, closeAppAndMock, fillRegistrationForm, openAppWithMock, testableBinary, writeStatusPictures } from './app.mjs';

const TEST_TIMEOUT = { timeout: 300_000 };
const FLOW_WAIT_MS = 120_000;
const ANSWER_WITHIN_MS = 10_000;
const CRASH_MARKER = 'KOBARO-TEST-CRASH';
const PRECHECK_OK = '事前チェックOKです。6種類のステータス画像・共通設定・状態別設定を確認しました。';
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const DONE_NOTE = '既存メニューは削除していません。新しいIDをコバロへ反映し、実機確認後に削除してください。';
const UPLOAD_DELAY_MS = 2_500;

const convert = (args) => execFileSync('convert', args, { timeout: 180_000 });

// The same JPEG whose frame header announces another size.
function announcingSize(jpeg, width, height) {
  for (let i = 2; i + 8 < jpeg.length; i += 1) {
    if (jpeg[i] === 0xff && (jpeg[i + 1] === 0xc0 || jpeg[i + 1] === 0xc2)) {
      const out = Buffer.from(jpeg);
      out.writeUInt16BE(height, i + 5);
      out.writeUInt16BE(width, i + 7);
      return out;
    }
  }
  throw new Error('no frame header');
}

// The helper processes that this test's application started: their parent is the testable
// program of this build.
function helperPids() {
  const program = fs.realpathSync(testableBinary);
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (!stat.includes('(kobaro-picture-') || fields[0] === 'Z') continue;
      if (fs.readlinkSync(`/proc/${fields[1]}/exe`) === program) pids.push(Number(entry));
    } catch {
      // A process that ended while it was read.
    }
  }
  return pids;
}

describe('the picture helper failing while the window works', { timeout: 900_000 }, () => {
  let mock;
  let app;
  let pictures;

  before(async () => {
    ({ mock, app } = await openAppWithMock((home) => {
      const folder = path.join(home, 'pictures');
      writeStatusPictures(folder, (index) => ({ shade: 0x28 * (index + 1) }));
      convert(['-size', '1200x800', 'gradient:#2a6f97-#f4a261', '-quality', '90', path.join(folder, 'photo.jpg')]);
      convert(['-size', '64x48', 'xc:#06c755', '-interlace', 'JPEG', path.join(folder, 'small-progressive.jpg')]);
      pictures = {
        folder,
        // Decoded whole before it can be shrunk: seconds of work for the helper.
        slow: makeInterlacedPng({ width: 10000, height: 10000, shade: 0x6f }),
        photo: fs.readFileSync(path.join(folder, 'photo.jpg')),
        // 10000x10000 announced: the JPEG library asks for the coefficients of all of it at once.
        huge: announcingSize(fs.readFileSync(path.join(folder, 'small-progressive.jpg')), 10000, 10000),
        crash: Buffer.concat([Buffer.from(CRASH_MARKER), Buffer.from(' and then anything')]),
      };
      return { KOBARO_TEST_PICTURE_CRASH: CRASH_MARKER, KOBARO_TEST_PICTURE_MEMORY_MIB: '200' };
    }));
  });
  after(() => closeAppAndMock({ app, mock }));

  // Starts a fit from the page (the picture crosses as a typed array, as the page sends one)
  // and answers its number; `fitAnswer` waits for what it answered.
  let fits = 0;
  async function startFit(bytes) {
    const id = (fits += 1);
    await app.execute(
      `const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
       window.__fits = window.__fits || {};
       window.__fits[arguments[0]] = { started: performance.now() };
       window.__KOBARO__.core.invoke('fit_rich_menu_image', { imageBytes: bytes, fit: 'cover', background: '#ffffff' })
         .then((answer) => { window.__fits[arguments[0]].answer = { ok: answer.width + 'x' + answer.height }; },
               (error) => { window.__fits[arguments[0]].answer = { error: String(error) }; })
         .finally(() => { window.__fits[arguments[0]].ms = performance.now() - window.__fits[arguments[0]].started; });`,
      id,
      bytes.toString('base64'),
    );
    return id;
  }
  async function fitAnswer(id, timeoutMs) {
    await app.waitFor(`return window.__fits[${id}].ms !== undefined`, { timeoutMs });
    return app.execute(`return window.__fits[${id}]`);
  }
  const editorState = () =>
    app.execute(`return {
      token: document.getElementById('tokenInput').value,
      label: document.querySelector('[data-action-label="A"]').value,
      link: document.querySelector('[data-action-value="A"]').value,
      pictures: [...document.querySelectorAll('#imageList .status')].map((status) => status.textContent),
    }`);

  test('killed, out of memory and crashed: each answers in time and the next fit succeeds', TEST_TIMEOUT, async () => {
    await fillRegistrationForm(app, mock.token, pictures.folder, { timeoutMs: FLOW_WAIT_MS });
    const before = await editorState();
    await clickInView(app, '#validateButton');
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${PRECHECK_OK}\n${LINE_OK}\n`)})`, {
      timeoutMs: FLOW_WAIT_MS,
    });
    // Every upload waits at LINE, so that the registration runs through all three failures.
    await mock.script({
      method: 'POST',
      host: 'api-data.line.me',
      pathPrefix: '/v2/bot/richmenu/',
      answers: [{ delayMs: UPLOAD_DELAY_MS, repeat: 6 }],
    });
    await clickInView(app, '#registerButton');

    const warm = await fitAnswer(await startFit(pictures.photo), FLOW_WAIT_MS);
    assert.deepEqual(warm.answer, { ok: '2500x1686' });
    const [helper] = helperPids();
    assert.ok(helper, 'a helper runs once a picture was fitted');

    // Killed mid-fit.
    // Stopped at once, so that however fast this machine decodes, the call is still out when the
    // helper dies.
    const killed = await startFit(pictures.slow);
    process.kill(helper, 'SIGSTOP');
    assert.equal(await app.execute(`return window.__fits[${killed}].ms`), null, 'the fit ended before the kill');
    const registering = await app.execute(`return !document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${DONE_NOTE}\n`)})`);
    assert.ok(registering, 'the registration still runs when the helper is killed');
    process.kill(helper, 'SIGKILL');
    const cases = [
      { name: 'killed', answer: await fitAnswer(killed, ANSWER_WITHIN_MS), reason: '異常終了しました' },
      { name: 'memory', answer: await fitAnswer(await startFit(pictures.huge), ANSWER_WITHIN_MS), reason: 'メモリの上限を超えました' },
      { name: 'crash', answer: await fitAnswer(await startFit(pictures.crash), ANSWER_WITHIN_MS), reason: '異常終了しました' },
    ];
    for (const { name, answer, reason } of cases) {
      assert.deepEqual(answer.answer, { error: `画像を処理できませんでした: ${reason}` }, name);
      assert.ok(answer.ms < ANSWER_WITHIN_MS, `${name}: ${answer.ms} ms`);
      const next = await fitAnswer(await startFit(pictures.photo), FLOW_WAIT_MS);
      assert.deepEqual(next.answer, { ok: '2500x1686' }, `the fit after ${name}`);
    }
    assert.equal(helperPids().includes(helper), false, 'the killed helper was replaced');

    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${DONE_NOTE}\n`)})`, {
      timeoutMs: FLOW_WAIT_MS,
    });
    const menus = await mock.menus();
    assert.equal(menus.length, 6);
    assert.ok(menus.every((menu) => menu.content?.contentType === 'image/png'));
    assert.deepEqual(await editorState(), before);
  });
});
