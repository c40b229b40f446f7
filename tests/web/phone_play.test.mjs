// The game in headless Chromium shaped as a phone: played by touch from the
// main menu into course 1, upright and sideways, and won by the robot.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GamePage, LANDSCAPE, PORTRAIT, browserForTests } from './harness.mjs';
import { Pictures, closeCovers, isShown, robotWinsCourseOne, runAndJump, tapIntoCourseOne } from './play.mjs';

const started = await browserForTests({ server: true });

test('a phone held upright taps into course 1, runs and jumps with two fingers, and the robot wins it', { skip: started.skip, timeout: 300000 }, async () => {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, started.server.origin, PORTRAIT);
  await game.load();
  assert.equal(await game.page.evaluate(() => getComputedStyle(document.getElementById('rr-status')).visibility), 'hidden',
    'the loading screen still covers the main menu');
  const pictures = new Pictures(game);
  await tapIntoCourseOne(game, pictures);
  await runAndJump(game, pictures);

  // A race's frames read no GL state back: in a page each read waits for the
  // browser's GPU process to finish what was sent before it.
  const reads = await game.page.evaluate(() => new Promise((resolve) => {
    const proto = WebGL2RenderingContext.prototype;
    const get = proto.getParameter;
    let n = 0, left = 10;
    proto.getParameter = function (name) { n += 1; return get.call(this, name); };
    const next = () => {
      if (--left > 0) return requestAnimationFrame(next);
      proto.getParameter = get;
      resolve(n);
    };
    requestAnimationFrame(next);
  }));
  assert.equal(reads, 0, `ten frames of the race read GL state ${reads} times`);

  // The robot races the course again from the start, after a retry from the pause panel.
  await game.tapOn({ ref: 'path:UI/GamePlay/Pause' });
  await closeCovers(game, pictures, 'pause');
  await pictures.take('paused');
  await game.tapOn({ ref: 'path:UI/Pause/Retry' });
  await robotWinsCourseOne(game);
  await closeCovers(game, pictures, 'result');
  await pictures.take('won');
  const keys = (await game.must({ cmd: 'keys' })).keys;
  // "Unlocked_levels" holds the index of the last open course (0 for course 1 alone).
  assert.ok(keys.Unlocked_levels >= 1, `winning course 1 did not open course 2: ${JSON.stringify(keys)}`);
  assert.deepEqual(game.errors, []);
  await context.close();
});

test('a phone held sideways taps into course 1 and runs and jumps with two fingers', { skip: started.skip, timeout: 240000 }, async () => {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, started.server.origin, LANDSCAPE);
  await game.load();
  const pictures = new Pictures(game);
  await tapIntoCourseOne(game, pictures);
  await runAndJump(game, pictures);

  // Turned upright mid-race, the game's window follows the page and keeps its controls on screen.
  await game.page.setViewport(PORTRAIT);
  await game.frames(3);
  const size = await game.must({ cmd: 'stats', frames: 1 });
  assert.ok(size.height > size.width, `the game's window did not turn upright with the phone (${size.width}x${size.height})`);
  await game.remeasure();
  for (const ref of ['path:UI/GamePlay/Mobile_controls/Joystick', 'path:UI/GamePlay/Mobile_controls/Jump']) {
    const p = await game.where({ ref });
    assert.ok(p && p.x > 0 && p.x < PORTRAIT.width && p.y > 0 && p.y < PORTRAIT.height, `${ref} is off the upright screen: ${JSON.stringify(p)}`);
  }
  const upright = await pictures.take('turned upright');
  assert.ok(upright.height > upright.width, 'the picture did not turn upright');
  assert.deepEqual(game.errors, []);
  await context.close();
});
