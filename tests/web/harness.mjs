// What the browser tests share: a static server for the built page on a
// loopback port, a browser shaped as a phone (headless Chromium, or WebKit
// with RR_BROWSER_ENGINE=webkit: webkit.mjs), the game's drive protocol
// through window.rrDrive, touch events, and a look at each picture.
import { spawnSync } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { inflateSync } from 'node:zlib';
import { lacking, startWebKit, webkitServing } from './webkit.mjs';

// The browser engine the tests run in: chromium (the default) or webkit.
export const ENGINE = process.env.RR_BROWSER_ENGINE || 'chromium';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// Where a page posts a note for the test (NOTE_PATH): a line of text kept in
// the server's `notes`, in the order they came. A page that posts one with a
// synchronous request knows the test has it before it goes on, whatever
// happens to the page next.
export const NOTE_PATH = '/__rr_harness/note';

// Serves `root` on 127.0.0.1 at a free port. `cut()` takes the server off the
// network for good (the offline test); `requests` counts what it answered.
export async function serve(root) {
  const state = { requests: 0, cut: false, notes: [] };
  const server = createServer((req, res) => {
    state.requests += 1;
    const url = new URL(req.url, 'http://127.0.0.1');
    if (req.method === 'POST' && url.pathname === NOTE_PATH) {
      let body = '';
      req.setEncoding('utf8');
      req.on('data', (d) => { body += d; });
      req.on('end', () => {
        state.notes.push(body);
        res.writeHead(204).end();
      });
      return;
    }
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(path.resolve(root))) {
      res.writeHead(403).end();
      return;
    }
    if (existsSync(file) && statSync(file).isDirectory()) file = path.join(file, 'index.html');
    const type = TYPES[path.extname(file)] || 'application/octet-stream';
    const special = ENGINE === 'webkit' ? webkitServing(url.pathname, existsSync(file) ? type : '', () => readFileSync(file)) : null;
    if (special) {
      res.writeHead(200, { 'Content-Type': special.type, 'Content-Length': special.body.length, 'Cache-Control': 'no-cache' }).end(special.body);
      return;
    }
    if (!existsSync(file)) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, {
      'Content-Type': type,
      'Content-Length': statSync(file).size,
      'Cache-Control': 'no-cache',
    });
    createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    state,
    async cut() {
      state.cut = true;
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
    async close() {
      if (!state.cut) await this.cut();
    },
  };
}

function findChromium() {
  const named = process.env.RR_CHROMIUM;
  if (named) return existsSync(named) ? named : null;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

// Starts the browser of RR_BROWSER_ENGINE with WebGL 2 on its software
// renderer and a fresh profile. Answers { engine, browser, lacks, close }, or
// { skip: reason } when no browser can start here. `lacks(name)` is the
// reason this engine cannot do a thing a test needs (webkit.mjs's LACKS),
// or false.
export async function startBrowser() {
  if (ENGINE === 'webkit') return startWebKit();
  if (ENGINE !== 'chromium') throw new Error(`RR_BROWSER_ENGINE is chromium or webkit, not "${ENGINE}"`);
  return startChromium();
}

// Headless Chromium, driven over the DevTools protocol by puppeteer-core.
async function startChromium() {
  // Without its node packages the harness itself is missing: that fails, it is no reason to skip.
  const puppeteer = (await import('puppeteer-core').catch((e) => {
    throw new Error(`puppeteer-core is not installed: run npm ci in tests/web (${e.message})`);
  })).default;
  const executablePath = findChromium();
  if (!executablePath) {
    return { skip: process.env.RR_CHROMIUM ? `RR_CHROMIUM names no file: ${process.env.RR_CHROMIUM}`
      : 'no chromium on PATH (set RR_CHROMIUM to a Chromium or Chrome)' };
  }
  const profile = mkdtempSync(path.join(tmpdir(), 'rr-browser-'));
  const args = [
    '--headless=new',
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-quic',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-extensions',
    '--mute-audio',
    // Fullscreen fills the browser's window: it must hold the largest phone
    // shape the tests use, or touches below its edge miss the page's handlers.
    '--window-size=1000,1000',
    '--screen-info={1000x1000}',
    '--autoplay-policy=no-user-gesture-required',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to run as root; as anyone else it stays on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  try {
    const browser = await puppeteer.launch({ executablePath, args, headless: true, protocolTimeout: 90000 });
    return {
      engine: 'chromium',
      browser,
      lacks: (what) => !lacking(what),
      async close() {
        await browser.close().catch(() => {});
        rmSync(profile, { recursive: true, force: true });
      },
    };
  } catch (e) {
    rmSync(profile, { recursive: true, force: true });
    return { skip: `chromium (${executablePath}) could not start: ${e.message.split('\n')[0]}` };
  }
}

// The browser a test file's tests share, closed after the last of them, and,
// with `server`, the built page served from before the first (`started.server`).
// When no browser starts here that is said once, and `started.skip` skips the tests.
export async function browserForTests({ server = false } = {}) {
  const started = await startBrowser();
  if (started.skip) console.log(`# browser tests skipped: ${started.skip}`);
  before(async () => {
    if (server && !started.skip) started.server = await serve(webRoot());
  });
  after(async () => {
    await started.server?.close();
    await started.close?.();
  });
  return started;
}

export const PORTRAIT = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: false };
export const LANDSCAPE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };

