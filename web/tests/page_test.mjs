// The show's web page in a real headless Chromium, served the way `make
// serve` serves it (web/serve.mjs), driven with real key presses and clicks.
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
//                   loop waits and the music is still decoded ahead
//   cancel          Escape on the dialog cancels; the page says so and offers
//                   the dialog again
//   no-track        st_t1.ogg missing (404): the show runs silently, one line
//   damaged-track   st_t1.ogg damaged: the same
//   audio-refused   the browser refuses audio: the same, the spectrum still
//                   follows the track
// Screenshots and the page's console go to --out. Exit code 0 when the
// scenario passed, 1 when it failed.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {serve} from '../serve.mjs';
import {launch, openPage} from './browser.mjs';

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
  const box = await canvas.boundingBox();
  const dpr = await page.evaluate(() => window.devicePixelRatio);
  const w = Math.floor(box.width * dpr), h = Math.floor(box.height * dpr);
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

// Two canvas reads a few frames apart differ: the lines move.
async function checkMoving(page) {
  const grab = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0;
    for (let i = 0; i < data.length; i += 4) h = (h * 31 + data[i]) | 0;
    return h;
  });
  const a = await grab();
  await sleep(300);
  const b = await grab();
  return a !== b;
}

async function pressEnterAndWaitForShow(page) {
  await page.keyboard.press('Enter');
  await page.waitForSelector('#stage:not([hidden])', {timeout: 20000});
  return Date.now();
}

async function endWithEscape(page, lines) {
  await page.keyboard.press('Escape');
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
  check(ending.code === '0', `Escape ended the program with exit code ${ending.code}, not 0`);
  check(ending.text === 'The show has ended.', `after Escape the page says "${ending.text}"`);
  check(ending.button === 'Watch it again', `the page offers "${ending.button}"`);
  check(ending.stageHidden && !ending.fullscreen, 'the canvas or full screen stayed after the end');
  await page.screenshot({path: path.join(out, 'ended.png')});
  check(errors(lines).length === 0, `console errors: ${JSON.stringify(errors(lines))}`);
}

// A silent run: the track is missing, damaged or not played; the show still
// runs its timeline (picture 2 at 11 s, standing still without music) and
// says why once in the console.
async function silentRun(browser, site, expectedLine, {spectrumFollows = false, before} = {}) {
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
    check(d.frames > 30, `only ${d.frames} frames were shown`);
    if (spectrumFollows) {
      check(d.spectrumSum > 0, 'the spectrum does not follow the track');
    } else {
      check(d.spectrumSum === 0, 'a spectrum without a track');
    }
    const own = ownLines(lines);
    fs.writeFileSync(path.join(out, 'console.txt'), lines.map((l) => `${l.type}: ${l.text}`).join('\n'));
    const matching = own.filter((l) => expectedLine.test(l.text));
    check(matching.length === 1 && own.length === 1,
          `expected one console line matching ${expectedLine}, got ${JSON.stringify(own)}`);
    await endWithEscape(page, []);
  } finally {
    server.close();
  }
}

const scenarios = {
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

      // The dialog from the template: the button over the two boxes, both
      // checked; every control where its dialog units put it.
      const dialog = await page.evaluate(() => {
        const client = document.querySelector('.win32-dialog .client').getBoundingClientRect();
        const controls = {};
        for (const e of document.querySelectorAll('.win32-dialog .client > [data-id]')) {
          const r = e.getBoundingClientRect();
          const input = e.querySelector('input');
          controls[e.dataset.id] = {
            text: e.textContent, x: r.left - client.left, y: r.top - client.top,
            w: r.width, h: r.height, checked: input ? input.checked : null,
            caption: document.querySelector('.win32-dialog .caption').textContent,
          };
        }
        return {w: client.width, h: client.height, controls, focus: document.activeElement.type};
      });
      console.log(`dialog: ${JSON.stringify(dialog)}`);
      const button = dialog.controls['1'], music = dialog.controls['1000'];
      const full = dialog.controls['1001'];
      check(button && button.text === 'who cares', 'no "who cares" button');
      check(music && music.text === 'music' && music.checked, 'no checked "music" box');
      check(full && full.text === 'full screen' && full.checked, 'no checked "full screen" box');
      check(button.caption === '', 'the caption bar has a text');
      // Pixels per unit from the dialog's own size (140 x 31 units).
      const ux = dialog.w / 140, uy = dialog.h / 31;
      const near = (a, b) => Math.abs(a - b) <= 1.01;
      const placed = (c, x, y, w, h) => near(c.x, x * ux) && near(c.y, y * uy) &&
                                        near(c.w, w * ux) && near(c.h, h * uy);
      check(placed(button, 0, 0, 140, 15), `the button is at ${JSON.stringify(button)}`);
      check(placed(music, 6, 18, 52, 10), `the music box is at ${JSON.stringify(music)}`);
      check(placed(full, 66, 18, 70, 10), `the full screen box is at ${JSON.stringify(full)}`);
      check(ux > 1 && uy > 1, `dialog units of ${ux} x ${uy} pixels`);
      await page.screenshot({path: path.join(out, 'dialog.png')});
      check(errors(consoleLines).length === 0,
            `console errors: ${JSON.stringify(errors(consoleLines))}`);

      // The conformance run inside this browser.
      const {server: testServer, address: testAddress} = await serve(options['tests-site']);
      try {
        const run = await browser.newPage();
        await run.goto(`${testAddress}conformance.html`, {waitUntil: 'load'});
        await run.waitForFunction(() => window.testResult !== undefined, {timeout: 180000});
        const result = await run.evaluate(() => ({
          code: window.testResult, text: document.getElementById('output').textContent}));
        fs.writeFileSync(path.join(out, 'conformance.txt'), result.text);
        check(/\[ {2}PASSED {2}\] 1 test/.test(result.text) && !/FAILED/.test(result.text) &&
              result.code === 0, `the conformance run failed in the browser:\n${result.text}`);
        console.log('conformance: every listed hash matched in the browser');
      } finally {
        testServer.close();
      }
    } finally {
      server.close();
    }
  },

  async show(browser) {
    const {server, address} = await serve(options.site);
    try {
      const {page, consoleLines} = await openPage(browser, address);
      await waitForDialog(page);
      const started = await pressEnterAndWaitForShow(page);
      await page.waitForFunction(() => document.fullscreenElement === document.getElementById('stage'),
                                 {timeout: 5000}).catch(() => fail('the show did not go full screen'));
      await sleep(3000);
      const early = await debug(page);
      console.log(`3 s in: ${JSON.stringify(early)}`);
      check(early.playing, 'the music is not playing');
      check(early.spectrumSum > 0, 'the spectrum is zero while the music plays');
      await sleep(Math.max(0, started + 11000 - Date.now()));
      await checkSecondPicture(page, 'show');
      check(await checkMoving(page), 'the lines do not move');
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
      const {page, consoleLines} = await openPage(browser, address);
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
      await sleep(500);
      check((await debug(page)).frames > held.frames + 5, 'the loop did not go on with frames again');
      await endWithEscape(page, consoleLines);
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

  'no-track': (browser) => silentRun(browser, siteWithTrack(null), /st_t1\.ogg.*silent/),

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
