// Outfits in the page, by touch: a locked outfit on the stage shows its lock
// and price, a tap on "Buy" takes the stars and dresses the runner, and the
// bought and worn outfit is still there after a reload (the page's saves);
// upright and then sideways.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GamePage, LANDSCAPE, PORTRAIT, browserForTests, serve, webRoot } from './harness.mjs';
import { Pictures, closeCovers, isShown } from './play.mjs';

const started = await browserForTests();

const OUTFITS = 'UI/CharacterSelection/Outfits';

async function openStage(game, pictures, name) {
  await closeCovers(game, pictures, `${name} start`);
  await game.tapOn({ ref: 'path:UI/MainMenu/Characters' });
  await game.must({ cmd: 'step', seconds: 6 }); // the loading overlay hides itself
  assert.ok(await isShown(game, `path:${OUTFITS}`), 'the stage shows no outfits');
}

const outfit = (game) => game.must({ cmd: 'outfit' });
const stars = async (game) => (await game.must({ cmd: 'wallet' })).balance;

test('a locked outfit is bought by touch on the stage, worn by the runner and kept across a reload, upright and sideways', { skip: started.skip, timeout: 240000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await GamePage.open(context, server.origin, PORTRAIT);
    await game.load();
    const pictures = new Pictures(game);
    await game.must({ cmd: 'wallet', earn: 100 });
    await openStage(game, pictures, 'upright');
    await pictures.take('stage, own look');
    assert.equal((await outfit(game)).stage, 0);

    await game.tapOn({ ref: `path:${OUTFITS}/Right` });
    await game.tapOn({ ref: `path:${OUTFITS}/Right` });
    const tried = await outfit(game);
    assert.ok(tried.stage > 0, `the arrow did not try an outfit on: ${JSON.stringify(tried)}`);
    assert.equal(tried.character, 0, 'trying on dressed the runner');
    assert.ok(!tried.owned.includes(tried.stage), 'the outfit tried on is not a locked one');
    assert.ok(await isShown(game, `path:${OUTFITS}/Price/Lock`), 'a locked outfit shows no lock');
    await pictures.take('stage, a locked outfit');

    await game.tapOn({ ref: `path:${OUTFITS}/Action` });
    const bought = await outfit(game);
    assert.equal(bought.character, tried.stage, 'the runner does not wear the bought outfit');
    assert.equal(bought.ragdoll, tried.stage, 'the ragdoll does not wear the bought outfit');
    assert.ok(bought.owned.includes(tried.stage));
    assert.ok((await stars(game)) < 100, 'buying took no stars');
    const left = await stars(game);
    assert.ok(!(await isShown(game, `path:${OUTFITS}/Price/Lock`)), 'a bought outfit still shows its lock');
    await pictures.take('stage, a bought outfit');

    await game.load({ reload: true });
    const kept = await outfit(game);
    assert.equal(kept.kept, tried.stage, 'the worn outfit was not kept across the reload');
    assert.equal(kept.character, tried.stage, 'after the reload the runner is back in its own look');
    assert.ok(kept.owned.includes(tried.stage), 'the bought outfit was not kept across the reload');
    assert.equal(await stars(game), left, 'the stars left were not kept across the reload');

    await game.page.setViewport(LANDSCAPE);
    await game.frames(4);
    await game.remeasure();
    const sideways = new Pictures(game);
    await openStage(game, sideways, 'sideways');
    await sideways.take('stage sideways, a bought outfit');
    await game.tapOn({ ref: `path:${OUTFITS}/Right` });
    const next = await outfit(game);
    assert.notEqual(next.stage, tried.stage, 'sideways, the arrow did not step');
    await sideways.take('stage sideways, the next outfit');
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});
