// The show's per-frame costs in headless Chromium beside the native build,
// measured in turns in one run (the machine is shared and noisy):
//
//   node web/bench/run.mjs WEB_BUILD_DIR NATIVE_SHOW_BENCH [ROUNDS]
//   e.g. node web/bench/run.mjs build-web build/bench/show_bench 3
//
// Each round runs the native BM_Update benchmarks, then the page
// bench-site/bench.html (web/bench/web_bench.cpp). Prints, per figure, the
// median over the rounds of each side and their ratio; presentation has no
// native yardstick here (the native figure is show_bench's Win32 benchmark).
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import {serve} from '../serve.mjs';
import {launch} from '../tests/browser.mjs';

const [webDir, nativeBench, roundsText] = process.argv.slice(2);
if (!webDir || !nativeBench) {
  console.error('usage: node web/bench/run.mjs WEB_BUILD_DIR NATIVE_SHOW_BENCH [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsText || 3);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

function nativeRound() {
  const json = execFileSync(nativeBench, ['--benchmark_filter=BM_Update', '--benchmark_format=json'],
                            {encoding: 'utf8', maxBuffer: 1 << 24});
  const figures = {};
  for (const b of JSON.parse(json).benchmarks) {
    const name = b.name.replace(/\/iterations:.*$/, '');
    figures[name] = b.real_time;  // microseconds
  }
  return figures;
}

async function webRound(browser, address) {
  const page = await browser.newPage();
  await page.goto(`${address}bench.html`, {waitUntil: 'load'});
  await page.waitForFunction(() => window.benchDone === true, {timeout: 600000, polling: 500});
  const lines = await page.evaluate(() => window.benchLines);
  await page.close();
  const figures = {};
  for (const line of lines) {
    const m = line.match(/^(\S+) ([0-9.]+)$/);
    if (m) figures[m[1]] = Number(m[2]);
  }
  return figures;
}

const {server, address} = await serve(path.join(webDir, 'bench-site'));
const {browser, close} = await launch();
const native = {}, web = {};
try {
  for (let r = 0; r < rounds; ++r) {
    for (const [name, v] of Object.entries(nativeRound())) (native[name] ||= []).push(v);
    for (const [name, v] of Object.entries(await webRound(browser, address))) (web[name] ||= []).push(v);
  }
} finally {
  await close();
  server.close();
}
console.log(`medians of ${rounds} rounds, microseconds per frame`);
console.log('figure                          browser   native   browser/native');
for (const name of Object.keys(web)) {
  const w = median(web[name]);
  const n = native[name] ? median(native[name]) : null;
  console.log(`${name.padEnd(30)} ${w.toFixed(1).padStart(8)} ${n === null ? '       -' : n.toFixed(1).padStart(8)}` +
              `   ${n === null ? '' : (w / n).toFixed(2) + 'x'}`);
}
