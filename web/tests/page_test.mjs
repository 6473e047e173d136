// The show's web page in a real headless Chromium, served the way `make
// serve` serves it (web/serve.mjs), driven with real key presses, clicks and,
// on an emulated phone (390 x 844 CSS pixels, touch only), real taps.
//
//   node web/tests/page_test.mjs SCENARIO --site DIR --tests-site DIR --probe PROBE --out DIR
//
// Scenarios:
//   page            the page loads with no console error, transfers in under
//                   2 MB with its favicon; the dialog is built from the template
//                   (its controls placed in scaled dialog units); the line
//                   field's conformance run, in this browser, gives every listed hash
//   show            Enter starts the show full screen; 11 s in, the canvas shows
//                   the second picture glowing through moving lines; the
//                   spectrum is non-zero while the music plays; Escape ends the
//                   show and the page says so
//   windowed        both boxes cleared with the mouse, the button clicked: a
//                   windowed show that scales with the browser's window, silent
//                   output whose spectrum still drives the picture; while the
//                   page gives no animation frames (as a hidden tab), the
//                   loop waits and the music is still decoded ahead; moving
//                   the pointer brings up the end button, Tab reaches it,
//                   Enter on it ends the show
//   phone           taps only: the dialog across the width, every control at
//                   least 44 px, its text 16 px; a tap starts the show full
//                   screen, the audio made in that tap; the wake lock (a
//                   stand-in) held; upright, a hint to turn the phone that
//                   fades; 11 s in the second picture; turned, the canvas
//                   fits again; a tap brings up the end button, at least
//                   48 px, lower right, off the picture, which fades; a tap
//                   on it faded only brings it up; hidden in full screen for a
//                   few seconds, the show goes on; after the music the end
//                   button shows by itself; a tap on it ends the show and
//                   lets the wake lock go
//   phone-leave     leaving full screen while visible ends the show; so do
//                   Back and the stop of the media controls (whose title and
//                   artwork are the show's while it plays); without full
//                   screen a tap and the end button do
//   app             the manifest's fields and icons; after one visit the worker
//                   keeps the site, each file fetched once; a new build replaces
//                   the kept one; with the network off, the page reloads and
//                   plays its music from the worker's cache
//   app-broken-worker  a missing or broken worker: the page plays as before
//   cancel          Escape on the dialog cancels; the page says so and offers
//                   the dialog again
//   no-track        st_t1.ogg missing (404): the show runs silently, one line
//   damaged-track   st_t1.ogg damaged: the same
//   audio-refused   the browser refuses audio: the same, the spectrum still
//                   follows the track
//   no-simd         WebAssembly SIMD missing (the feature test answered
//                   false): the plain build plays, picture 2 at 11 s, and its
//                   conformance run gives every listed hash; without
//                   WebAssembly one line on the page says so
//   output-clock    output timestamps from the page's future, far behind,
//                   going back or missing, an output slow to start: the
//                   music goes on in step, the timeline's zero after the
//                   output started; an output that stalls: one line, the
//                   show goes on silently
// Screenshots and the page's console go to --out. Exit code 0 when the
// scenario passed, 1 when it failed.
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {serve} from '../serve.mjs';
import {launch, openPage} from './browser.mjs';
import {audioWatch, checkAudioStartedBy, checkBlindTap, checkEndButtonPlace, checkMediaSession,
        checkTemplateLayout, dialogLayout, endButton, mediaActionsWatch, waitForEndButton,
        withoutSimd} from './page_checks.mjs';

const [scenario, ...rest] = process.argv.slice(2);
const options = {};
for (let i = 0; i + 1 < rest.length; i += 2) options[rest[i].replace(/^--/, '')] = rest[i + 1];
const out = options.out || '.';
fs.mkdirSync(out, {recursive: true});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function fail(message) {
  throw new Error(message);
}

function check(condition, message) {
  if (!condition) fail(message);
}

// A copy of the page with another track (or none), for the silent runs.
function siteWithTrack(trackBytes) {
  const dir = path.join(out, 'site');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  for (const name of fs.readdirSync(options.site)) {
    if (name !== 'st_t1.ogg') fs.copyFileSync(path.join(options.site, name), path.join(dir, name));
  }
  if (trackBytes) fs.writeFileSync(path.join(dir, 'st_t1.ogg'), trackBytes);
  return dir;
}

// Our own lines in the console (the browser's own reports, such as a 404,
// are not the page's).
const ownLines = (lines) => lines.filter((l) => !/^Failed to load resource/.test(l.text));
const errors = (lines) => lines.filter((l) => l.type === 'error' || l.type === 'pageerror');

async function waitForDialog(page) {
  await page.waitForSelector('.win32-dialog:not([hidden])', {timeout: 30000});
}

async function debug(page) {
  return page.evaluate(() => {
    const d = window.Module && Module.showDebug;
    if (!d) return null;
    const spectrum = d.spectrum();
    let sum = 0;
    for (const v of spectrum) sum += v;
    return {frames: d.frames(), spectrumSum: sum, spectrumLength: spectrum.length,
            playing: d.audio().playing, gain: d.audio().gain, silent: d.audio().silent,
            aheadSeconds: d.audio().aheadSeconds};
  });
}

// The canvas as a PNG, measured by the desktop end-to-end test's probe: the
// region must look most like picture 2, clearly more than like picture 1.
async function checkSecondPicture(page, name) {
  const canvas = await page.$('#screen');
  const file = path.join(out, `${name}.png`);
  await canvas.screenshot({path: file});
  // The whole screenshot, at its size in the PNG's header.
  const png = fs.readFileSync(file);
  const w = png.readUInt32BE(16), h = png.readUInt32BE(20);
  const stats = execFileSync(options.probe, ['pictures', file, '0', '0', String(w), String(h)],
                             {encoding: 'utf8'});
  fs.writeFileSync(path.join(out, `${name}.stats`), stats);
  const value = (key) => Number((stats.match(new RegExp(`^${key} (\\S+)$`, 'm')) || [])[1]);
  const best = value('best'), c1 = value('1'), c2 = value('2');
  console.log(`${name}: correlation with picture 2 ${c2}, with picture 1 ${c1}, best ${best}, ` +
              `mean grey ${value('mean')}`);
  check(best === 2, `${name}: the canvas looks most like picture ${best}, not 2`);
  check(c2 >= 0.3 && c2 >= c1 + 0.1, `${name}: picture 2 does not stand out (2: ${c2}, 1: ${c1})`);
  return {c1, c2, best};
}

