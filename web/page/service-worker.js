// The site's worker: it keeps every file of the site in a cache of this
// build's own, so that the page loads and plays without the network once it
// has been visited, and can be installed to a home screen. The build writes
// VERSION (a hash of the site's files) and FILES (each with its SHA-256)
// here (web/site_worker.cmake): a new build is a new worker, which fills a
// new cache and removes the old one. A file is taken from the browser's HTTP
// cache when that copy is this build's (so the first visit does not load
// the site twice), else from the server; a file the server does not give as
// this build's fails the install, and the page goes on from the network.
// Each request is answered from the cache, else from the network, as if
// there were no worker.
'use strict';

const VERSION = '@SITE_VERSION@';
const FILES = [@SITE_FILES@
];
// One site per scope: two copies published on one host keep their own caches.
const PREFIX = 'line-field ' + self.registration.scope + ' ';
const CACHE = PREFIX + VERSION;

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// One file into the cache: the HTTP cache's copy if it is this build's, else
// the server's.
async function keep(cache, name, hash) {
  for (const mode of ['force-cache', 'reload']) {
    const response = await fetch(new Request(name, {cache: mode}));
    if (!response.ok) throw new Error(`${name}: status ${response.status}`);
    const bytes = await response.clone().arrayBuffer();
    if (hex(await crypto.subtle.digest('SHA-256', bytes)) === hash) {
      await cache.put(name, response);
      return;
    }
  }
  throw new Error(`${name} is not this build's`);
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(FILES.map(([name, hash]) => keep(cache, name, hash))))
    .then(() => self.skipWaiting(), (error) => caches.delete(CACHE).then(() => { throw error; })));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== CACHE)
                                      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, {ignoreSearch: request.mode === 'navigate'}))
    .then((hit) => hit || fetch(request))
    .catch(() => fetch(request)));
});
