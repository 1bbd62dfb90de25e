// The program's threads share memory, which a browser allows only to a page isolated from
// other sites' documents: a server sends two headers for it. Where the server does not, this
// service worker adds them to every answer from this folder, and the page loads once more
// under it. It adds the page's policy too (index.html carries the same in a meta element), with
// frame-ancestors, which a meta element cannot carry: no other site may frame the set and lay
// its own page over the controls.
const kPolicy = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; " +
    "connect-src 'self'; img-src 'self'; " +
    "style-src 'sha256-eM5jOyk8jHtYX71M20WpE41xK2NUQR4qlJVHzd1VqBU='; object-src 'none'; " +
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
  if (event.request.cache === 'only-if-cached' && event.request.mode !== 'same-origin') return;
  event.respondWith(fetch(event.request).then((response) => {
    if (response.status === 0) return response;
    const headers = new Headers(response.headers);
    headers.set('Cross-Origin-Opener-Policy', 'same-origin');
    headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
    // A policy the server sends stays, and both apply.
    headers.append('Content-Security-Policy', kPolicy);
    return new Response(response.body,
                        {status: response.status, statusText: response.statusText, headers});
  }));
});
