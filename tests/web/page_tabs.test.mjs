// Two tabs of the game in one browser: the first owns the saves; the second
// says on screen and in its log that the game is open elsewhere and plays on
// a copy in memory that is never saved, until the player taps its "Play
// here": it then owns the saves, and the first stops saving and says so.
// Nothing either tab acknowledged is lost or overwritten by the other. Run
// with the browser's Web Locks and again without them (the tabs then settle
// it over their BroadcastChannel alone).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserForTests, serve, webRoot } from './harness.mjs';
import { openGame, openTab, untilDrive } from './saves.mjs';

const started = await browserForTests();

// A phone's shape at one device pixel a CSS pixel: the notice is laid out as
// on a phone, and the software renderer draws a third of the pixels.
const TAB = { width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true };

const GUEST = 'saves: the game is open in another tab, which saves it';
const DISPLACED = 'saves: the game was opened in another tab and saves there now';

async function tab(context, origin, withoutLocks) {
  const game = await openTab(context, origin, TAB);
  if (withoutLocks) {
    await game.page.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'locks', { configurable: true, get: () => undefined });
    });
  }
  await openGame(game);
  return game;
}

const role = (game) => game.page.evaluate(() => window.Module.rrPage.storage.role);
const untilRole = (game, r) => game.page.waitForFunction((want) => window.Module?.rrPage?.storage.role === want, { timeout: 20000, polling: 50 }, r)
  .catch(async () => assert.fail(`the tab is not ${r}: ${await role(game)}`));

// The notice over the game: its text when it is on screen, else null.
const notice = (game) => game.page.evaluate(() => {
  const box = document.getElementById('rr-save-notice');
  if (!box) return null;
  const r = box.getBoundingClientRect();
  const shown = getComputedStyle(box).visibility === 'visible' && getComputedStyle(box).display !== 'none' &&
    r.width > 100 && r.height > 10 && r.bottom > 0 && r.top < innerHeight;
  return shown ? box.textContent : null;
});

async function keysOf(game) { return (await game.must({ cmd: 'keys' })).keys; }

for (const withoutLocks of [false, true]) {
  test(`two tabs ${withoutLocks ? 'without Web Locks ' : ''}share the saves: the second says so and saves nothing until the player takes them over`, { skip: started.skip, timeout: 180000 }, async () => {
    const server = await serve(webRoot());
    try {
      const context = await started.browser.createBrowserContext();
      const first = await tab(context, server.origin, withoutLocks);
      await untilRole(first, 'owner');
      await first.must({ cmd: 'set_key', key: 'First_tab', value: 1 });

      const second = await tab(context, server.origin, withoutLocks);
      await untilRole(second, 'guest');
      assert.match(await notice(second) ?? 'no notice on screen', /open in another tab\. Progress here is not saved\./);
      assert.equal(await notice(first), null, 'the tab that saves shows the notice');
      assert.equal(second.said(GUEST), 1, `the second tab did not say once that the game is open elsewhere: ${JSON.stringify(second.warnings)}`);
      const refused = await second.drive({ cmd: 'set_key', key: 'Second_tab', value: 1 });
      assert.equal(refused.ok, false, 'the second tab acknowledged a write');
      assert.match(refused.error, /not saved: the game is open in another tab/);
      assert.deepEqual(await keysOf(second), { First_tab: 1, Second_tab: 1 }, 'the second tab does not play on the saves it read and its own keys');
      // The player takes the saves over in the second tab while the first
      // tab's write is still in its transaction (held open for a second and a half).
      await first.page.evaluate(() => {
        const put = IDBObjectStore.prototype.put;
        let slow = true;
        IDBObjectStore.prototype.put = function (...args) {
          const request = put.apply(this, args);
          if (slow) {
            slow = false;
            const store = this;
            const end = Date.now() + 1500;
            const more = () => { if (Date.now() < end) store.get('not there').onsuccess = more; };
            more();
          }
          return request;
        };
      });
      const slowWrite = first.page.evaluate(async () => {
        const t0 = performance.now();
        const answer = await window.rrDrive('{"cmd":"set_key","key":"First_tab","value":2}');
        return { answer: JSON.parse(answer), ms: performance.now() - t0 };
      });
      await second.page.bringToFront();
      const button = await second.page.evaluate(() => {
        const r = document.getElementById('rr-save-take').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      // A finger's tap (its click reloads the page, so no frames are awaited after it).
      await second.fingerDown(1, button);
      await Promise.all([second.page.waitForNavigation({ waitUntil: 'load' }), second.fingerUp(1)]);
      const slow = await slowWrite;
      assert.equal(slow.answer.ok, true, `the first tab's write under way was refused: ${JSON.stringify(slow.answer)}`);
      assert.ok(slow.ms >= 1400, `the first tab's transaction was not held open (${slow.ms} ms)`);
      await untilDrive(second);
      await untilRole(second, 'owner');
      await untilRole(first, 'displaced');
      assert.equal(await notice(second), null, 'the tab that took the saves over still shows the notice');
      assert.match(await notice(first) ?? 'no notice on screen', /opened in another tab and saves there now\. Progress here is no longer saved\./);
      assert.equal(first.said(DISPLACED), 1, `the first tab did not say once that it stopped saving: ${JSON.stringify(first.warnings)}`);
      const late = await first.drive({ cmd: 'set_key', key: 'First_tab', value: 3 });
      assert.equal(late.ok, false, 'the first tab acknowledged a write after it was taken over');
      assert.match(late.error, /not saved: the game saves in another tab now/);
      assert.deepEqual(await keysOf(second), { First_tab: 2 }, 'the tab that took over lost what the first acknowledged, or kept what it never saved');
      await second.must({ cmd: 'set_key', key: 'Second_tab', value: 5 });
      assert.deepEqual(first.errors, []);
      assert.deepEqual(second.errors, []);
      await first.page.close();
      await second.page.close();

      const third = await tab(context, server.origin, withoutLocks);
      await untilRole(third, 'owner');
      assert.deepEqual(await keysOf(third), { First_tab: 2, Second_tab: 5 }, 'a write one of the tabs acknowledged is gone');
      assert.deepEqual(third.errors, []);
      await context.close();
    } finally {
      await server.close();
    }
  });
}
