// Frames of the page in headless Chromium on SwiftShader (the software GPU
// standing in for a low-end phone's), two (or more) builds side by side:
//
//   node bench/web/page_frames.mjs DIR [DIR...] [--rounds 5] [--seconds 10] [--settle 6]
//                                  [--query "scale=0.75"] [--shots FOLDER]
//
// Each DIR is a built page (build-web/), served on its own loopback port. For
// each round, each shape (390x844 upright and 844x390 sideways, at ratio 3)
// and each page in turn: a fresh profile (a fresh install: the preset it
// draws, the scene's scale left to the page), course 10 raced by the robot,
// --settle seconds for the scale to settle, then --seconds of the page's own
// animation frames: frames per second from their timestamps and the 95th
// percentile of the time between them. Medians over the rounds at the end.
// --shots: the last round's picture of each page and shape, as the browser
// shows it, for a look at the interface's text.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { GamePage, LANDSCAPE, PORTRAIT, serve } from '../../tests/web/harness.mjs';
import { browserForFigures, median, option, robotRaces, toCourseSelection } from '../../tests/web/measure.mjs';

const rounds = Number(option('--rounds', 5));
const seconds = Number(option('--seconds', 10));
const settle = Number(option('--settle', 6));
const query = option('--query', '');
const shots = option('--shots', '');
const valued = new Set(['--rounds', '--seconds', '--settle', '--query', '--shots']);
const dirs = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !valued.has(all[i - 1]));
if (dirs.length === 0) {
  console.error('usage: node bench/web/page_frames.mjs DIR [DIR...] [--rounds N] [--seconds S] [--settle S] [--query Q] [--shots FOLDER]');
  process.exit(2);
}

const started = await browserForFigures();
const servers = [];
for (const d of dirs) servers.push(await serve(path.resolve(d)));

// The page's animation frames over `ms`: count, span and the gaps between them.
async function countFrames(page, ms) {
  return page.evaluate((span) => new Promise((resolve) => {
    const stamps = [];
    const tick = (now) => {
      stamps.push(now);
      if (now - stamps[0] < span) requestAnimationFrame(tick);
      else resolve(stamps);
    };
    requestAnimationFrame(tick);
  }), ms);
}

async function oneRun(server, shape, shotTo) {
  const context = await started.browser.createBrowserContext();
  try {
    const game = await GamePage.open(context, server.origin, shape);
    await game.load({ query: query ? `?${query}` : '', timeout: 120000 });
    await toCourseSelection(game);
    await robotRaces(game, 10);
    await countFrames(game.page, settle * 1000);
    const stamps = await countFrames(game.page, seconds * 1000);
    const gaps = stamps.slice(1).map((t, i) => t - stamps[i]).sort((a, b) => a - b);
    const span = stamps[stamps.length - 1] - stamps[0];
    const stats = await game.must({ cmd: 'stats', frames: 30 });
    const racing = await game.must({ cmd: 'get', ref: 'path:Characters/Runner_0' });
    if (shotTo) writeFileSync(shotTo, await game.page.screenshot({ type: 'png' }));
    return {
      fps: (gaps.length * 1000) / span,
      p95: gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * 0.95))],
      scale: stats.scene_scale,
      drawn: `${stats.width}x${stats.height}`,
      game: `the game's own frame ${stats.frame_ms.toFixed(1)} ms (${stats.simulation_ms.toFixed(1)} simulation, ` +
        `${stats.scene_submit_ms.toFixed(1)} scene, ${stats.widgets_ms.toFixed(1)} widgets, ${stats.draw_total_ms.toFixed(1)} drawing)`,
      racing: racing.live,
    };
  } finally {
    await context.close();
  }
}

const shapes = [['390x844 upright', PORTRAIT], ['844x390 sideways', LANDSCAPE]];
const results = new Map();
if (shots) mkdirSync(shots, { recursive: true });
for (let r = 0; r < rounds; ++r) {
  for (const [name, shape] of shapes) {
    for (let i = 0; i < dirs.length; ++i) {
      const shotTo = shots && r === rounds - 1 ? path.join(shots, `page${i}-${shape.width}x${shape.height}.png`) : '';
      const res = await oneRun(servers[i], shape, shotTo);
      const key = `${dirs[i]} ${name}`;
      if (!results.has(key)) results.set(key, []);
      results.get(key).push(res);
      console.log(`round ${r + 1} ${key}: ${res.fps.toFixed(1)} fps, 95th percentile ${res.p95.toFixed(1)} ms` +
        `${res.scale !== undefined ? `, scene scale ${res.scale.toFixed(2)}` : ''}, drawn ${res.drawn}` +
        `${res.racing ? '' : ' (runner not on the course)'}; ${res.game}`);
    }
  }
}
console.log(`\nmedians of ${rounds} (course 10, the robot, a fresh install, ${seconds} s of animation frames after ${settle} s):`);
for (const [key, runs] of results) {
  console.log(`  ${key}: ${median(runs.map((x) => x.fps)).toFixed(1)} fps, 95th percentile ` +
    `${median(runs.map((x) => x.p95)).toFixed(1)} ms (fps ${runs.map((x) => x.fps.toFixed(1)).join(', ')})`);
}
for (const s of servers) await s.close();
await started.close();
