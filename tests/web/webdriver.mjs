// A small client of the W3C WebDriver protocol over HTTP: the few calls the
// browser tests make (a session, navigation, scripts, the window's size and
// windows, key actions, a screenshot). It starts the driver itself on a free
// loopback port and stops it again, also when the tests' process ends early.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

export class WebDriverError extends Error {
  constructor(what, status, value) {
    super(`${what}: ${value?.error ?? `HTTP ${status}`}${value?.message ? `: ${value.message}` : ''}`);
    this.status = status;
    this.code = value?.error ?? '';
  }
}

// How long a command may go unanswered before it fails ("deadline"), by
// what it does: the browser's start, a script or a navigation (the session's
// own timeouts and a margin, so that the driver's answer comes first), or
// anything else. Each stays well under a test's two minutes: a driver that
// never answers fails the command that waited, never the whole test.
export const DEADLINES = { session: 60000, command: 20000, margin: 5000, status: 2000 };

// The command as a person reads it: its method, its path and, for a
// script, the start of what it runs.
export function describe(method, path, body) {
  const where = path.replace(/^\/session\/[^/]+/, '');
  if (typeof body?.script !== 'string') return `${method} ${where}`;
  const text = body.script;
  const at = text.indexOf('Promise.resolve(');
  let shown = at >= 0 ? text.slice(at + 'Promise.resolve('.length) : text;
  const end = shown.indexOf(')(...arguments[0])');
  if (end > 0) shown = shown.slice(1, end);
  shown = shown.replace(/\s+/g, ' ').slice(0, 90);
  const args = body.args?.length ? ` args ${JSON.stringify(body.args).slice(0, 80)}` : '';
  return `${method} ${where} [${shown}]${args}`;
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve, reject) => server.once('error', reject).listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A signal that aborts when any of `signals` does. Node's AbortSignal.any
// holds its sources weakly: a timeout's signal held by nothing else may be
// collected and never fire, so the sources are kept on the signal made.
export function eitherSignal(...signals) {
  const list = signals.filter(Boolean);
  const either = AbortSignal.any(list);
  either.sources = list;
  return either;
}

// Process groups started here, ended when this process ends however it ends:
// at its exit, and (for a SIGKILL) by a watcher in each group that ends the
// group once this process is gone.
const groups = new Set();
let ending = false;
function endAtExit() {
  if (ending) return;
  ending = true;
  process.once('exit', () => {
    for (const pid of groups) {
      try { process.kill(-pid, 'SIGKILL'); } catch { /* gone */ }
    }
  });
  for (const [signal, code] of [['SIGINT', 130], ['SIGTERM', 143]]) process.once(signal, () => process.exit(code));
}
const WATCH = 'p=$1; shift; "$@" & c=$!; while kill -0 "$p" 2>/dev/null && kill -0 "$c" 2>/dev/null; do sleep 1; done; kill -s KILL 0';

// Starts `command` in a process group of its own that ends with this process.
export function spawnGroup(command, options) {
  endAtExit();
  const child = spawn('sh', ['-c', WATCH, 'sh', String(process.pid), ...command], { ...options, detached: true });
  groups.add(child.pid);
  child.once('exit', () => groups.delete(child.pid));
  return child;
}

