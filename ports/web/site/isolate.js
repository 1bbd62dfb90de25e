// The program's threads share memory, which a browser allows only to a page isolated from
// other sites' documents: a server sends two headers for it. Where the server does not, this
// service worker adds them to every answer from this folder, and the page loads once more
// under it.
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
  if (event.request.cache === 'only-if-cached' && event.request.mode !== 'same-origin') return;
  event.respondWith(fetch(event.request).then((response) => {
    if (response.status === 0) return response;
    const headers = new Headers(response.headers);
    headers.set('Cross-Origin-Opener-Policy', 'same-origin');
    headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
    return new Response(response.body,
                        {status: response.status, statusText: response.statusText, headers});
  }));
});
