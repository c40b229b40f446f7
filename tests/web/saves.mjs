// What the tests of the page's saves share: a tab of the game that keeps its
// log (the game's log lines are the page's console warnings), waiting for the
// drive alone (the saves need no main menu), and a line sent with a reload
// at the very moment its answer comes.
import assert from 'node:assert/strict';
import { GamePage } from './harness.mjs';

// A small window: the saves do not need the phone's pixels, and every frame
// the software renderer is spared makes each reload quicker.
export const SMALL = { width: 200, height: 160, deviceScaleFactor: 1 };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A tab of the game that also keeps the game's log lines.
export async function openTab(context, origin, viewport = SMALL) {
  const game = await GamePage.open(context, origin, viewport);
  game.warnings = [];
  game.page.on('console', (m) => {
    if (m.type() === 'warn' || m.type() === 'warning') game.warnings.push(m.text());
  });
  game.said = (text) => game.warnings.filter((w) => w.includes(text)).length;
  game.waitToSay = async (text, ms = 15000) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
      if (game.said(text)) return;
    }
    assert.fail(`the log never said "${text}"; it said ${JSON.stringify(game.warnings)}`);
  };
  return game;
}

// Waits until the page's drive answers (the game is up; its menu may not be).
export async function untilDrive(game, timeout = 60000) {
  await game.page.waitForFunction(() => window.Module?.rrPage?.driver, { timeout, polling: 20 });
}

// Loads (or reloads) the page up to its drive.
export async function openGame(game, { reload = false } = {}) {
  if (reload) await game.page.reload({ waitUntil: 'load' });
  else await game.page.goto(`${game.origin}/`, { waitUntil: 'load' });
  await untilDrive(game);
}

// Where the page keeps the answer across the reload (its tab's sessionStorage).
const ANSWER_KEPT = 'rr-test-answer';

// Sends `command` and reloads the page the moment its answer comes, from the
// page itself; answers the parsed answer once the new page's drive is up.
// The page keeps the answer in its tab's sessionStorage before it reloads:
// a driver may lose the answer of a script whose page goes away right after
// it (WebKit's), and the new page then hands it over.
export async function sendAndReload(game, command) {
  let [, line] = await Promise.all([
    game.page.waitForNavigation({ waitUntil: 'load' }),
    game.page.evaluate((l, kept) => window.rrDrive(l).then((a) => {
      sessionStorage.setItem(kept, a);
      setTimeout(() => location.reload(), 0);
      return a;
    }), JSON.stringify(command), ANSWER_KEPT).catch((e) => {
      if (!/Execution context was destroyed/.test(e.message)) throw e;
      return null;
    }),
  ]);
  await untilDrive(game);
  const kept = await game.page.evaluate((k) => {
    const a = sessionStorage.getItem(k);
    sessionStorage.removeItem(k);
    return a;
  }, ANSWER_KEPT);
  line ??= kept;
  if (line === null) throw new Error(`${JSON.stringify(command).slice(0, 100)}: the page reloaded with no answer given`);
  return JSON.parse(line);
}

// The page's IndexedDB connection and the save it holds, as the page sees them.
export async function storeState(game) {
  return game.page.evaluate(() => {
    const s = window.Module.rrPage.storage;
    return { role: s.role, lost: s.lost, failed: s.failed, writing: s.writing };
  });
}