// One tab of the game shaped as a phone. Every console error and uncaught
// exception of the page is kept in `errors`.
export class GamePage {
  static async open(context, origin, viewport) {
    const page = await context.newPage();
    const g = new GamePage(page, origin, viewport);
    await page.setViewport(viewport);
    page.on('console', (m) => {
      if (m.type() === 'error') g.errors.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => g.errors.push(`page: ${e.message}`));
    g.cdp = await page.createCDPSession();
    return g;
  }

  constructor(page, origin, viewport) {
    this.page = page;
    this.viewport = viewport;
    this.shots = 0;
    this.origin = origin;
    this.errors = [];
    this.fingers = new Map();
  }

  // Loads (or reloads) the page, with the page options of `query` (as
  // '?seed=2'), and waits for the main menu to take taps.
  // Answers the milliseconds from the start of the navigation to then.
  async load({ reload = false, timeout = 60000, query = '' } = {}) {
    try {
      if (reload) await this.page.reload({ waitUntil: 'load', timeout });
      else await this.page.goto(`${this.origin}/${query}`, { waitUntil: 'load', timeout });
      await this.page.waitForFunction(() => window.rrReady && typeof window.rrDrive === 'function', { timeout });
      const readyMs = await this.page.evaluate(async () => {
        await window.rrReady;
        return performance.now();
      });
      await this.remeasure();
      return readyMs;
    } catch (e) {
      throw new Error(`the page did not come to its main menu (${e.message.split('\n')[0]}); page errors: ${JSON.stringify(this.errors)}`);
    }
  }

  // One drive command: an object in, the parsed answer out.
  async drive(command) {
    let line;
    try {
      line = await this.page.evaluate((l) => window.rrDrive(l), JSON.stringify(command));
    } catch (e) {
      // Name the line that met the failure: a trap in the game says nothing of it.
      e.message = `${JSON.stringify(command).slice(0, 200)}: ${e.message}`;
      throw e;
    }
    return JSON.parse(line);
  }

  // Like drive, but an answer that is not ok fails the test.
  async must(command) {
    const a = await this.drive(command);
    if (!a.ok) throw new Error(`${JSON.stringify(command)} -> ${JSON.stringify(a)}`);
    return a;
  }

  // How many page pixels one of the game's window units is: the drive's
  // points are in window units (the size its stats answer), touches in the
  // page's CSS pixels over the canvas. Measured at each load; again after the
  // phone turns.
  async remeasure() {
    const size = await this.must({ cmd: 'stats', frames: 1 });
    const rect = await this.page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    });
    this.canvas = { ...rect, sx: rect.width / size.width, sy: rect.height / size.height };
  }

  // The middle of a widget (drive reference "path:A/B") or of an ad's button
  // ({ ad: "close" }) in page pixels, or null when it is not on screen.
  async where(target) {
    const a = await this.drive({ cmd: 'pointer', phase: 'move', touch: true, ...target });
    if (!a.ok) return null;
    const c = this.canvas;
    return { x: c.x + a.x * c.sx, y: c.y + a.y * c.sy };
  }

  // Waits until the game has run `n` frames of its own (its animation-frame
  // loop reads the touches sent since).
  async frames(n = 2) {
    await this.page.evaluate((count) => new Promise((resolve) => {
      let left = count;
      const next = () => (--left <= 0 ? resolve() : requestAnimationFrame(next));
      requestAnimationFrame(next);
    }), n);
  }

  async #touch(type) {
    const touchPoints = [...this.fingers].map(([id, p]) => ({ id, x: p.x, y: p.y, radiusX: 4, radiusY: 4, force: 1 }));
    if (this.page.dispatchTouch) await this.page.dispatchTouch(touchPoints);
    else await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }

  // Fingers on the glass: each event lists every finger still down, as a touch
  // screen reports them; a finger left out of the list is lifted.
  async fingerDown(id, p) {
    this.fingers.set(id, { x: p.x, y: p.y });
    await this.#touch('touchStart');
  }

  async fingerMove(id, p) {
    this.fingers.set(id, { x: p.x, y: p.y });
    await this.#touch('touchMove');
  }

  async fingerUp(id) {
    this.fingers.delete(id);
    await this.#touch(this.fingers.size ? 'touchMove' : 'touchEnd');
  }

  async tap(p) {
    await this.fingerDown(99, p);
    await this.frames(2);
    await this.fingerUp(99);
    await this.frames(2);
  }

  // Taps a widget or an ad's button; fails the test if it is not on screen.
  async tapOn(target) {
    const p = await this.where(target);
    if (!p) throw new Error(`${JSON.stringify(target)} is not on screen`);
    await this.tap(p);
    return p;
  }

  // The canvas as the game's screenshot command gives it, decoded.
  async screenshot(name) {
    const a = await this.must({ cmd: 'screenshot', file: `${name}.png` });
    const bytes = pngBytesOf(a);
    // RR_WEB_SHOTS=DIR keeps every picture for a person to look at.
    if (process.env.RR_WEB_SHOTS) {
      mkdirSync(process.env.RR_WEB_SHOTS, { recursive: true });
      const label = `${this.viewport.width}x${this.viewport.height}`;
      writeFileSync(path.join(process.env.RR_WEB_SHOTS, `${label} ${String(++this.shots).padStart(2, '0')} ${name}.png`), bytes);
    }
    return decodePng(bytes);
  }
}

