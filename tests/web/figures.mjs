// Figures of the page in headless Chromium on this machine (not a test):
//   node tests/web/figures.mjs [--runs N] [--seconds S]
// - time from the start of the navigation to the main menu taking taps
//   (window.rrReady), on a first visit (fresh profile, nothing kept) and on a
//   later one (the service worker's and the browser's copies);
// - frames per second of a phone held upright (390x844 at ratio 3) on course
//   10 raced by the robot, counted from the page's animation frames, and the
//   game's own cost of a frame there (its stats command).
// Serves RR_WEB_DIR (default build-web/) on a loopback port.
import { GamePage, PORTRAIT, serve, webRoot } from './harness.mjs';
import { browserForFigures, median, numberOption, robotRaces, toCourseSelection } from './measure.mjs';

const runs = numberOption('--runs', 3);
const seconds = numberOption('--seconds', 10);

const started = await browserForFigures();
const server = await serve(webRoot());

async function readyTimes(game) {
  await game.page.evaluateOnNewDocument(() => {
    const t = setInterval(() => {
      if (!window.rrReady) return;
      clearInterval(t);
      window.rrReady.then(() => { window.rrReadyAtMs = performance.now(); });
    }, 1);
  });
}

const first = [], later = [];
for (let i = 0; i < runs; ++i) {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, server.origin, PORTRAIT);
  await readyTimes(game);
  await game.load();
  first.push(await game.page.evaluate(() => window.rrReadyAtMs));
  await game.page.waitForFunction(() => navigator.serviceWorker?.controller, { timeout: 30000 }).catch(() => {});
  await game.load({ reload: true });
  later.push(await game.page.evaluate(() => window.rrReadyAtMs));
  await context.close();
}
console.log(`navigation to the main menu: first visit ${median(first).toFixed(0)} ms, later visit ${median(later).toFixed(0)} ms ` +
  `(median of ${runs}; first ${first.map((x) => x.toFixed(0)).join(', ')}; later ${later.map((x) => x.toFixed(0)).join(', ')})`);

const context = await started.browser.createBrowserContext();
const game = await GamePage.open(context, server.origin, PORTRAIT);
await game.load();
await toCourseSelection(game);
await robotRaces(game, 10);
const counted = await game.page.evaluate((ms) => new Promise((resolve) => {
  let frames = 0;
  const start = performance.now();
  const tick = (now) => {
    frames += 1;
    if (now - start < ms) requestAnimationFrame(tick);
    else resolve({ frames, ms: now - start });
  };
  requestAnimationFrame(tick);
}), seconds * 1000);
const racing = await game.must({ cmd: 'get', ref: 'path:Characters/Runner_0' });
const stats = await game.must({ cmd: 'stats', frames: 120 });
console.log(`course 10 with the robot, 390x844 upright at ratio 3 (drawn ${stats.width}x${stats.height}): ` +
  `${(counted.frames * 1000 / counted.ms).toFixed(1)} frames per second over ${(counted.ms / 1000).toFixed(1)} s ` +
  `(runner ${racing.live ? 'racing' : 'not on the course'}); the game's own frame: ${stats.frame_ms.toFixed(1)} ms ` +
  `(${stats.simulation_ms.toFixed(2)} ms simulation, ${stats.draw_total_ms.toFixed(1)} ms drawing, ${stats.widgets_ms.toFixed(1)} ms of it widgets, ` +
  `${stats.draw_calls.toFixed(0)} draw calls), ${stats.fps.toFixed(1)} frames per second when nothing waits`);
await context.close();
await server.close();
await started.close();
