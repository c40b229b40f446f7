// WebKit for the browser tests: WebKitGTK's MiniBrowser driven by
// WebKitWebDriver (webdriver.mjs), dressed in the few parts of puppeteer's
// Browser, BrowserContext and Page that the tests use, so that one test runs
// on either engine. What WebKit cannot be asked over WebDriver is listed in
// LACKS; a test checks `started.lacks(name)` before it leans on one.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { WebDriver, eitherSignal, endGroup, spawnGroup } from './webdriver.mjs';

// What a test may need that WebKit over WebDriver does not give, and why.
// A test skips that part when `started.lacks(name)` gives a reason.
export const LACKS = {
  'safe-area': 'MiniBrowser cannot be given a phone\'s safe-area insets: WebDriver has no device emulation',
  manifest: 'WebKit over WebDriver cannot read the page\'s manifest or say whether it installs (that is the DevTools protocol\'s)',
  crash: 'WebDriver has no way to make WebKit\'s web process crash',
  throttling: 'WebDriver cannot slow WebKit\'s processor down (that is the DevTools protocol\'s)',
  'storage-control': 'a quota on IndexedDB and clearing the site\'s data are the DevTools protocol\'s; WebDriver gives neither',
  'instant-reload': 'reloaded the instant an answer comes, now and then the new page of the game in WebKit traps ("Out of bounds memory access" in a frame) or stops answering (under study; no acknowledged write is lost: the kill test finds none)',
};

// Checks a name a test asks `lacks` about, so that a misspelt one fails.
export function lacking(what) {
  if (!(what in LACKS)) throw new Error(`lacks("${what}"): not one of ${Object.keys(LACKS).join(', ')}`);
  return true;
}

// MiniBrowser has no device emulation and its window is at least 447 px wide
// (its toolbar). GTK's font scale, which WebKitGTK takes as the page's zoom,
// makes each CSS pixel SCALE screen pixels, so a window of 585 px shows a page
// 390 CSS px wide; the page's devicePixelRatio stays 1.
const SCALE = Number(process.env.RR_WEBKIT_SCALE || 1.5);
// The X screen it runs on must hold a phone's shape at that scale, both ways.
export const SCREEN = '1600x1600x24';

