// The page's service worker: keeps the page and every file of the site
// (the game, the pack's parts, the pictures) so a later visit needs nothing
// large from the network and the game plays without one. The page registers
// it once everything has arrived, so what it keeps comes out of the browser's
// own cache. The files' names hold their contents' hash: a kept file is
// never out of date. The page itself is asked for on the network first (a
// new build shows at once) and taken from what is kept when there is no
// network. A new build brings a new worker (the list below changes, and with
// it this file's name), which keeps the new files and drops the old ones.
'use strict';

// The version and the files, relative to this worker (written by make-site.mjs).
const site = {"version": "dev", "files": []};
const cacheName = 'tidelune-' + site.version;
const pageUrl = new URL('./', self.location).href;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(site.files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('tidelune-') && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    // The page (with any query): from the network, else as kept.
    if (url.href.split('?')[0] !== pageUrl && url.href.split('?')[0] !== pageUrl + 'index.html') return;
    event.respondWith(fetch(request).catch(async () => {
      const kept = await caches.match(pageUrl, { cacheName });
      return kept || Response.error();
    }));
    return;
  }
  event.respondWith(caches.match(request, { cacheName }).then((kept) => kept || fetch(request)));
});
