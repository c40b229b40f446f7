// The page's saves in IndexedDB: a write is acknowledged only once IndexedDB
// has committed it, so a reload the moment the answer comes keeps it; with no
// IndexedDB at all the game plays on its defaults; while IndexedDB refuses
// writes (full) no write is acknowledged, and once it stores again the keys
// kept meanwhile are written and outlive a reload; a store deleted while the
// page runs takes no more writes. Each is said once in the log (the page's
// console warnings), never as a console error.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PORTRAIT, browserForTests, serve, webRoot } from './harness.mjs';
import { Pictures, runner, tapIntoCourseOne } from './play.mjs';
import { openGame, openTab, sendAndReload, storeState } from './saves.mjs';

const started = await browserForTests();

const NO_STORAGE = 'saves: the browser keeps no storage for this page';
const REFUSED = 'saves: the browser refused to store them';
const AGAIN = 'saves: the browser stores them again';
const GONE = "saves: the browser's store of the saves is gone";

// Waits until the page's write to IndexedDB, if one is under way, has ended.
async function storeSettled(game) {
  await game.frames(3);
  await game.page.waitForFunction(() => !window.Module.rrPage.storage.writing, { timeout: 15000, polling: 50 });
}

async function keysAndRecord(game, record) {
  const keys = (await game.must({ cmd: 'keys' })).keys;
  const r = await game.must({ cmd: 'record', key: record });
  return { keys, record: r.found ? { value: r.value, samples: r.samples } : null };
}

test('a key or a record written survives a reload made the moment its answer comes, every time', { skip: started.skip || started.lacks('instant-reload'), timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await openTab(context, server.origin);
    await openGame(game);
    for (let i = 1; i <= 15; ++i) {
      const command = i % 3 === 0
        ? { cmd: 'set_record', key: 'Best_time', value: i + 0.25, samples: [i, -i] }
        : { cmd: 'set_key', key: 'Unlocked_levels', value: i };
      const answer = await sendAndReload(game, command);
      assert.equal(answer.ok, true, `write ${i} was refused: ${JSON.stringify(answer)}`);
      const now = await keysAndRecord(game, 'Best_time');
      if (command.cmd === 'set_key') assert.equal(now.keys.Unlocked_levels, i, `reload ${i}: the key acknowledged just before it is gone`);
      else assert.deepEqual(now.record, { value: i + 0.25, samples: [i, -i] }, `reload ${i}: the record acknowledged just before it is gone`);
    }
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});

