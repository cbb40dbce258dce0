// P1: a 1 MiB picture across the bridge, in the real web view of the shipped binary.
//
// Measured in the page, from calling invoke until its promise settles, for the same 1 MiB of
// random bytes sent two ways: as a Uint8Array (the transport's raw path) and as the plain
// JSON list (Array.from, then the list travels in the JSON text and is decoded into bytes).
// The end point is `upload_rich_menu_image` with every argument but the last, `contentType`:
// the command decodes its arguments in order, so the picture's bytes are in native memory
// (a std::vector of 1,048,576 bytes) when it refuses the missing key and answers. Nothing of
// the network is in the figure. Both paths must end in exactly that refusal. The page's clock
// (performance.now()) ticks in whole milliseconds in this engine.
//
// The answer direction: a command that exists only in benchmark builds answers 1 MiB of bytes,
// timed from invoke until the page holds them as a Uint8Array (checked by length and content).
//
//   node p1_bridge.mjs BINARY OBSERVER
import { APP_READY, ObservedProgram, freshHome } from './lib/webview.mjs';
import { printFigure, spread, summary } from './lib/figures.mjs';

const [binary, observer] = process.argv.slice(2);
const TYPED_RUNS = Number(process.env.BENCH_P1_RUNS ?? 21);
const PLAIN_RUNS = Number(process.env.BENCH_P1_PLAIN_RUNS ?? 7);

const home = freshHome();
const program = await ObservedProgram.start({ binary, observer, readyCondition: APP_READY, env: home.env });
try {
  const measured = await program.run(`
    const invoke = window.__KOBARO__.core.invoke;
    const bytes = new Uint8Array(1 << 20);
    for (let at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
    const expected = 'invalid args \`contentType\` for command \`upload_rich_menu_image\`: ' +
      'command upload_rich_menu_image missing required key contentType';
    async function once(imageBytes) {
      const started = performance.now();
      try {
        await invoke('upload_rich_menu_image', { token: 't', richMenuId: 'richmenu-1', imageBytes });
      } catch (error) {
        const took = performance.now() - started;
        if (error !== expected) throw new Error('unexpected answer: ' + error);
        return took;
      }
      throw new Error('the call was not refused');
    }
    const typed = () => once(bytes);
    const plain = () => once(Array.from(bytes));
    for (let i = 0; i < 5; i++) await typed();
    // The typed calls first, then the plain ones, in the same page: a plain call leaves tens of
    // megabytes of garbage (a million-element list, its JSON text) whose collection would land
    // on the calls after it, and the page itself never sends a picture that way.
    const out = { typed: [], plain: [] };
    for (let i = 0; i < ${TYPED_RUNS}; i++) out.typed.push(await typed());
    for (let i = 0; i < ${PLAIN_RUNS}; i++) out.plain.push(await plain());
    out.answer = [];
    for (let i = 0; i < 5 + ${TYPED_RUNS}; i++) {
      const started = performance.now();
      const { imageBytes } = await invoke('bench_byte_answer', { byteLength: 1 << 20 });
      const took = performance.now() - started;
      if (!(imageBytes instanceof Uint8Array) || imageBytes.length !== 1 << 20 || imageBytes[1] !== 138) {
        throw new Error('the answer did not arrive as 1 MiB of bytes');
      }
      if (i >= 5) out.answer.push(took);
    }
    return out;
  `);
  const typed = summary(measured.typed);
  const plain = summary(measured.plain);
  printFigure('P1', 'bridge_1mib', {
    ...spread(measured.typed, 'ms'),
    plain_median_ms: plain.median,
    plain_min_ms: plain.min,
    plain_max_ms: plain.max,
    ratio: typed.median / plain.median,
    target_median_ms: 15,
    target_ratio: 0.1,
  });
  printFigure('P1', 'bridge_answer_1mib', { ...spread(measured.answer, 'ms'), target_median_ms: 15 });
} finally {
  await program.stop();
  home.remove();
}
