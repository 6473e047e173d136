// The page server (web/serve.mjs, what `make serve` runs) as a hostile
// client meets it: the real server in its own process on a real socket,
// serving a small site of the test's own, sent requests byte for byte.
//   - every request that cannot be served gets its status (400, 404, 405,
//     431) and the server goes on: after each one it still serves the page;
//   - nothing outside the site is served: `..` raw, encoded and encoded
//     twice, links out of the site (a file, a folder, a folder's index.html);
//   - a file or folder that vanishes between the server's look-ups (as when
//     `make web` rebuilds the site while it is served) is a 404, not the end;
//     a file, or a folder on the way to one, swapped for a link out of the
//     site between its look-ups is a 404, nothing outside served;
//   - what is not a regular file (a FIFO, a socket) is a 404, and a FIFO no
//     one writes to does not hold the server;
//   - many slow clients holding half-sent requests, and many at once, do not
//     stop it serving; it listens on 127.0.0.1 alone.
//
//   node web/tests/serve_test.mjs [--server web/serve.mjs]
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const serverScript = path.resolve(args[0] === '--server' ? args[1] : path.join(here, '..', 'serve.mjs'));

let failed = false;
const fail = (message) => {
  console.error(`serve_test: FAIL: ${message}`);
  failed = true;
};

// The site: a page, a folder with its own page, a folder without one, and
// links out of it to a secret beside it.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-test.'));
const site = path.join(work, 'site');
const outside = path.join(work, 'outside');
fs.mkdirSync(path.join(site, 'sub'), {recursive: true});
fs.mkdirSync(path.join(site, 'empty'));
fs.mkdirSync(path.join(site, 'out-index'));
fs.mkdirSync(outside);
fs.writeFileSync(path.join(site, 'index.html'), '<p>the page</p>\n');
fs.writeFileSync(path.join(site, 'sub', 'index.html'), '<p>the sub page</p>\n');
fs.writeFileSync(path.join(site, 'show.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret\n');
fs.writeFileSync(path.join(outside, 'index.html'), 'secret\n');
fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(site, 'link-out.txt'));
fs.symlinkSync(outside, path.join(site, 'link-out'));
fs.symlinkSync(path.join(outside, 'index.html'), path.join(site, 'out-index', 'index.html'));
fs.writeFileSync(path.join(outside, 'page.txt'), 'secret\n');
// What is not a regular file: a FIFO no one writes to, a socket.
execFileSync('mkfifo', [path.join(site, 'pipe.html')]);
const socketServer = net.createServer().listen(path.join(site, 'socket.html'));
await new Promise((resolve) => socketServer.once('listening', resolve));
// What changes between the server's looks, by the name it resolves to: a
// file, and a folder asked for by its name (its page then), that vanish; a
// file, and the folder of a file, that a link out of the site takes the
// place of.
const real = fs.realpathSync(site);
const changes = {
  [path.join(real, 'gone.html')]: ['vanish'],
  [path.join(real, 'gone-folder')]: ['vanish'],
  [path.join(real, 'swap.txt')]: ['swap', path.join(real, 'swap.txt'), path.join(outside, 'secret.txt')],
  [path.join(real, 'swap-folder', 'page.txt')]: ['swap', path.join(real, 'swap-folder'), outside],
};
fs.writeFileSync(path.join(site, 'gone.html'), 'here a moment\n');
fs.mkdirSync(path.join(site, 'gone-folder'));
fs.writeFileSync(path.join(site, 'gone-folder', 'index.html'), 'here a moment\n');
fs.writeFileSync(path.join(site, 'swap.txt'), 'inside\n');
fs.mkdirSync(path.join(site, 'swap-folder'));
fs.writeFileSync(path.join(site, 'swap-folder', 'page.txt'), 'inside\n');