// The PNG of a screenshot answer: a data: address or plain base64 in one of
// the answer's text fields.
function pngBytesOf(answer) {
  for (const key of ['png', 'data', 'image', 'url', 'data_url']) {
    const v = answer[key];
    if (typeof v !== 'string') continue;
    const b64 = v.startsWith('data:') ? v.slice(v.indexOf(',') + 1) : v;
    return Buffer.from(b64, 'base64');
  }
  throw new Error(`the screenshot answer holds no PNG: ${JSON.stringify(answer).slice(0, 200)}`);
}

// An 8-bit RGB or RGBA PNG, not interlaced, as { width, height, rgba }.
export function decodePng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let pos = 8;
  let width = 0, height = 0, colour = 0, depth = 0;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos);
    const kind = bytes.toString('latin1', pos + 4, pos + 8);
    const data = bytes.subarray(pos + 8, pos + 8 + length);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      colour = data[9];
      if (data[12] !== 0) throw new Error('interlaced PNG');
    } else if (kind === 'IDAT') idat.push(data);
    else if (kind === 'IEND') break;
    pos += 12 + length;
  }
  const channels = colour === 6 ? 4 : colour === 2 ? 3 : 0;
  if (depth !== 8 || !channels) throw new Error(`PNG of colour type ${colour}, depth ${depth}`);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      const o = (y * width + x) * 4;
      out[o] = line[x * channels];
      out[o + 1] = line[x * channels + 1];
      out[o + 2] = line[x * channels + 2];
      out[o + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    prev = line;
  }
  return { width, height, rgba: out };
}

// Why a picture is blank (one colour over nearly all of it), or null if it shows something.
export function blankness(img) {
  const counts = new Map();
  let n = 0;
  for (let i = 0; i < img.width * img.height; i += 7) {
    const o = i * 4;
    const colour = (img.rgba[o] >> 3) << 10 | (img.rgba[o + 1] >> 3) << 5 | img.rgba[o + 2] >> 3;
    counts.set(colour, (counts.get(colour) || 0) + 1);
    n += 1;
  }
  const most = Math.max(...counts.values()) / n;
  if (most > 0.97) return `one colour covers ${(most * 100).toFixed(1)}% of it (${counts.size} colours)`;
  return null;
}

// The share of pixels that changed clearly between two pictures (1 when their sizes differ).
export function changedShare(a, b) {
  if (!a || !b || a.width !== b.width || a.height !== b.height) return 1;
  let changed = 0;
  for (let i = 0; i < a.width * a.height; ++i) {
    const o = i * 4;
    const d = Math.max(Math.abs(a.rgba[o] - b.rgba[o]), Math.abs(a.rgba[o + 1] - b.rgba[o + 1]),
      Math.abs(a.rgba[o + 2] - b.rgba[o + 2]));
    if (d > 24) changed += 1;
  }
  return changed / (a.width * a.height);
}

export function webRoot() {
  return path.resolve(process.env.RR_WEB_DIR || path.join(import.meta.dirname ?? path.dirname(new URL(import.meta.url).pathname), '..', '..', 'build-web'));
}
