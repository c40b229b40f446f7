// A tour of every screen of the page in headless Chromium shaped as a phone,
// upright (390x844 at ratio 3) and sideways (844x390), by touch, with a
// screenshot of each for a person to look at (not a test):
//   RR_WEB_DIR=$PWD/build-web node tests/web/screens.mjs [DIR]
// The pictures go to DIR (default screens-web/), named "<w>x<h> <nn> <screen>.png".
// After each picture it prints the smallest button on screen in CSS pixels.
// The robot player races to a result; the lose panel is called up through the
// game manager. The desktop window's tour is scripts/screens.py.
import { GamePage, LANDSCAPE, PORTRAIT, serve, startBrowser, webRoot } from './harness.mjs';
import { isShown } from './play.mjs';

process.env.RR_WEB_SHOTS = process.argv[2] || process.env.RR_WEB_SHOTS || 'screens-web';

const started = await startBrowser();
if (started.skip) {
  console.log(`no browser: ${started.skip}`);
  process.exit(1);
}
const server = await serve(webRoot());

async function shot(game, name) {
  await game.screenshot(name);
  const a = await game.must({ cmd: 'buttons', boxes: true });
  const sizes = [];
  a.paths.forEach((p, i) => sizes.push([p, a.boxes[4 * i + 2], a.boxes[4 * i + 3]]));
  a.ads.forEach((p, i) => sizes.push([`the ad's ${p}`, a.ad_boxes[4 * i + 2], a.ad_boxes[4 * i + 3]]));
  const css = sizes.map(([p, w, h]) => [p, Math.min(w * game.canvas.sx, h * game.canvas.sy)]).sort((x, y) => x[1] - y[1]);
  const least = css.length ? `smallest ${css[0][0]} ${css[0][1].toFixed(1)} CSS px of ${css.length}` : 'no buttons';
  console.log(`  ${String(game.shots).padStart(2, '0')} ${name}: ${least}`);
}

// A full-screen ad or the privacy question: pictured, then closed by a finger.
async function covers(game, name) {
  for (const [ad, what] of [['decline', 'privacy question'], ['close', 'ad']]) {
    if (!(await game.where({ ad }))) continue;
    await shot(game, `${name}, ${what}`);
    await game.tapOn({ ad });
    return;
  }
}

const step = (game, seconds) => game.must({ cmd: 'step', seconds });

async function tour(viewport) {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, server.origin, viewport);
  console.log(`${viewport.width}x${viewport.height}:`);
  await game.load();
  await covers(game, 'start');
  for (let i = 0; i < 40 && !(await isShown(game, 'path:UI/MainMenu/Offer')); ++i) await step(game, 0.25);
  await shot(game, 'main menu');
  await game.tapOn({ ref: 'path:UI/MainMenu/Settings' });
  await shot(game, 'settings over the main menu');
  await game.tapOn({ ref: 'path:UI/Settings/Back' });
  await game.must({ cmd: 'key', key: 'escape' });
  await step(game, 0.1);
  await shot(game, 'quit question');
  await game.tapOn({ ref: 'path:UI/Exit/Cancel' });
  await game.tapOn({ ref: 'path:UI/MainMenu/Characters' });
  await step(game, 0.3);
  await shot(game, 'loading');
  await step(game, 6);
  await shot(game, 'character selection');
  await game.tapOn({ ref: 'path:UI/CharacterSelection/Back' });
  await game.tapOn({ ref: 'path:UI/MainMenu/Play' });
  await step(game, 6);
  await shot(game, 'course selection');
  await game.tapOn({ ref: 'path:UI/CourseSelection/Card_1' });
  await step(game, 7);
  await shot(game, 'course intro');
  await game.tapOn({ ref: 'path:UI/Skip' });
  await covers(game, 'skip');
  await step(game, 0.5);
  await shot(game, 'race, first time');
  await step(game, 4.5);
  await shot(game, 'race');
  await game.tapOn({ ref: 'path:UI/GamePlay/Pause' });
  await covers(game, 'pause');
  await shot(game, 'pause');
  await game.tapOn({ ref: 'path:UI/Pause/Retry' });
  await game.must({ cmd: 'autoplay', on: true, skip_intro: true });
  for (let s = 0; s < 120; ++s) {
    await step(game, 1);
    await covers(game, 'race');
    if ((await isShown(game, 'path:UI/Win')) || (await isShown(game, 'path:UI/Lose'))) break;
  }
  await game.must({ cmd: 'autoplay', on: false });
  await step(game, 0.5);
  await shot(game, 'result, raced by the robot');
  const won = await isShown(game, 'path:UI/Win');
  await game.tapOn({ ref: won ? 'path:UI/Win/Retry' : 'path:UI/Lose/Retry' });
  await step(game, 7);
  await game.tapOn({ ref: 'path:UI/Skip' });
  await covers(game, 'retry');
  await step(game, 3);
  await game.must({ cmd: 'call', ref: 'GameManager_AR', op: 'Level_Lose_panel_fun' });
  await step(game, 1.5);
  await covers(game, 'lose');
  await shot(game, 'lose');
  await game.tapOn({ ref: 'path:UI/Lose/Home' });
  await step(game, 6);
  await covers(game, 'home');
  await shot(game, 'main menu again');
  if (game.errors.length) console.log(`  page errors: ${JSON.stringify(game.errors)}`);
  await context.close();
}

try {
  await tour(PORTRAIT);
  await tour(LANDSCAPE);
} finally {
  await server.close();
  await started.close();
}