// The server runs with a preloaded hook that makes each change the moment
// the server has resolved where a name lies, before it looks again: the
// interleaving `make web` (or someone who can write to the site) makes by
// chance, every time. It says when it did.
const hook = path.join(work, 'change.mjs');
fs.writeFileSync(hook, `
import fs from 'node:fs';
const changes = ${JSON.stringify(changes)};
const made = new Set();
const vanish = (real) => {
  const change = typeof real === 'string' && changes[real];
  if (!change || made.has(real)) return;
  made.add(real);
  if (change[0] === 'vanish') {
    fs.rmSync(real, {recursive: true});
  } else {
    fs.renameSync(change[1], change[1] + '.was');
    fs.symlinkSync(change[2], change[1]);
  }
  process.stderr.write('changed ' + real + '\\n');
};
const realpath = fs.realpath;
fs.realpath = (file, ...rest) => {
  const done = rest.pop();
  realpath(file, ...rest, (error, real) => { if (!error) vanish(real); done(error, real); });
};
fs.realpath.native = realpath.native;
const promised = fs.promises.realpath;
fs.promises.realpath = async (...a) => { const real = await promised(...a); vanish(real); return real; };
const sync = fs.realpathSync;
fs.realpathSync = (...a) => { const real = sync(...a); vanish(real); return real; };
fs.realpathSync.native = sync.native;
`);

const server = spawn(process.execPath, ['--import', hook, serverScript, site, '0'],
                     {stdio: ['ignore', 'pipe', 'pipe']});
