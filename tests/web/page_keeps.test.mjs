// What the page keeps across loads: the saved keys survive a reload, a new
// build replaces the kept one, and once loaded the game starts and plays
// with the network cut.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { GamePage, PORTRAIT, browserForTests, serve, webRoot } from './harness.mjs';
import { Pictures, runner, tapIntoCourseOne } from './play.mjs';

const started = await browserForTests();

// Waits until the service worker controls the page and keeps every file
// of the page's own that the page loaded.
async function keptForOffline(game) {
  await game.page.waitForFunction(async () => {
    if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return false;
    const loaded = [location.href, ...performance.getEntriesByType('resource').map((e) => e.name)]
      .filter((u) => new URL(u).origin === location.origin)
      .map((u) => new URL(u).pathname);
    const kept = new Set();
    for (const name of await caches.keys()) {
      for (const r of await (await caches.open(name)).keys()) kept.add(new URL(r.url).pathname);
    }
    return loaded.every((p) => kept.has(p));
  }, { timeout: 60000, polling: 250 });
}

// A copy of the built page that the test may change, as a new build would.
function pageCopy() {
  const dir = mkdtempSync(path.join(tmpdir(), 'rr-page-'));
  cpSync(webRoot(), dir, { recursive: true });
  return dir;
}

test('a written key survives a reload, a new build replaces the kept one, and the page starts and plays with the network cut', { skip: started.skip, timeout: 300000 }, async () => {
  const root = pageCopy();
  const server = await serve(root);
  try {
    const context = await started.browser.createBrowserContext();
    const game = await GamePage.open(context, server.origin, PORTRAIT);
    await game.load();
    // Acknowledged means stored: the reload comes straight after the answer.
    await game.must({ cmd: 'set_key', key: 'Unlocked_levels', value: 4 });
    await game.load({ reload: true });
    assert.equal((await game.must({ cmd: 'keys' })).keys.Unlocked_levels, 4, 'the written key did not survive the reload');

    await keptForOffline(game);
    // A new build on the server: the next load online takes it and keeps it.
    const page = path.join(root, 'index.html');
    writeFileSync(page, readFileSync(page, 'utf8').replace('<head>', '<head>\n<meta name="rr-build" content="next">'));
    await game.load({ reload: true });
    const build = () => game.page.evaluate(() => document.querySelector('meta[name="rr-build"]')?.content ?? 'the first');
    assert.equal(await build(), 'next', 'online, the page still shows the kept build');
    await keptForOffline(game);

    await server.cut();
    await game.page.setOfflineMode(true);
    const served = server.state.requests;
    await game.load({ reload: true });
    assert.equal(await build(), 'next', 'offline, the page came back as the build before the last one');
    assert.equal((await game.must({ cmd: 'keys' })).keys.Unlocked_levels, 4, 'the saved keys are gone offline');
    const pictures = new Pictures(game);
    await tapIntoCourseOne(game, pictures);
    const start = await runner(game);
    await game.must({ cmd: 'autoplay', on: true });
    await game.must({ cmd: 'step', seconds: 3 });
    const later = await runner(game);
    assert.ok(Math.hypot(later[0] - start[0], later[2] - start[2]) > 1, `offline, the runner did not move (${start} -> ${later})`);
    await pictures.take('racing offline');
    assert.equal(server.state.requests, served, 'the page reached the server after the network was cut');
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('the game\'s sound is held while the page is out of sight and plays on when it shows again', { skip: started.skip, timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await GamePage.open(context, server.origin, PORTRAIT);
    await game.load();
    await game.tap({ x: 5, y: 5 }); // the first gesture lets the sound start
    const sound = () => game.page.evaluate(() => `${document.visibilityState}: ${Module.SDL2?.audioContext?.state}`);
    await game.page.waitForFunction(() => Module.SDL2?.audioContext?.state === 'running', { timeout: 10000 });
    const other = await context.newPage();
    await other.bringToFront();
    await game.page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10000 });
    await game.page.waitForFunction(() => Module.SDL2.audioContext.state === 'suspended', { timeout: 10000 })
      .catch(async () => assert.fail(`hidden, the sound plays on (${await sound()})`));
    await game.page.bringToFront();
    await game.page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { timeout: 10000 })
      .catch(async () => assert.fail(`shown again, the sound stays held (${await sound()})`));
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});

test('the page installs to the home screen: its manifest reads cleanly and nothing keeps it from installing', { skip: started.skip || started.lacks('manifest'), timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    // The browser's own profile: a private window never installs anything.
    const game = await GamePage.open(started.browser.defaultBrowserContext(), server.origin, PORTRAIT);
    await game.load();
    await game.page.waitForFunction(() => navigator.serviceWorker?.controller, { timeout: 30000 });
    const manifest = await game.cdp.send('Page.getAppManifest');
    assert.ok(manifest.url.endsWith('/manifest.webmanifest'), `the page names no manifest: ${manifest.url}`);
    assert.deepEqual(manifest.errors, []);
    const { installabilityErrors } = await game.cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    assert.deepEqual(game.errors, []);
    await game.page.close();
  } finally {
    await server.close();
  }
});
