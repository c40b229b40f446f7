// How long a new player waits: a fresh profile on a phone (390x844 at ratio 3,
// and 844x390), by touch only, from the start of the navigation to a thumb
// on the stick of course 1, with the fly-over skipped and the privacy
// question, where it shows, answered with one tap. The game runs in real time
// throughout (no stepping). Each figure is printed; the aim is at most 13 s,
// and the test fails above RR_TIME_TO_RACE_BOUND_S (default 30 s): on a
// machine busy with other work every frame and tap here takes longer (22.8 s
// was seen upright with a load of 70 on 15 cores, 13.3 s on a quiet one), so
// the bound is loose; it still catches a wait of seconds added on the way.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ENGINE, GamePage, LANDSCAPE, PORTRAIT, browserForTests } from './harness.mjs';
import { isShown } from './play.mjs';

const AIM_S = 13;
const BOUND_S = Number(process.env.RR_TIME_TO_RACE_BOUND_S || 30);

const started = await browserForTests({ server: true });

// Waits, frame by frame inside the page, until the loading overlay is
// down (as a player's eye would see it go); fails after `s` seconds.
// Answers the page's time of then, in ms from the navigation.
async function untilUncovered(game, s, why) {
  try {
    const h = await game.page.waitForFunction(async () => {
      const a = JSON.parse(await window.rrDrive('{"cmd":"get","ref":"GameManager_AR.Loading_panel"}'));
      return (a.active_self === false || a.live === false) && performance.now();
    }, { polling: 'raf', timeout: s * 1000 });
    return h?.jsonValue ? await h.jsonValue() : h;
  } catch (e) {
    throw new Error(`${why} within ${s} s (${e.message.split('\n')[0]})`);
  }
}

// Several drive commands in one look at the page; their answers.
async function look(game, commands) {
  return game.page.evaluate(async (cs) => {
    const out = [];
    for (const c of cs) out.push(JSON.parse(await window.rrDrive(JSON.stringify(c))));
    return out;
  }, commands);
}

// A drive point in page pixels, or null.
function onPage(game, a) {
  if (!a.ok) return null;
  const c = game.canvas;
  return { x: c.x + a.x * c.sx, y: c.y + a.y * c.sy };
}

const covered = (game) => isShown(game, 'GameManager_AR.Loading_panel');

// A quick tap, as a thumb gives it: down for a frame, then up.
async function tap(game, p) {
  await game.fingerDown(7, p);
  await game.frames(1);
  await game.fingerUp(7);
}

// The privacy question, if it is up: one tap answers it.
async function answerPrivacy(game) {
  const yes = await game.where({ ad: 'accept' });
  if (!yes) return false;
  await game.tap(yes);
  assert.equal(await game.where({ ad: 'accept' }), null, 'one tap did not answer the privacy question');
  return true;
}

async function timeToRace(viewport) {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, started.server.origin, viewport);
  await game.load();
  const now = () => game.page.evaluate(() => performance.now());
  const menuMs = await now();
  const marks = [];
  const mark = async (what) => marks.push(`${what} ${((await now()) / 1000).toFixed(1)}`);

  // Play, as a player taps it; the privacy question may come up over the
  // menu a moment after it shows: answered, Play is tapped again.
  let asked = false;
  for (let tries = 0; tries < 3; ++tries) {
    const [cover, question, button] = await look(game, [
      { cmd: 'get', ref: 'GameManager_AR.Loading_panel' },
      { cmd: 'pointer', phase: 'move', touch: true, ad: 'accept' },
      { cmd: 'pointer', phase: 'move', touch: true, ref: 'path:UI/MainMenu/Play' }]);
    if (cover.active_self && cover.live) break;
    if (onPage(game, question)) asked = (await answerPrivacy(game)) || asked;
    const play = onPage(game, button);
    assert.ok(play, 'Play is not on the main menu');
    await tap(game, play);
    await game.frames(1);
  }
  await mark('play');
  const card = await game.where({ ref: 'path:UI/CourseSelection/Card_1' });
  marks.push(`lifted ${((await untilUncovered(game, 20, 'the loading overlay after Play did not lift')) / 1000).toFixed(1)}`);
  await tap(game, card);
  await mark('card');
  await game.frames(1);
  assert.ok(await covered(game), 'the tap on course 1 did not start it');
  const skip = await game.where({ ref: 'path:UI/Skip' });
  marks.push(`lifted ${((await untilUncovered(game, 20, 'the loading overlay at the course start did not lift')) / 1000).toFixed(1)}`);
  await tap(game, skip);
  // At the next frame: whether "Go!" is up, and where the stick is (in one
  // look, as a player's eye takes both in).
  const seen = await game.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(async () => {
    const ask = async (c) => JSON.parse(await window.rrDrive(JSON.stringify(c)));
    const go = await ask({ cmd: 'get', ref: 'path:UI/Countdown' });
    const stick = await ask({ cmd: 'pointer', phase: 'move', touch: true, ref: 'path:UI/GamePlay/Mobile_controls/Joystick' });
    resolve({ go: go.active_self !== false && go.live !== false, stick });
  })));
  const stick = onPage(game, seen.stick);
  assert.ok(stick, `the stick is not on screen after Skip: ${JSON.stringify(seen.stick)}`);
  await game.fingerDown(0, stick);
  const raceMs = await now();
  await game.frames(2);
  assert.equal(await game.where({ ad: 'close' }), null, 'a full-screen ad came at the first race\'s Skip');
  assert.ok(seen.go, 'no "Go!" after Skip');
  await game.fingerUp(0);
  assert.deepEqual(game.errors, []);
  await context.close();
  return { raceMs, menuMs, asked, marks };
}

for (const viewport of [PORTRAIT, LANDSCAPE]) {
  const shape = `${viewport.width}x${viewport.height}`;
  test(`${shape}: from the navigation to a thumb on the stick`, { skip: started.skip, timeout: 180000 }, async () => {
    const { raceMs, menuMs, asked, marks } = await timeToRace(viewport);
    const s = raceMs / 1000;
    console.log(`# time to race (${ENGINE}, ${shape}): ${s.toFixed(1)} s (main menu at ${(menuMs / 1000).toFixed(1)} s` +
      `${asked ? ', privacy question answered' : ', no privacy question'}; ${marks.join(', ')}; aim ${AIM_S} s)`);
    assert.ok(s <= BOUND_S, `${s.toFixed(1)} s from the navigation to the stick (aim ${AIM_S} s, bound ${BOUND_S} s)`);
  });
}
