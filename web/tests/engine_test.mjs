// The page's tests that matter to a viewer, in each browser engine
// (web/tests/engines.mjs starts it): Chromium, Firefox ESR and WebKitGTK,
// each with a null sound sink of its own, driven by real key presses, clicks
// and taps; nothing relaxes an engine's rules for starting sound.
//
//   node web/tests/engine_test.mjs ENGINE SCENARIO --site DIR --tests-site DIR --probe PROBE --out DIR
//
// Scenarios:
//   dialog       the page loads with no console error; the dialog is built
//                from its template (the button over the two checked boxes,
//                each where its dialog units put it), on a desktop and on a
//                phone
//   conformance  the line field's conformance run in this engine gives every
//                listed hash (the page's frames are the desktop's), in the
//                SIMD build the engine gets and in the plain one that an
//                engine without SIMD gets
//   show         Enter with the dialog's settings: full screen; the audio
//                context made and first resumed inside the key press, and
//                running before the timeline's zero (the first sample heard),
//                from which the show's moments count; 11 s in the second
//                picture under moving lines with a spectrum that is not zero;
//                25 s in the music still playing; Escape ends the show with
//                the page's end state
//   windowed     the full-screen box cleared and the button clicked: a
//                windowed show, its context unlocked by the click, its music
//                still playing 11 s in over picture 2; Escape ends it
//   phone        a 390 x 844 touch screen, taps only: a tap starts the show
//                (context unlocked by the tap); a tap where the hidden "End
//                show" control sits only reveals it; a tap on the visible
//                control ends the show
//   offline      after one visit the site's worker keeps it; with the server
//                gone the page reloads, and Enter plays the show with its music
// Exit code 0 passed, 1 failed, 77 skipped: the engine cannot run here (the
// reason is printed). Screenshots and the page's console go to --out.
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {serve} from '../serve.mjs';
import {engineNames, openEngine, unavailable} from './engines.mjs';
import {audioWatch, checkAudioStartedBy, checkTemplateLayout, dialogLayout, withoutSimd} from './page_checks.mjs';

const SKIP = 77;
const [engine, scenario, ...rest] = process.argv.slice(2);
const options = {};
for (let i = 0; i + 1 < rest.length; i += 2) options[rest[i].replace(/^--/, '')] = rest[i + 1];
const out = options.out || '.';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function fail(message) {
  throw new Error(message);
}

function check(condition, message) {
  if (!condition) fail(message);
}

// What this engine cannot do here: the test says skipped, with the reason.
class Skip extends Error {}
function skip(reason) {
  throw new Skip(reason);
}

// ---- What the page is given before its own scripts ----------------------------------

// Runs first in the page (inlined at the top of its head, before the audio
// watch of page_checks.mjs): keeps the console's lines and the page's
// uncaught errors, counts the trusted input events, and notes when an audio
// context was first seen running (page clock, ms).
function pageRecorder() {
  const log = window.engineLog = {console: [], inputs: {}, runningAt: null};
  const Context = window.AudioContext;
  if (typeof Context === 'function') {
    window.AudioContext = class extends Context {
      constructor(...args) {
        super(...args);
        const seen = () => {
          if (this.state === 'running' && log.runningAt === null) log.runningAt = performance.now();
        };
        seen();
        this.addEventListener('statechange', seen);
      }
    };
  }
  for (const type of ['log', 'info', 'warn', 'error']) {
    const original = console[type];
    console[type] = function (...args) {
      log.console.push({type, text: args.map(String).join(' ')});
      return original.apply(this, args);
    };
  }
  addEventListener('error', (e) => log.console.push({type: 'pageerror', text: String(e.message)}));
  addEventListener('unhandledrejection', (e) => log.console.push({
    type: 'pageerror', text: `unhandled rejection: ${e.reason && e.reason.message || e.reason}`}));
  for (const type of ['keydown', 'keyup', 'mousedown', 'mouseup', 'click', 'pointerdown', 'pointerup',
                      'touchstart', 'touchend']) {
    addEventListener(type, (e) => {
      if (e.isTrusted) log.inputs[type] = (log.inputs[type] || 0) + 1;
    }, true);
  }
}

