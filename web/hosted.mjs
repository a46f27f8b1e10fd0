// SPDX-License-Identifier: GPL-2.0-or-later
// The hosted page: both programs and the diary words as ES modules with
// their .wasm beside them, all fetched while the page loads.
import Gainplot from './gainplot.mjs';
import Normchart from './normchart.mjs';
import Diarywords from './diarywords.mjs';

const bytes = (file) => fetch(file).then((response) => {
  if (!response.ok) throw new Error(file + ': ' + response.status + ' ' + response.statusText);
  return response.arrayBuffer();
});

window.GainchartWords.begin({factory: Diarywords, bytes: bytes('diarywords.wasm')});
window.GainchartPage.begin({
  gainplot: {factory: Gainplot, bytes: bytes('gainplot.wasm')},
  normchart: {factory: Normchart, bytes: bytes('normchart.wasm')},
});

// With no network after this visit: the service worker keeps the page's
// files. The first time it takes charge the user is told, once; a worker
// that replaces an older one (a new version) says so too.
if ('serviceWorker' in navigator) {
  const before = navigator.serviceWorker.controller;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    const line = document.getElementById('offline');
    line.textContent = before ? 'A new version of this page has been saved: it is used from the next time you open it.'
                              : 'This page now works without a network too: open it at the same address next time.';
    line.hidden = false;
  }, {once: true});
  navigator.serviceWorker.register('sw.js').catch(() => {});  // the page works without it
}
