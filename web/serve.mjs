// Serves a folder over HTTP on 127.0.0.1, the way any static web server
// would: files by path, index.html for a folder, 404 for anything else, the
// usual content types (application/wasm for .wasm). No special headers.
//
//   node web/serve.mjs FOLDER [PORT]     (PORT 0 or none: a free port)
//
// Prints the address once it listens ("Serving FOLDER at http://127.0.0.1:PORT/")
// and serves until it is ended. Only files inside FOLDER are served.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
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
};

export function serve(folder, port = 0) {
  const root = fs.realpathSync(folder);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, {Allow: 'GET, HEAD'}).end();
      return;
    }
    const file = path.join(root, path.normalize(name));
    fs.realpath(file, (error, real) => {
      if (error || (real !== root && !real.startsWith(root + path.sep))) {
        response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
        return;
      }
      if (fs.statSync(real).isDirectory()) real = path.join(real, 'index.html');
      fs.stat(real, (statError, stat) => {
        if (statError || !stat.isFile()) {
          response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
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
        fs.createReadStream(real).on('error', () => response.destroy()).pipe(response);
      });
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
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