// How long a check of the show's progress waits for it: a loaded machine's
// browser, drawing without a graphics card, may take far longer than usual.
const progressLimitMs = 20000;

// Waits until the show has shown more than `more` frames after `from` (its
// count at an earlier moment); fails saying what was wanted and what was seen.
async function waitForFrames(page, from, more, message) {
  const want = from + more;
  const reached = await page.waitForFunction((n) => Module.showDebug.frames() > n,
                                             {timeout: progressLimitMs, polling: 100}, want)
    .then(() => true, () => false);
  if (!reached) {
    fail(`${message}: expected more than ${want} frames within ${progressLimitMs / 1000} s, ` +
         `saw ${(await debug(page)).frames}`);
  }
}

// A later canvas read differs from the first: the lines move.
async function checkMoving(page) {
  const grab = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0;
    for (let i = 0; i < data.length; i += 4) h = (h * 31 + data[i]) | 0;
    return h;
  });
  const a = await grab();
  for (const deadline = Date.now() + progressLimitMs; Date.now() < deadline;) {
    await sleep(300);
    if (await grab() !== a) return;
  }
  fail(`the lines do not move: the canvas stayed the same for ${progressLimitMs / 1000} s`);
}

// Until the show's timeline (whose zero is the moment the track's first
// sample is heard) is `ms` in.
async function untilShowTime(page, ms) {
  await page.waitForFunction((t) => {
    const zero = Module.showDebug.audio().zeroHeardAt;
    return zero !== null && performance.now() - zero >= t;
  }, {timeout: ms + 30000, polling: 50}, ms);
}

async function pressEnterAndWaitForShow(page) {
  await page.keyboard.press('Enter');
  await page.waitForSelector('#stage:not([hidden])', {timeout: 20000});
  return Date.now();
}

// Ends the show by `how` (Escape, a tap on the end button, Back, ...), done
// by `end`, and checks that it ended as Escape ends it.
async function endShowBy(page, lines, how, end) {
  await end();
  await page.waitForFunction(() => document.body.dataset.ended !== undefined, {timeout: 20000});
  // Leaving full screen takes the browser a moment.
  await page.waitForFunction(() => !document.fullscreenElement, {timeout: 5000}).catch(() => {});
  const ending = await page.evaluate(() => ({
    code: document.body.dataset.ended,
    text: document.getElementById('notice-text').textContent,
    button: document.getElementById('notice-button').textContent,
    stageHidden: document.getElementById('stage').hidden,
    fullscreen: !!document.fullscreenElement,
  }));
  check(ending.code === '0', `${how} ended the program with exit code ${ending.code}, not 0`);
  check(ending.text === 'The show has ended.', `after ${how} the page says "${ending.text}"`);
  check(ending.button === 'Watch it again', `the page offers "${ending.button}"`);
  check(ending.stageHidden && !ending.fullscreen, 'the canvas or full screen stayed after the end');
  await page.screenshot({path: path.join(out, 'ended.png')});
  check(errors(lines).length === 0, `console errors: ${JSON.stringify(errors(lines))}`);
}

const endWithEscape = (page, lines) =>
  endShowBy(page, lines, 'Escape', () => page.keyboard.press('Escape'));

// ---- Phones: touch only, no keys ----------------------------------------------------
const phonePortrait = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const phoneLandscape = {...phonePortrait, width: 844, height: 390, isLandscape: true};

// A tap, by touch, in the middle of what the selector names.
async function tap(page, selector) {
  const element = await page.waitForSelector(selector, {timeout: 10000});
  const box = await element.boundingBox();
  check(box, `nothing to tap at ${selector}`);
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

// A stand-in for the Screen Wake Lock, in the page before it loads (headless
// Chromium has no screen to keep awake): it counts requests and releases and,
// as browsers do, lets a lock go when the page is hidden.
function wakeLockStandIn() {
  const log = window.wakeLockLog = {requests: 0, releases: 0, held: 0, mostHeld: 0};
  const held = new Set();
  const letGo = (sentinel) => {
    if (sentinel.released) return;
    sentinel.released = true;
    held.delete(sentinel);
    log.releases++;
    log.held--;
    for (const listener of sentinel.listeners) listener();
  };
  Object.defineProperty(navigator, 'wakeLock', {configurable: true, value: {
    request(type) {
      if (type !== 'screen' || document.visibilityState !== 'visible') {
        return Promise.reject(new DOMException('the page is not visible', 'NotAllowedError'));
      }
      log.requests++;
      log.held++;
      log.mostHeld = Math.max(log.mostHeld, log.held);
      const sentinel = {
        type, released: false, listeners: [],
        addEventListener(name, listener) { if (name === 'release') this.listeners.push(listener); },
        release() { letGo(this); return Promise.resolve(); },
      };
      held.add(sentinel);
      return Promise.resolve(sentinel);
    },
  }});
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') for (const sentinel of [...held]) letGo(sentinel);
  });
}

const wakeLog = (page) => page.evaluate(() => ({...window.wakeLockLog}));

// The canvas fills the viewport's width or height at 4:3, centred.
async function checkCanvasFits(page, what) {
  const r = await page.$eval('#screen', (c) => {
    const b = c.getBoundingClientRect();
    return {x: b.left, y: b.top, w: b.width, h: b.height, vw: innerWidth, vh: innerHeight,
            backing: [c.width, c.height], style: getComputedStyle(c).imageRendering};
  });
  const w = Math.min(r.vw, r.vh * 4 / 3), h = w * 3 / 4;
  check(Math.abs(r.w - w) < 1 && Math.abs(r.h - h) < 1 && Math.abs(r.x - (r.vw - w) / 2) < 1 &&
        Math.abs(r.y - (r.vh - h) / 2) < 1,
        `${what}: the canvas is ${JSON.stringify(r)}, not ${w} x ${h} in the middle`);
  check(r.style === 'pixelated' && r.backing.join() === '640,480', `${what}: the canvas is ${JSON.stringify(r)}`);
  console.log(`${what}: the canvas is ${r.w} x ${r.h} at ${r.x}, ${r.y}`);
}

