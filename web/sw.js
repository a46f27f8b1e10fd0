// SPDX-License-Identifier: GPL-2.0-or-later
// The hosted page's service worker: keeps the page's own files, exactly
// those of this version, so that the page opens and draws with no network
// after one visit. The build fills in the files and the version (a digest
// of their contents): a new version served is a new worker, which fetches
// its files afresh and drops the older ones. Nothing of the user's is kept.
'use strict';
const Version = 'VERSION';
const Files = ['FILES'];
const Kept = 'gainchart-' + Version;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(Kept)
                      .then((cache) => cache.addAll(Files.map((file) => new Request(file, {cache: 'reload'}))))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter((name) => name.startsWith('gainchart-') &&
                                                                          name !== Kept)
                                                       .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

// The page's folder and its files come from what is kept; anything else
// goes to the network as it would without this worker.
const folder = new URL('./', self.location).pathname;
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin || !url.pathname.startsWith(folder))
    return;
  const file = url.pathname.slice(folder.length) || 'index.html';
  if (!Files.includes(file)) return;
  event.respondWith(caches.open(Kept).then((cache) => cache.match(file))
                        .then((kept) => kept || fetch(event.request)));
});