function which(name) {
  const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

function findMiniBrowser() {
  if (process.env.RR_MINIBROWSER) return existsSync(process.env.RR_MINIBROWSER) ? process.env.RR_MINIBROWSER : null;
  const found = spawnSync('sh', ['-c', 'ls /usr/lib/*/webkit2gtk-4.*/MiniBrowser /usr/libexec/webkit2gtk-4.*/MiniBrowser 2>/dev/null'], { encoding: 'utf8' });
  return found.stdout.split('\n').find(Boolean) ?? null;
}

// An X display for the browser: $DISPLAY, or a virtual one of our own.
async function display() {
  if (process.env.DISPLAY) return { name: process.env.DISPLAY, close() {} };
  if (!which('Xvfb')) return { skip: 'no X display ($DISPLAY) and no Xvfb to make one' };
  const x = spawnGroup(['Xvfb', '-displayfd', '3', '-screen', '0', SCREEN, '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve) => {
    let got = '';
    x.stdio[3].on('data', (d) => {
      got += d;
      if (got.includes('\n')) resolve(got.trim());
    });
    x.once('exit', () => resolve(null));
    x.once('error', () => resolve(null));
  });
  if (!number) return { skip: 'Xvfb did not start' };
  return {
    name: `:${number}`,
    close() {
      if (x.exitCode === null) endGroup(x);
    },
  };
}

// Starts what WebKit needs and checks that a browser opens. Answers
// { engine, browser, lacks, close } or { skip: reason }.
export async function startWebKit() {
  const driverPath = process.env.RR_WEBKIT_DRIVER || which('WebKitWebDriver');
  if (!driverPath) return { skip: 'no WebKitWebDriver on PATH (Debian: webkit2gtk-driver; scripts/install-deps.sh --webkit)' };
  const miniBrowser = findMiniBrowser();
  if (!miniBrowser) return { skip: 'no MiniBrowser of WebKitGTK found (set RR_MINIBROWSER)' };
  const screen = await display();
  if (screen.skip) return { skip: screen.skip };
  // A home of its own for GTK's and WebKit's caches, gone afterwards.
  const home = mkdtempSync(path.join(tmpdir(), 'rr-webkit-'));
  const env = {
    ...process.env,
    DISPLAY: screen.name,
    GDK_BACKEND: 'x11',
    GDK_DPI_SCALE: String(SCALE),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
  };
  const browser = new WebKitBrowser({ driverPath, miniBrowser, env });
  const done = () => {
    screen.close();
    rmSync(home, { recursive: true, force: true });
  };
  // A first browser says whether WebKit starts here with WebGL 2; it is not
  // kept.
  try {
    const first = await browser.createBrowserContext();
    const webgl2 = await first.session.executeSync('return !!document.createElement("canvas").getContext("webgl2")');
    await first.close();
    if (!webgl2) throw new Error('it has no WebGL 2');
  } catch (e) {
    await browser.close();
    done();
    return { skip: `WebKit (${miniBrowser}) could not start: ${e.message.split('\n')[0]}` };
  }
  return {
    engine: 'webkit',
    browser,
    lacks: (what) => lacking(what) && LACKS[what],
    async close() {
      await browser.close();
      done();
    },
  };
}

// Every browser context is one WebDriver session, and WebKitWebDriver holds
// one session at a time: each context has a driver and a MiniBrowser of its
// own, whose storage lives and dies with it (an ephemeral profile).
class WebKitBrowser {
  constructor(options) {
    this.options = options;
    this.contexts = new Set();
  }

  async createBrowserContext() {
    const c = new WebKitContext(this);
    await c.open();
    return c;
  }

  async close() {
    for (const c of [...this.contexts]) await c.close();
  }
}

class WebKitContext {
  constructor(browser) {
    this.browser = browser;
    this.pages = [];
    this.session = null;
    // The window commands go to, how many commands are out to it, and the
    // callers waiting for another window.
    this.current = null;
    this.out = 0;
    this.waiting = [];
    this.sleepers = [];
    browser.contexts.add(this);
  }

  async open() {
    if (this.session) return this;
    const { driverPath, miniBrowser, env } = this.browser.options;
    this.driver = await WebDriver.start([driverPath], { env });
    this.session = await this.driver.newSession({
      'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation', '--autoplay-policy=allow'] },
    });
    await this.session.setTimeouts({ script: SCRIPT_MS, pageLoad: NAVIGATION_MS, implicit: 0 });
    this.firstWindow = await this.session.windowHandle();
    // Console lines reach the tests when a script of theirs runs, and, while
    // nothing else is out, every quarter of a second.
    this.poll = setInterval(() => {
      const page = this.current;
      if (this.session && !this.session.busy && !this.waiting.length && page?.listening() && !page.navigating) {
        page.drain().catch(() => {});
      }
    }, 250);
    this.poll.unref();
    return this;
  }

  async newPage() {
    await this.open();
    // The browser's first window serves the first page; each later one opens
    // a window of its own, in sight beside the others (a new tab of
    // MiniBrowser's opens behind the one shown, and WebDriver cannot bring
    // it forward).
    const handle = this.firstWindow ?? (await this.session.newWindow('window')).handle;
    this.firstWindow = null;
    const page = new WebKitPage(this, handle);
    this.pages.push(page);
    return page;
  }

  // Runs `command` (a function that sends one) on `page`'s window. Commands
  // to one window go out side by side; a command to another waits until they
  // are all back, and then the session switches windows. Pages take turns.
  async run(page, command) {
    for (;;) {
      if (page.closed) throw new Error('the page is closed');
      const first = this.waiting[0];
      if (this.current === page && (!first || first === page)) break;
      if (this.out === 0 && (!first || first === page)) {
        this.waiting = this.waiting.filter((p) => p !== page);
        this.out += 1;
        try {
          await this.session.switchToWindow(page.handle);
          this.current = page;
        } finally {
          this.out -= 1;
          this.wake();
        }
        continue;
      }
      if (!this.waiting.includes(page)) this.waiting.push(page);
      await new Promise((resolve) => this.sleepers.push(resolve));
    }
    this.out += 1;
    try {
      return await command();
    } finally {
      this.out -= 1;
      if (!this.out) this.wake();
    }
  }

  wake() {
    const sleepers = this.sleepers;
    this.sleepers = [];
    for (const f of sleepers) f();
  }

  async close() {
    clearInterval(this.poll);
    this.browser.contexts.delete(this);
    for (const p of this.pages) p.closed = true;
    if (this.driver) await this.driver.stop();
    this.session = null;
  }
}

