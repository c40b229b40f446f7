// The page when the browser will not keep its saves: with no IndexedDB at
// all the game plays on its defaults; while IndexedDB refuses writes (full)
// a written key is not acknowledged, and once the browser stores again the
// keys kept meanwhile are written and outlive a reload. Each is said once in
// the log (the page's console warnings), never as a console error.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { GamePage, PORTRAIT, serve, startBrowser, webRoot } from './harness.mjs';
import { Pictures, runner, tapIntoCourseOne } from './play.mjs';

const started = await startBrowser();
if (started.skip) console.log(`# browser tests skipped: ${started.skip}`);
after(async () => {
  await started.close?.();
});

const NO_STORAGE = 'saves: the browser keeps no storage for this page';
const REFUSED = 'saves: the browser refused to store them';
const AGAIN = 'saves: the browser stores them again';

// A tab that also keeps the game's log lines (its warnings on the console).
async function openGame(context, origin) {
  const game = await GamePage.open(context, origin, PORTRAIT);
  game.warnings = [];
  game.page.on('console', (m) => {
    if (m.type() === 'warn' || m.type() === 'warning') game.warnings.push(m.text());
  });
  game.said = (text) => game.warnings.filter((w) => w.includes(text)).length;
  game.waitToSay = async (text) => {
    for (const end = Date.now() + 15000; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
      if (game.said(text)) return;
    }
    assert.fail(`the log never said "${text}"; it said ${JSON.stringify(game.warnings)}`);
  };
  return game;
}

// Waits until the page's write to IndexedDB, if one is under way, has ended.
async function storeSettled(game) {
  await game.frames(3);
  await game.page.waitForFunction(() => !window.Module.rrPage.storage.writing, { timeout: 15000, polling: 50 });
}

test('with no IndexedDB the page starts, plays on its defaults and says so once', { skip: started.skip, timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await openGame(context, server.origin);
    await game.page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'indexedDB', {
        configurable: true,
        get() { throw new DOMException('storage is denied for this page', 'SecurityError'); },
      });
    });
    await game.load();
    assert.equal((await game.must({ cmd: 'keys' })).keys.Unlocked_levels ?? 0, 0, 'a fresh page without storage is not on its defaults');
    const set = await game.drive({ cmd: 'set_key', key: 'Unlocked_levels', value: 2 });
    assert.equal(set.ok, false, `a key written with no storage was acknowledged: ${JSON.stringify(set)}`);
    assert.match(set.error, /not saved/);
    const pictures = new Pictures(game);
    await tapIntoCourseOne(game, pictures);
    const start = await runner(game);
    await game.must({ cmd: 'autoplay', on: true });
    await game.must({ cmd: 'step', seconds: 2 });
    const later = await runner(game);
    assert.ok(Math.hypot(later[0] - start[0], later[2] - start[2]) > 0.5, `without storage, the runner did not move (${start} -> ${later})`);
    assert.equal(game.said(NO_STORAGE), 1, `the "no storage" notice is not said once: ${JSON.stringify(game.warnings)}`);
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});

test('while IndexedDB is full a written key is not acknowledged; once it stores again the keys are kept', { skip: started.skip, timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await openGame(context, server.origin);
    await game.load();
    await game.must({ cmd: 'set_key', key: 'Unlocked_levels', value: 1 });
    await storeSettled(game);

    await game.page.evaluate(() => {
      window.keptPut = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('the quota for this page is used up', 'QuotaExceededError');
      };
    });
    // The write is refused after the frame that made it; from then on a
    // written key is kept for the page's life but not acknowledged.
    await game.drive({ cmd: 'set_key', key: 'Unlocked_levels', value: 2 });
    await game.waitToSay(REFUSED);
    for (const value of [3, 4]) {
      const set = await game.drive({ cmd: 'set_key', key: 'Unlocked_levels', value });
      assert.equal(set.ok, false, `a key written while the browser refuses was acknowledged: ${JSON.stringify(set)}`);
      assert.match(set.error, /not saved/);
      await storeSettled(game);
    }
    assert.equal((await game.must({ cmd: 'keys' })).keys.Unlocked_levels, 4, 'the refused key is not kept for the page');
    assert.equal(game.said(REFUSED), 1, `the "refused" notice is not said once: ${JSON.stringify(game.warnings)}`);

    await game.page.evaluate(() => {
      IDBObjectStore.prototype.put = window.keptPut;
    });
    await game.drive({ cmd: 'set_key', key: 'Other_key', value: 7 });
    await game.waitToSay(AGAIN);
    await game.must({ cmd: 'set_key', key: 'Unlocked_levels', value: 5 });
    await storeSettled(game);

    await game.load({ reload: true });
    const keys = (await game.must({ cmd: 'keys' })).keys;
    assert.equal(keys.Unlocked_levels, 5, 'the key written once the browser stores again did not survive the reload');
    assert.equal(keys.Other_key, 7, 'the key kept while the browser refused was not written once it stored again');
    assert.equal(game.said(AGAIN), 1);
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});
