// Serves a folder over HTTP on 127.0.0.1, the way any static web server
// would: files by path, index.html for a folder, 404 for anything else, the
// usual content types (application/wasm for .wasm, application/manifest+json
// for the app's manifest). No special headers. A
// request that cannot be served gets its status (400 a bad name, 404, 405 a
// method other than GET and HEAD, 431 headers too large, 500) and the server
// goes on: nothing a client sends ends it.
//
//   node web/serve.mjs FOLDER [PORT]     (PORT 0 or none: a free port)
//
// Prints the address once it listens ("Serving FOLDER at http://127.0.0.1:PORT/")
// and serves until it is ended. Only files inside FOLDER are served.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import {pipeline} from 'node:stream';
import {pathToFileURL} from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.ogg': 'audio/ogg',
  '.ico': 'image/x-icon',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
};

// A request that cannot be served ends here: its status, and nothing else.
function refuse(response, status, headers = {}) {
  response.writeHead(status, {'Content-Type': 'text/plain', ...headers});
  response.end(status === 404 ? 'not found\n' : `${http.STATUS_CODES[status] || 'error'}\n`);
}

// What a failed look-up answers: a name that is not there (or was a moment
// ago), a file asked for as a folder, a name too long, a loop of links or a
// link where a file was, a socket (no file to open): 404; anything else the
// system refuses (no permission, no file handles left): 500.
const notThere = new Set(['ENOENT', 'ENOTDIR', 'ENAMETOOLONG', 'ELOOP', 'EISDIR', 'ENXIO']);
const statusOf = (error) => (notThere.has(error.code) ? 404 : 500);

const within = (root, real) => real === root || real.startsWith(root + path.sep);

// A file is opened for reading, not through a link where its name resolved
// to a file (a link there now was swapped in since), and without waiting (a
// FIFO would hold the open until someone writes to it).
const {O_RDONLY, O_NOFOLLOW = 0, O_NONBLOCK = 0} = fs.constants;
const openFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
// Where this system says what an open file is (Linux).
const openFiles = fs.existsSync('/proc/self/fd') ? '/proc/self/fd' : null;

// openInside(ROOT, NAME): NAME under ROOT opened, when what was opened lies
// inside ROOT: {file, stat, real} (REAL its path, every link resolved); null
// when it lies outside. The name is resolved and checked, opened by what it
// resolved to, and what was opened is checked again, so a link swapped in on
// the way between the two looks is not served: on Linux the path the system
// gives the open file must lie inside ROOT; elsewhere the checked path must
// still resolve to itself, to the very file opened (device and inode).
async function openInside(root, name) {
  const real = await fs.promises.realpath(name);
  if (!within(root, real)) return null;
  const file = await fs.promises.open(real, openFlags);
  try {
    const stat = await file.stat();
    let same;
    if (openFiles) {
      same = within(root, await fs.promises.realpath(`${openFiles}/${file.fd}`));
    } else {
      const [opened, there, again] = await Promise.all([
        file.stat({bigint: true}), fs.promises.stat(real, {bigint: true}), fs.promises.realpath(real)]);
      same = again === real && opened.dev === there.dev && opened.ino === there.ino;
    }
    if (same) return {file, stat, real};
  } catch (error) {
    await file.close().catch(() => {});
    throw error;
  }
  await file.close().catch(() => {});
  return null;
}

// answer(ROOT, REQUEST, RESPONSE): serves one request. Every look-up may
// find the site changed since the one before (`make web` rebuilding it):
// the file is opened once, and what is sent is what was opened.
async function answer(root, request, response) {
  let name;
  try {
    name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    refuse(response, 400);
    return;
  }
  // No file name holds a NUL byte; the system would not take one.
  if (name.includes('\0')) {
    refuse(response, 400);
    return;
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    refuse(response, 405, {Allow: 'GET, HEAD'});
    return;
  }
  let opened = null;
  try {
    opened = await openInside(root, path.join(root, path.normalize(name)));
    if (opened && opened.stat.isDirectory()) {
      const folder = opened;
      opened = null;
      await folder.file.close();
      opened = await openInside(root, path.join(folder.real, 'index.html'));
    } else if (opened && name.endsWith('/')) {
      opened.stat = null;  // a file asked for as a folder
    }
    // Only a regular file is served (not a FIFO, a device or a socket).
    if (!opened || !opened.stat || !opened.stat.isFile()) {
      refuse(response, 404);
      return;
    }
    const {file, stat, real} = opened;
    response.writeHead(200, {
      'Content-Type': types[path.extname(real).toLowerCase()] || 'application/octet-stream',
      'Content-Length': stat.size,
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    // A reading that fails part way, or a client that goes away, ends this
    // response alone; the file is closed either way.
    const stream = file.createReadStream();
    opened = null;
    pipeline(stream, response, () => {});
  } catch (error) {
    if (!response.headersSent) refuse(response, statusOf(error));
    else response.destroy();
  } finally {
    if (opened) await opened.file.close().catch(() => {});
  }
}

export function serve(folder, port = 0) {
  const root = fs.realpathSync(folder);
  const server = http.createServer((request, response) => {
    answer(root, request, response).catch(() => response.destroy());
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      // Listening, nothing ends the server but its owner: a connection it
      // cannot take (no file handles left) is said and the next one taken.
      server.on('error', (error) => console.error(`serve: ${error.message}`));
      const address = `http://127.0.0.1:${server.address().port}/`;
      resolve({server, address});
    });
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  const [folder, port] = process.argv.slice(2);
  if (!folder || !fs.existsSync(folder) || !fs.statSync(folder).isDirectory()) {
    console.error(`serve: ${folder ? `${folder} is not a folder (make web builds the page)` : 'usage: node web/serve.mjs FOLDER [PORT]'}`);
    process.exit(2);
  }
  serve(folder, Number(port || 0)).then(({address}) => {
    console.log(`Serving ${folder} at ${address}`);
  }, (error) => {
    console.error(`serve: cannot listen on 127.0.0.1:${port || 0}: ${error.message}`);
    process.exit(1);
  });
}