// A silent run: the track is missing, damaged or not played; the show still
// runs its timeline (picture 2 at 11 s, standing still without music) and
// says why once in the console. With `endsBySelf`, the end button shows by
// itself when the music would have ended (61.2 s in) and stays.
async function silentRun(browser, site, expectedLine, {spectrumFollows = false, before, endsBySelf = false} = {}) {
  const {server, address} = await serve(site);
  try {
    const page = await browser.newPage();
    if (before) await before(page);
    const lines = [];
    page.on('console', (m) => lines.push({type: m.type(), text: m.text()}));
    page.on('pageerror', (e) => lines.push({type: 'pageerror', text: String(e)}));
    await page.goto(address, {waitUntil: 'load'});
    await waitForDialog(page);
    const started = await pressEnterAndWaitForShow(page);
    await sleep(Math.max(0, started + 11000 - Date.now()));
    await checkSecondPicture(page, 'silent');
    const d = await debug(page);
    console.log(`silent run: ${JSON.stringify(d)}`);
    await waitForFrames(page, 0, 30, 'too few frames were shown');
    if (spectrumFollows) {
      check(d.spectrumSum > 0, 'the spectrum does not follow the track');
    } else {
      check(d.spectrumSum === 0, 'a spectrum without a track');
    }
    // A copy with another track is not the worker's build: the worker keeps
    // nothing and says so in a line of its own (app-broken-worker checks it).
    const own = ownLines(lines).filter((l) => !/^show: played from the network only/.test(l.text));
    fs.writeFileSync(path.join(out, 'console.txt'), lines.map((l) => `${l.type}: ${l.text}`).join('\n'));
    const matching = own.filter((l) => expectedLine.test(l.text));
    check(matching.length === 1 && own.length === 1,
          `expected one console line matching ${expectedLine}, got ${JSON.stringify(own)}`);
    if (endsBySelf) {
      await waitForEndButton(page, true, Math.max(5000, started + 75000 - Date.now()))
        .catch(() => fail('the end button did not show when the music would have ended'));
      const at = (Date.now() - started) / 1000;
      console.log(`the end button showed by itself ${at} s in`);
      check(at >= 58, `the end button showed by itself ${at} s in, before the music would have ended`);
      await sleep(4000);
      check((await endButton(page)).shown, 'the end button faded after the music would have ended');
    }
    await endWithEscape(page, []);
  } finally {
    server.close();
  }
}

// The line field's conformance run inside this browser (the test page picks
// the build as the page does): `program` is the script it must choose,
// `before` runs in the page before it loads. Every listed hash must match.
async function conformanceRun(browser, program, before) {
  const {server, address} = await serve(options['tests-site']);
  try {
    const run = await browser.newPage();
    if (before) await before(run);
    await run.goto(`${address}conformance.html`, {waitUntil: 'load'});
    await run.waitForFunction(() => window.testResult !== undefined, {timeout: 180000});
    const result = await run.evaluate(() => ({
      code: window.testResult, program: window.testProgram,
      text: document.getElementById('output').textContent}));
    fs.writeFileSync(path.join(out, `conformance-${program}.txt`), result.text);
    check(result.program === program, `the test page chose ${result.program}, not ${program}`);
    check(/\[ {2}PASSED {2}\] 1 test/.test(result.text) && !/FAILED/.test(result.text) &&
          result.code === 0, `the conformance run of ${program} failed in the browser:\n${result.text}`);
    console.log(`conformance: every listed hash matched in the browser (${program})`);
    await run.close();
  } finally {
    server.close();
  }
}

// What spoils the app: the worker missing (404) or broken, or a file of the
// site that is not the worker's build (a publication half done).
const spoil = {
  'a missing worker': (dir) => fs.rmSync(path.join(dir, 'service-worker.js')),
  'a broken worker': (dir) => fs.writeFileSync(path.join(dir, 'service-worker.js'), 'throw new Error("a broken worker");\n'),
  'a file of another build': (dir) => fs.appendFileSync(path.join(dir, 'page.css'), '/* another build */\n'),
};

// Output clocks that browsers give wrong, in the page before it loads:
// `stamp` turns the context's real output timestamp into the browser's
// wrong one; `freezeAfterMs` stops the context's time that long after it
// was made (an output that stalls); `slowResumeMs` makes a context that
// starts suspended and whose resume takes that long (window.resumedAt: when
// it did).
function oddOutput({stamp, freezeAfterMs, slowResumeMs}) {
  const proto = AudioContext.prototype;
  if (slowResumeMs) {
    const Real = window.AudioContext;
    const realResume = proto.resume;
    window.AudioContext = function (...args) {
      const context = new Real(...args);
      context.suspend();
      context.resume = () => new Promise((resolve) => setTimeout(resolve, slowResumeMs))
        .then(() => realResume.call(context)).then(() => { window.resumedAt = performance.now(); });
      return context;
    };
    window.AudioContext.prototype = proto;
  }
  if (stamp) {
    const real = proto.getOutputTimestamp;
    const wrong = new Function('t', 'calls', `return (${stamp});`);
    let calls = 0;
    proto.getOutputTimestamp = function () {
      const t = real.call(this);
      return wrong({contextTime: t.contextTime, performanceTime: t.performanceTime}, calls++);
    };
  }
  if (freezeAfterMs) {
    const real = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'currentTime').get;
    const made = performance.now();
    let frozen = null;
    Object.defineProperty(BaseAudioContext.prototype, 'currentTime', {configurable: true, get() {
      if (frozen === null && performance.now() - made > freezeAfterMs) frozen = real.call(this);
      return frozen === null ? real.call(this) : frozen;
    }});
  }
}

// How the heard clock copes with each: the music goes on, heard within half
// a second of the context's time and decoded ahead of it; a stalled output
// says so once and the show goes on silently, paced by the page's clock.
const outputCases = [
  {what: 'a timestamp from the page\'s future (1.5 s ahead)',
   stamp: '({contextTime: t.contextTime, performanceTime: t.performanceTime + 1500})'},
  {what: 'a timestamp far behind the context\'s time (5 s)',
   stamp: '({contextTime: Math.max(0.001, t.contextTime - 5), performanceTime: t.performanceTime})'},
  {what: 'timestamps that go back every other call',
   stamp: 'calls % 2 ? {contextTime: Math.max(0.001, t.contextTime - 0.3), performanceTime: t.performanceTime} : t'},
  {what: 'no timestamp (zeros)', stamp: '({contextTime: 0, performanceTime: 0})'},
  {what: 'an output that stalls 3 s in', freezeAfterMs: 3000, stalls: true},
  {what: 'an output that takes 1.5 s to start', slowResumeMs: 1500},
];

