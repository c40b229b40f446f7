// A phone's notch, rounded corners and home bar: the page hands the browser's
// safe-area insets to the game, which keeps every button out of them and
// follows them when the phone turns.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GamePage, LANDSCAPE, PORTRAIT, browserForTests, serve, webRoot } from './harness.mjs';

const started = await browserForTests();

// The insets a phone reports in CSS pixels: upright a notch on top and a home
// bar below, sideways the notch on the left and the bar below.
const UPRIGHT = { top: 47, left: 0, bottom: 34, right: 0 };
const SIDEWAYS = { top: 0, left: 47, bottom: 21, right: 47 };

async function insetsOf(game) {
  await game.frames(3);
  return game.must({ cmd: 'insets' });
}

test('the game keeps out of the safe-area insets and follows them when the phone turns', { skip: started.skip || started.lacks('safe-area'), timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await GamePage.open(context, server.origin, PORTRAIT);
    await game.cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: UPRIGHT });
    await game.load();
    const stats = await game.must({ cmd: 'stats', frames: 1 });
    const scale = stats.height / PORTRAIT.height;  // drawing pixels per CSS pixel
    let got = await insetsOf(game);
    for (const side of ['top', 'left', 'bottom', 'right'])
      assert.ok(Math.abs(got[side] - UPRIGHT[side] * scale) < 1.5,
        `upright, the game's ${side} inset is ${got[side]}, not the page's ${UPRIGHT[side]} CSS px × ${scale}`);
    const play = await game.where({ ref: 'path:UI/MainMenu/Play' });
    assert.ok(play, 'the Play button is not on screen');

    await game.page.setViewport(LANDSCAPE);
    await game.cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: SIDEWAYS });
    await game.frames(5);
    await game.remeasure();
    const turned = await game.must({ cmd: 'stats', frames: 1 });
    const s2 = turned.width / LANDSCAPE.width;
    got = await insetsOf(game);
    for (const side of ['top', 'left', 'bottom', 'right'])
      assert.ok(Math.abs(got[side] - SIDEWAYS[side] * s2) < 1.5,
        `sideways, the game's ${side} inset is ${got[side]}, not the page's ${SIDEWAYS[side]} CSS px × ${s2}`);
    // Play's middle stays clear of the notch side once turned.
    const p = await game.where({ ref: 'path:UI/MainMenu/Play' });
    assert.ok(p && p.x > SIDEWAYS.left && p.x < LANDSCAPE.width - SIDEWAYS.right, `Play sits in the notch: ${JSON.stringify(p)}`);
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});
