// P3: cold start of the shipped binary, from process start to the first frame that shows the
// page's runtime line, next to three references built from bench_minimal_window (a GTK window of
// the same size with a web view that loads from a scheme of its own):
//   - minimal: WebKit's default settings, a one-line page;
//   - minimal_app_settings: the application's web view settings, the same one-line page;
//   - page_no_scripts: those settings, showing the shipped page's HTML and style sheet (the build's
//     shipped-page folder) without scripts;
//   - page_no_scripts_system_fonts: the same under the system's font configuration alone, where the
//     others with the application's settings get the application's (fonts.conf beside the binary),
//     so that the run also shows what that configuration saves.
// The targets: the application at most 1.2x the default minimal window, and at most 1.10x the
// page without scripts (what the scripts add to the start).
//
// Method: every program runs unchanged with the observer library preloaded (observer.c). From
// the document's start, a script in an isolated world checks on every animation frame whether
// the page's start-up is visible: for the application, the runtime line reads "… command bridge
// is available." (written by the page's start-up, after its script ran and found the bridge);
// for the one-line references, their line is in the document; for the page without scripts,
// its runtime line is in the document with the style sheet applied. The page's clock at that
// frame (Date.now(), the same wall clock this driver reads) minus the moment this driver spawned
// the process is the figure. A MutationObserver would be earlier in principle, but WebKit
// delivers its records only after the script's whole evaluation and sometimes after the load
// event, while an animation frame is what the user is shown. Runs take turns, with one warm-up
// each.
//
//   node p3_cold_start.mjs BINARY MINIMAL_WINDOW OBSERVER PAGE_FOLDER
import path from 'node:path';
import { APP_READY, MINIMAL_READY, PAGE_READY, ObservedProgram, freshHome } from './lib/webview.mjs';
import { pairedRatio, printFigure, spread } from './lib/figures.mjs';

const [binary, minimal, observer, pageFolder] = process.argv.slice(2);
const RUNS = Number(process.env.BENCH_P3_RUNS ?? 7);

// The application finds its font configuration beside itself; the references are given it the way
// the application hands it to its web process.
const appFonts = { FONTCONFIG_FILE: path.join(path.dirname(path.resolve(binary)), 'fonts.conf') };

async function coldStart(program, args, readyCondition, env) {
  const home = freshHome();
  try {
    const started = await ObservedProgram.start({
      binary: program,
      args,
      observer,
      readyCondition,
      env: { ...home.env, ...env },
    });
    await started.stop();
    return started.readyMs;
  } finally {
    home.remove();
  }
}

const programs = {
  app: [binary, [], APP_READY, {}],
  minimal: [minimal, [], MINIMAL_READY, {}],
  minimal_app_settings: [minimal, ['--app-settings'], MINIMAL_READY, appFonts],
  page_no_scripts: [minimal, ['--app-settings', pageFolder], PAGE_READY, appFonts],
  page_no_scripts_system_fonts: [minimal, ['--app-settings', pageFolder], PAGE_READY, {}],
};
const times = Object.fromEntries(Object.keys(programs).map((name) => [name, []]));
for (let run = -1; run < RUNS; run++) {
  for (const [name, [program, args, ready, env]] of Object.entries(programs)) {
    const ms = await coldStart(program, args, ready, env);
    if (run >= 0) times[name].push(ms);
  }
}
printFigure('P3', 'cold_start', {
  ...spread(times.app, 'ms'),
  ...spread(times.minimal, 'ms', 'minimal_'),
  ...spread(times.minimal_app_settings, 'ms', 'minimal_app_settings_'),
  ...spread(times.page_no_scripts, 'ms', 'page_no_scripts_'),
  ...spread(times.page_no_scripts_system_fonts, 'ms', 'page_no_scripts_system_fonts_'),
  ratio: pairedRatio(times.app, times.minimal),
  target_ratio: 1.2,
  ratio_to_page_no_scripts: pairedRatio(times.app, times.page_no_scripts),
  target_ratio_to_page_no_scripts: 1.1,
  ratio_app_fonts_to_system_fonts: pairedRatio(times.page_no_scripts, times.page_no_scripts_system_fonts),
});
