// The page's WebAssembly heap over all ten courses in headless Chromium
// (figures, not a test):
//   node tests/web/heap_figures.mjs [--seconds S]
// One page, a phone held upright: the heap's size when the main menu takes
// taps, then each course in turn raced by the robot until its result panel
// shows (at most S seconds of game time, default 150) and the course
// selection loaded again; the heap's size after each. The heap only grows,
// so its size at the end is the run's peak. RR_WEB_DIR is the build
// (default build-web/).
import { GamePage, PORTRAIT, serve, webRoot } from './harness.mjs';
import { browserForFigures, loadAverage, numberOption, robotRaces, toCourseSelection } from './measure.mjs';
import { isShown } from './play.mjs';

const seconds = numberOption('--seconds', 150);
const MB = 1024 * 1024;

const started = await browserForFigures();
const server = await serve(webRoot());
const context = await started.browser.createBrowserContext();
const game = await GamePage.open(context, server.origin, PORTRAIT);
const heap = () => game.page.evaluate(() => (typeof HEAP8 !== 'undefined' ? HEAP8 : Module.HEAP8).buffer.byteLength);
await game.load();
const atMenu = await heap();
console.log(`load: ${loadAverage()}`);
console.log(`heap at the main menu: ${(atMenu / MB).toFixed(1)} MB`);
await toCourseSelection(game);
await game.must({ cmd: 'set_key', key: 'Unlocked_levels', value: 9 });
const rows = [];
for (let course = 1; course <= 10; ++course) {
  await robotRaces(game, course);
  let played = 0, result = 'none';
  while (played < seconds) {
    await game.must({ cmd: 'step', seconds: 10 });
    played += 10;
    if (await isShown(game, 'GameManager_AR.Level_win_Panel')) result = 'won';
    else if (await isShown(game, 'GameManager_AR.Level_lose_panel')) result = 'lost';
    if (result !== 'none') break;
  }
  const during = await heap();
  await game.must({ cmd: 'load', scene: 'GamePlay' });
  await game.must({ cmd: 'step', seconds: 6 });
  await game.drive({ cmd: 'ad', press: 'close' });
  rows.push({ course, result, played, mb: during / MB });
  console.log(`course ${course}: ${result === 'none' ? 'no result' : result} after ${played} s, heap ${(during / MB).toFixed(1)} MB`);
}
const end = await heap();
console.log(`peak heap over the ten courses: ${(end / MB).toFixed(1)} MB (at the main menu ${(atMenu / MB).toFixed(1)} MB); ` +
  `page errors: ${game.errors.length ? JSON.stringify(game.errors) : 'none'}`);
await context.close();
await server.close();
await started.close();
