// A small client of the W3C WebDriver protocol over HTTP: the few calls the
// browser tests make (a session, navigation, scripts, the window's size and
// tabs, pointer and key actions, a screenshot). It starts the driver itself
// on a free loopback port and stops it again.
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

// One driver process and the sessions it holds.
export class WebDriver {
  // Starts `command` (an array: the driver and any wrapper before it, the
  // port option is added) and waits until it answers /status.
  static async start(command, { env = process.env, timeoutMs = 20000 } = {}) {
    const port = await freePort();
    // Its own process group, so that stopping it takes its browsers along.
    const child = spawn(command[0], [...command.slice(1), `--port=${port}`], { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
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

  async request(method, path, body) {
    const r = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await r.text();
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
      try {
        process.kill(-this.child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
      const gone = await Promise.race([this.exited, pause(3000).then(() => null)]);
      if (!gone) {
        try { process.kill(-this.child.pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
        await this.exited;
      }
    }
  }
}

// One session: one browser, its windows (tabs) and the one of them that
// commands go to. WebKitWebDriver runs a session's commands side by side: a
// script that waits does not hold up the next command.
export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
    this.busy = 0;
  }

  async command(method, path, body) {
    this.busy += 1;
    try {
      return await this.driver.request(method, `/session/${this.id}${path}`, body);
    } finally {
      this.busy -= 1;
    }
  }

  setTimeouts({ script, pageLoad, implicit }) {
    return this.command('POST', '/timeouts', { script, pageLoad, implicit });
  }

  navigate(url) { return this.command('POST', '/url', { url }); }
  refresh() { return this.command('POST', '/refresh', {}); }
  currentUrl() { return this.command('GET', '/url'); }

  // A script's body, run as a function of `args`; its return value comes back.
  executeSync(script, args = []) { return this.command('POST', '/execute/sync', { script, args }); }
  // The same, but the script ends by calling its last argument with the answer.
  executeAsync(script, args = []) { return this.command('POST', '/execute/async', { script, args }); }

  windowRect() { return this.command('GET', '/window/rect'); }
  setWindowRect(rect) { return this.command('POST', '/window/rect', rect); }
  windowHandle() { return this.command('GET', '/window'); }
  windowHandles() { return this.command('GET', '/window/handles'); }
  newWindow(type = 'tab') { return this.command('POST', '/window/new', { type }); }
  switchToWindow(handle) { return this.command('POST', '/window', { handle }); }
  closeWindow() { return this.command('DELETE', '/window'); }

  // W3C actions: a list of input sources, each with its list of ticks.
  performActions(actions) { return this.command('POST', '/actions', { actions }); }
  releaseActions() { return this.command('DELETE', '/actions'); }

  async screenshot() { return Buffer.from(await this.command('GET', '/screenshot'), 'base64'); }

  async delete() {
    this.driver.sessions.delete(this);
    await this.command('DELETE', '');
  }
}
