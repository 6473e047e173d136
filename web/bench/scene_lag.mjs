// The lag between a scene change on the page's canvas and its musical event
// at the sound output, in one browser engine:
//
//   node web/bench/scene_lag.mjs SITE_DIR --engine chromium|firefox|webkit [--runs N]
//        [--track FILE] [--windowed]
//
// Each run starts the engine afresh (web/tests/engines.mjs: its own
// PulseAudio daemon with one null sink, and an Xvfb for WebKit), loads the
// page from SITE_DIR and starts the show with Enter, the dialog's settings
// as offered (--windowed: the full-screen box cleared by a click, and the
// button clicked). Two moments are taken on the machine's one clock:
//   - picture: when the canvas first holds picture 2 (the scene that follows
//     picture 1 at 9.333 s): the page's putImageData call that puts that
//     frame, found from the frames' coarse greys (the largest step from one
//     frame to the next just before the frames come nearer to picture 2's
//     than to picture 1's);
//   - sound: when the track's sample at 9.333 s leaves the null sink, read
//     from the sink's monitor recorded by parec: the recording is matched to
//     the track (decoded by ffmpeg) around that moment by cross-correlation,
//     and a recorded sample's time is its block's arrival less the samples
//     after it (the earliest such estimate over the run).
// lag = sound - picture: positive when the music comes after the picture.
// Prints one line: the engine, the median lag in ms and each run's, e.g.
//   firefox: scene lag median 12.3 ms over 5 runs (runs: 10.1 12.3 ...)
// and, where the page says when it heard the track's first sample (the
// timeline's zero), how long after that sample left the sink it said so.
// A run whose sound never reached the sink (a silent start) counts as no
// figure: "silent" in the list; with no figure at all the median is "-".
// Exit code 0, 1 when the engine cannot run here or a run failed, 2 usage.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {serve} from '../serve.mjs';
import {engineNames, openEngine, unavailable} from '../tests/engines.mjs';

const rate = 44100;
const dropSeconds = 9.333;

const args = process.argv.slice(2);
const siteDir = args[0];
const opt = {runs: '5', track: null, windowed: false};
for (let i = 1; i < args.length; ++i) {
  if (args[i] === '--windowed') opt.windowed = true;
  else if (args[i].startsWith('--') && i + 1 < args.length) opt[args[i].slice(2)] = args[++i];
}
const runs = Number(opt.runs);
if (!siteDir || !engineNames.includes(opt.engine) || !(runs >= 1)) {
  console.error(`usage: node web/bench/scene_lag.mjs SITE_DIR --engine ${engineNames.join('|')} ` +
                '[--runs N] [--track FILE] [--windowed]');
  process.exit(2);
}
const engine = opt.engine;
const reason = unavailable(engine);
if (reason) {
  console.error(`scene_lag: ${engine} cannot run here: ${reason}`);
  process.exit(1);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const now = () => performance.timeOrigin + performance.now();  // ms on the machine's clock

// The page's putImageData calls from 6 to 14 s after the first: each
// frame's time on the machine's clock and its greys averaged over a grid of
// 16 x 12 cells (every 4th pixel of every 4th row).
function frameRecorder() {
  const frames = window.sceneLagFrames = [];
  let first = null;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const result = put.call(this, image, ...rest);
    const at = performance.timeOrigin + performance.now();
    const {width, height, data} = image;
    const cells = new Float32Array(16 * 12);
    const counts = new Uint16Array(16 * 12);
    for (let y = 0; y < height; y += 4) {
      const row = Math.floor(y * 12 / height) * 16;
      for (let x = 0; x < width; x += 4) {
        const i = (y * width + x) * 4;
        const cell = row + Math.floor(x * 16 / width);
        cells[cell] += data[i] + data[i + 1] + data[i + 2];
        counts[cell]++;
      }
    }
    for (let c = 0; c < cells.length; ++c) cells[c] = Math.round(cells[c] / (counts[c] || 1));
    // Only the frames around the change (the first put is the show's
    // first clearing): fewer to hand back.
    if (first === null) first = at;
    if (at >= first + 6000 && at <= first + 14000) frames.push({at, cells: Array.from(cells)});
    return result;
  };
}

function siteWithRecorder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'scene-lag-site-'));
  fs.cpSync(siteDir, dir, {recursive: true});
  // No worker: each run loads the site from the server.
  fs.rmSync(path.join(dir, 'service-worker.js'), {force: true});
  const index = path.join(dir, 'index.html');
  const html = fs.readFileSync(index, 'utf8');
  fs.writeFileSync(index, html.replace('<head>', `<head>\n<script>(${frameRecorder})();</script>`));
  return dir;
}