// A copy of the site whose index.html runs the recorders first; the worker
// told the page's new hash, so that it still keeps the site.
function recordedSite() {
  const dir = path.join(out, 'site');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.cpSync(options.site, dir, {recursive: true});
  const index = path.join(dir, 'index.html');
  const html = fs.readFileSync(index, 'utf8');
  const recorded = html.replace('<head>', `<head>\n<script>(${pageRecorder})();\n(${audioWatch})();</script>`);
  check(recorded !== html, 'index.html has no <head>');
  fs.writeFileSync(index, recorded);
  const sha = (text) => crypto.createHash('sha256').update(text).digest('hex');
  const worker = path.join(dir, 'service-worker.js');
  fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replaceAll(sha(html), sha(recorded)));
  return dir;
}

// ---- Reading the page --------------------------------------------------------------

const state = (s) => s.evaluate(() => {
  const d = Module.showDebug;
  const a = d.audio();
  let sum = 0;
  for (const v of d.spectrum()) sum += v;
  return {frames: d.frames(), spectrum: sum, playing: a.playing, silent: a.silent,
          ahead: a.aheadSeconds, latency: a.latencySeconds, gain: a.gain,
          fullscreen: !!document.fullscreenElement, ended: document.body.dataset.ended};
});

const errors = (lines) => lines.filter((l) => l.type === 'error' || l.type === 'pageerror');
const pageLog = (s) => s.evaluate(() => ({console: engineLog.console, inputs: engineLog.inputs}));

function saveLog(log) {
  fs.writeFileSync(path.join(out, 'console.txt'), log.console.map((l) => `${l.type}: ${l.text}`).join('\n') + '\n');
}

// Waits until `at` (Date.now()), looking at the page every second: Firefox's
// driver, left alone for some seconds, now and then never answers the next
// look.
async function waitUntil(s, at) {
  while (Date.now() < at) {
    await sleep(Math.min(1000, at - Date.now()));
    await s.evaluate(() => document.readyState);
  }
}

async function waitForDialog(s) {
  await s.waitFor(() => !!document.querySelector('.win32-dialog:not([hidden])'), [],
                  {timeout: 30000, what: 'the start dialog'});
}

async function waitForStage(s) {
  await s.waitFor(() => !document.getElementById('stage').hidden, [], {what: 'the show'});
}

// The context was made, and first resumed, inside the input event that
// started the show (`starting`, as checkAudioStartedBy takes it), and it
// runs; the timeline's zero (the first sample heard) came once it ran, not
// while the output was still starting. Returns that zero on this process's
// clock (Date.now()): the show's moments are counted from it.
async function checkAudioUnlocked(s, starting) {
  await s.waitFor(() => window.audioLog.length > 0, [], {timeout: 10000, what: 'an audio context'});
  await checkAudioStartedBy(s, starting);
  const running = await s.waitFor(() => Module.showDebug.audio().silent === false, [],
                                  {timeout: 5000, what: 'a running audio context'}).catch(() => false);
  check(running, `the audio context is not running after the ${starting.type}: the show is silent`);
  const times = await s.waitFor(() => {
    const zero = Module.showDebug.audio().zeroHeardAt;
    return typeof zero === 'number' && {zero, running: engineLog.runningAt, ago: performance.now() - zero};
  }, [], {timeout: 5000, what: "the timeline's zero"});
  const zero = Date.now() - times.ago;
  console.log(`the output ran ${times.running.toFixed(1)} ms in, the timeline's zero ${times.zero.toFixed(1)} ms in`);
  check(times.zero >= times.running,
        `the timeline's zero came ${(times.running - times.zero).toFixed(0)} ms before the audio output ran`);
  return zero;
}

// The canvas's pixels, measured by the desktop end-to-end test's probe: they
// look most like picture 2, clearly more than like picture 1.
async function checkSecondPicture(s, name) {
  const png = await s.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  const file = path.join(out, `${name}.png`);
  fs.writeFileSync(file, Buffer.from(png.replace(/^data:image\/png;base64,/, ''), 'base64'));
  const stats = execFileSync(options.probe, ['pictures', file, '0', '0', '640', '480'], {encoding: 'utf8'});
  const value = (key) => Number((stats.match(new RegExp(`^${key} (\\S+)$`, 'm')) || [])[1]);
  const best = value('best'), c1 = value('1'), c2 = value('2');
  console.log(`${name}: correlation with picture 2 ${c2}, with picture 1 ${c1}, best ${best}`);
  check(best === 2 && c2 >= 0.3 && c2 >= c1 + 0.1,
        `${name}: the canvas looks most like picture ${best} (2: ${c2}, 1: ${c1}), not clearly like 2`);
}

