// Where a paced race frame's CPU time goes in the page: a DevTools CPU
// profile of frames run one at a time after the page's animation frames (as
// tests/web/widget_figures.mjs paces them), course 10 raced by the robot.
//
//   node bench/web/frame_profile.mjs DIR [--frames 120] [--landscape] [--top 25]
//
// Prints the functions with the most self time per profiled frame (the
// browser's WebGL entry points are JavaScript functions with their own
// names, so a call that waits on the GPU process shows by name).
import path from 'node:path';
import { GamePage, LANDSCAPE, PORTRAIT, serve } from '../../tests/web/harness.mjs';
import { browserForFigures, firstArgument, loadAverage, numberOption, robotRaces, toCourseSelection } from '../../tests/web/measure.mjs';

const frames = numberOption('--frames', 120);
const top = numberOption('--top', 25);
const shape = process.argv.includes('--landscape') ? LANDSCAPE : PORTRAIT;
const dir = firstArgument(['--frames', '--top']);
if (!dir) {
  console.error('usage: node bench/web/frame_profile.mjs DIR [--frames N] [--landscape] [--top N]');
  process.exit(2);
}

const started = await browserForFigures();
const server = await serve(path.resolve(dir));
const context = await started.browser.createBrowserContext();
const game = await GamePage.open(context, server.origin, shape);
await game.load({ timeout: 120000 });
await toCourseSelection(game);
await robotRaces(game, 10);
await game.must({ cmd: 'stats', frames: 60 });

const cdp = await game.page.createCDPSession();
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
await cdp.send('Profiler.start');
let widgets = 0, lists = 0, gl = 0, frame = 0;
for (let i = 0; i < frames; ++i) {
  await game.frames(1);
  const s = await game.must({ cmd: 'stats', frames: 1 });
  widgets += s.widgets_ms;
  lists += s.widget_lists_ms ?? 0;
  gl += s.widget_gl_ms ?? 0;
  frame += s.frame_ms;
}
const { profile } = await cdp.send('Profiler.stop');

// Self time per function: the samples' gaps credited to the node sampled.
const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const self = new Map();
for (let i = 0; i < profile.samples.length; ++i) {
  const n = byId.get(profile.samples[i]);
  const f = n.callFrame;
  const name = `${f.functionName || '(anonymous)'} ${f.url ? path.basename(f.url) : ''}`.trim();
  self.set(name, (self.get(name) || 0) + (profile.timeDeltas[i] || 0) / 1000);
}
console.log(`load ${loadAverage()}; ${shape.width}x${shape.height}; ${frames} paced frames: the game's own frame ` +
  `${(frame / frames).toFixed(2)} ms, widgets ${(widgets / frames).toFixed(3)} ms (lists ${(lists / frames).toFixed(3)}, ` +
  `GL ${(gl / frames).toFixed(3)})`);
console.log('self time per paced frame (the whole page, idle included):');
for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top))
  console.log(`  ${(ms / frames).toFixed(3).padStart(8)} ms  ${name}`);
await context.close();
await server.close();
await started.close();