// The track as mono samples at `rate` (ffmpeg decodes it).
function decodeTrack(file) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 's16le', '-ac', '1', '-ar', String(rate), '-'],
                           {maxBuffer: 1 << 28});
  const samples = new Float32Array(raw.length / 2);
  for (let i = 0; i < samples.length; ++i) samples[i] = raw.readInt16LE(i * 2) / 32768;
  return samples;
}

// The null sink's monitor, recorded: mono samples and, per block, its
// arrival time and the count of samples up to its end.
function record(env) {
  const child = spawn('parec', ['-d', 'show.monitor', '--raw', '--format=s16le', `--rate=${rate}`,
                                '--channels=2', '--latency-msec=5'], {env: {...process.env, ...env},
                                                                       stdio: ['ignore', 'pipe', 'pipe']});
  const blocks = [];
  const arrivals = [];
  let bytes = 0;
  let rest = Buffer.alloc(0);
  child.stdout.on('data', (b) => {
    const at = now();
    const all = rest.length ? Buffer.concat([rest, b]) : b;
    const whole = all.length - (all.length % 4);
    blocks.push(all.subarray(0, whole));
    rest = all.subarray(whole);
    bytes += whole;
    arrivals.push({at, end: bytes / 4});
  });
  let errors = '';
  child.stderr.on('data', (b) => { errors += b; });
  return {
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
      const all = Buffer.concat(blocks);
      const samples = new Float32Array(all.length / 4);
      for (let i = 0; i < samples.length; ++i) {
        samples[i] = (all.readInt16LE(i * 4) + all.readInt16LE(i * 4 + 2)) / 65536;
      }
      // Sample k left the sink no later than any block's arrival less the
      // samples after k up to that block's end: the earliest bound.
      let start = Infinity;
      for (const a of arrivals) start = Math.min(start, a.at - a.end / rate * 1000);
      return {samples, start, errors};
    },
  };
}

// Where `ref` lies in `samples`: the offset of best normalised correlation,
// found on every 16th sample's average, then refined at the full rate.
function locate(samples, ref) {
  const shrink = (v, f) => {
    const o = new Float32Array(Math.floor(v.length / f));
    for (let i = 0; i < o.length; ++i) {
      let sum = 0;
      for (let j = 0; j < f; ++j) sum += v[i * f + j];
      o[i] = sum / f;
    }
    return o;
  };
  const correlate = (v, r, at) => {
    let vr = 0, vv = 0, rr = 0;
    for (let i = 0; i < r.length; ++i) {
      const a = v[at + i], b = r[i];
      vr += a * b;
      vv += a * a;
      rr += b * b;
    }
    return vv > 0 && rr > 0 ? vr / Math.sqrt(vv * rr) : 0;
  };
  const f = 16;
  const vs = shrink(samples, f), rs = shrink(ref, f);
  let best = -1, bestAt = -1;
  for (let at = 0; at + rs.length <= vs.length; ++at) {
    const c = correlate(vs, rs, at);
    if (c > best) [best, bestAt] = [c, at];
  }
  if (bestAt < 0) return null;
  let fine = -1, fineAt = -1;
  for (let at = Math.max(0, bestAt * f - 2 * f); at <= Math.min(samples.length - ref.length, bestAt * f + 2 * f); ++at) {
    const c = correlate(samples, ref, at);
    if (c > fine) [fine, fineAt] = [c, at];
  }
  return {at: fineAt, correlation: fine};
}

// The first frame of picture 2. The feedback filter smears the change over
// a few frames, so the frames come nearer to picture 2's than to picture
// 1's only some frames later; the change itself is the largest step from
// one frame to the next in the quarter second before that.
function sceneChange(frames, startAt) {
  const within = (a, b) => frames.filter((f) => f.at >= startAt + a * 1000 && f.at < startAt + b * 1000);
  const mean = (list) => list[0].cells.map((_, c) => list.reduce((s, f) => s + f.cells[c], 0) / list.length);
  const before = within(dropSeconds - 1.5, dropSeconds - 0.5), after = within(dropSeconds + 1, dropSeconds + 2);
  if (!before.length || !after.length) return null;
  const one = mean(before), two = mean(after);
  const distance = (a, b) => a.reduce((s, v, c) => s + (v - b[c]) ** 2, 0);
  const span = within(dropSeconds - 1.5, dropSeconds + 2);
  let nearer = null;
  for (const f of span) {
    const nearerTwo = distance(f.cells, two) < distance(f.cells, one);
    if (nearerTwo && !nearer) nearer = f;
    if (!nearerTwo) nearer = null;
  }
  if (!nearer) return null;
  let change = null, step = -1;
  for (let i = span.indexOf(nearer); i > 0 && span[i].at >= nearer.at - 250; --i) {
    const d = distance(span[i].cells, span[i - 1].cells);
    if (d > step) [change, step] = [span[i], d];
  }
  return change;
}

