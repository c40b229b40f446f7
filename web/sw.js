// Keeps the game playable with no network once it has loaded.
//
// Every request of the page's own files goes to the network first and the
// answer replaces the kept copy, so a new build of the game replaces the old
// one at its first load online, all files together; when the network is
// gone the kept copies answer. The first load keeps the whole game at once
// (install), because the game's script, WebAssembly and packed data are
// fetched before this worker controls the page.
//
// CACHE names the layout of what is kept: a worker with another name drops
// the old caches when it takes over.
'use strict';

const CACHE = 'ragdoll-rush-v1';
const CORE = [
  './',
  'index.html',
  'index.js',
  'index.wasm',
  'index.data',
  'shell.css',
  'shell.js',
  'manifest.webmanifest',
  'icon-192.png',
  'icon-512.png',
  'icon-maskable-512.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // One by one, so that a file this build does not have (a build without
    // packed data) does not stop the others from being kept.
    await Promise.all(CORE.map(async (path) => {
      try {
        const answer = await fetch(path, { cache: 'no-cache' });
        if (answer.ok) await cache.put(path, answer);
      } catch (e) {
        // Offline during install: the next load online fills the cache.
      }
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter((n) => n.startsWith('ragdoll-rush-') && n !== CACHE).map((n) => caches.delete(n)));
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    let answer;
    try {
      answer = await fetch(request);
    } catch (e) {
      const kept = await keptCopy(request).catch(() => undefined);
      if (kept) return kept;
      throw e;
    }
    // The copy is kept beside: with the browser's storage full nothing more
    // is kept, but the page still gets its answer.
    if (answer.ok && answer.status === 200) {
      const copy = answer.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)).catch(() => {}));
    }
    return answer;
  })());
});

async function keptCopy(request) {
  const cache = await caches.open(CACHE);
  return (await cache.match(request, { ignoreSearch: true })) ||
    (request.mode === 'navigate' ? await cache.match('./') : undefined);
}