// A script that calls a function (its text put in the script) with the
// arguments given, or takes an expression's value, in the page; it answers
// the value, awaited, with the console lines the page logged since the last
// time.
function evaluationOf(fn) {
  const value = typeof fn === 'function' ? `(${fn.toString()})(...arguments[0])` : `(${fn})`;
  return `
const done = arguments[arguments.length - 1];
const drain = () => (${MESSAGES});
let run;
try { run = Promise.resolve(${value}); } catch (e) { run = Promise.reject(e); }
const origin = performance.timeOrigin;
run.then((value) => done({ value: value === undefined ? null : value, undefined: value === undefined, messages: drain(), origin }),
  (e) => done({ error: e && e.message ? e.message : String(e), messages: drain(), origin }));`;
}

// Touches in WebKit. MiniBrowser has no touch screen, and WebDriver's touch
// pointers arrive in WebKitGTK as a mouse: the page gets real TouchEvents
// and PointerEvents of type "touch" made in it instead, as a phone sends
// them. A finger coming down or lifting is sent inside a real key press that
// the page never sees, so that the browser takes it as the player's gesture
// (fullscreen, sound).
const TOUCH = `
const [points, carried] = arguments;
const fingers = window.__rrFingers || (window.__rrFingers = new Map());
const now = new Map(points.map((p) => [p.id, p]));
const touchOf = (id, f) => document.createTouch(window, f.target, id, f.x + scrollX, f.y + scrollY, f.x, f.y);
const list = (ts) => document.createTouchList(...ts);
const POINTER = { touchstart: 'pointerdown', touchmove: 'pointermove', touchend: 'pointerup' };
// One finger's change: its pointer event, then the touch event that lists
// every finger still down.
function change(type, id) {
  const f = fingers.get(id);
  const up = type === 'touchend';
  f.target.dispatchEvent(new PointerEvent(POINTER[type], { bubbles: true, cancelable: true, composed: true,
    pointerId: 2 + id, pointerType: 'touch', isPrimary: f.primary, clientX: f.x, clientY: f.y, width: 8, height: 8,
    button: type === 'touchmove' ? -1 : 0, buttons: up ? 0 : 1, pressure: up ? 0 : 0.5 }));
  const down = [...fingers].filter(([other]) => !up || other !== id).map(([other, g]) => touchOf(other, g));
  const event = new TouchEvent(type, { bubbles: true, cancelable: true, composed: true, touches: list(down),
    targetTouches: list(down.filter((t) => t.target === f.target)), changedTouches: list([touchOf(id, f)]) });
  if (!f.target.dispatchEvent(event)) f.cancelled = true;
  if (!up) return;
  fingers.delete(id);
  // A tap (lifted near where it came down, none of its touches cancelled)
  // ends in the mouse events and the click a phone's browser sends after it.
  if (f.cancelled || Math.hypot(f.x - f.x0, f.y - f.y0) > 10) return;
  const at = document.elementFromPoint(f.x, f.y) || f.target;
  const mouse = { bubbles: true, cancelable: true, composed: true, view: window, clientX: f.x, clientY: f.y, button: 0, detail: 1 };
  at.dispatchEvent(new MouseEvent('mousedown', { ...mouse, buttons: 1 }));
  at.dispatchEvent(new MouseEvent('mouseup', mouse));
  at.dispatchEvent(new MouseEvent('click', mouse));
}
const steps = [];
for (const [id, p] of now) {
  const f = fingers.get(id);
  if (f && (f.x !== p.x || f.y !== p.y)) steps.push(() => { Object.assign(f, { x: p.x, y: p.y }); change('touchmove', id); });
}
for (const id of fingers.keys()) if (!now.has(id)) steps.push(() => change('touchend', id));
for (const [id, p] of now) {
  if (fingers.has(id)) continue;
  steps.push(() => {
    const target = document.elementFromPoint(p.x, p.y) || document.body;
    fingers.set(id, { x: p.x, y: p.y, x0: p.x, y0: p.y, target, primary: fingers.size === 0, cancelled: false });
    change('touchstart', id);
  });
}
const gesture = [...now.keys()].some((id) => !fingers.has(id)) || [...fingers.keys()].some((id) => !now.has(id));
const run = () => { for (const step of steps) step(); };
if (!carried || !gesture) { run(); return false; }
window.__rrCarry = run;
const swallow = (e) => { e.stopImmediatePropagation(); e.preventDefault(); };
window.addEventListener('keydown', function carry(e) {
  window.removeEventListener('keydown', carry, true);
  swallow(e);
  const go = window.__rrCarry;
  window.__rrCarry = null;
  if (go) go();
}, true);
window.addEventListener('keyup', function up(e) { window.removeEventListener('keyup', up, true); swallow(e); }, true);
return true;`;

