// The site's worker: it keeps every file of the site in a cache of this
// build's own, so that the page loads and plays without the network once it
// has been visited, and can be installed to a home screen. The build writes
// VERSION (a hash of the site's files) and FILES here (web/site_worker.cmake):
// a new build is a new worker, which fills a new cache and removes the old
// one. Each request is answered from the cache, else from the network; a
// request the cache cannot answer goes to the network as if there were no
// worker.
'use strict';

const VERSION = '@SITE_VERSION@';
const FILES = [@SITE_FILES@];
// One site per scope: two copies published on one host keep their own caches.
const PREFIX = 'line-field ' + self.registration.scope + ' ';
const CACHE = PREFIX + VERSION;

self.addEventListener('install', (event) => {
  // Revalidated with the server, so that no stale copy of the HTTP cache
  // mixes two builds.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((name) => new Request(name, {cache: 'no-cache'}))))
    .then(() => self.skipWaiting()));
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