let serverErr = '';
server.stderr.on('data', (chunk) => { serverErr += chunk; });
let exited = null;
const ended = new Promise((resolve) => server.on('exit', (code, signal) => {
  exited = signal || code;
  resolve();
}));
const port = await new Promise((resolve, reject) => {
  let out = '';
  server.stdout.on('data', (chunk) => {
    out += chunk;
    const found = out.match(/at http:\/\/127\.0\.0\.1:(\d+)\//);
    if (found) resolve(Number(found[1]));
  });
  ended.then(() => reject(new Error(`the server ended before it listened: ${serverErr}`)));
});

// raw(BYTES, HOST): what the server answers to BYTES sent as they are, on a
// connection of their own; the status (0 for none) and the body. Ends when
// the server closes the connection (every request here asks it to).
function raw(bytes, host = '127.0.0.1') {
  return new Promise((resolve) => {
    const socket = net.connect({host, port});
    const chunks = [];
    socket.on('connect', () => socket.write(bytes));
    socket.on('data', (chunk) => chunks.push(chunk));
    // A server that answers and closes before it has read all (headers too
    // large) resets the connection: what it answered still counts.
    let error;
    socket.on('error', (e) => { error = e.code; });
    socket.on('close', () => {
      const text = Buffer.concat(chunks).toString('latin1');
      const status = Number((text.match(/^HTTP\/1\.1 (\d{3})/) || [0, 0])[1]);
      resolve({status, body: text.slice(text.indexOf('\r\n\r\n') + 4), error});
    });
  });
}
const get = (target, method = 'GET', headers = '') =>
  raw(`${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n${headers}Connection: close\r\n\r\n`);
// stillServes(LABEL): the page still comes after LABEL.
async function stillServes(label) {
  const page = await get('/');
  if (page.status !== 200 || !page.body.includes('the page')) {
    fail(`after ${label}, the page is not served (${page.status || page.error}; the server ${
      exited === null ? 'runs' : `ended with ${exited}`}: ${serverErr.trim()})`);
    return false;
  }
  return true;
}

// Each row: what is asked, as the request line's target (or whole bytes),
// and the status that must come back.
const big = 'x'.repeat(20 * 1024);  // over the 16 KiB Node takes, read at once
const rows = [
  ['the page', '/', 200],
  ['a folder\'s page', '/sub/', 200],
  ['a file', '/show.wasm', 200],
  ['a name that is not there', '/nothing.html', 404],
  ['a folder without a page', '/empty/', 404],
  ['a file asked for as a folder', '/index.html/', 404],
  ['a name too long for the file system', `/${'n'.repeat(5000)}`, 404],
  ['a NUL byte, encoded', '/%00', 400],
  ['a NUL byte inside a name', '/index.html%00.png', 400],
  ['a NUL byte, raw', Buffer.from('GET /\0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'), 400],
  ['a bad escape', '/%zz', 400],
  ['a cut escape', '/%', 400],
  ['an escape that is not UTF-8', '/%c0%af', 400],
  ['.. raw', '/../../../../etc/passwd', 404],
  ['.. encoded', '/%2e%2e/%2e%2e/%2e%2e/etc/passwd', 404],
  ['.. with encoded slashes', '/..%2f..%2f..%2f..%2fetc%2fpasswd', 404],
  ['.. encoded twice', '/%252e%252e/%252e%252e/etc/passwd', 404],
  ['.. with backslashes', '/..\\..\\..\\etc\\passwd', 404],
  ['the outside named by its path', `/${path.relative(site, path.join(outside, 'secret.txt'))}`, 404],
  ['a link to a file outside', '/link-out.txt', 404],
  ['a file through a link to a folder outside', '/link-out/secret.txt', 404],
  ['a folder outside through a link', '/link-out/', 404],
  ['a folder whose page is a link outside', '/out-index/', 404],
  ['a file that vanishes between two looks', '/gone.html', 404],
  ['a folder that vanishes between two looks', '/gone-folder/', 404],
  ['a file swapped for a link out between two looks', '/swap.txt', 404],
  ['a folder swapped for a link out between two looks', '/swap-folder/page.txt', 404],
  ['a socket', '/socket.html', 404],
  ['a POST', ['/', 'POST'], 405],
  ['a DELETE', ['/index.html', 'DELETE'], 405],
  ['a method HTTP does not know', ['/', 'BREW'], 400],
  ['a huge header', ['/', 'GET', `X-Big: ${big}\r\n`], 431],
  ['not HTTP at all', Buffer.from('\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n'), 400],
  ['a broken request line', Buffer.from('GET\r\n\r\n'), 400],
  ['an absolute URL for another host', 'http://example.com/index.html', 200],
  // Last: a server that waits on the FIFO never answers, and this test waits too.
  ['a FIFO no one writes to', '/pipe.html', 404],
];
for (const [label, ask, want] of rows) {
  const answer = Buffer.isBuffer(ask) ? await raw(ask) : Array.isArray(ask) ? await get(...ask) : await get(ask);
  if (answer.status !== want) fail(`${label}: ${answer.status || answer.error}, not ${want}`);
  if (want !== 200 && answer.body.includes('secret')) fail(`${label}: served what is outside the site`);
  if (!await stillServes(label)) break;
}
for (const name of Object.keys(changes)) {
  if (!serverErr.includes(`changed ${name}\n`)) {
    fail(`${name} was never changed between the server's looks: its row showed nothing`);
  }
}

// Slow clients: each holds a request it never finishes; meanwhile many ask
// at once. Everyone that finishes a request is served.
if (exited === null) {
  const slow = [];
  for (let i = 0; i < 200; i++) {
    const socket = net.connect({host: '127.0.0.1', port});
    socket.on('error', () => {});
    socket.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ');
    slow.push(socket);
  }
  const answers = await Promise.all(Array.from({length: 300}, (_, i) => get(i % 2 ? '/' : '/show.wasm')));
  const served = answers.filter((answer) => answer.status === 200).length;
  if (served !== answers.length) fail(`of ${answers.length} clients at once beside 200 slow ones, ${served} served`);
  for (const socket of slow) socket.destroy();
  await stillServes('the slow and the many clients');
}

// 127.0.0.1 alone: another loopback address of this machine is refused.
for (const host of ['127.0.0.2', '::1']) {
  const answer = await raw('GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', host);
  if (answer.status !== 0) fail(`the server answers on ${host} too`);
}

if (exited !== null) fail(`the server ended (${exited}): ${serverErr.trim()}`);
server.kill();
await ended;
socketServer.close();
fs.rmSync(work, {recursive: true, force: true});
if (failed) process.exit(1);
console.log(`serve_test: all ${rows.length} requests answered, the server served on`);
