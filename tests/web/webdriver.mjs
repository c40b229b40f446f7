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

async function freePort() {
  const server = createServer();
  await new Promise((resolve, reject) => server.once('error', reject).listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
        const r = await fetch(`${driver.base}/status`);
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

  // One command. `signal` (an AbortSignal) gives up waiting for its answer:
  // it then fails with the code "no answer".
  async request(method, path, body, signal) {
    // RR_WEBDRIVER_TRACE=1 writes each command and its time to standard error.
    if (!process.env.RR_WEBDRIVER_TRACE) return this.send(method, path, body, signal);
    const t0 = Date.now();
    const text = body === undefined ? '' : JSON.stringify(body);
    const at = Math.max(0, text.indexOf('Promise.resolve('));
    const args = body?.args?.length ? ` args ${JSON.stringify(body.args).slice(0, 100)}` : '';
    const what = `${method} ${path.replace(/^\/session\/[^/]+/, '')} ${text.slice(at, at + 100)}${args}`;
    process.stderr.write(`webdriver: ${what} ...\n`);
    try {
      const value = await this.send(method, path, body, signal);
      process.stderr.write(`webdriver: ${what} -> ${JSON.stringify(value)?.slice(0, 120)} (${Date.now() - t0} ms)\n`);
      return value;
    } catch (e) {
      process.stderr.write(`webdriver: ${what} -> ${e.message.slice(0, 200)} (${Date.now() - t0} ms)\n`);
      throw e;
    }
  }

  async send(method, path, body, signal) {
    let r, text;
    try {
      r = await fetch(`${this.base}${path}`, {
        method,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal,
      });
      text = await r.text();
    } catch (e) {
      if (signal?.aborted) throw new WebDriverError(`${method} ${path}`, 0, { error: 'no answer', message: String(signal.reason?.message ?? signal.reason) });
      throw e;
    }
    let value;
    try {
      value = JSON.parse(text).value;
    } catch {
      throw new WebDriverError(`${method} ${path}`, r.status, { error: 'bad answer', message: text.slice(0, 200) });
    }
    if (!r.ok) throw new WebDriverError(`${method} ${path}`, r.status, value);
    return value;
  }

  async newSession(capabilities) {
    const value = await this.request('POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    const session = new Session(this, value.sessionId, value.capabilities);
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
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
    this.busy = 0;
  }

  async command(method, path, body, signal) {
    this.busy += 1;
    try {
      return await this.driver.request(method, `/session/${this.id}${path}`, body, signal);
    } finally {
      this.busy -= 1;
    }
  }

  setTimeouts({ script, pageLoad, implicit }) {
    return this.command('POST', '/timeouts', { script, pageLoad, implicit });
  }

  navigate(url, signal) { return this.command('POST', '/url', { url }, signal); }
  refresh(signal) { return this.command('POST', '/refresh', {}, signal); }
  currentUrl() { return this.command('GET', '/url'); }

  // A script's body, run as a function of `args`; its return value comes back.
  executeSync(script, args = [], signal) { return this.command('POST', '/execute/sync', { script, args }, signal); }
  // The same, but the script ends by calling its last argument with the answer.
  executeAsync(script, args = [], signal) { return this.command('POST', '/execute/async', { script, args }, signal); }

  windowRect() { return this.command('GET', '/window/rect'); }
  setWindowRect(rect) { return this.command('POST', '/window/rect', rect); }
  windowHandle() { return this.command('GET', '/window'); }
  windowHandles() { return this.command('GET', '/window/handles'); }
  newWindow(type = 'tab') { return this.command('POST', '/window/new', { type }); }
  switchToWindow(handle) { return this.command('POST', '/window', { handle }); }
  closeWindow() { return this.command('DELETE', '/window'); }
  minimize() { return this.command('POST', '/window/minimize', {}); }

  // W3C actions: a list of input sources, each with its list of ticks.
  performActions(actions, signal) { return this.command('POST', '/actions', { actions }, signal); }
  releaseActions() { return this.command('DELETE', '/actions'); }

  async screenshot() { return Buffer.from(await this.command('GET', '/screenshot'), 'base64'); }

  async delete() {
    this.driver.sessions.delete(this);
    await this.command('DELETE', '');
  }
}
