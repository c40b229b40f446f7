// The widgets' cost in the page in headless Chromium (figures, not a test):
//   node tests/web/widget_figures.mjs [--runs N] [--frames F] [--landscape]
// Course 10 raced by the robot (the busiest race screen: the race panel, the
// touch controls, the banner ad), a phone held upright (390x844 at ratio 3).
// Each run opens a fresh page, brings the race up and reads the game's own
// stats: the widgets' CPU time per frame (layout, drawing lists and their
// submission; of it, building the lists and handing them to GL), paced
// (frames one at a time between the page's animation frames, the mean of
// 60) and back to back (the mean over F frames run in one go), and the whole
// frame's and the simulation's over those F frames.
// RR_WEB_DIR is the build measured (default build-web/); with RR_WEB_BASE set
// to another build, the two are measured run by run in turns (the order
// swapped each run) and both sets of medians are written.
import { GamePage, LANDSCAPE, PORTRAIT, serve, webRoot } from './harness.mjs';
import { browserForFigures, loadAverage, median, numberOption, robotRaces, toCourseSelection } from './measure.mjs';

const runs = numberOption('--runs', 5);
const frames = numberOption('--frames', 240);
const viewport = process.argv.includes('--landscape') ? LANDSCAPE : PORTRAIT;

const started = await browserForFigures();
const builds = [{ name: 'measured', root: webRoot() }];
if (process.env.RR_WEB_BASE) builds.unshift({ name: 'base', root: process.env.RR_WEB_BASE });
for (const b of builds) {
  b.server = await serve(b.root);
  b.rows = [];
}

async function raceFigures(build) {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, build.server.origin, viewport);
  await game.load();
  await toCourseSelection(game);
  await robotRaces(game, 10);
  await game.must({ cmd: 'stats', frames: 60 }); // warm: the code optimised, the lists grown
  // Paced: one frame at a time after an animation frame of the page's own,
  // as in play, where the browser holds the next frame back until the GPU
  // process has caught up. The page's clock counts in steps of 0.1 ms, so a
  // frame's figure is a step or two: the mean of 60 is the figure.
  const paced = [], pacedLists = [], pacedGl = [];
  for (let i = 0; i < 60; ++i) {
    await game.frames(1);
    const one = await game.must({ cmd: 'stats', frames: 1 });
    paced.push(one.widgets_ms);
    pacedLists.push(one.widget_lists_ms ?? NaN);
    pacedGl.push(one.widget_gl_ms ?? NaN);
  }
  // Back to back: F frames in one go, the mean. Nothing holds them back, so
  // once the GPU process falls behind, whatever call meets the full command
  // queue waits for it, and a pass that reads GL state waits at every read.
  const s = await game.must({ cmd: 'stats', frames });
  const racing = await game.must({ cmd: 'get', ref: 'path:Characters/Runner_0' });
  await context.close();
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  return { paced: mean(paced), pacedMedian: median(paced), pacedLists: mean(pacedLists), pacedGl: mean(pacedGl),
    lists: s.widget_lists_ms ?? NaN, gl: s.widget_gl_ms ?? NaN,
    widgets: s.widgets_ms, frame: s.frame_ms, simulation: s.simulation_ms, calls: s.draw_calls,
    racing: racing.live !== false, size: `${s.width}x${s.height}` };
}

console.log(`load before: ${loadAverage()}`);
for (let i = 0; i < runs; ++i) {
  const order = i % 2 ? [...builds].reverse() : builds;
  for (const b of order) {
    const r = await raceFigures(b);
    b.rows.push(r);
    console.log(`run ${i + 1} ${b.name}: widgets paced ${r.paced.toFixed(3)} ms (median ${r.pacedMedian.toFixed(1)}; ` +
      `lists ${r.pacedLists.toFixed(3)}, GL ${r.pacedGl.toFixed(3)}), back to back ${r.widgets.toFixed(3)} ms ` +
      `(lists ${r.lists.toFixed(3)}, GL ${r.gl.toFixed(3)}), frame ${r.frame.toFixed(2)} ms, ` +
      `simulation ${r.simulation.toFixed(2)} ms, ${r.calls.toFixed(0)} draw calls, drawn ${r.size}${r.racing ? '' : ' (runner not racing)'}`);
  }
}
console.log(`load after: ${loadAverage()}`);
for (const b of builds) {
  const m = (k) => median(b.rows.map((r) => r[k]));
  console.log(`${b.name} (${b.root}): median of ${runs} runs: widgets paced ${m('paced').toFixed(3)} ms ` +
    `[${b.rows.map((r) => r.paced.toFixed(2)).join(', ')}] (lists ${m('pacedLists').toFixed(3)}, GL ${m('pacedGl').toFixed(3)}), back to back (${frames} frames) ${m('widgets').toFixed(3)} ms ` +
    `[${b.rows.map((r) => r.widgets.toFixed(2)).join(', ')}], frame ${m('frame').toFixed(2)} ms, simulation ${m('simulation').toFixed(2)} ms, ` +
    `${m('calls').toFixed(0)} draw calls`);
}
for (const b of builds) await b.server.close();
await started.close();