test('with no IndexedDB the page starts, plays on its defaults and says so once', { skip: started.skip, timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await openTab(context, server.origin, PORTRAIT);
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
    const game = await openTab(context, server.origin);
    await openGame(game);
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

    await openGame(game, { reload: true });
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

test('while IndexedDB is over its quota no key or record is acknowledged, none is stored, and the next write once it has room is', { skip: started.skip || started.lacks('storage-control'), timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await openTab(context, server.origin);
    // The browser holds a quota for the page's store from when it first opens
    // it. Under an overridden quota Chromium also fails every answer its
    // service worker gives, so the page is loaded past the worker.
    await game.cdp.send('Storage.overrideQuotaForOrigin', { origin: server.origin, quotaSize: 1 });
    await game.page.setBypassServiceWorker(true);
    await openGame(game);
    for (const command of [
      { cmd: 'set_key', key: 'Unlocked_levels', value: 2 },
      { cmd: 'set_record', key: 'Best_time', value: 12.5, samples: [1, 2] },
      { cmd: 'set_key', key: 'Coins', value: 30 },
    ]) {
      const a = await game.drive(command);
      assert.equal(a.ok, false, `${JSON.stringify(command)} was acknowledged over the quota`);
      assert.match(a.error, /not saved: the browser refused to store it \(QuotaExceededError/);
    }
    const kept = await keysAndRecord(game, 'Best_time');
    assert.deepEqual([kept.keys.Unlocked_levels, kept.keys.Coins, kept.record?.value], [2, 30, 12.5], 'the refused writes are not kept for the page');
    assert.equal(game.said(REFUSED), 1, `the "refused" notice is not said once: ${JSON.stringify(game.warnings)}`);

    await openGame(game, { reload: true });
    const stored = await keysAndRecord(game, 'Best_time');
    assert.deepEqual(stored, { keys: {}, record: null }, 'a refused write was stored');

    await game.cdp.send('Storage.overrideQuotaForOrigin', { origin: server.origin });
    const a = await sendAndReload(game, { cmd: 'set_key', key: 'Coins', value: 31 });
    assert.equal(a.ok, true, `with room again the write was refused: ${JSON.stringify(a)}`);
    assert.equal((await game.must({ cmd: 'keys' })).keys.Coins, 31);
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});

for (const [how, removeStore] of [
  ['the page deletes its database', (game) => game.page.evaluate(() => { indexedDB.deleteDatabase('/ragdoll-rush'); })],
  ['the browser clears the site\'s data', (game) => game.cdp.send('Storage.clearDataForOrigin', { origin: game.origin, storageTypes: 'indexeddb' })],
]) {
  const needs = how.includes('browser') ? 'storage-control' : null;
  test(`when ${how} while the game runs, no later write is acknowledged, and after a reload the saves work again`, { skip: started.skip || (needs ? started.lacks(needs) : false), timeout: 120000 }, async () => {
    const server = await serve(webRoot());
    try {
      const context = await started.browser.createBrowserContext();
      const game = await openTab(context, server.origin);
      await openGame(game);
      await game.must({ cmd: 'set_key', key: 'Unlocked_levels', value: 3 });
      await removeStore(game);
      await game.page.waitForFunction(() => window.Module.rrPage.storage.lost, { timeout: 10000, polling: 20 })
        .catch(async () => assert.fail(`the page did not see its store go: ${JSON.stringify(await storeState(game))}`));
      for (const command of [
        { cmd: 'set_key', key: 'Unlocked_levels', value: 4 },
        { cmd: 'set_record', key: 'Best_time', value: 9.5 },
        { cmd: 'set_key', key: 'Coins', value: 5 },
      ]) {
        const a = await game.drive(command);
        assert.equal(a.ok, false, `${JSON.stringify(command)} was acknowledged with the store gone`);
        assert.match(a.error, /not saved: the browser's store of the saves is gone/);
      }
      assert.equal((await game.must({ cmd: 'keys' })).keys.Coins, 5, 'the page does not keep the key for its run');
      assert.equal(game.said(GONE), 1, `the "gone" notice is not said once: ${JSON.stringify(game.warnings)}`);

      await openGame(game, { reload: true });
      assert.deepEqual((await game.must({ cmd: 'keys' })).keys, {}, 'a write made after the store was gone came back');
      const a = await sendAndReload(game, { cmd: 'set_key', key: 'Coins', value: 6 });
      assert.equal(a.ok, true, `after the reload the saves do not work: ${JSON.stringify(a)}`);
      assert.equal((await game.must({ cmd: 'keys' })).keys.Coins, 6);
      assert.deepEqual(game.errors, []);
      await context.close();
    } finally {
      await server.close();
    }
  });
}

test('while another tab holds an older version of the store open, the page plays on its defaults, acknowledges no write and says why once; loaded again after, it saves', { skip: started.skip, timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    // Another page of the site (an older build, say) keeps version 1 of the store open and does not let go.
    const other = await context.newPage();
    await other.goto(`${server.origin}/manifest.webmanifest`);
    await other.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('/ragdoll-rush', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('FILE_DATA');
      open.onsuccess = () => { window.heldOpen = open.result; resolve(); };
      open.onerror = () => reject(open.error);
    }));
    const game = await openTab(context, server.origin);
    await openGame(game);
    const a = await game.drive({ cmd: 'set_key', key: 'Coins', value: 1 });
    assert.equal(a.ok, false, 'a write was acknowledged while the store could not be opened');
    assert.match(a.error, /not saved: the browser keeps no storage for this page \(.*older version/);
    assert.equal((await game.must({ cmd: 'keys' })).keys.Coins, 1, 'the page does not keep the key for its run');
    assert.equal(game.said(NO_STORAGE), 1, `the notice is not said once: ${JSON.stringify(game.warnings)}`);

    await other.evaluate(() => window.heldOpen.close());
    await openGame(game, { reload: true });
    const b = await sendAndReload(game, { cmd: 'set_key', key: 'Coins', value: 2 });
    assert.equal(b.ok, true, `once the other tab let go the page does not save: ${JSON.stringify(b)}`);
    assert.equal((await game.must({ cmd: 'keys' })).keys.Coins, 2);
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});