// The key that carries a finger's gesture: Shift, which does nothing by itself.
const CARRIER = '\uE008';

const GONE = 'Execution context was destroyed, most likely because of a navigation';
// How long the harness's own short scripts may take: one that meets a
// navigation may never be answered, and is given up on.
const QUICK_MS = 10000;
const quick = () => AbortSignal.timeout(QUICK_MS);
// The longest a test's script may run in the page (WebDriver's script
// timeout; its command's deadline is a little longer), and a navigation's
// default: both well under a test's two minutes, so that a page or a driver
// that stops answering fails the command that waited, saying where the page
// was, and not the whole test with nothing said.
const SCRIPT_MS = 60000;
const NAVIGATION_MS = 60000;
// The codes of a command that got no answer in its time (webdriver.mjs).
const STALLED = new Set(['deadline', 'script timeout', 'timeout']);
// How long the probe of a page's state may take.
const PROBE_MS = 3000;
// How often a navigation's end is probed for, and how many probes may be out.
const PROBE_EVERY_MS = 50;
const PROBES_OUT = 40;

class WebKitPage {
  constructor(context, handle) {
    this.context = context;
    this.handle = handle;
    this.listeners = { console: [], pageerror: [] };
    this.onNewDocument = [];
    // Counts the documents the test loaded (goto, reload): a script begun in
    // one is never answered from the next, as in puppeteer.
    this.generation = 0;
    // The newest document an answer came from (its time origin).
    this.seen = 0;
    this.navigating = null;
    this.closed = false;
    // The evaluations out: each one's generation and the means to give it up.
    this.out = new Set();
  }

  // Gives up every evaluation begun in a document before the one shown now.
  abandon(generation) {
    for (const e of this.out) if (e.generation < generation) e.controller.abort(new Error(GONE));
  }

  // The document shown (its time origin) and whether it has loaded.
  async documentNow() {
    const now = await this.run(() => this.session.executeSync(DOCUMENT_NOW, [], quick()));
    this.seen = Math.max(this.seen, now[0]);
    return now;
  }

