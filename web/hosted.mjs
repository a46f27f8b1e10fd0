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