// The lines move: a later canvas differs, and more frames are shown.
async function checkMoving(s) {
  const grab = () => s.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0;
    for (let i = 0; i < data.length; i += 4) h = (h * 31 + data[i]) | 0;
    return [h, Module.showDebug.frames()];
  });
  const [a, frames] = await grab();
  for (const deadline = Date.now() + 20000; Date.now() < deadline;) {
    await sleep(300);
    const [b, later] = await grab();
    if (b !== a && later > frames) return;
  }
  fail('the lines do not move: the canvas stayed the same for 20 s');
}

// The music is heard: the context runs, the spectrum is not zero and
// decoding keeps ahead of what is heard.
async function checkMusic(s, when) {
  const d = await state(s);
  console.log(`${when}: ${JSON.stringify(d)}`);
  check(d.playing && !d.silent, `${when}: the music is not playing (${JSON.stringify(d)})`);
  check(d.spectrum > 0, `${when}: the spectrum is zero while the music plays`);
  check(d.ahead > 0, `${when}: the music ran dry: decoded ${d.ahead.toFixed(2)} s ahead of what is heard`);
  return d;
}

// Ends the show by `end` and checks the page's end state.
async function checkEnd(s, how, end) {
  await end();
  await s.waitFor(() => document.body.dataset.ended !== undefined, [], {what: `the end after ${how}`});
  await s.waitFor(() => !document.fullscreenElement, [], {timeout: 5000}).catch(() => {});
  const ending = await s.evaluate(() => ({
    code: document.body.dataset.ended, text: document.getElementById('notice-text').textContent,
    button: document.getElementById('notice-button').textContent,
    stage: !document.getElementById('stage').hidden, fullscreen: !!document.fullscreenElement,
  }));
  await s.screenshot(path.join(out, 'ended.png'));
  check(ending.code === '0', `${how} ended the program with exit code ${ending.code}, not 0`);
  check(ending.text === 'The show has ended.' && ending.button === 'Watch it again',
        `after ${how} the page says "${ending.text}" and offers "${ending.button}"`);
  check(!ending.stage && !ending.fullscreen, `after ${how} the canvas or full screen stayed`);
  const log = await pageLog(s);
  saveLog(log);
  check(errors(log.console).length === 0, `console errors: ${JSON.stringify(errors(log.console))}`);
}

// ---- Scenarios ---------------------------------------------------------------------

async function onSite(fn) {
  const {server, address} = await serve(recordedSite());
  try {
    return await fn(address, server);
  } finally {
    server.close();
  }
}