  // Waits until a document newer than `before` (a time origin) has loaded.
  // A script sent to a page while it is between two documents may never be
  // answered, so a new probe goes out every PROBE_EVERY_MS beside those
  // still out (PROBES_OUT at most), each given up on after a second at
  // first and a little longer with each probe (a loaded machine answers
  // slowly); the first that finds the new document ends the wait, and the
  // others are given up on.
  async untilAnother(before, timeout) {
    const end = Date.now() + timeout;
    const over = new AbortController();
    let found = false;
    let out = 0;
    let sent = 0;
    let wake = null;
    try {
      while (!found) {
        if (Date.now() > end) throw await this.stalled({ message: `Navigation timeout of ${timeout} ms exceeded` });
        if (out < PROBES_OUT) {
          out += 1;
          sent += 1;
          const signal = eitherSignal(over.signal, AbortSignal.timeout(Math.min(QUICK_MS, 1000 + 50 * sent)));
          this.run(() => this.session.executeSync(DOCUMENT_NOW, [], signal))
            .then((now) => {
              this.seen = Math.max(this.seen, now[0]);
              if (now[0] > before && now[1] === 'complete') found = true;
            }, () => {})
            .finally(() => {
              out -= 1;
              if (wake) wake();
            });
        }
        await new Promise((resolve) => {
          wake = resolve;
          setTimeout(resolve, PROBE_EVERY_MS);
        });
      }
    } finally {
      over.abort(new Error(GONE));
    }
  }

  get session() { return this.context.session; }

  // Runs one command on this page's window; one that got no answer in its
  // time fails with where the page was.
  async run(command) {
    try {
      return await this.context.run(this, command);
    } catch (e) {
      if (STALLED.has(e.code) && e.page === undefined) throw await this.stalled(e);
      throw e;
    }
  }

  // The error for a command that got no answer: its own message and the
  // page's state, as far as the page still answers a short probe.
  async stalled(e) {
    const state = await this.state();
    const error = new Error(`${e.message}; the page: ${state}`, { cause: e });
    error.code = e.code;
    error.page = state;
    return error;
  }

  // The page as the harness sees it, and as it answers a short probe.
  async state() {
    const parts = [`window ${this.handle}`, `the test's document ${this.generation}`, `${this.out.size} of its scripts out`];
    if (this.navigating) parts.push('a navigation of the test under way');
    if (this.closed) parts.push('closed');
    if (!this.session) return [...parts, 'its browser is closed'].join(', ');
    if (this.context.current !== this) return [...parts, 'the session is on another window'].join(', ');
    try {
      const [href, ready, visibility, origin] = await this.session.executeSync(
        'return [location.href, document.readyState, document.visibilityState, performance.timeOrigin]', [], AbortSignal.timeout(PROBE_MS));
      parts.push(`it shows ${href} (${ready}, ${visibility}, loaded ${((Date.now() - origin) / 1000).toFixed(1)} s ago)`);
    } catch (e) {
      parts.push(`it answers no probe either (${e.code || e.message})`);
    }
    return parts.join(', ');
  }

  listening() { return this.listeners.console.length + this.listeners.pageerror.length > 0; }

  deliver(messages) {
    for (const m of messages || []) {
      if (m.type === 'pageerror') {
        for (const f of this.listeners.pageerror) f(new Error(m.text));
      } else {
        const message = { type: () => m.type, text: () => m.text };
        for (const f of this.listeners.console) f(message);
      }
    }
  }

  async drain() {
    this.deliver(await this.run(() => this.session.executeSync(`return ${MESSAGES}`, [], quick())));
  }

  on(event, f) {
    if (!this.listeners[event]) throw new Error(`the WebKit page gives no "${event}" events`);
    this.listeners[event].push(f);
  }

  evaluate(fn, ...args) { return this.evaluateWithin(fn, args, null); }