const scenarios = {
  // A browser without WebAssembly SIMD gets the plain build, which shows
  // the second picture 11 s in and gives the conformance run's every hash;
  // one without WebAssembly gets a line saying so.
  async 'no-simd'(browser) {
    const {server, address} = await serve(options.site);
    try {
      // Neither build's script arrives (a site half published, a lost
      // connection): a line says so instead of "Loading the show…" for ever.
      // In a context of its own, where the site's worker keeps nothing yet.
      const context = await browser.createBrowserContext();
      const {page: cut} = await openPage(context, address, {before: async (p) => {
        await p.setRequestInterception(true);
        p.on('request', (r) => (/^\/show(-plain)?\.js$/.test(new URL(r.url()).pathname)
          ? r.abort() : r.continue()));
      }});
      await sleep(2000);
      const cutSaid = await cut.evaluate(() => ({
        status: document.getElementById('status').textContent,
        shown: !document.getElementById('status').hidden}));
      console.log(`without the program's script: ${JSON.stringify(cutSaid)}`);
      check(cutSaid.shown &&
            cutSaid.status === 'The show could not be loaded: show-plain.js did not arrive.',
            `without the program's script the page says "${cutSaid.status}"`);
      await context.close();

      const {page, consoleLines, responses} = await openPage(browser, address,
        {before: (p) => p.evaluateOnNewDocument(withoutSimd)});
      await waitForDialog(page);
      const loaded = responses.map((r) => new URL(r.url()).pathname);
      console.log(`without SIMD the page loaded ${JSON.stringify(loaded)}`);
      check(loaded.includes('/show-plain.wasm') && !loaded.includes('/show.wasm'),
            'without SIMD the page did not load the plain build alone');
      await pressEnterAndWaitForShow(page);
      await untilShowTime(page, 11000);
      await checkSecondPicture(page, 'plain');
      await checkMoving(page);
      check((await debug(page)).spectrumSum > 0, 'the plain build plays no music');
      await endWithEscape(page, consoleLines);

      await conformanceRun(browser, 'show_core_tests-plain.js',
                           (p) => p.evaluateOnNewDocument(withoutSimd));

      const {page: bare, consoleLines: bareLines} = await openPage(browser, address,
        {before: (p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; })});
      await sleep(2000);
      const said = await bare.evaluate(() => ({
        status: document.getElementById('status').textContent,
        shown: !document.getElementById('status').hidden,
        dialogs: document.querySelectorAll('.win32-dialog').length}));
      console.log(`without WebAssembly: ${JSON.stringify(said)}`);
      check(said.shown && said.status === 'This browser cannot play the show: it has no WebAssembly.' &&
            said.dialogs === 0, `without WebAssembly the page says "${said.status}"`);
      check(errors(bareLines).length === 0, `console errors: ${JSON.stringify(errors(bareLines))}`);

    } finally {
      server.close();
    }
  },

  async 'output-clock'(browser) {
    const {server, address} = await serve(options.site);
    try {
      for (const c of outputCases) {
        const {page, consoleLines} = await openPage(browser, address,
          {before: (p) => p.evaluateOnNewDocument(oddOutput, {stamp: c.stamp, freezeAfterMs: c.freezeAfterMs,
                                                              slowResumeMs: c.slowResumeMs})});
        await waitForDialog(page);
        const started = await pressEnterAndWaitForShow(page);
        await sleep(Math.max(0, started + 8000 - Date.now()));
        const d = await page.evaluate(() => Module.showDebug.audio());
        const spectrum = (await debug(page)).spectrumSum;
        const own = ownLines(consoleLines).filter((l) => /^show:/.test(l.text));
        console.log(`${c.what}: ${JSON.stringify(d)}, spectrum ${spectrum}, console ${JSON.stringify(own)}`);
        check(spectrum > 0, `${c.what}: the spectrum is zero 8 s in`);
        if (c.stalls) {
          check(d.silent && own.length === 1 && /stalled.*silently/.test(own[0].text),
                `${c.what}: expected one line saying the show runs silently, got ${JSON.stringify(own)}`);
        } else {
          check(!d.silent && own.length === 0, `${c.what}: the show turned silent: ${JSON.stringify(own)}`);
          check(d.latencySeconds >= 0 && d.latencySeconds < 0.5,
                `${c.what}: the music is heard ${d.latencySeconds} s behind the context's time`);
          check(d.aheadSeconds > 1 && d.aheadSeconds < 3,
                `${c.what}: the music is decoded ${d.aheadSeconds} s ahead of the context's time`);
          // The timeline's zero is the music's, once the output has started.
          const resumedAt = await page.evaluate(() => window.resumedAt);
          check(resumedAt === undefined || d.zeroHeardAt > resumedAt,
                `${c.what}: the timeline started at ${d.zeroHeardAt} ms, before the output did at ${resumedAt} ms`);
        }
        const frames = (await debug(page)).frames;
        await waitForFrames(page, frames, 10, `${c.what}: the show does not go on`);
        await checkMoving(page);
        await endWithEscape(page, consoleLines.filter((l) => !/^show:/.test(l.text)));
        await page.close();
      }
    } finally {
      server.close();
    }
  },

  async page(browser) {
    const {server, address} = await serve(options.site);
    try {
      const {page, consoleLines, responses} = await openPage(browser, address);
      await waitForDialog(page);
      // Let the track's fetch finish before the sizes are added up.
      await page.waitForFunction(() => window.Module && Module.calledRun, {timeout: 30000});
      let total = 0;
      const sizes = {};
      for (const r of responses) {
        const bytes = (await r.buffer().catch(() => Buffer.alloc(0))).length;
        sizes[new URL(r.url()).pathname] = {status: r.status(), bytes};
        total += bytes;
      }
      console.log(`page: ${JSON.stringify(sizes)}, ${total} bytes in all`);
      for (const name of ['/', '/show.js', '/show.wasm', '/st_t1.ogg', '/page.js', '/page.css'])
        check(sizes[name] && sizes[name].status === 200, `${name} was not loaded`);
      check(total < 2000000, `the page transfers ${total} bytes, not under 2 MB`);
      // The favicon: an icon file of three images (16, 32 and 48 pixels);
      // the touch icon: a PNG of 180 x 180.
      const icons = await page.evaluate(async () => {
        const bytes = async (rel) => {
          const r = await fetch(document.querySelector(`link[rel=${rel}]`).href);
          return {status: r.status, b: new Uint8Array(await r.arrayBuffer())};
        };
        const ico = await bytes('icon');
        const png = await bytes('apple-touch-icon');
        const word = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
        return {
          ico: {status: ico.status, head: Array.from(ico.b.slice(0, 6)),
                sizes: [0, 1, 2].map((i) => ico.b[6 + 16 * i] || 256)},
          png: {status: png.status, magic: Array.from(png.b.slice(1, 4)),
                width: word(png.b, 16), height: word(png.b, 20)},
        };
      });
      check(icons.ico.status === 200 && icons.ico.head.join() === '0,0,1,0,3,0' &&
            icons.ico.sizes.join() === '16,32,48',
            `the favicon is not the icon file of 16, 32 and 48 pixels: ${JSON.stringify(icons.ico)}`);
      check(icons.png.status === 200 && String.fromCharCode(...icons.png.magic) === 'PNG' &&
            icons.png.width === 180 && icons.png.height === 180,
            `the touch icon is not a PNG of 180 x 180: ${JSON.stringify(icons.png)}`);

      const dialog = await dialogLayout(page);
      console.log(`dialog: ${JSON.stringify(dialog)}`);
      checkTemplateLayout(dialog);
      // On a desktop the dialog is its template's size in its font: the
      // text at 7 points, no stretching.
      check(dialog.controls['1'].font < 12, `the desktop dialog's text is ${dialog.controls['1'].font} px`);
      await page.screenshot({path: path.join(out, 'dialog.png')});
      check(errors(consoleLines).length === 0,
            `console errors: ${JSON.stringify(errors(consoleLines))}`);

      // The conformance run inside this browser, with WebAssembly SIMD.
      check(!sizes['/show-plain.wasm'], 'a browser with SIMD loaded the plain build');
      await conformanceRun(browser, 'show_core_tests.js');
    } finally {
      server.close();
    }
  },

  async show(browser) {
    const {server, address} = await serve(options.site);
    try {
      const {page, consoleLines} = await openPage(browser, address,
                                                  {before: (p) => p.evaluateOnNewDocument(audioWatch)});
      await waitForDialog(page);
      const started = await pressEnterAndWaitForShow(page);
      await page.waitForFunction(() => document.fullscreenElement === document.getElementById('stage'),
                                 {timeout: 5000}).catch(() => fail('the show did not go full screen'));
      await sleep(3000);
      const early = await debug(page);
      console.log(`3 s in: ${JSON.stringify(early)}`);
      await checkAudioStartedBy(page, {type: 'keydown', key: 'Enter'});
      check(early.playing && !early.silent, 'the music is not playing');
      check(early.spectrumSum > 0, 'the spectrum is zero while the music plays');
      await untilShowTime(page, 11000);
      await checkSecondPicture(page, 'show');
      await checkMoving(page);
      await page.screenshot({path: path.join(out, 'page.png')});
      const late = await debug(page);
      console.log(`11 s in: ${JSON.stringify(late)}`);
      check(late.spectrumSum > 0, 'the spectrum is zero while the music plays');
      check(late.gain === 1, `the output gain is ${late.gain}, not 1`);
      await endWithEscape(page, consoleLines);
    } finally {
      server.close();
    }
  },

  async windowed(browser) {
    const {server, address} = await serve(options.site);
    try {
      const {page, consoleLines} = await openPage(browser, address,
                                                  {before: (p) => p.evaluateOnNewDocument(audioWatch)});
      await waitForDialog(page);
      await page.click('.win32-dialog [data-id="1000"] input');
      await page.click('.win32-dialog [data-id="1001"] input');
      const boxes = await page.$$eval('.win32-dialog input', (l) => l.map((e) => e.checked));
      check(boxes.join() === 'false,false', `the boxes read ${boxes} after the clicks`);
      await page.click('.win32-dialog [data-id="1"]');
      await page.waitForSelector('#stage:not([hidden])', {timeout: 20000});
      await sleep(2000);
      check(!(await page.evaluate(() => document.fullscreenElement)), 'a windowed show went full screen');
      const d = await debug(page);
      console.log(`windowed: ${JSON.stringify(d)}`);
      await checkAudioStartedBy(page, {type: 'click', id: '1'});
      check(d.gain === 0, `music off, yet the output gain is ${d.gain}`);
      check(d.playing && d.spectrumSum > 0, 'music off: the silent track does not drive the picture');
      // The canvas scales with the browser's window, keeping 4:3.
      for (const [w, h, cw, ch] of [[800, 600, 800, 600], [1280, 720, 960, 720], [500, 600, 500, 375]]) {
        await page.setViewport({width: w, height: h});
        await sleep(300);
        const r = await page.$eval('#screen', (c) => {
          const b = c.getBoundingClientRect();
          return {w: b.width, h: b.height, style: getComputedStyle(c).imageRendering,
                  backing: [c.width, c.height]};
        });
        check(Math.abs(r.w - cw) < 1 && Math.abs(r.h - ch) < 1,
              `in a ${w}x${h} window the canvas is ${r.w}x${r.h}, not ${cw}x${ch}`);
        check(r.style === 'pixelated', `the canvas is scaled with ${r.style}`);
        check(r.backing.join() === '640,480', `the canvas holds ${r.backing} pixels`);
      }
      // No animation frames for four seconds, as in a hidden tab, then again.
      await page.evaluate(() => {
        window.heldFrames = [];
        window.givesFrames = window.requestAnimationFrame;
        window.requestAnimationFrame = (callback) => window.heldFrames.push(callback);
      });
      await sleep(500);
      const before = await debug(page);
      await sleep(4000);
      const held = await debug(page);
      console.log(`without frames: ${JSON.stringify(before)} -> ${JSON.stringify(held)}`);
      check(held.frames - before.frames <= 1, 'the loop ran without animation frames');
      check(held.aheadSeconds > 0.5, `the music ran dry without frames (${held.aheadSeconds} s ahead)`);
      await page.evaluate(() => {
        window.requestAnimationFrame = window.givesFrames;
        for (const callback of window.heldFrames) window.requestAnimationFrame(callback);
      });
      await waitForFrames(page, held.frames, 5, 'the loop did not go on with frames again');
      // The pointer moved over the show brings up the end button; Tab
      // reaches it and Enter ends the show as Escape does.
      await page.mouse.move(200, 300);
      await page.mouse.move(220, 310);
      await waitForEndButton(page, true, 3000).catch(() => fail('moving the pointer did not bring up the end button'));
      await waitForEndButton(page, false, 10000).catch(() => fail('the end button did not fade'));
      await page.keyboard.press('Tab');
      check(await page.evaluate(() => document.activeElement.id) === 'end-show', 'Tab does not reach the end button');
      await waitForEndButton(page, true, 3000).catch(() => fail('the end button with the focus is not shown'));
      await endShowBy(page, consoleLines, 'the end button', () => page.keyboard.press('Enter'));
    } finally {
      server.close();
    }
  },

  async cancel(browser) {
    const {server, address} = await serve(options.site);
    try {
      const {page, consoleLines} = await openPage(browser, address);
      await waitForDialog(page);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.body.dataset.ended !== undefined, {timeout: 20000});
      const ending = await page.evaluate(() => ({
        code: document.body.dataset.ended, text: document.getElementById('notice-text').textContent,
        dialogs: document.querySelectorAll('.win32-dialog').length,
        stageHidden: document.getElementById('stage').hidden}));
      check(ending.code === '1', `a cancelled dialog ended the program with ${ending.code}, not 1`);
      check(ending.text === 'The start dialog was cancelled.', `the page says "${ending.text}"`);
      check(ending.dialogs === 0 && ending.stageHidden, 'the dialog or the canvas stayed');
      await page.screenshot({path: path.join(out, 'cancelled.png')});
      check(errors(consoleLines).length === 0, `console errors: ${JSON.stringify(errors(consoleLines))}`);
      // The offer: the dialog again, on a fresh page.
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#notice-button')]);
      await waitForDialog(page);
    } finally {
      server.close();
    }
  },

  async phone(browser) {
    const {server, address} = await serve(options.site);
    try {
      const {page, consoleLines: lines} = await openPage(browser, address, {
        viewport: phonePortrait,
        before: async (p) => {
          await p.evaluateOnNewDocument(wakeLockStandIn);
          await p.evaluateOnNewDocument(audioWatch);
          await p.evaluateOnNewDocument(() => {
            window.keyEvents = 0;
            window.addEventListener('keydown', () => window.keyEvents++, true);
          });
        },
      });
      await waitForDialog(page);

      // The dialog across most of the width, fingers' sizes, the template's layout.
      const dialog = await dialogLayout(page);
      console.log(`phone dialog: ${JSON.stringify(dialog)}`);
      checkTemplateLayout(dialog);
      check(dialog.left >= 0 && dialog.right <= dialog.viewport.w && dialog.w >= 0.8 * dialog.viewport.w,
            `the dialog is not across most of the width: ${dialog.left} to ${dialog.right}`);
      for (const [id, c] of Object.entries(dialog.controls)) {
        check(Math.min(c.w, c.h) >= 44, `control ${id} is ${c.w} x ${c.h} px, under 44`);
        check(c.font >= 16, `control ${id}'s text is ${c.font} px, under 16`);
      }
      await page.screenshot({path: path.join(out, 'phone-dialog.png')});
      // A tap on each box toggles it; two taps leave it as it was.
      for (const id of ['1000', '1001']) {
        const box = `.win32-dialog [data-id="${id}"]`;
        const checked = () => page.$eval(`${box} input`, (e) => e.checked);
        await tap(page, box);
        check(!(await checked()), `a tap on box ${id} did not clear it`);
        await tap(page, box);
        check(await checked(), `a second tap on box ${id} did not check it again`);
      }

      await tap(page, '.win32-dialog [data-id="1"]');
      await page.waitForSelector('#stage:not([hidden])', {timeout: 20000});
      const started = Date.now();
      await page.waitForFunction(() => document.fullscreenElement === document.getElementById('stage'),
                                 {timeout: 5000}).catch(() => fail('the tap did not take the show full screen'));
      await page.waitForFunction(() => window.wakeLockLog.held === 1, {timeout: 5000})
        .catch(() => fail('no wake lock was asked for when the show started'));
      await checkAudioStartedBy(page, {type: 'click', id: '1'});
      // Upright, a hint to turn the phone, which fades by itself.
      await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('turn-hint')).opacity) === 1,
                                 {timeout: 5000}).catch(() => fail('no hint to turn the upright phone'));
      const hint = await page.$eval('#turn-hint', (e) => e.textContent);
      console.log(`upright: "${hint}" (${(Date.now() - started) / 1000} s in)`);
      await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('turn-hint')).opacity) === 0,
                                 {timeout: 8000}).catch(() => fail('the hint to turn the phone did not fade'));
      // The show's area takes no gestures of the browser's.
      const gestures = await page.evaluate(() => ({
        stage: getComputedStyle(document.getElementById('stage')).touchAction,
        overscroll: getComputedStyle(document.body).overscrollBehaviorY}));
      check(gestures.stage === 'none' && gestures.overscroll === 'none',
            `the show's area takes the browser's gestures: ${JSON.stringify(gestures)}`);

      await untilShowTime(page, 11000);
      await checkSecondPicture(page, 'phone');
      await checkMoving(page);
      await checkCanvasFits(page, 'portrait');
      await page.screenshot({path: path.join(out, 'phone-show-portrait.png')});
      // Turned: the canvas fits again, the show goes on.
      const turning = (await debug(page)).frames;
      await page.setViewport(phoneLandscape);
      await sleep(500);
      await checkCanvasFits(page, 'landscape');
      await page.screenshot({path: path.join(out, 'phone-show-landscape.png')});
      await page.setViewport(phonePortrait);
      await sleep(500);
      await checkCanvasFits(page, 'portrait again');
      await waitForFrames(page, turning, 10, 'the show stopped when the phone turned');

      // A tap over the show brings up the end button, in a thumb's reach
      // below the picture, which fades again; a blind tap where it sits
      // only brings it up; turned, it is beside the picture.
      await page.touchscreen.tap(195, 600);
      await waitForEndButton(page, true, 3000).catch(() => fail('a tap did not bring up the end button'));
      await checkEndButtonPlace(page, 'upright', {band: true});
      await checkBlindTap(page, () => tap(page, '#end-show'));
      await page.setViewport(phoneLandscape);
      await sleep(500);
      await checkEndButtonPlace(page, 'turned', {band: true});
      await page.setViewport(phonePortrait);
      await waitForEndButton(page, false, 10000).catch(() => fail('the end button did not fade'));

      // Hidden for a few seconds in full screen (another tab over it), then
      // shown again: the browser left full screen, the show goes on.
      const other = await browser.newPage();
      await other.bringToFront();
      await sleep(3000);
      check(await page.evaluate(() => document.visibilityState === 'hidden'), 'the page was not hidden');
      const hidden = await wakeLog(page);
      await page.bringToFront();
      await other.close();
      await sleep(1500);
      const back = await page.evaluate(() => ({ended: document.body.dataset.ended,
        stage: !document.getElementById('stage').hidden, fullscreen: !!document.fullscreenElement}));
      console.log(`after being hidden: ${JSON.stringify(back)}, wake lock ${JSON.stringify(await wakeLog(page))}`);
      check(back.ended === undefined && back.stage, 'hiding the page ended the show');
      const frames = (await debug(page)).frames;
      await waitForFrames(page, frames, 5, 'the show does not go on after being hidden');
      check(hidden.held === 0, 'the wake lock was not let go while hidden (the stand-in)');
      check((await wakeLog(page)).held === 1, 'the wake lock was not asked for again once visible');

      // After the music (61.2 s), the end button shows without a tap.
      await waitForEndButton(page, true, Math.max(5000, started + 75000 - Date.now()))
        .catch(() => fail('the end button did not show after the music'));
      console.log(`the end button showed by itself ${(Date.now() - started) / 1000} s in`);
      await sleep(4000);
      check((await endButton(page)).shown, 'the end button faded after the music');
      await page.screenshot({path: path.join(out, 'phone-after-music.png')});

      await endShowBy(page, lines, 'a tap on the end button', () => tap(page, '#end-show'));
      const lock = await wakeLog(page);
      console.log(`wake lock: ${JSON.stringify(lock)}`);
      check(lock.held === 0 && lock.releases >= 1 && lock.mostHeld === 1,
            `the wake lock was not let go at the end: ${JSON.stringify(lock)}`);
      check(await page.evaluate(() => window.keyEvents) === 0, 'the phone got key events');
    } finally {
      server.close();
    }
  },

  // The user's own ways out on a phone: leaving full screen with the
  // browser's control while the page is visible, and Back.
  async 'phone-leave'(browser) {
    const {server, address} = await serve(options.site);
    try {
      const {page, consoleLines: lines} = await openPage(browser, address, {
        viewport: phonePortrait, before: (p) => p.evaluateOnNewDocument(mediaActionsWatch)});
      const start = async () => {
        await waitForDialog(page);
        await tap(page, '.win32-dialog [data-id="1"]');
        await page.waitForSelector('#stage:not([hidden])', {timeout: 20000});
        await page.waitForFunction(() => document.fullscreenElement, {timeout: 5000})
          .catch(() => fail('the tap did not take the show full screen'));
        await sleep(2000);
      };
      await start();
      await endShowBy(page, lines, 'leaving full screen', () => page.evaluate(() => document.exitFullscreen()));
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), tap(page, '#notice-button')]);
      await start();
      await endShowBy(page, lines, 'Back', () => page.goBack());
      check(await page.evaluate(() => location.pathname) === '/', 'Back left the page');
      // The system's media controls: what plays, and their stop.
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), tap(page, '#notice-button')]);
      await start();
      check(await checkMediaSession(page), 'no Media Session in Chromium');
      await endShowBy(page, lines, "the media controls' stop", () => page.evaluate(() => window.mediaActions.stop()));
      const after = await page.evaluate(() => ({title: navigator.mediaSession.metadata,
                                                state: navigator.mediaSession.playbackState}));
      check(after.title === null && after.state === 'none', `after the show the media session is ${JSON.stringify(after)}`);

      // A browser with no full screen for elements (as many phones): the
      // show runs in the page, and a tap brings up the button that ends it.
      const {page: plain, consoleLines: plainLines} = await openPage(browser, address, {
        viewport: phonePortrait,
        before: (p) => p.evaluateOnNewDocument(() => { delete Element.prototype.requestFullscreen; }),
      });
      await waitForDialog(plain);
      await tap(plain, '.win32-dialog [data-id="1"]');
      await plain.waitForSelector('#stage:not([hidden])', {timeout: 20000});
      await sleep(2000);
      check(!(await plain.evaluate(() => document.fullscreenElement)), 'full screen without the call for it');
      await plain.touchscreen.tap(195, 600);
      await waitForEndButton(plain, true, 3000).catch(() => fail('a tap did not bring up the end button'));
      await endShowBy(plain, plainLines, 'the end button without full screen', () => tap(plain, '#end-show'));
    } finally {
      server.close();
    }
  },

  // The page as an app: its manifest and icons; after one visit it loads and
  // plays, with its music, with the network switched off.
  async app(browser) {
    // A copy of the site, which becomes a new build below.
    const site = path.join(out, 'site');
    fs.rmSync(site, {recursive: true, force: true});
    fs.cpSync(options.site, site, {recursive: true});
    const {server, address} = await serve(site);
    const asked = {};
    server.on('request', (request) => {
      const name = new URL(request.url, address).pathname;
      asked[name] = (asked[name] || 0) + 1;
    });
    let serving = true;
    try {
      const {page, consoleLines} = await openPage(browser, address);
      await waitForDialog(page);

      // The worker keeps the site, each file fetched once in all: the
      // worker takes what the page loaded from the browser's HTTP cache.
      const kept = await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        for (let i = 0; i < 600; ++i) {
          const names = await caches.keys();
          if (names.length && (await navigator.serviceWorker.getRegistration()).active?.state === 'activated') {
            const cache = await caches.open(names[0]);
            return {names, files: (await cache.keys()).map((r) => new URL(r.url).pathname)};
          }
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        return null;
      });
      console.log(`kept: ${JSON.stringify(kept)}; asked of the server: ${JSON.stringify(asked)}`);
      check(kept && kept.names.length === 1, 'the worker kept no site');
      for (const name of ['/', '/index.html', '/show.js', '/show.wasm', '/st_t1.ogg', '/manifest.webmanifest'])
        check(kept.files.includes(name), `the worker did not keep ${name}`);
      for (const [name, times] of Object.entries(asked)) {
        check(times === 1 || name === '/service-worker.js', `${name} was fetched ${times} times`);
      }

      const manifest = await page.evaluate(async () => {
        const link = document.querySelector('link[rel=manifest]');
        const r = await fetch(link.href);
        const m = await r.json();
        const icons = [];
        for (const icon of m.icons || []) {
          const image = new Image();
          image.src = new URL(icon.src, link.href).href;
          const loaded = await image.decode().then(() => true, () => false);
          icons.push({...icon, loaded, width: image.naturalWidth, height: image.naturalHeight});
        }
        return {type: r.headers.get('content-type'), m, icons};
      });
      console.log(`manifest: ${JSON.stringify(manifest)}`);
      const m = manifest.m;
      check(manifest.type.startsWith('application/manifest+json'), `the manifest is served as ${manifest.type}`);
      check(m.name && m.short_name && m.description && m.start_url === './' &&
            m.display === 'fullscreen' && m.background_color && m.theme_color,
            'the manifest lacks a field');
      check(manifest.icons.every((i) => i.loaded && i.sizes === `${i.width}x${i.height}`),
            'an icon does not load at its size');
      check(manifest.icons.some((i) => i.width === 512 && /any/.test(i.purpose || 'any')), 'no 512 px icon');
      check(manifest.icons.some((i) => /maskable/.test(i.purpose || '')), 'no maskable icon');

      // A new build published: page.css changed, and the worker with its
      // hash and version (what the build writes). The next load finds it;
      // the new worker keeps the new files and removes the old cache.
      const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
      const oldCss = fs.readFileSync(path.join(site, 'page.css'));
      const newCss = Buffer.concat([oldCss, Buffer.from('/* the next build */\n')]);
      fs.writeFileSync(path.join(site, 'page.css'), newCss);
      const workerFile = path.join(site, 'service-worker.js');
      const worker = fs.readFileSync(workerFile, 'utf8');
      check(worker.includes(sha(oldCss)), 'the worker does not name page.css by its hash');
      fs.writeFileSync(workerFile, worker.replace(sha(oldCss), sha(newCss))
        .replace(/const VERSION = '[0-9a-f]+'/, "const VERSION = '0123456789abcdef'"));
      await page.reload({waitUntil: 'load'});
      await waitForDialog(page);
      const renewed = await page.evaluate(async () => {
        for (let i = 0; i < 300; ++i) {
          const names = await caches.keys();
          if (names.length === 1 && names[0].endsWith(' 0123456789abcdef')) {
            const css = await (await (await caches.open(names[0])).match('page.css')).text();
            return {names, next: css.includes('the next build')};
          }
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        return {names: await caches.keys()};
      });
      console.log(`after a new build: ${JSON.stringify(renewed)}`);
      check(renewed.next, `the new build did not replace the kept one: ${JSON.stringify(renewed.names)}`);

      // No network: the browser offline and the server gone.
      await page.setOfflineMode(true);
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      serving = false;
      const responses = [];
      page.on('response', (r) => responses.push(r));
      await page.reload({waitUntil: 'load'});
      await waitForDialog(page);
      const started = await pressEnterAndWaitForShow(page);
      await sleep(Math.max(0, started + 3000 - Date.now()));
      const d = await debug(page);
      console.log(`offline, 3 s in: ${JSON.stringify(d)}`);
      check(d.playing && !d.silent && d.spectrumSum > 0, 'offline, the show does not play its music');
      const track = responses.find((r) => new URL(r.url()).pathname === '/st_t1.ogg');
      check(track && track.status() === 200 && track.fromServiceWorker(),
            'offline, the track did not come from the kept site');
      check(ownLines(consoleLines).every((l) => !/silent/.test(l.text)), 'offline, the show runs silently');
      await endWithEscape(page, consoleLines);
    } finally {
      if (serving) server.close();
    }
  },

  // A missing or broken worker, or a site a worker cannot keep, never
  // stops the page playing; nothing is kept.
  async 'app-broken-worker'(browser) {
    for (const [what, change] of Object.entries(spoil)) {
      const dir = path.join(out, `site-${what.replace(/ /g, '-')}`);
      fs.rmSync(dir, {recursive: true, force: true});
      fs.cpSync(options.site, dir, {recursive: true});
      change(dir);
      const {server, address} = await serve(dir);
      try {
        const {page, consoleLines} = await openPage(browser, address);
        await waitForDialog(page);
        await page.waitForFunction(async () => {
          const r = await navigator.serviceWorker.getRegistration();
          return (!r || (!r.installing && !r.waiting && !r.active)) && (await caches.keys()).length === 0;
        }, {timeout: 20000});
        const started = await pressEnterAndWaitForShow(page);
        await sleep(Math.max(0, started + 3000 - Date.now()));
        const d = await debug(page);
        console.log(`${what}, 3 s in: ${JSON.stringify(d)}`);
        check(d.playing && !d.silent && d.spectrumSum > 0, `${what}: the show does not play`);
        const own = ownLines(consoleLines).filter((l) => /show:/.test(l.text));
        check(own.length === 1 && /network only/.test(own[0].text),
              `${what}: expected one line, got ${JSON.stringify(own)}`);
        // The browser's own report of the worker's failure is not the page's.
        const browsers = /^A bad HTTP response code \(404\) was received when fetching the script|^Uncaught Error: a broken worker/;
        await endWithEscape(page, consoleLines.filter((l) => !browsers.test(l.text)));
      } finally {
        server.close();
      }
    }
  },

  'no-track': (browser) => silentRun(browser, siteWithTrack(null), /st_t1\.ogg.*silent/, {endsBySelf: true}),

  'damaged-track': (browser) => {
    // The track's first page intact, the rest noise: no Vorbis stream to play.
    const track = fs.readFileSync(path.join(options.site, 'st_t1.ogg'));
    const damaged = Buffer.from(track.subarray(0, 20000));
    let x = 12345;
    for (let i = 200; i < damaged.length; ++i) {
      x = (x * 1103515245 + 12345) >>> 0;
      damaged[i] = x >>> 24;
    }
    return silentRun(browser, siteWithTrack(damaged), /st_t1\.ogg.*silent/);
  },

  'audio-refused': (browser) => silentRun(browser, options.site, /audio.*silent/i, {
    spectrumFollows: true,
    before: (page) => page.evaluateOnNewDocument(() => {
      // What a browser that refuses to make sound does.
      const refuse = function () { throw new DOMException('audio is not allowed', 'NotAllowedError'); };
      window.AudioContext = refuse;
      window.webkitAudioContext = refuse;
    }),
  }),
};

const run = scenarios[scenario];
if (!run || !options.site || !options.probe) {
  console.error(`usage: page_test.mjs ${Object.keys(scenarios).join('|')} --site DIR ` +
                '--tests-site DIR --probe PROBE --out DIR');
  process.exit(2);
}
const {browser, close} = await launch();
let failed = false;
try {
  await run(browser);
  console.log(`${scenario}: passed`);
} catch (error) {
  failed = true;
  console.error(`${scenario}: FAILED: ${error.message}`);
} finally {
  await close();
}
process.exit(failed ? 1 : 0);
