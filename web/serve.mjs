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
// ago), a file asked for as a folder, a name too long, a loop of links: 404;
// anything else the system refuses (no permission, no file handles left): 500.
const notThere = new Set(['ENOENT', 'ENOTDIR', 'ENAMETOOLONG', 'ELOOP', 'EISDIR']);
const statusOf = (error) => (notThere.has(error.code) ? 404 : 500);

// inside(ROOT, NAME): where NAME under ROOT really is, every link resolved,
// when that is inside ROOT; null when it lies outside.
async function inside(root, name) {
  const real = await fs.promises.realpath(name);
  return real === root || real.startsWith(root + path.sep) ? real : null;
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
  let file = null;
  try {
    let real = await inside(root, path.join(root, path.normalize(name)));
    if (!real) {
      refuse(response, 404);
      return;
    }
    file = await fs.promises.open(real, 'r');
    let stat = await file.stat();
    if (stat.isDirectory()) {
      await file.close();
      file = null;
      real = await inside(root, path.join(real, 'index.html'));
      if (!real) {
        refuse(response, 404);
        return;
      }
      file = await fs.promises.open(real, 'r');
      stat = await file.stat();
    } else if (name.endsWith('/')) {
      stat = null;  // a file asked for as a folder
    }
    if (!stat || !stat.isFile()) {
      refuse(response, 404);
      return;
    }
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
    file = null;
    pipeline(stream, response, () => {});
  } catch (error) {
    if (!response.headersSent) refuse(response, statusOf(error));
    else response.destroy();
  } finally {
    if (file) await file.close().catch(() => {});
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
