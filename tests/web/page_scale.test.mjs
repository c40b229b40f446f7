// The page's ?scale= pins the 3D scene's share of the canvas (for tests, and
// for players who prefer sharpness): the scene is drawn at that share, the
// canvas and its picture stay full size. A value that is not a share from
// 0.1 to 1 leaves the scale to the frame time, within its floor and 1, and
// the game plays on.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserForTests, serve, webRoot } from './harness.mjs';
import { openTab, untilDrive } from './saves.mjs';

const started = await browserForTests();

const SHAPE = { width: 320, height: 240, deviceScaleFactor: 1 };
const CASES = [
  { query: '?scale=0.5', scale: 0.5 },
  { query: '?scale=2', scale: null },    // out of range: auto
  { query: '?scale=half', scale: null }, // not a number: auto
];

test('?scale= pins the scene scale under a full-size canvas, and a bad value leaves it to the frame time', { skip: started.skip, timeout: 180000 }, async () => {
  const server = await serve(webRoot());
  try {
    for (const c of CASES) {
      const context = await started.browser.createBrowserContext();
      const game = await openTab(context, server.origin, SHAPE);
      await game.page.goto(`${server.origin}/${c.query}`, { waitUntil: 'load' });
      await untilDrive(game);
      const stats = await game.must({ cmd: 'stats', frames: 3 });
      if (c.scale === null) {
        assert.ok(stats.scene_scale >= 0.3 && stats.scene_scale <= 1, `${c.query}: scale ${stats.scene_scale}`);
      } else {
        assert.ok(Math.abs(stats.scene_scale - c.scale) < 1e-4, `${c.query}: scale ${stats.scene_scale}`);
      }
      const shot = await game.must({ cmd: 'screenshot' });
      assert.deepEqual([shot.width, shot.height], [stats.width, stats.height], `${c.query}: the picture is not the canvas's size`);
      assert.ok(stats.width >= SHAPE.width && stats.height >= SHAPE.height, `${c.query}: canvas ${stats.width}x${stats.height}`);
      assert.equal((await game.drive({ cmd: 'step', frames: 2 })).ok, true, `${c.query}: the game does not run on`);
      // A bad value is said in the console (the page's stderr), nothing else goes wrong.
      assert.deepEqual(game.errors.filter((e) => !/page option scale must be/.test(e)), [], `${c.query}`);
      await context.close();
    }
  } finally {
    await server.close();
  }
});
