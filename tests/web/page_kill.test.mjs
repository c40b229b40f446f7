// The short form of the kill test (kill_page.mjs): 50 kills of the page
// while keys and a record are written in a loop, two of them renderer
// crashes; after each, every key and the record holds its last acknowledged
// value or the one in flight.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserForTests, serve, webRoot } from './harness.mjs';
import { killRun } from './kill_page.mjs';

const started = await browserForTests();

test('50 reloads and renderer crashes while the page saves lose no acknowledged write', { skip: started.skip, timeout: 240000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const seed = Date.now() % 100000;
    // Where the renderer cannot be crashed (WebKit over WebDriver), all 50 are reloads.
    const crashEvery = started.lacks('crash') ? 0 : 25;
    const counts = await killRun({ browser: started.browser, context, server, reloads: 50, crashEvery, seed });
    console.log(`# kill test (seed ${seed}): ${JSON.stringify({ ...counts, faults: counts.faults.length })}`);
    assert.deepEqual(counts.faults, [], `seed ${seed}`);
    assert.equal(counts.refused, 0, `writes were refused: ${JSON.stringify(counts.refusals)}`);
    assert.ok(counts.acknowledged > 50, `too few writes were acknowledged to tell anything (${counts.acknowledged})`);
    await context.close();
  } finally {
    await server.close();
  }
});
