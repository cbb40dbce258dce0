// P3: cold start of the shipped binary, from process start to the first frame that shows the
// page's runtime line, next to the minimal reference window (bench_minimal_window: a GTK window
// of the same size with a web view that loads a one-line page from a scheme of its own).
//
// Method: both programs run unchanged with the observer library preloaded (observer.c). From
// the document's start, a script in an isolated world checks on every animation frame whether
// the page's start-up is visible: for the application, the runtime line reads "… command bridge
// is available." (written by the page's start-up, after its modules ran and found the bridge);
// for the reference, its one line is in the document. The page's clock at that frame
// (Date.now(), the same wall clock this driver reads) minus the moment this driver spawned the
// process is the figure. A MutationObserver would be earlier in principle, but WebKit delivers
// its records only after the module's whole evaluation and sometimes after the load event,
// while an animation frame is what the user is shown. Runs take turns, with one warm-up each.
//
//   node p3_cold_start.mjs BINARY MINIMAL_WINDOW OBSERVER
import { APP_READY, MINIMAL_READY, ObservedProgram, freshHome } from './lib/webview.mjs';
import { pairedRatio, printFigure, spread } from './lib/figures.mjs';

const [binary, minimal, observer] = process.argv.slice(2);
const RUNS = Number(process.env.BENCH_P3_RUNS ?? 7);

async function coldStart(program, readyCondition) {
  const home = freshHome();
  try {
    const started = await ObservedProgram.start({ binary: program, observer, readyCondition, env: home.env });
    await started.stop();
    return started.readyMs;
  } finally {
    home.remove();
  }
}

const app = [];
const reference = [];
for (let run = -1; run < RUNS; run++) {
  const a = await coldStart(binary, APP_READY);
  const b = await coldStart(minimal, MINIMAL_READY);
  if (run < 0) continue;
  app.push(a);
  reference.push(b);
}
printFigure('P3', 'cold_start', {
  ...spread(app, 'ms'),
  ...spread(reference, 'ms', 'minimal_'),
  ratio: pairedRatio(app, reference),
  target_ratio: 1.2,
});
