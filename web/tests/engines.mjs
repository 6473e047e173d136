// The page's tests in the three browser engines a user meets: Chromium and
// Firefox ESR driven through puppeteer-core (Chromium over its DevTools
// protocol, Firefox over WebDriver BiDi), and WebKitGTK through Debian's
// WebKitWebDriver over the W3C WebDriver protocol (a small client here, over
// Node's fetch). Each engine is the system's own, started with an empty
// profile and nothing that relaxes its rules for sound: a show's music
// starts only from a real key press, click or tap.
//
// Each engine gets a sound server of the test's own: a PulseAudio daemon in
// a runtime folder of its own with one null sink, so that a machine without
// a sound card still has an output whose clock runs as a device's does (and
// whose monitor the lag benchmark records). WebKit draws into a real window:
// an Xvfb of the test's own.
//
// Every engine is driven through one small interface, Session (below):
// goto, evaluate, waitFor, press, click, tap, setViewport, screenshot,
// close. An engine that cannot run here (not installed, no driver, no X
// server, no sound server) is named by `unavailable(engine)` with the reason,
// so that its tests say skipped.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import {findChromium, onPath} from './browser.mjs';

export const engineNames = ['chromium', 'firefox', 'webkit'];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// WebKitGTK's own small browser, which its WebDriver starts in automation
// mode (Debian ships it with libwebkit2gtk-4.1-0).
function findMiniBrowser() {
  if (process.env.WEBKIT_MINIBROWSER) return process.env.WEBKIT_MINIBROWSER;
  for (const dir of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib/i386-linux-gnu',
                     '/usr/lib/arm-linux-gnueabihf', '/usr/lib', '/usr/libexec']) {
    for (const api of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
      const candidate = path.join(dir, api, 'MiniBrowser');
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

const programs = {
  chromium: () => findChromium(),
  firefox: () => (process.env.FIREFOX ? (fs.existsSync(process.env.FIREFOX) ? process.env.FIREFOX : null)
                                      : onPath(['firefox-esr', 'firefox'])),
  webkit: () => onPath(['WebKitWebDriver']),
};

// Why `engine` cannot run here, or null when it can.
export function unavailable(engine) {
  if (!programs[engine]) return `no engine named ${engine}`;
  if (!programs[engine]()) {
    return {chromium: 'no chromium on PATH', firefox: 'no firefox-esr on PATH',
            webkit: 'no WebKitWebDriver on PATH'}[engine];
  }
  if (!onPath(['pulseaudio'])) return 'no pulseaudio on PATH (the fake sound output)';
  if (engine === 'webkit') {
    if (!findMiniBrowser()) return "no WebKitGTK MiniBrowser (WebKitWebDriver's browser)";
    if (!onPath(['Xvfb'])) return 'no Xvfb on PATH (WebKit draws into a real window)';
  }
  return null;
}

// ---- The test's own services ------------------------------------------------------

// A private folder (mode 0700); its owner removes it.
function privateFolder(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.chmodSync(dir, 0o700);
  return dir;
}

async function until(what, test, ms) {
  for (const deadline = Date.now() + ms; Date.now() < deadline; await sleep(50)) {
    if (await test()) return;
  }
  throw new Error(`${what} did not come up within ${ms / 1000} s`);
}

// Stops a child we started, by its own process id, and waits for it.
async function stopChild(child, ms = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), ms);
  await gone;
  clearTimeout(timer);
}

