// The phone in the hand, in the page: the game's buzzes reach
// navigator.vibrate (stubbed here, as headless browsers have no motors and
// WebKit has no navigator.vibrate at all) on a knock-over and at a win; the
// settings' vibration button, tapped by a finger, turns them off for good
// (it survives a reload); and a browser without navigator.vibrate plays on
// with nothing said.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GamePage, PORTRAIT, browserForTests } from './harness.mjs';
import { closeCovers } from './play.mjs';

const started = await browserForTests({ server: true });

const HIT = 60;
const WIN = [70, 60, 70, 60, 70, 120, 260];

// Every call of navigator.vibrate from now on lands in window.rrBuzzes;
// `present` false: the browser has no navigator.vibrate.
async function stubVibrate(game, present = true) {
  await game.page.evaluate((has) => {
    window.rrBuzzes = [];
    const value = has ? (pattern) => { window.rrBuzzes.push(pattern); return true; } : undefined;
    Object.defineProperty(navigator, 'vibrate', { value, configurable: true, writable: true });
  }, present);
}
const buzzes = (game) => game.page.evaluate(() => window.rrBuzzes);

// Course 1 started from its card, the fly-over skipped.
async function intoCourseOne(game) {
  await game.must({ cmd: 'call', ref: 'MainMenu_manager', op: 'Play_fun' });
  await game.must({ cmd: 'call', ref: 'Level_manager', op: 'Level_selection_fun', arg: 1 });
  await game.must({ cmd: 'step', frames: 2 });
  await game.must({ cmd: 'call', ref: 'Level_manager', op: 'Skip_btn' });
  await game.must({ cmd: 'step', seconds: 0.5 });
}
const hit = (game) => game.must({ cmd: 'call', ref: 'GameManager_AR', op: 'Player_fall_funtion' });

test('a hit and a win buzz through navigator.vibrate, the settings button stops them for good, and no navigator.vibrate is no trouble',
  { skip: started.skip, timeout: 180000 }, async () => {
    const context = await started.browser.createBrowserContext();
    const game = await GamePage.open(context, started.server.origin, PORTRAIT);
    await game.load();
    await stubVibrate(game);
    await intoCourseOne(game);
    await hit(game);
    assert.deepEqual(await buzzes(game), [HIT], 'the hit did not buzz');
    await game.must({ cmd: 'call', ref: 'GameManager_AR', op: 'Level_win_panel_fun' });
    assert.deepEqual(await buzzes(game), [HIT, WIN], 'the win did not play its pattern');

    // Fresh from the main menu, the settings' button by a finger: off, and a
    // running buzz stops.
    await game.load({ reload: true });
    while (await closeCovers(game, null, '')) await game.frames(2);
    await stubVibrate(game);
    await game.tapOn({ ref: 'path:UI/MainMenu/Settings' });
    await game.tapOn({ ref: 'path:UI/Settings/Vibration' });
    assert.deepEqual(await buzzes(game), [[]], 'switching off did not just stop the motors');
    const kept = await game.must({ cmd: 'record', key: 'Vibration' });
    assert.equal(kept.value, 0, `the switch is not kept: ${JSON.stringify(kept)}`);

    // After a reload it is still off: a hit buzzes nothing.
    await game.load({ reload: true });
    await stubVibrate(game);
    await intoCourseOne(game);
    await hit(game);
    assert.deepEqual(await buzzes(game), [], 'switched off, the hit still buzzed');

    // Without navigator.vibrate, switching on and a hit pass without a word.
    await stubVibrate(game, false);
    await game.must({ cmd: 'call', ref: 'Runner_buzz', op: 'Vibration_toggle_fun' });
    await hit(game);
    await game.must({ cmd: 'step', seconds: 1 });
    assert.deepEqual(game.errors, []);
    await context.close();
  });