export function endGroup(child, signal = 'SIGTERM') {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

// One driver process and the sessions it holds.
export class WebDriver {
  // Starts `command` (an array: the driver and its options; the port option
  // is added) and waits until it answers /status.
  static async start(command, { env = process.env, timeoutMs = 20000 } = {}) {
    const port = await freePort();
    const child = spawnGroup([...command, `--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(`exited (${signal ?? code})`)));
    child.once('error', () => {});
    const driver = new WebDriver(`http://127.0.0.1:${port}`, child, exited);
    const end = Date.now() + timeoutMs;
    for (;;) {
      const gone = await Promise.race([exited, pause(100).then(() => null)]);
      if (gone) throw new Error(`${command.join(' ')} ${gone}: ${stderr.trim().split('\n').slice(-3).join(' / ')}`);
      try {
        const r = await fetch(`${driver.base}/status`, { signal: AbortSignal.timeout(DEADLINES.status) });
        if (r.ok && (await r.json()).value?.ready !== false) return driver;
      } catch {
        // not listening yet
      }
      if (Date.now() > end) {
        await driver.stop();
        throw new Error(`${command.join(' ')} did not answer within ${timeoutMs} ms`);
      }
    }
  }

  constructor(base, child, exited) {
    this.base = base;
    this.child = child;
    this.exited = exited;
    this.sessions = new Set();
  }

  // One command, answered within `deadlineMs` or failed with the code
  // "deadline". `signal` (an AbortSignal) gives up waiting for its answer
  // sooner: it then fails with the code "no answer".
  async request(method, path, body, signal, deadlineMs = DEADLINES.command) {
    // RR_WEBDRIVER_TRACE=1 writes each command and its time to standard error.
    if (!process.env.RR_WEBDRIVER_TRACE) return this.send(method, path, body, signal, deadlineMs);
    const t0 = Date.now();
    const what = describe(method, path, body);
    process.stderr.write(`webdriver: ${what} ...\n`);
    try {
      const value = await this.send(method, path, body, signal, deadlineMs);
      process.stderr.write(`webdriver: ${what} -> ${JSON.stringify(value)?.slice(0, 120)} (${Date.now() - t0} ms)\n`);
      return value;
    } catch (e) {
      process.stderr.write(`webdriver: ${what} -> ${e.message.slice(0, 200)} (${Date.now() - t0} ms)\n`);
      throw e;
    }
  }

  async send(method, path, body, signal, deadlineMs) {
    const deadline = AbortSignal.timeout(deadlineMs);
    const t0 = Date.now();
    let r, text;
    try {
      r = await fetch(`${this.base}${path}`, {
        method,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: eitherSignal(signal, deadline),
      });
      text = await r.text();
    } catch (e) {
      const what = describe(method, path, body);
      if (signal?.aborted) throw new WebDriverError(what, 0, { error: 'no answer', message: String(signal.reason?.message ?? signal.reason) });
      if (deadline.aborted) {
        throw new WebDriverError(what, 0, { error: 'deadline', message: `the driver gave no answer in ${Date.now() - t0} ms (its deadline ${deadlineMs} ms)` });
      }
      throw new WebDriverError(what, 0, { error: 'no driver', message: `${e.message}${e.cause ? ` (${e.cause.code ?? e.cause.message})` : ''}` });
    }
    let value;
    try {
      value = JSON.parse(text).value;
    } catch {
      throw new WebDriverError(describe(method, path, body), r.status, { error: 'bad answer', message: text.slice(0, 200) });
    }
    if (!r.ok) throw new WebDriverError(describe(method, path, body), r.status, value);
    return value;
  }

  async newSession(capabilities) {
    const value = await this.request('POST', '/session', { capabilities: { alwaysMatch: capabilities } }, undefined, DEADLINES.session);
    const session = new Session(this, value.sessionId);
    this.sessions.add(session);
    return session;
  }

  async stop() {
    for (const s of [...this.sessions]) await s.delete().catch(() => {});
    if (this.child.exitCode === null && this.child.signalCode === null) {
      endGroup(this.child);
      const gone = await Promise.race([this.exited, pause(3000).then(() => null)]);
      if (!gone) {
        endGroup(this.child, 'SIGKILL');
        await this.exited;
      }
    }
  }
}

// One session: one browser, its windows (tabs) and the one of them that
// commands go to. WebKitWebDriver runs a session's commands side by side: a
// script that waits does not hold up the next command. A command that meets
// a navigation of its page may never be answered, though (WebKitGTK 2.50):
// each can be given a signal that gives up on it, and the session goes on.
export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
    this.busy = 0;
    // The session's own timeouts (WebDriver's defaults until set).
    this.timeouts = { script: 30000, pageLoad: 300000, implicit: 0 };
  }

  // A command's deadline: a script's or a navigation's is the session's own
  // timeout for it and a margin, any other command's the common one.
  deadlineOf(method, path) {
    if (path.startsWith('/execute/')) return this.timeouts.script + DEADLINES.margin;
    if (method === 'POST' && (path === '/url' || path === '/refresh' || path === '/back' || path === '/forward')) {
      return this.timeouts.pageLoad + DEADLINES.margin;
    }
    return DEADLINES.command;
  }

  async command(method, path, body, signal) {
    this.busy += 1;
    try {
      return await this.driver.request(method, `/session/${this.id}${path}`, body, signal, this.deadlineOf(method, path));
    } finally {
      this.busy -= 1;
    }
  }

  async setTimeouts(timeouts) {
    const given = Object.fromEntries(Object.entries(timeouts).filter(([, v]) => v !== undefined));
    await this.command('POST', '/timeouts', given);
    Object.assign(this.timeouts, given);
  }

  navigate(url, signal) { return this.command('POST', '/url', { url }, signal); }

  // A script's body, run as a function of `args`; its return value comes back.
  executeSync(script, args = [], signal) { return this.command('POST', '/execute/sync', { script, args }, signal); }
  // The same, but the script ends by calling its last argument with the answer.
  executeAsync(script, args = [], signal) { return this.command('POST', '/execute/async', { script, args }, signal); }

  windowRect() { return this.command('GET', '/window/rect'); }
  setWindowRect(rect) { return this.command('POST', '/window/rect', rect); }
  windowHandle() { return this.command('GET', '/window'); }
  newWindow(type = 'tab') { return this.command('POST', '/window/new', { type }); }
  switchToWindow(handle) { return this.command('POST', '/window', { handle }); }
  closeWindow() { return this.command('DELETE', '/window'); }
  minimize() { return this.command('POST', '/window/minimize', {}); }

  // W3C actions: a list of input sources, each with its list of ticks.
  performActions(actions, signal) { return this.command('POST', '/actions', { actions }, signal); }

  async screenshot() { return Buffer.from(await this.command('GET', '/screenshot'), 'base64'); }

  async delete() {
    this.driver.sessions.delete(this);
    await this.command('DELETE', '');
  }
}
