// The application's own font configuration (fonts.conf beside the program): the web process uses
// it, the page's three families of other platforms stand for themselves alone while every other
// name is configured as the base configures it, and the page looks exactly as it does under the
// system's configuration. The base is the system's, or the one the user's environment names: a
// user's font set-up without a Japanese face still has none, and the picture maker says so.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { clickInView, openApp, setShopLink, testableBinary } from './app.mjs';
import { startEnvironmentOf, webProcessesOf } from './processes.mjs';

const configuration = path.join(path.dirname(testableBinary), 'fonts.conf');
const TITLE = 'コバロ LINE設定ツール';
const FACE_MISSING = '日本語フォント（Noto Sans CJK JP）が見つからないため、画像をつくれません。fonts-noto-cjk をインストールしてください';
const WAIT_MS = 60_000;

// A pattern as fontconfig configures it before a search, under `file` or the system's configuration.
function configuredPattern(pattern, file) {
  const env = { ...process.env };
  if (file) env.FONTCONFIG_FILE = file;
  else delete env.FONTCONFIG_FILE;
  return execFileSync('fc-pattern', ['--config', pattern], { env, encoding: 'utf8' });
}

const familiesOf = (configured) => configured.match(/^\s*family: (.*)$/m)[1];

// The application's window as the X server shows it, once it has settled: the overlay scroll bar
// shows for a moment after the page has loaded and then fades out. (WebDriver's screenshot waits
// for the view's next frame, which an idle page never draws.)
async function settledWindowPicture(file) {
  const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', TITLE], { encoding: 'utf8' })
    .trim()
    .split('\n')[0];
  const pixels = () => execFileSync('import', ['-window', window, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
  let previous = pixels();
  for (let attempt = 0; attempt < 30; attempt += 1) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    const current = pixels();
    if (current.equals(previous)) {
      execFileSync('import', ['-window', window, file]);
      return;
    }
    previous = current;
  }
  throw new Error('the window never settled');
}

// The font configuration each web process of `app` was started with.
function webProcessConfigurations(app) {
  const webProcesses = webProcessesOf(app.driverProcess.pid);
  assert.ok(webProcesses.length > 0, 'no web process found');
  return [...new Set(webProcesses.map((pid) => startEnvironmentOf(pid).FONTCONFIG_FILE))];
}

// Draws the page and saves the settled window as `file`; answers the font configurations its web
// processes were started with.
async function drawPage(file, options) {
  const app = await openApp({}, options);
  try {
    await app.evaluate('await document.fonts.ready;');
    await settledWindowPicture(file);
    return webProcessConfigurations(app);
  } finally {
    await app.close();
  }
}

describe('the font configuration', { timeout: 420_000 }, () => {
  let folder;
  before(() => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kobaro-fonts-'));
  });
  after(() => {
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('lies beside the program', () => {
    assert.ok(fs.statSync(configuration).isFile());
  });

  test('stands each family of other platforms for itself alone, and changes no other name', () => {
    const styles = ['', ':weight=bold', ':weight=black', ':lang=ja', ':weight=extrabold:lang=ja'];
    for (const [pattern, family] of [['\\-apple\\-system', '"-apple-system"(s)'],
      ['BlinkMacSystemFont', '"BlinkMacSystemFont"(s)'], ['Segoe UI', '"Segoe UI"(s)']]) {
      for (const style of styles) {
        assert.equal(familiesOf(configuredPattern(pattern + style, configuration)), family, pattern + style);
        // The system widens it into a list of faces to try.
        assert.notEqual(familiesOf(configuredPattern(pattern + style)), family, pattern + style);
      }
    }
    for (const pattern of ['system\\-ui', 'sans\\-serif', 'Sans', 'DejaVu Sans', 'Noto Sans CJK JP', 'monospace']) {
      for (const style of styles) {
        assert.equal(configuredPattern(pattern + style, configuration), configuredPattern(pattern + style), pattern + style);
      }
    }
  });

  test("reaches the web process from the program's folder when the environment names no configuration", async () => {
    for (const value of [undefined, '', configuration]) {
      const app = await openApp(value === undefined ? {} : { FONTCONFIG_FILE: value });
      try {
        assert.deepEqual(webProcessConfigurations(app), [configuration], JSON.stringify(value));
      } finally {
        await app.close();
      }
    }
  });

  // The picture maker's answer once it has drawn its preview, and what "この6枚を使う" then says.
  async function makerAnswers(app) {
    await setShopLink(app);
    await clickInView(app, '#pictureMakerButton');
    await app.waitFor("return document.querySelector('[data-picture-maker]')?.open === true", { timeoutMs: WAIT_MS });
    const preview = await app.text('[data-maker-message]');
    await clickInView(app, '[data-maker-use]');
    await app.waitFor("return document.querySelector('[data-maker-message]').className !== 'maker-message busy'", { timeoutMs: WAIT_MS });
    return { preview, use: await app.text('[data-maker-message]') };
  }

  const cardStatuses = (app) => app.execute("return Array.from(document.querySelectorAll('#imageList .status'), (line) => line.textContent)");

  test('builds on the configuration the environment names, so that its fonts are the page\'s', async () => {
    // The user's own set-up, in a folder whose name the configuration's XML must escape.
    const users = path.join(folder, 'my fonts & <set>');
    const runtime = path.join(folder, 'runtime');
    fs.mkdirSync(users);
    fs.mkdirSync(runtime, { mode: 0o700 });
    const cases = [
      {
        name: 'latin-only.conf',
        text: `<?xml version="1.0"?>\n<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>${path.join(folder, 'cache')}</cachedir>\n</fontconfig>\n`,
        maker: { preview: FACE_MISSING, use: FACE_MISSING },
      },
      {
        name: 'system-and-more.conf',
        text: '<?xml version="1.0"?>\n<fontconfig>\n  <include>/etc/fonts/fonts.conf</include>\n</fontconfig>\n',
        maker: { preview: '', use: '6枚の画像を4. ステータス画像に設定しました。' },
      },
    ];
    for (const { name, text, maker } of cases) {
      const file = path.join(users, name);
      fs.writeFileSync(file, text);
      // fontconfig itself agrees on which of them has a Japanese face.
      const japanese = execFileSync('fc-match', ['-f', '%{family}', 'Noto Sans CJK JP'], { env: { ...process.env, FONTCONFIG_FILE: file }, encoding: 'utf8' });
      assert.equal(japanese.includes('Noto Sans CJK JP'), maker.preview === '', `${name}: ${japanese}`);

      const app = await openApp({ FONTCONFIG_FILE: file, XDG_RUNTIME_DIR: runtime });
      try {
        const [built, ...others] = webProcessConfigurations(app);
        assert.deepEqual(others, [], name);
        assert.equal(path.dirname(built), path.join(runtime, 'kobaro-line-tool'), name);
        assert.ok(fs.readFileSync(built, 'utf8').includes('my fonts &amp; &lt;set&gt;'), name);
        assert.equal(fs.statSync(built).mode & 0o777, 0o600, name);
        for (const pattern of ['\\-apple\\-system', 'BlinkMacSystemFont', 'Segoe UI']) {
          assert.equal(familiesOf(configuredPattern(pattern, built)), familiesOf(configuredPattern(pattern, configuration)), `${name} ${pattern}`);
        }
        for (const pattern of ['sans\\-serif', 'Noto Sans CJK JP:lang=ja', 'monospace:weight=bold']) {
          assert.equal(configuredPattern(pattern, built), configuredPattern(pattern, file), `${name} ${pattern}`);
        }

        assert.deepEqual(await makerAnswers(app), maker, name);
        if (maker.preview === FACE_MISSING) {
          assert.deepEqual(await cardStatuses(app), Array(6).fill('未選択'), name);
          assert.equal(fs.existsSync(path.join(app.home, 'Documents', 'KobaroLineTool')), false, `${name}: nothing written`);
        } else {
          await app.waitFor("return document.querySelectorAll('#imageList .status.ok').length === 6", { timeoutMs: WAIT_MS });
        }
      } finally {
        await app.close();
      }
    }
  });

  test('leaves the page exactly as the system configuration draws it', async () => {
    // The same program without the file beside it runs on the system's configuration alone.
    const bare = path.join(folder, path.basename(testableBinary));
    fs.copyFileSync(testableBinary, bare);
    fs.chmodSync(bare, 0o755);
    const [beforeFile, afterFile] = ['system.png', 'application.png'].map((name) => path.join(folder, name));
    assert.deepEqual(await drawPage(beforeFile, { binary: bare }), [undefined]);
    assert.deepEqual(await drawPage(afterFile), [configuration]);
    // compare prints the number of differing pixels on stderr and exits 1 when there are some.
    const comparison = spawnSync('compare', ['-metric', 'AE', beforeFile, afterFile, 'null:'], { encoding: 'utf8' });
    assert.equal(comparison.stderr.trim(), '0', `pixels that differ: ${comparison.stderr}`);
    assert.equal(comparison.status, 0);
  });
});
