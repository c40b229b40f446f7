// A friend's run from a link: the robot wins course 1 in one browser
// profile, "Challenge a friend" shares the page's address with the run (the
// browser's share sheet, stubbed here to catch the link), and a fresh profile
// opened on that link offers the run on the main menu and races the friend's
// labelled ghost on course 1. A damaged link is refused and changes nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GamePage, PORTRAIT, browserForTests } from './harness.mjs';
import { closeCovers, isShown } from './play.mjs';

const started = await browserForTests({ server: true });

// The share sheet as a stub that keeps what it was given.
async function catchShares(game) {
  await game.page.evaluate(() => {
    window.rrShared = [];
    Object.defineProperty(navigator, 'share', {
      configurable: true,
      value: (data) => { window.rrShared.push(data); return Promise.resolve(); },
    });
  });
}

async function stepUntil(game, what, done, seconds) {
  for (let s = 0; s < seconds; s += 2) {
    if (await done()) return;
    await game.must({ cmd: 'step', seconds: 2 });
    await closeCovers(game, null, '');
  }
  assert.ok(await done(), `${what} within ${seconds} s of play`);
}

async function winCourseOneAndShare() {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, started.server.origin, PORTRAIT);
  await game.load({ query: '?autoplay=1' });
  await catchShares(game);
  await closeCovers(game, null, '');
  await game.must({ cmd: 'autoplay', on: true, skip_intro: true });
  await game.tapOn({ ref: 'path:UI/MainMenu/Play' });
  await game.must({ cmd: 'step', seconds: 6 });
  await game.tapOn({ ref: 'path:UI/CourseSelection/Card_1' });
  await stepUntil(game, 'the robot won course 1', () => isShown(game, 'GameManager_AR.Level_win_Panel'), 180);
  // The panel rises after its delay; a full-screen ad may come with it.
  await game.must({ cmd: 'step', seconds: 4 });
  await closeCovers(game, null, '');
  // A full-screen ad that comes up in the moment of the tap takes it, as it
  // would a player's: closed, and tapped again.
  let state = null;
  for (let tries = 0; tries < 3 && !state?.said; ++tries) {
    await game.frames(2);
    await closeCovers(game, null, '');
    await game.tapOn({ ref: 'path:UI/Win/Challenge' });
    await game.frames(2);
    state = await game.must({ cmd: 'challenge' });
  }
  const shared = await game.page.evaluate(() => window.rrShared);
  if (shared.length !== 1) console.log(JSON.stringify((await game.must({ cmd: 'log' }))).slice(-3000));
  assert.equal(shared.length, 1, `one tap on "Challenge a friend" shares once: ${JSON.stringify(state)}`);
  assert.equal(state.said, 'Pick where to send your run');
  const url = new URL(shared[0].url);
  assert.equal(url.origin, started.server.origin, 'the link is the page\'s own address');
  assert.equal(url.searchParams.get('run'), state.shared);
  assert.ok(url.href.length < 2000, `the link is ${url.href.length} characters`);
  assert.deepEqual(game.errors, []);
  // The first profile's game stops before the second starts, so the two never
  // share the machine's frames.
  await game.page.goto('about:blank');
  await context.close();
  return url;
}

test('a run won in one profile is raced from its link in a fresh one', { skip: started.skip, timeout: 300000 }, async () => {
  const url = await winCourseOneAndShare();

  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, started.server.origin, PORTRAIT);
  await game.load({ query: url.search });
  await closeCovers(game, null, '');
  const offered = await game.must({ cmd: 'challenge' });
  assert.match(offered.offer, /^A friend ran course 1 in \d+\.\d s$/);
  assert.ok(offered.offer_open, 'course 1 is open to a new player: the run is offered');
  await game.tapOn({ ref: 'path:UI/MainMenu/Race_Friend' });
  await game.must({ cmd: 'step', seconds: 6 });
  await closeCovers(game, null, '');
  await game.tapOn({ ref: 'path:UI/Skip' });
  await game.must({ cmd: 'step', seconds: 2 });
  await closeCovers(game, null, '');
  const racing = await game.must({ cmd: 'challenge' });
  assert.ok(racing.racing, 'the friend\'s ghost runs');
  assert.equal(racing.label, `Friend ${offered.offer.split(' in ')[1]}`);
  assert.ok(await isShown(game, 'path:Friend_ghost'), 'the friend\'s ghost is shown');
  assert.ok(await isShown(game, 'path:UI/GamePlay/RaceInfo/Friend'), 'the friend\'s time is shown over the race');
  const ghost = (await game.must({ cmd: 'get', ref: 'path:Friend_ghost' })).position;
  assert.ok(ghost[2] > -5, `the ghost has left the start: ${JSON.stringify(ghost)}`);
  await game.screenshot('racing a friend');
  assert.deepEqual(game.errors, []);
  await context.close();
});

test('a damaged link is refused on the menu and keeps nothing', { skip: started.skip, timeout: 120000 }, async () => {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, started.server.origin, PORTRAIT);
  await game.load({ query: '?run=AQABAGQAZAIAAAAA' });
  const refused = await game.must({ cmd: 'challenge' });
  assert.match(refused.offer, /^This friend's run can't be raced: the link is damaged/);
  assert.equal(refused.offer_open, false);
  assert.equal((await game.must({ cmd: 'record', key: 'Challenge' })).found, false);
  assert.ok(await isShown(game, 'path:UI/MainMenu/Challenge_Offer'), 'the refusal is said on the main menu');
  assert.deepEqual(game.errors, []);
  await context.close();
});