async function run(track, site) {
  const session = await openEngine(engine);
  const {server, address} = await serve(site);
  const recording = record(session.sound.env);
  let step = 'loading the page';
  try {
    await sleep(500);
    await session.goto(address);
    await session.waitFor(() => !!document.querySelector('.win32-dialog:not([hidden])'), [],
                          {timeout: 30000, what: 'the start dialog'});
    step = 'starting the show';
    if (opt.windowed) {
      await session.clickOn('.win32-dialog [data-id="1001"] input');
      await session.clickOn('.win32-dialog [data-id="1"]');
    } else {
      await session.press('Enter');
    }
    const pressed = now();
    // Waiting, the driver looks at the page every second (Firefox's driver
    // left alone for 13 s now and then never answers the next look).
    for (const until = pressed + dropSeconds * 1000 + 3500; now() < until;) {
      await sleep(Math.min(1000, until - now()));
      await session.evaluate(() => document.readyState);
    }
    step = "reading the page's frames";
    const frames = await session.evaluate(() => window.sceneLagFrames);
    // The page's own word on when the stream's first sample was heard (the
    // timeline's zero), on the machine's clock, where the page gives it.
    const zeroHeardAt = await session.evaluate(() => {
      const at = Module.showDebug.audio().zeroHeardAt;
      return typeof at === 'number' ? performance.timeOrigin + at : null;
    });
    step = 'reading the recording';
    const sound = await recording.stop();
    // The change is looked for around 9.333 s after the press; the picture
    // side does not rely on the page's clock.
    const change = sceneChange(frames, pressed);
    if (!change) throw new Error('no frames of picture 1 and 2 around the change');
    const drop = Math.round(dropSeconds * rate);
    const half = Math.round(0.5 * rate);
    const ref = track.subarray(drop - half, drop + half);
    if (sound.samples.length < rate) {
      throw new Error(`parec recorded ${sound.samples.length} samples of the sink: ${sound.errors.trim()}`);
    }
    let peak = 0;
    for (const v of sound.samples) peak = Math.max(peak, Math.abs(v));
    if (peak < 1e-3) return {silent: true};
    const found = locate(sound.samples, ref);
    if (!found || found.correlation < 0.8) {
      throw new Error(`the recording does not match the track around ${dropSeconds} s ` +
                      `(best correlation ${found ? found.correlation.toFixed(2) : '-'})`);
    }
    const heard = sound.start + (found.at + half) / rate * 1000;
    // The track's sample 0 left the sink 9.333 s before its drop did.
    const zero = zeroHeardAt === null ? null : zeroHeardAt - (heard - dropSeconds * 1000);
    return {lag: heard - change.at, zero, correlation: found.correlation};
  } catch (error) {
    error.message = `${step}: ${error.message}`;
    throw error;
  } finally {
    await recording.stop().catch(() => {});
    server.close();
    await session.close();
  }
}

const track = decodeTrack(opt.track || path.join(siteDir, 'st_t1.ogg'));
const site = siteWithRecorder();
const lags = [];
const shown = [];
const zeros = [];
let failed = false;
try {
  for (let r = 0; r < runs; ++r) {
    try {
      const result = await run(track, site);
      if (result.silent) {
        shown.push('silent');
      } else {
        lags.push(result.lag);
        shown.push(result.lag.toFixed(1));
        if (result.zero !== null) zeros.push(result.zero.toFixed(1));
      }
    } catch (error) {
      failed = true;
      shown.push('failed');
      console.error(`scene_lag: ${engine} run ${r + 1}: ${error.message}`);
    }
  }
} finally {
  fs.rmSync(site, {recursive: true, force: true});
}
const sorted = [...lags].sort((a, b) => a - b);
const median = sorted.length ? (sorted.length % 2 ? sorted[(sorted.length - 1) / 2]
  : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2) : null;
console.log(`${engine}${opt.windowed ? ' windowed' : ''}: scene lag median ` +
            `${median === null ? '-' : median.toFixed(1) + ' ms'} over ${runs} runs (runs: ${shown.join(' ')})` +
            (zeros.length ? `; the page's zero after sample 0 left the sink: ${zeros.join(' ')} ms` : ''));
process.exit(failed ? 1 : 0);