const scenarios = {
  // The dialog as a desktop shows it and, where the engine emulates a touch
  // screen, as a phone does (stretched to the width, each rectangle rounded
  // once from dialog units).
  dialog: (s) => onSite(async (address) => {
    const sizes = [{what: 'desktop', width: 800, height: 600}];
    if (s.touch) sizes.push({what: 'phone', width: 390, height: 844, touch: true});
    for (const size of sizes) {
      await s.setViewport(size);
      await s.goto(address);
      await waitForDialog(s);
      const dialog = await dialogLayout(s);
      console.log(`${size.what} dialog: ${JSON.stringify(dialog)}`);
      await s.screenshot(path.join(out, `dialog-${size.what}.png`));
      checkTemplateLayout(dialog);
      const log = await pageLog(s);
      saveLog(log);
      check(errors(log.console).length === 0, `console errors: ${JSON.stringify(errors(log.console))}`);
    }
  }),

  // The engine's own build (SIMD: every engine here has it) and the plain
  // build, which the test page picks where SIMD does not validate.
  async conformance(s) {
    const dir = path.join(out, 'tests-site');
    fs.rmSync(dir, {recursive: true, force: true});
    fs.cpSync(options['tests-site'], dir, {recursive: true});
    const html = fs.readFileSync(path.join(dir, 'conformance.html'), 'utf8');
    fs.writeFileSync(path.join(dir, 'conformance-plain.html'),
                     html.replace('<head>', `<head>\n<script>(${withoutSimd})();</script>`));
    const {server, address} = await serve(dir);
    try {
      for (const [page, program] of [['conformance.html', 'show_core_tests.js'],
                                     ['conformance-plain.html', 'show_core_tests-plain.js']]) {
        await s.goto(`${address}${page}`);
        await s.waitFor(() => window.testResult !== undefined, [],
                        {timeout: 240000, polling: 500, what: `the conformance run of ${program}`});
        const result = await s.evaluate(() => ({code: window.testResult, program: window.testProgram,
                                                text: document.getElementById('output').textContent}));
        fs.writeFileSync(path.join(out, `conformance-${program}.txt`), result.text);
        check(result.program === program, `the test page chose ${result.program}, not ${program}`);
        check(/\[ {2}PASSED {2}\] 1 test/.test(result.text) && !/FAILED/.test(result.text) && result.code === 0,
              `the conformance run of ${program} failed in ${engine}:\n${result.text}`);
        console.log(`conformance: every listed hash matched in ${engine} (${program})`);
      }
    } finally {
      server.close();
    }
  },

  show: (s) => onSite(async (address) => {
    await s.goto(address);
    await waitForDialog(s);
    await s.press('Enter');
    await waitForStage(s);
    await s.waitFor(() => document.fullscreenElement === document.getElementById('stage'), [],
                    {timeout: 5000, what: 'full screen'});
    const started = await checkAudioUnlocked(s, {type: 'keydown', key: 'Enter'});
    await waitUntil(s, started + 3000);
    await checkMusic(s, '3 s in');
    await waitUntil(s, started + 11000);
    await checkSecondPicture(s, 'show-11s');
    await checkMusic(s, '11 s in');
    await checkMoving(s);
    await s.screenshot(path.join(out, 'show.png'));
    await waitUntil(s, started + 25000);
    await checkMusic(s, '25 s in');
    await checkEnd(s, 'Escape', () => s.press('Escape'));
  }),

  windowed: (s) => onSite(async (address) => {
    await s.goto(address);
    await waitForDialog(s);
    await s.clickOn('.win32-dialog [data-id="1001"] input');
    const boxes = await s.evaluate(() => [...document.querySelectorAll('.win32-dialog input')].map((e) => e.checked));
    check(boxes.join() === 'true,false', `the boxes read ${boxes} after the click on "full screen"`);
    await s.clickOn('.win32-dialog [data-id="1"]');
    await waitForStage(s);
    const started = await checkAudioUnlocked(s, {type: 'click', id: '1'});
    await waitUntil(s, started + 3000);
    check(!(await state(s)).fullscreen, 'a windowed show went full screen');
    await checkMusic(s, '3 s in');
    await waitUntil(s, started + 11000);
    await checkSecondPicture(s, 'windowed-11s');
    await checkMusic(s, '11 s in');
    await checkMoving(s);
    await s.screenshot(path.join(out, 'windowed.png'));
    await checkEnd(s, 'Escape', () => s.press('Escape'));
  }),

  phone: (s) => onSite(async (address) => {
    if (!s.touch) skip(`${engine}'s driver gives no touch screen (its taps arrive as a mouse's clicks)`);
    await s.setViewport({width: 390, height: 844, touch: true});
    await s.goto(address);
    await waitForDialog(s);
    await s.screenshot(path.join(out, 'phone-dialog.png'));
    await s.tapOn('.win32-dialog [data-id="1"]');
    await waitForStage(s);
    const {inputs} = await pageLog(s);
    check(inputs.touchstart && inputs.touchend, `the tap was no touch: ${JSON.stringify(inputs)}`);
    const started = await checkAudioUnlocked(s, {type: 'click', id: '1'});
    await waitUntil(s, started + 3000);
    await checkMusic(s, '3 s in');
    // The control hidden (faded out): a tap where it sits only reveals it.
    await s.waitFor(() => Number(getComputedStyle(document.getElementById('end-show')).opacity) === 0, [],
                    {timeout: 15000, what: 'the end control fading out'});
    const place = await s.evaluate(() => {
      const r = document.getElementById('end-show').getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width, h: r.height};
    });
    console.log(`the end control: ${JSON.stringify(place)}`);
    check(place.w >= 48 && place.h >= 48, `the end control is ${place.w} x ${place.h} px, under 48`);
    check(place.y >= 844 / 2, `the end control sits at ${place.y} px from the top, out of a thumb's reach`);
    const frames = (await state(s)).frames;
    await s.tap(place.x, place.y);
    await s.waitFor(() => document.getElementById('end-show').classList.contains('shown'), [],
                    {timeout: 3000, what: 'the end control revealed by the tap'});
    await sleep(1000);
    const after = await state(s);
    check(after.ended === undefined, 'a tap on the hidden end control ended the show');
    check(after.frames > frames, 'the show stopped after the tap');
    await s.screenshot(path.join(out, 'phone-revealed.png'));
    await s.waitFor(() => Number(getComputedStyle(document.getElementById('end-show')).opacity) === 1, [],
                    {timeout: 3000, what: 'the end control fully shown'});
    await checkEnd(s, 'a tap on the visible end control', () => s.tapOn('#end-show'));
    const keys = (await pageLog(s)).inputs.keydown || 0;
    check(keys === 0, `the phone got ${keys} key presses`);
  }),

  offline: (s) => onSite(async (address, server) => {
    await s.goto(address);
    await waitForDialog(s);
    const kept = await s.waitFor(async () => {
      const names = await caches.keys();
      const registration = await navigator.serviceWorker.getRegistration();
      if (names.length !== 1 || registration?.active?.state !== 'activated') return null;
      return (await (await caches.open(names[0])).keys()).map((r) => new URL(r.url).pathname);
    }, [], {timeout: 60000, polling: 250, what: "the site's worker keeping the site"});
    console.log(`kept: ${JSON.stringify(kept)}`);
    for (const name of ['/', '/show.js', '/show.wasm', '/st_t1.ogg']) check(kept.includes(name), `${name} was not kept`);
    // No network: the server gone.
    await s.offline();
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
    await s.goto(address);
    await waitForDialog(s);
    await s.press('Enter');
    await waitForStage(s);
    const started = await checkAudioUnlocked(s, {type: 'keydown', key: 'Enter'});
    await waitUntil(s, started + 3000);
    await checkMusic(s, 'offline, 3 s in');
    const log = await pageLog(s);
    check(log.console.every((l) => !/silent/.test(l.text)), 'offline, the show runs silently');
    await checkEnd(s, 'Escape', () => s.press('Escape'));
  }),
};