// A PulseAudio daemon of our own: its socket, its runtime and settings
// folders in a private folder, one null sink "show" at 44100 Hz as the
// default output (its monitor the default input), no authentication on its
// private socket. `env` is what a client needs to find it (and nothing of
// the user's own sound server): the sink's monitor is "show.monitor".
export async function startSoundServer() {
  const dir = privateFolder('show-sound-');
  const socket = path.join(dir, 'native');
  const env = {
    ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: path.join(dir, 'config'),
    PULSE_RUNTIME_PATH: dir, PULSE_SERVER: `unix:${socket}`, PULSE_COOKIE: path.join(dir, 'cookie'),
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const log = fs.openSync(path.join(dir, 'pulseaudio.log'), 'w');
  const daemon = spawn('pulseaudio', [
    '--daemonize=no', '-n', '--exit-idle-time=-1', '--use-pid-file=no', '--disallow-exit',
    '--log-target=stderr', `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '--load=module-null-sink sink_name=show rate=44100 sink_properties=device.description=show',
  ], {env, stdio: ['ignore', log, log]});
  fs.closeSync(log);
  const stop = async () => {
    await stopChild(daemon);
    fs.rmSync(dir, {recursive: true, force: true});
  };
  try {
    await until('the sound server', () => {
      if (daemon.exitCode !== null) throw new Error(`pulseaudio ended: ${fs.readFileSync(path.join(dir, 'pulseaudio.log'), 'utf8')}`);
      return fs.existsSync(socket) &&
             spawnSync('pactl', ['info'], {env, stdio: 'ignore'}).status === 0;
    }, 10000);
  } catch (error) {
    await stop();
    throw error;
  }
  // The clients' environment: the server, and a home with nothing in it.
  const clientEnv = {PULSE_SERVER: env.PULSE_SERVER, PULSE_COOKIE: env.PULSE_COOKIE, XDG_RUNTIME_DIR: dir};
  return {env: clientEnv, dir, stop};
}

// An Xvfb of our own on a display it picks (-displayfd), with a 24-bit
// screen of `width` x `height`.
export async function startXvfb(width = 1280, height = 1024) {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp',
                               '-noreset'], {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  let errors = '';
  child.stderr.on('data', (b) => { errors += b; });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (b) => {
      text += b;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    child.once('exit', () => reject(new Error(`Xvfb ended: ${errors.trim()}`)));
    const timer = setTimeout(() => reject(new Error('Xvfb did not name its display within 10 s')), 10000);
    child.stdio[3].once('data', () => clearTimeout(timer));
  }).catch(async (error) => {
    await stopChild(child);
    throw error;
  });
  return {display, stop: () => stopChild(child)};
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
  });
}

// ---- Sessions ---------------------------------------------------------------------

// A function and its arguments as a script: the function's source, called.
const asScript = (fn, args) => `return (${fn}).apply(null, ${JSON.stringify(args)});`;

// The keys the tests press, as W3C WebDriver's code points.
const webdriverKeys = {Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', ' ': ' '};

class Session {
  // touch: whether a tap is a touch screen's (else the engine cannot
  // emulate one).
  constructor(engine, touch) {
    this.engine = engine;
    this.touch = touch;
  }

  // Waits until fn(...args) in the page is truthy; its last value, or
  // throws naming `what`.
  async waitFor(fn, args = [], {timeout = 20000, polling = 100, what = 'a condition'} = {}) {
    let value;
    for (const deadline = Date.now() + timeout; ;) {
      value = await this.evaluate(fn, ...args).catch(() => undefined);
      if (value) return value;
      if (Date.now() >= deadline) break;
      await sleep(polling);
    }
    throw new Error(`${what}: not within ${timeout / 1000} s`);
  }

  // The middle of the first element the selector names, in viewport pixels.
  async centre(selector) {
    const box = await this.waitFor((s) => {
      const e = document.querySelector(s);
      if (!e) return null;
      const r = e.getBoundingClientRect();
      return r.width > 0 ? {x: r.left + r.width / 2, y: r.top + r.height / 2} : null;
    }, [selector], {timeout: 10000, what: `${selector} on the page`});
    return box;
  }

  async clickOn(selector) {
    const {x, y} = await this.centre(selector);
    await this.click(x, y);
  }

  async tapOn(selector) {
    const {x, y} = await this.centre(selector);
    await this.tap(x, y);
  }
}

// Chromium and Firefox: a puppeteer page.
class PuppeteerSession extends Session {
  constructor(engine, browser, page) {
    super(engine, true);
    this.browser = browser;
    this.page = page;
  }

  async goto(url) {
    await this.page.goto(url, {waitUntil: 'load'});
  }

  // The value comes back as JSON, as over WebDriver: WebDriver BiDi gives
  // an object met twice in a value as a bare reference (which puppeteer
  // turns into undefined), and takes long over a large value.
  async evaluate(fn, ...args) {
    const text = await this.page.evaluate(
      `(async () => JSON.stringify(await (${fn}).apply(null, ${JSON.stringify(args)})))()`);
    return text === undefined ? undefined : JSON.parse(text);
  }

  press(key) {
    return this.page.keyboard.press(key);
  }

  click(x, y) {
    return this.page.mouse.click(x, y);
  }

  tap(x, y) {
    return this.page.touchscreen.tap(x, y);
  }

  // {width, height, touch}: the viewport in CSS pixels; with touch, a phone
  // (a touch screen only, as the engine emulates one).
  async setViewport({width, height, touch = false}) {
    await this.page.setViewport(touch ? {width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true}
                                      : {width, height});
  }

  async screenshot(file) {
    await this.page.screenshot({path: file});
  }

  // The page's own network gone: the browser offline too, where the engine
  // can say so.
  async offline() {
    await this.page.setOfflineMode(true).catch(() => {});
  }
}

// WebKit: a W3C WebDriver session.
class WebDriverSession extends Session {
  constructor(base, id) {
    super('webkit', false);
    this.base = base;
    this.id = id;
  }

  async command(method, route, body) {
    const response = await fetch(`${this.base}/session/${this.id}${route}`, {
      method, headers: {'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) {
      const v = reply.value || {};
      throw new Error(`WebDriver ${route}: ${v.error}: ${v.message}`);
    }
    return reply.value;
  }

  async goto(url) {
    await this.command('POST', '/url', {url});
    await this.waitFor(() => document.readyState === 'complete', [], {what: 'the page loading'});
  }

  evaluate(fn, ...args) {
    return this.command('POST', '/execute/sync', {script: asScript(fn, args), args: []});
  }

  press(key) {
    const value = webdriverKeys[key] || key;
    return this.command('POST', '/actions', {actions: [{type: 'key', id: 'keyboard', actions: [
      {type: 'keyDown', value}, {type: 'keyUp', value}]}]})
      .finally(() => this.command('DELETE', '/actions').catch(() => {}));
  }

  pointer(type, x, y) {
    return this.command('POST', '/actions', {actions: [{
      type: 'pointer', id: type, parameters: {pointerType: type}, actions: [
        {type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y)},
        {type: 'pointerDown', button: 0}, {type: 'pause', duration: 50}, {type: 'pointerUp', button: 0}]}]})
      .finally(() => this.command('DELETE', '/actions').catch(() => {}));
  }

  click(x, y) {
    return this.pointer('mouse', x, y);
  }

  tap(x, y) {
    return this.pointer('touch', x, y);
  }

  // The window sized so that its viewport is width x height CSS pixels.
  // WebKitGTK emulates no touch screen: a tap through its driver arrives
  // as a mouse's click.
  async setViewport({width, height}) {
    let w = width, h = height;
    for (let i = 0; i < 3; ++i) {
      await this.command('POST', '/window/rect', {width: w, height: h});
      await sleep(200);
      const inner = await this.evaluate(() => [innerWidth, innerHeight]);
      if (inner[0] === width && inner[1] === height) return;
      w += width - inner[0];
      h += height - inner[1];
    }
  }

  async screenshot(file) {
    fs.writeFileSync(file, Buffer.from(await this.command('GET', '/screenshot'), 'base64'));
  }

  async offline() {}
}

// Starts `engine` with its own sound server (and X server for WebKit) and
// opens one page at `width` x `height`. `session.close()` ends all of it.
export async function openEngine(engine, {width = 800, height = 600} = {}) {
  const reason = unavailable(engine);
  if (reason) throw new Error(reason);
  const cleanups = [];
  const close = async () => {
    for (const cleanup of cleanups.reverse()) await cleanup().catch(() => {});
  };
  try {
    const environment = (what) => (error) => {
      error.message = `${what}: ${error.message}`;
      error.environment = true;
      throw error;
    };
    const sound = await startSoundServer().catch(environment('no sound server'));
    cleanups.push(sound.stop);
    const profile = privateFolder(`show-${engine}-profile-`);
    // Removed again a moment later should a process of the browser's that
    // is on its way out still have written into it.
    cleanups.push(async () => {
      fs.rmSync(profile, {recursive: true, force: true});
      await sleep(300);
      fs.rmSync(profile, {recursive: true, force: true});
    });
    const env = {...process.env, ...sound.env};
    delete env.WAYLAND_DISPLAY;
    delete env.DBUS_SESSION_BUS_ADDRESS;
    let session;
    if (engine === 'webkit') {
      const x = await startXvfb().catch(environment('no X server'));
      cleanups.push(x.stop);
      env.DISPLAY = x.display;
      env.HOME = profile;
      env.XDG_CONFIG_HOME = path.join(profile, 'config');
      env.XDG_DATA_HOME = path.join(profile, 'data');
      env.XDG_CACHE_HOME = path.join(profile, 'cache');
      env.GDK_BACKEND = 'x11';
      // No accessibility bus to find, and no shader cache written into the
      // profile by a web process that outlives the driver.
      env.NO_AT_BRIDGE = '1';
      env.MESA_SHADER_CACHE_DISABLE = 'true';
      const port = await freePort();
      const log = fs.openSync(path.join(profile, 'webdriver.log'), 'w');
      const driver = spawn(programs.webkit(), [`--port=${port}`, '--host=127.0.0.1'],
                           {env, stdio: ['ignore', log, log]});
      fs.closeSync(log);
      cleanups.push(() => stopChild(driver));
      const base = `http://127.0.0.1:${port}`;
      await until('WebKitWebDriver', () => fetch(`${base}/status`).then((r) => r.ok, () => false), 20000);
      const reply = await (await fetch(`${base}/session`, {
        method: 'POST', headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({capabilities: {alwaysMatch: {
          'webkitgtk:browserOptions': {binary: findMiniBrowser(), args: ['--automation']},
        }}}),
      })).json();
      if (!reply.value || !reply.value.sessionId) {
        throw new Error(`WebKitWebDriver gave no session: ${JSON.stringify(reply.value)}`);
      }
      session = new WebDriverSession(base, reply.value.sessionId);
      cleanups.push(() => session.command('DELETE', ''));
      await session.setViewport({width, height});
    } else {
      const options = {
        executablePath: programs[engine](), headless: true, pipe: engine === 'chromium', env,
        defaultViewport: {width, height}, protocolTimeout: 120000, userDataDir: profile,
      };
      if (engine === 'chromium') {
        options.args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                        '--disable-component-update', '--disable-sync', `--window-size=${width},${height}`];
        if (process.getuid && process.getuid() === 0) options.args.push('--no-sandbox');
        // Its sound goes to the sound server (puppeteer would mute it), and
        // it is not told that it is automated.
        options.ignoreDefaultArgs = ['--enable-automation', '--mute-audio'];
      } else {
        options.browser = 'firefox';
      }
      const browser = await puppeteer.launch(options);
      cleanups.push(() => browser.close());
      const pages = await browser.pages();
      session = new PuppeteerSession(engine, browser, await browser.newPage());
      for (const p of pages) await p.close();
    }
    session.sound = sound;
    session.close = close;
    return session;
  } catch (error) {
    await close();
    throw error;
  }
}
