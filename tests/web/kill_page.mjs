// The page killed while it saves: keys and a record are written in a loop
// through window.rrDrive, and at a random moment the page reloads itself (or
// its renderer is crashed); after each, every key and the record must hold
// the last value acknowledged or the one in flight, and the record must be whole.
//
//   node tests/web/kill_page.mjs --reloads 1000 [--crash-every N] [--seed S] [--max-wait MS]
//
// --crash-every N: every Nth kill is a renderer crash (its processes killed)
// instead of a reload (Chromium only); --max-wait: the longest the writes
// run before a kill. RR_BROWSER_ENGINE=webkit runs it in WebKit.
//
// (after `bash scripts/web.sh --build-only` and `npm ci` here). The short
// form runs with the browser tests (page_kill.test.mjs). It prints the
// counts: reloads, crashes, writes acknowledged, writes in flight at the kill
// and whether each was found kept, and faults (a fault fails the run).
import { pathToFileURL } from 'node:url';
import { NOTE_PATH, serve, startBrowser, webRoot } from './harness.mjs';
import { SMALL, openTab } from './saves.mjs';

const KEYS = ['Kill_a', 'Kill_b', 'Kill_c'];
const RECORD = 'Kill_record';

// A small, seeded generator: a failing run can be run again as it was.
function random(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x / 4294967296;
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What each writer has had acknowledged and has in flight.
function writer(name, record) {
  return { name, record, acked: undefined, inFlight: null, refusedSince: new Set(), next: 1 };
}

// The writes, made by the page itself: for each writer a loop of writes
// through window.rrDrive, one in flight at a time, from its next value on,
// until the page goes away; and, `wait` ms after they begin, the page's own
// reload (none when `wait` is null). The page posts to the test server that
// a write has begun, and then that it was acknowledged or refused, each with
// a synchronous request (the answer's in the same task as the answer): what
// the server has heard is what the page had begun and acknowledged when it
// went, whether the kill came in the middle of a write or between two.
function writeInPage(writers, notePath, wait) {
  const note = (text) => {
    const request = new XMLHttpRequest();
    request.open('POST', notePath, false);
    request.send(text);
  };
  const line = (w, v) => JSON.stringify(w.record
    ? { cmd: 'set_record', key: w.name, value: v, samples: [v, -v, v / 2] }
    : { cmd: 'set_key', key: w.name, value: v });
  // Between two writes the page runs its other tasks (its frames, the
  // reload), however soon an answer comes.
  const aside = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
  for (const w of writers) {
    (async () => {
      for (let v = w.next; ; ++v) {
        note(`begun ${w.name}=${v}`);
        const a = JSON.parse(await window.rrDrive(line(w, v)));
        note(a.ok ? `acknowledged ${w.name}=${v}` : `refused ${w.name}=${v} ${a.error}`);
        await aside();
      }
    })().catch(() => {});
  }
  if (wait !== null) setTimeout(() => location.reload(), wait);
}

// What the page posted about its writes, taken into the writers' account.
function heard(notes, writers, counts) {
  for (const note of notes.splice(0)) {
    const [what, tag, ...why] = note.split(' ');
    const at = tag.lastIndexOf('=');
    const w = writers.find((x) => x.name === tag.slice(0, at));
    const v = Number(tag.slice(at + 1));
    if (!w) continue;
    if (what === 'begun') {
      w.inFlight = v;
      w.next = v + 1;
    } else if (what === 'acknowledged') {
      w.acked = v;
      w.inFlight = null;
      w.refusedSince.clear();
      counts.acknowledged += 1;
    } else {
      // Refused: kept by the page, so it may still reach the store with a later write.
      w.inFlight = null;
      w.refusedSince.add(v);
      counts.refused += 1;
      if (counts.refusals.length < 5) counts.refusals.push(why.join(' '));
    }
  }
}

// Reads every key and the record and checks them against what was acknowledged.
async function check(page, writers, counts, round) {
  const [keysLine, recordLine] = await page.evaluate(() => Promise.all([
    window.rrDrive('{"cmd":"keys"}'),
    window.rrDrive(JSON.stringify({ cmd: 'record', key: 'Kill_record' })),
  ]));
  const keys = JSON.parse(keysLine).keys;
  const record = JSON.parse(recordLine);
  for (const w of writers) {
    let found;
    if (w.record) {
      found = record.found ? record.value : undefined;
      if (record.found && JSON.stringify(record.samples) !== JSON.stringify([found, -found, found / 2])) {
        counts.faults.push(`round ${round}: the record is torn: ${JSON.stringify(record)}`);
      }
    } else {
      found = keys[w.name];
    }
    const inFlight = w.inFlight;
    if (found === w.acked) {
      if (inFlight !== null) counts.inFlightLost += 1;
    } else if (found === inFlight) {
      counts.inFlightKept += 1;
    } else if (!w.refusedSince.has(found)) {
      counts.faults.push(`round ${round}: ${w.name} holds ${found}; acknowledged ${w.acked}, in flight ${inFlight}`);
    }
    w.acked = found;
    w.inFlight = null;
    w.refusedSince.clear();
  }
}

async function untilDrive(page) {
  await page.waitForFunction(() => window.Module?.rrPage?.driver, { timeout: 60000, polling: 20 });
}

// Runs `reloads` kills in one tab of `context` served by `server` (harness
// serve()). `crashEvery` N: every Nth kill is of the browser's renderer
// processes instead (the browser must run nothing else).
export async function killRun({ browser, context, server, reloads = 50, crashEvery = 0, seed = 1, maxWaitMs = 300, progress = null }) {
  const { origin } = server;
  const next = random(seed);
  const writers = [...KEYS.map((k) => writer(k, false)), writer(RECORD, true)];
  const counts = { reloads: 0, crashes: 0, acknowledged: 0, refused: 0, inFlightKept: 0, inFlightLost: 0, faults: [], refusals: [], pageErrors: [] };
  const open = async () => {
    const tab = await openTab(context, origin, SMALL);
    await tab.page.goto(`${origin}/`, { waitUntil: 'load' });
    return tab;
  };
  const browserSession = crashEvery > 0 ? await browser.target().createCDPSession() : null;
  let game = await open();
  await untilDrive(game.page);
  await check(game.page, writers, counts, 0);
  for (let round = 1; round <= reloads; ++round) {
    const wait = Math.floor(next() * maxWaitMs);
    const state = writers.map(({ name, record, next: from }) => ({ name, record, next: from }));
    if (crashEvery > 0 && round % crashEvery === 0) {
      // The renderers killed (this browser runs nothing else): the tab is
      // gone, and the game is opened again in a new one.
      await game.page.evaluate(writeInPage, state, NOTE_PATH, null);
      await sleep(wait);
      const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
      for (const p of processInfo) if (p.type === 'renderer') process.kill(p.id, 'SIGKILL');
      await game.page.close().catch(() => {});
      counts.pageErrors.push(...game.errors.splice(0));
      game = await open();
      counts.crashes += 1;
    } else {
      await Promise.all([
        game.page.waitForNavigation({ waitUntil: 'load' }),
        game.page.evaluate(writeInPage, state, NOTE_PATH, wait),
      ]);
      counts.reloads += 1;
    }
    await untilDrive(game.page);
    heard(server.state.notes, writers, counts);
    await check(game.page, writers, counts, round);
    if (progress && round % 50 === 0) progress(round, counts);
  }
  await game.page.close();
  counts.pageErrors.push(...game.errors.splice(0));
  return counts;
}

function option(args, name, fallback) {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const v = Number(args[i + 1]);
  if (!Number.isInteger(v) || v < 0) throw new Error(`${name} takes a whole number`);
  return v;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = process.argv.slice(2);
  const reloads = option(args, '--reloads', 1000);
  const crashEvery = option(args, '--crash-every', 0);
  const seed = option(args, '--seed', Date.now() % 100000);
  const maxWaitMs = option(args, '--max-wait', 300);
  const started = await startBrowser();
  if (started.skip) {
    console.log(`kill test skipped: ${started.skip}`);
    process.exit(0);
  }
  if (crashEvery > 0 && started.lacks('crash')) {
    console.log(`--crash-every: ${started.lacks('crash')}`);
    await started.close();
    process.exit(2);
  }
  const server = await serve(webRoot());
  const t0 = Date.now();
  let counts;
  try {
    const context = await started.browser.createBrowserContext();
    counts = await killRun({
      browser: started.browser, context, server, reloads, crashEvery, seed, maxWaitMs,
      progress: (round, c) => console.log(`${round} kills: ${c.acknowledged} acknowledged, ${c.faults.length} faults (${Math.round((Date.now() - t0) / 1000)} s)`),
    });
    await context.close();
  } finally {
    await server.close();
    await started.close();
  }
  const { faults, refusals, pageErrors, ...figures } = counts;
  console.log(JSON.stringify({ seed, maxWaitMs, seconds: Math.round((Date.now() - t0) / 1000), ...figures, faults: faults.length, pageErrors: pageErrors.length }));
  for (const f of faults) console.log(`fault: ${f}`);
  for (const r of refusals) console.log(`refused: ${r}`);
  for (const e of new Set(pageErrors)) console.log(`page error: ${e}`);
  process.exit(faults.length || counts.refused || pageErrors.length ? 1 : 0);
}
