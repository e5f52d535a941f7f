// The playground's service worker: the site's files are kept in the browser's cache, so that the
// installed page starts and runs without a network; a new version of the site (its version is
// made from the files' bytes when the site is laid out) replaces the cache as a whole.
// The responses it hands out carry the cross-origin isolation headers, so that the page is
// isolated offline as it is when served.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'ravlo-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('ravlo-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

function isolated(response) {
  if (!response || response.type === 'opaque') return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  return new Response(response.body, {status: response.status, statusText: response.statusText, headers});
}

// The network first for the page itself (a new version shows at once when online), the cache
// first for the rest; either way the other one when the first has nothing. What comes from the
// network is kept too (the gallery's sheet, loaded only when the script browser opens, is not in
// the list the worker installs with).
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  const page = request.mode === 'navigate';
  const fromCache = () => caches.match(request, {ignoreSearch: page}).then((r) => r || (page ? caches.match('./') : r));
  const fromNetwork = () => fetch(request).then((response) => {
    if (response.ok && !page) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  });
  const first = page ? fromNetwork().catch(fromCache) : fromCache().then((r) => r || fromNetwork());
  event.respondWith(first.then(isolated));
});