if (!engineNames.includes(engine) || !scenarios[scenario] || !options.site || !options.probe ||
    !options['tests-site']) {
  console.error(`usage: engine_test.mjs ${engineNames.join('|')} ${Object.keys(scenarios).join('|')} ` +
                '--site DIR --tests-site DIR --probe PROBE --out DIR');
  process.exit(2);
}
const reason = unavailable(engine);
if (reason) {
  console.log(`${engine} ${scenario}: skipped: ${reason}`);
  process.exit(SKIP);
}
fs.mkdirSync(out, {recursive: true});
let session;
try {
  session = await openEngine(engine);
} catch (error) {
  // No sound server or X server here: the engine cannot run. An engine
  // that does not start beside them has failed.
  if (!error.environment) {
    console.error(`${engine} ${scenario}: FAILED: ${engine} did not start: ${error.message}`);
    process.exit(1);
  }
  console.log(`${engine} ${scenario}: skipped: ${error.message}`);
  process.exit(SKIP);
}
let code = 0;
try {
  await scenarios[scenario](session);
  console.log(`${engine} ${scenario}: passed`);
} catch (error) {
  if (error instanceof Skip) {
    code = SKIP;
    console.log(`${engine} ${scenario}: skipped: ${error.message}`);
  } else {
    code = 1;
    console.error(`${engine} ${scenario}: FAILED: ${error.message}`);
    await session.screenshot(path.join(out, 'failed.png')).catch(() => {});
    await pageLog(session).then(saveLog, () => {});
  }
} finally {
  await session.close();
}
process.exit(code);
