// Service worker of the waiter app (generated at build time from
// src/sw-template.js). It caches the application shell only: API calls and
// the live socket always go to the network, so no order data is ever served
// from a cache.
const VERSION = '__VERSION__';
const CACHE = `brivex-garson-${VERSION}`;
const SHELL = __SHELL__;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(SHELL))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('brivex-garson-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== 'GET' || url.origin !== self.location.origin) return;
  if (url.pathname.startsWith('/api/') || url.pathname === '/ws') return;
  if (req.mode === 'navigate') {
    // The page: fresh when the server answers, the cached shell otherwise.
    event.respondWith(
      fetch(req).catch(() => caches.open(CACHE).then((c) => c.match('./'))).then((r) => r ?? Response.error()),
    );
    return;
  }
  event.respondWith(
    caches.open(CACHE).then((c) => c.match(req, { ignoreSearch: true }).then((hit) => hit ?? fetch(req))),
  );
});
