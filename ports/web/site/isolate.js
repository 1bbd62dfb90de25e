// The page's service worker. It keeps the page's files, so that once opened the page opens and
// plays with the network gone, and it isolates the page.
//
// The program's threads share memory, which a browser allows only to a page isolated from
// other sites' documents: a server sends two headers for it. Where the server does not, this
// service worker adds them to every answer from this folder, and the page loads once more
// under it.
//
// The cache is named after the build's files (the build writes the name in): a new version of
// any of them is a new worker, which fills a cache of its own and then deletes the old one.
const kCache = 'plinkbox-@PLINKBOX_SITE_HASH@';
// What every visit loads. The skins for larger screens are kept as a visit fetches them.
const kFiles = [@PLINKBOX_SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles))
      .then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('plinkbox-') &&
                                                          name !== kCache)
          .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

function isolated(response) {
  if (response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body,
                      {status: response.status, statusText: response.statusText, headers});
}

// The kept file when there is one; otherwise the network's answer, kept for next time.
async function answer(request) {
  const cache = await caches.open(kCache);
  const url = new URL(request.url);
  const kept = request.mode === 'navigate' && url.origin === self.location.origin
      ? await cache.match('index.html') : await cache.match(request);
  if (kept !== undefined) return isolated(kept);
  const response = await fetch(request);
  if (request.method === 'GET' && response.ok && url.origin === self.location.origin) {
    await cache.put(request, response.clone());
  }
  return isolated(response);
}

self.addEventListener('fetch', (event) => {
  if (event.request.cache === 'only-if-cached' && event.request.mode !== 'same-origin') return;
  event.respondWith(answer(event.request));
});
