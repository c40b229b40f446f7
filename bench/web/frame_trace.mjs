// Which of the page's frames are slow: a trace of its animation frames in a
// race, in headless Chromium on SwiftShader, with the scene's scale beside it.
//
//   node bench/web/frame_trace.mjs DIR [--seconds 20] [--landscape] [--query "scale=0.5"]
//
// DIR is a built page (build-web/). A fresh profile, course 10 raced by the
// robot; then --seconds of animation frames. Each second is one line: the
// frames, the median and 95th-percentile gap, the gaps over 25 ms (which
// frame of the second, how long) and the scene's scale at its end (the
// game's "scene_scale" of one frame run for it, every fifth second); then the
// whole run's figures.
import path from 'node:path';
import { GamePage, LANDSCAPE, PORTRAIT, serve } from '../../tests/web/harness.mjs';
import { browserForFigures, firstArgument, loadAverage, median, numberOption, option, robotRaces, toCourseSelection } from '../../tests/web/measure.mjs';

const seconds = numberOption('--seconds', 20);
const query = option('--query', '');
const shape = process.argv.includes('--landscape') ? LANDSCAPE : PORTRAIT;
const dir = firstArgument(['--seconds', '--query']);
if (!dir) {
  console.error('usage: node bench/web/frame_trace.mjs DIR [--seconds S] [--landscape] [--query Q]');
  process.exit(2);
}

const started = await browserForFigures();
const server = await serve(path.resolve(dir));
const context = await started.browser.createBrowserContext();
const game = await GamePage.open(context, server.origin, shape);
await game.load({ query: query ? `?${query}` : '', timeout: 120000 });
await toCourseSelection(game);
await robotRaces(game, 10);
console.log(`load: ${loadAverage()}; ${shape.width}x${shape.height} at ratio ${shape.deviceScaleFactor}`);

// Per second: the animation frames' stamps, then the scale.
const trace = [];
for (let t = 0; t < seconds; ++t) {
  const stamps = await game.page.evaluate(() => new Promise((resolve) => {
    const s = [];
    const tick = (now) => {
      s.push(now);
      if (now - s[0] < 1000) requestAnimationFrame(tick);
      else resolve(s);
    };
    requestAnimationFrame(tick);
  }));
  // Every fifth second only: the frame the stats run is one more frame.
  const scale = t % 5 === 4 ? (await game.must({ cmd: 'stats', frames: 1 })).scene_scale : NaN;
  const gaps = stamps.slice(1).map((x, i) => x - stamps[i]);
  const sorted = [...gaps].sort((a, b) => a - b);
  trace.push({ t, gaps, scale, start: stamps[0] });
  console.log(`second ${t + 1}: ${gaps.length} frames, median ${median(gaps).toFixed(1)} ms, ` +
    `95th ${sorted[Math.floor(sorted.length * 0.95)].toFixed(1)} ms, ${gaps.filter((g) => g > 25).length} over 25 ms, ` +
    `scale ${scale.toFixed(2)}; slow: ${gaps.map((g, i) => (g > 25 ? `${i}:${g.toFixed(0)}` : '')).filter(Boolean).join(' ')}`);
}
const all = trace.flatMap((x) => x.gaps).sort((a, b) => a - b);
console.log(`whole: ${all.length} frames, median ${median(all).toFixed(1)} ms, 95th ${all[Math.floor(all.length * 0.95)].toFixed(1)} ms, ` +
  `${all.filter((g) => g > 25).length} over 25 ms; load ${loadAverage()}`);
await context.close();
await server.close();
await started.close();
