// The application killed outright part-way through a registration, once right after each of its
// twelve answers from LINE, then started again: every time exactly one FAILED file is left,
// naming every menu LINE holds with the state it reached, no journal stays behind, and the
// registration log names the file in one line.
//
// The kill lands at a known point: the mock holds the call after the k-th one unanswered, and
// that call is only sent once the page has put the k-th answer into the journal. After the
// twelfth answer the page's next call is the history file's write, which the drill holds in the
// page instead.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fillRegistrationForm, logText, makeHome, saveFolder, testableBinary, writeStatusPictures } from './app.mjs';
import { startMock } from './mock.mjs';
import { applicationPid } from './processes.mjs';
import { startSession } from './webdriver.mjs';

const TOKEN = 'e2e-journal-token';
const FLOW_WAIT_MS = 60_000;
const LINE_OK = 'LINE側の確認OK: 6件（登録先: コバロ テスト店）';
const RECOVERED = '前回の登録が途中で終了していたため、作成済みIDを保存しました: ';
const CALLS = 12;

// Holds every later write of an output file: the page's fetch to the bridge never returns.
const HOLD_OUTPUT_WRITES = `
  const send = window.fetch.bind(window);
  window.__heldWrites = 0;
  window.fetch = (url, options) => {
    // The ids files only: the settings a run keeps are written before its first creation.
    if (typeof options?.body === 'string' && options.body.includes('"command":"write_output_file"') && options.body.includes('"filename":"richmenu-ids-')) {
      window.__heldWrites += 1;
      return new Promise(() => {});
    }
    return send(url, options);
  };`;

describe('a registration killed after each answer', { timeout: 1_500_000 }, () => {
  let mock;
  let home;
  let pictures;
  let app;

  const openApp = async () => {
    app = await startSession(testableBinary, { XDG_CONFIG_HOME: '', ...mock.env, HOME: home });
    await app.waitFor("return document.getElementById('runtimeStatus')?.textContent !== 'Runtime: checking...'", {
      timeoutMs: FLOW_WAIT_MS,
    });
  };

  before(async () => {
    mock = await startMock({ token: TOKEN });
    home = makeHome();
    pictures = fs.mkdtempSync(path.join(home, 'pictures-'));
    writeStatusPictures(pictures);
    await openApp();
  });
  after(async () => {
    await app?.close();
    await mock?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  // The registration asks LINE to check its six bodies before its first creation; those calls
  // are not among the twelve the kill follows.
  const VALIDATIONS = 6;

  async function passPreCheck() {
    await fillRegistrationForm(app, TOKEN, pictures, { timeoutMs: FLOW_WAIT_MS });
    await app.execute("document.getElementById('validateButton').click()");
    await app.waitFor(`return document.getElementById('logOutput').textContent.endsWith(${JSON.stringify(`${LINE_OK}\n`)})`, {
      timeoutMs: FLOW_WAIT_MS,
    });
  }

  for (let k = 1; k <= CALLS; k += 1) {
    test(`killed after answer ${k} of ${CALLS}`, { timeout: 180_000 }, async () => {
      await mock.reset();
      await passPreCheck();
      const sentBefore = (await mock.requests()).length;
      if (k < CALLS) {
        // A held answer with a status of its own: LINE's service never sees the held call.
        await mock.script({
          pathPrefix: '/v2/bot/richmenu',
          answers: [{ repeat: VALIDATIONS + k }, { status: 200, action: 'hang', hangMs: 60_000 }],
        });
      } else {
        await app.execute(HOLD_OUTPUT_WRITES);
      }
      await app.execute("document.getElementById('registerButton').click()");
      if (k < CALLS) {
        assert.equal(await mock.waitForRequests(sentBefore + VALIDATIONS + k + 1, FLOW_WAIT_MS), true, `call ${k + 1} was sent`);
      } else {
        await app.waitFor('return window.__heldWrites === 1', { timeoutMs: FLOW_WAIT_MS });
      }
      const pid = applicationPid(testableBinary, home);
      assert.ok(pid, 'the application runs');
      process.kill(pid, 'SIGKILL');
      await app.close();

      await openApp();
      const folder = saveFolder(home);
      const line = await app.waitFor(
        `return document.getElementById('logOutput').textContent.split('\\n').find((l) => l.startsWith(${JSON.stringify(RECOVERED)}))`,
      );
      const [kept, ...files] = fs.readdirSync(folder).sort();
      assert.equal(files.length, 1, files.join(', '));
      const [failedName] = files;
      assert.equal(kept, failedName.replace('richmenu-ids-FAILED-', 'richmenu-config-'));
      assert.match(failedName, /^richmenu-ids-FAILED-\d{14}\.json$/);
      assert.equal(line, `${RECOVERED}${path.join(folder, failedName)}`);
      assert.equal((await logText(app)).split('\n').filter((l) => l.startsWith(RECOVERED)).length, 1);

      const records = JSON.parse(fs.readFileSync(path.join(folder, failedName), 'utf8'));
      const menus = await mock.menus();
      assert.equal(menus.length, Math.ceil(k / 2));
      assert.deepEqual(
        records.map(({ richMenuId, uploadStatus }) => [richMenuId, uploadStatus]),
        menus.map((menu) => [menu.richMenuId, menu.content ? 'ready' : 'created']),
      );
      assert.equal(failedName, `richmenu-ids-FAILED-${records[0].name.split('-')[1]}.json`);
      // The next round starts from an empty folder.
      for (const name of [kept, failedName]) fs.rmSync(path.join(folder, name));
    });
  }
});
