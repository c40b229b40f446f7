// The wallet of stars in the page: a race won by the robot pays into it, the
// main menu shows it, and the page keeps it across a reload.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GamePage, PORTRAIT, browserForTests } from './harness.mjs';
import { Pictures, closeCovers, isShown, robotWinsCourseOne, tapIntoCourseOne } from './play.mjs';

const started = await browserForTests({ server: true });

const balance = async (game) => (await game.must({ cmd: 'wallet' })).balance;

test('the stars of a won race are shown on the main menu and kept across a reload', { skip: started.skip, timeout: 300000 }, async () => {
  const context = await started.browser.createBrowserContext();
  const game = await GamePage.open(context, started.server.origin, PORTRAIT);
  await game.load();
  assert.equal(await balance(game), 0, 'a new player has stars');
  const pictures = new Pictures(game);
  await tapIntoCourseOne(game, pictures);
  await robotWinsCourseOne(game);
  await game.must({ cmd: 'autoplay', on: false });
  await closeCovers(game, pictures, 'result');
  const earned = await balance(game);
  assert.ok(earned > 0, 'the first win of course 1 earned no stars');
  await game.must({ cmd: 'step', seconds: 1 });
  const counted = await game.must({ cmd: 'wallet' });
  assert.equal(counted.shown, earned, `the result panel's wallet did not count up to the balance: ${JSON.stringify(counted)}`);
  await pictures.take('won, the stars counted');

  await game.tapOn({ ref: 'path:UI/Win/Home' });
  await game.must({ cmd: 'step', seconds: 6 });
  await closeCovers(game, null, '');
  assert.ok(await isShown(game, 'path:UI/MainMenu/Wallet'), 'the main menu shows no wallet');
  assert.ok(await game.where({ ref: 'path:UI/MainMenu/Wallet' }), 'the wallet is off the screen');
  await pictures.take('main menu with the stars');

  await game.load({ reload: true });
  assert.equal(await balance(game), earned, 'the stars did not survive the reload');
  assert.deepEqual(game.errors, []);
  await context.close();
});