  // An evaluation; `signal`, if given, gives up on it sooner than its
  // deadline, as gone.
  async evaluateWithin(fn, args, signal) {
    // Begun in the document the test is leaving: it is gone, as in puppeteer.
    if (this.navigating) throw new Error(GONE);
    const generation = this.generation;
    const mine = { generation, controller: new AbortController() };
    this.out.add(mine);
    let a;
    try {
      const giveUp = eitherSignal(mine.controller.signal, signal);
      a = await this.run(() => this.session.executeAsync(evaluationOf(fn), [args], giveUp));
    } catch (e) {
      // No answer in its time: said as such, with where the page was.
      if (STALLED.has(e.code)) throw e;
      // The page went to another document while the script ran.
      if (e.code === 'no such frame' || e.code === 'no answer' || generation !== this.generation) throw new Error(GONE);
      throw e;
    } finally {
      this.out.delete(mine);
    }
    // An answer is the page's, given before it unloaded, whenever it arrives.
    this.seen = Math.max(this.seen, a.origin ?? 0);
    this.deliver(a.messages);
    if (a.error !== undefined) throw new Error(`Evaluation failed: ${a.error}`);
    return a.undefined ? undefined : a.value;
  }

  async waitForFunction(fn, { timeout = 30000, polling = 100 } = {}, ...args) {
    const every = typeof polling === 'number' ? polling : 50;
    const end = Date.now() + timeout;
    let last = null;
    for (;;) {
      let value;
      // Each try is given up on when the wait is over, or after a quick
      // script's time: a page between two documents may never answer it.
      const left = Math.max(1000, Math.min(QUICK_MS, end - Date.now()));
      try {
        value = await this.evaluateWithin(fn, args, AbortSignal.timeout(left));
      } catch (e) {
        // A page between two documents answers nothing: try again. The
        // function's own exception ends the wait, as in puppeteer.
        if (e.message.startsWith('Evaluation failed')) throw e;
        last = e;
      }
      if (value) return value;
      if (Date.now() > end) {
        const error = await this.stalled({ message: `Waiting failed: ${timeout}ms exceeded${last ? ` (the last try: ${last.message.split('; the page:')[0]})` : ''}` });
        error.code = 'timeout';
        throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, every));
    }
  }

  // Waits until the page shows another document than now, loaded; the
  // navigation may come from the page itself.
  async waitForNavigation({ timeout = NAVIGATION_MS } = {}) {
    // From the newest document the test has heard from: asked now, the page
    // might already show the next one (a script of the test's, sent beside,
    // may be what navigates it).
    const before = this.seen || (await this.documentNow())[0];
    await this.untilAnother(before, timeout);
    // What was out to the old document is answered as gone, as in puppeteer.
    this.generation += 1;
    this.abandon(this.generation);
    return null;
  }

  // Scripts run at the start of every document the page loads from now on
  // (the test server puts a loader of them in each page it serves to WebKit).
  async evaluateOnNewDocument(fn, ...args) {
    this.onNewDocument.push(`(${fn.toString()})(...${JSON.stringify(args)});`);
    await this.run(() => this.session.executeSync(SET_NEW_DOCUMENT, [this.onNewDocument.join('\n')], quick())).catch(() => {});
  }

  // A navigation the test makes: the scripts out in the page so far are
  // answered as gone, and those begun meanwhile run in the new document.
  async navigate(how, { drain = true } = {}) {
    while (this.navigating) await this.navigating.catch(() => {});
    this.generation += 1;
    const generation = this.generation;
    this.navigating = (async () => {
      if (drain) await this.drain().catch(() => {});
      await how();
    })();
    try {
      await this.navigating;
    } finally {
      this.navigating = null;
      this.abandon(generation);
    }
    return null;
  }

  goto(url, { timeout = NAVIGATION_MS } = {}) {
    const load = () => AbortSignal.timeout(timeout + QUICK_MS);
    return this.navigate(async () => {
      await this.run(() => this.session.setTimeouts({ pageLoad: timeout }));
      if (this.onNewDocument.length) {
        // sessionStorage belongs to the page's origin and tab: set it there first.
        await this.run(() => this.session.navigate(`${new URL(url).origin}${BLANK}`, load()));
        await this.run(() => this.session.executeSync(SET_NEW_DOCUMENT, [this.onNewDocument.join('\n')], quick()));
      }
      await this.run(() => this.session.navigate(url, load()));
      // The document it shows now is the one a later wait starts from.
      await this.documentNow().catch(() => {});
    });
  }

  // The page reloads itself (location.reload()), scripts out to it or not:
  // WebDriver's own refresh can wait for ever when a script meets it.
  reload({ timeout = NAVIGATION_MS } = {}) {
    return this.navigate(async () => {
      const [before, messages] = await this.run(() => this.session.executeSync(RELOAD, [], quick()));
      this.deliver(messages);
      await this.untilAnother(before, timeout);
    }, { drain: false });
  }

  // The page's size in CSS pixels is the phone's; the window is made as much
  // larger as its toolbar and the scale need. The device's pixel ratio,
  // touch and mobile flags are not WebKit's to emulate.
  async setViewport(v) {
    if (!toldShape) {
      toldShape = true;
      const ratio = v.deviceScaleFactor > 1 ? ` (not ${v.deviceScaleFactor}: MiniBrowser emulates no device)` : '';
      console.log(`# webkit: a page of ${v.width}x${v.height} is that many CSS px at a pixel ratio of 1${ratio}; touches are made in the page`);
    }
    const inner = async () => (await this.run(() => this.session.executeSync('return [visualViewport.width, visualViewport.height]', [], quick()))).map(Math.round);
    let narrowest = false;
    for (let tries = 0; tries < 4; ++tries) {
      const rect = await this.run(() => this.session.windowRect());
      const [w, h] = await inner();
      if ((w === v.width || (narrowest && w > v.width)) && h === v.height) {
        if (narrowest && !toldNarrowest) {
          toldNarrowest = true;
          console.log(`# webkit: a page of ${v.width} CSS px is ${w} wide: MiniBrowser's window is no narrower`);
        }
        return;
      }
      const width = Math.round(v.width * SCALE + (rect.width - w * SCALE));
      const height = Math.round(v.height * SCALE + (rect.height - h * SCALE));
      const got = await this.run(() => this.session.setWindowRect({ width, height }));
      narrowest = got.width > width;
      for (let waited = 0; waited < 20; ++waited) {
        const [w2, h2] = await inner();
        if (w2 !== w || h2 !== h) break;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    const [w, h] = await inner();
    throw new Error(`the WebKit window cannot show a page of ${v.width}x${v.height} CSS px (it shows ${w}x${h})`);
  }

  // The one page of its context in sight: the others' windows are minimized.
  async bringToFront() {
    for (const other of this.context.pages) {
      if (other !== this && !other.closed) await other.run(() => this.session.minimize());
    }
    await this.run(async () => {
      // Setting the window's size restores it.
      const rect = await this.session.windowRect();
      await this.session.setWindowRect({ width: rect.width, height: rect.height });
    });
  }

  // WebDriver has no switch for the network: a test that cuts its server
  // off stands for the network going away, as far as this page can tell.
  async setOfflineMode(on) {
    if (on) console.log('# webkit: no offline switch over WebDriver; the cut server stands for the network being gone');
  }

  async createCDPSession() {
    return { send: async (method) => { throw new Error(`${method}: WebKit is driven over WebDriver, which has no DevTools protocol`); } };
  }

  // Touch points as the DevTools protocol's Input.dispatchTouchEvent takes
  // them: every finger down, in CSS pixels.
  async dispatchTouch(touchPoints) {
    const points = touchPoints.map((p) => ({ id: p.id, x: p.x, y: p.y }));
    await this.run(async () => {
      if (!(await this.session.executeSync(TOUCH, [points, true], quick()))) return;
      await this.session.performActions([{ type: 'key', id: 'gesture', actions: [{ type: 'keyDown', value: CARRIER }, { type: 'keyUp', value: CARRIER }] }], quick());
      // Should the key press not have reached the page, the touch is sent
      // without it; the tap may have taken the page to another document.
      await this.session.executeSync('if (window.__rrCarry) { const go = window.__rrCarry; window.__rrCarry = null; go(); }', [],
        AbortSignal.timeout(2000)).catch(() => {});
    });
  }

  screenshot() { return this.run(() => this.session.screenshot()); }

  // Closes the page's window; the last one of its context is replaced by a
  // blank one first, since WebDriver ends a session with its last window.
  async close() {
    if (this.closed) return;
    const others = this.context.pages.filter((p) => p !== this && !p.closed);
    if (!others.length) this.context.firstWindow = (await this.run(() => this.session.newWindow('window'))).handle;
    await this.run(() => this.session.closeWindow());
    this.closed = true;
    this.context.current = null;
    this.context.pages = this.context.pages.filter((p) => p !== this);
  }
}

let toldShape = false;
let toldNarrowest = false;

const BLANK = '/__rr_harness/blank';
// The page's console lines since the last time (an expression).
const MESSAGES = 'window.__rrHarness ? window.__rrHarness.messages.splice(0) : []';
// The document shown (its time origin) and how far it has loaded.
const DOCUMENT_NOW = 'return [performance.timeOrigin, document.readyState]';
// The document's time origin and its console lines so far, and a reload as
// soon as this script has answered.
const RELOAD = `setTimeout(() => location.reload(), 0);
return [performance.timeOrigin, ${MESSAGES}];`;
const SET_NEW_DOCUMENT = 'sessionStorage.setItem("rr-harness-new-document", arguments[0])';

// What the test server puts at the top of each page it serves to WebKit:
// the page's console lines and uncaught errors kept for the tests, and the
// scripts the test asked to run at the start of every document.
const BOOTSTRAP = `<script>(function () {
  var h = window.__rrHarness = { messages: [] };
  var text = function (args) { return Array.prototype.map.call(args, function (a) {
    if (a instanceof Error) return a.message;
    if (a !== null && typeof a === 'object') { try { return JSON.stringify(a); } catch (e) { return String(a); } }
    return String(a); }).join(' '); };
  ['log', 'info', 'debug', 'warn', 'error'].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      h.messages.push({ type: level === 'warn' ? 'warning' : level, text: text(arguments) });
      return original.apply(console, arguments);
    };
  });
  window.addEventListener('error', function (e) { h.messages.push({ type: 'pageerror', text: e.message }); });
  window.addEventListener('unhandledrejection', function (e) {
    h.messages.push({ type: 'pageerror', text: 'unhandled rejection: ' + (e.reason && e.reason.message || e.reason) });
  });
  var scripts = null;
  try { scripts = sessionStorage.getItem('rr-harness-new-document'); } catch (e) { /* no storage */ }
  if (scripts) (0, eval)(scripts);
})();</script>`;

// The test server's part for WebKit: the bootstrap in each HTML page, and a
// blank page of the origin to set it up from. Answers null for every other
// request, or { type, body } to answer.
export function webkitServing(pathname, type, readBody) {
  if (pathname === BLANK) return { type: 'text/html; charset=utf-8', body: Buffer.from('<!doctype html><title>blank</title>') };
  if (!type.startsWith('text/html')) return null;
  const html = readBody().toString('utf8');
  const at = html.search(/<head[^>]*>/i);
  const cut = at < 0 ? 0 : at + html.slice(at).indexOf('>') + 1;
  return { type, body: Buffer.from(html.slice(0, cut) + BOOTSTRAP + html.slice(cut)) };
}
