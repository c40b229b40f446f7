// The page's drive takes lines of at most 1 MiB, as the desktop's does: a
// longer one is answered with an error before it reaches the game's memory,
// the game runs on, and the next line is answered. And the page's ?autoplay=
// starts the robot at the skill it names.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GamePage, PORTRAIT, browserForTests, serve, webRoot } from './harness.mjs';
import { openGame, openTab } from './saves.mjs';

const started = await browserForTests();

const LIMIT = 1 << 20;

// Each line is made in the page (a 100 MB text through the test's own
// connection would measure that instead): a set_key whose key fills the line
// to `bytes` bytes of UTF-8, written with `letter`.
const LINES = [
  { name: '2 MB', bytes: 2 * 1000 * 1000, letter: 'k', refused: true },
  { name: '100 MB', bytes: 100 * 1000 * 1000, letter: 'k', refused: true },
  { name: '1 MiB and one byte in two-byte letters', bytes: LIMIT + 1, letter: 'é', refused: true },
  { name: 'exactly 1 MiB', bytes: LIMIT, letter: 'k', refused: false },
];

test('a drive line over 1 MiB is answered with an error, and the game runs on and answers the next', { skip: started.skip, timeout: 120000 }, async () => {
  const server = await serve(webRoot());
  try {
    const context = await started.browser.createBrowserContext();
    const game = await openTab(context, server.origin);
    await openGame(game);
    for (const line of LINES) {
      const answer = JSON.parse(await game.page.evaluate(({ bytes, letter }) => {
        const head = '{"cmd":"set_key","value":1,"key":"';
        const tail = '"}';
        const each = new TextEncoder().encode(letter).length;
        const fill = bytes - head.length - tail.length;
        const text = head + letter.repeat(Math.floor(fill / each)) + 'k'.repeat(fill % each) + tail;
        if (new TextEncoder().encode(text).length !== bytes) throw new Error('the line is not the size asked for');
        return window.rrDrive(text);
      }, line));
      assert.equal(answer.ok, false, `the ${line.name} line was acknowledged`);
      if (line.refused) assert.match(answer.error, /a drive line is at most 1048576 bytes/, `the ${line.name} line: ${answer.error}`);
      else assert.match(answer.error, /'key' must be a name of 1 to 256 bytes/, `the ${line.name} line did not reach the game: ${answer.error}`);
      const next = await game.drive({ cmd: 'step', frames: 2 });
      assert.equal(next.ok, true, `after the ${line.name} line the game does not run: ${JSON.stringify(next)}`);
    }
    await game.must({ cmd: 'set_key', key: 'Coins', value: 3 });
    assert.equal((await game.must({ cmd: 'keys' })).keys.Coins, 3);
    assert.deepEqual(game.errors, []);
    await context.close();
  } finally {
    await server.close();
  }
});

test('the page option ?autoplay= starts the robot at the skill it names, today\'s robot for 1 and none for another word', { skip: started.skip, timeout: 180000 }, async () => {
  const server = await serve(webRoot());
  try {
    for (const [query, on, skill] of [['?autoplay=novice', true, 'novice'], ['?autoplay=1', true, 'expert'], ['?autoplay=pro', false, 'expert']]) {
      const context = await started.browser.createBrowserContext();
      const game = await GamePage.open(context, server.origin, PORTRAIT);
      await game.load({ query });
      const answer = await game.must({ cmd: 'autoplay' });
      assert.equal(answer.on, on, `${query}: ${JSON.stringify(answer)}`);
      assert.equal(answer.skill, skill, `${query}: ${JSON.stringify(answer)}`);
      await context.close();
    }
  } finally {
    await server.close();
  }
});
