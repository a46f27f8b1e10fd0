// SPDX-License-Identifier: GPL-2.0-or-later
// The page's budgets, measured in headless Chromium: the download of each
// program (the two charts and the diary words) with the page (gzipped, as
// a server sends it), the time from both files read to the chart painted,
// and how idle a run is while it waits for a key (timer callbacks and
// main-thread time over a few seconds).
// Asserts nothing: it prints the figures and whether each budget is met.
//
// Environment as for tests/web (scripts/web-test runs it after the test).
// Usage: node bench/web-page.mjs [RUNS]
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';

import {launch} from '../tests/web/browser.mjs';
import {layOut} from '../tests/web/cases.mjs';
import {chooseFiles, clickAndWait, openPage, pressAndEnd} from '../tests/web/page_driver.mjs';
import {serve} from '../tests/web/serve.mjs';

const runs = Math.max(2, Number(process.argv[2] || 15));
const IdleSeconds = 5;
const webBuild = process.env.GAINCHART_WEB_BUILD, native = process.env.GAINCHART_NATIVE_BUILD;
const pageDir = join(webBuild, 'page');
const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';
const gz = (path) => gzipSync(readFileSync(path)).length;

// Counts the timer and animation-frame callbacks that fire, from the start.
function countTimers() {
  const fired = [];
  window.gainchartTimersFired = fired;
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
    const original = window[name];
    window[name] = function (callback, ...rest) {
      if (typeof callback !== 'function') return original.call(this, callback, ...rest);
      return original.call(this, function (...args) {
        fired.push(performance.now());
        return callback.apply(this, args);
      }, ...rest);
    };
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const between = (page, from, to) => page.evaluate((from, to) => {
  const a = performance.getEntriesByName(from)[0], b = performance.getEntriesByName(to)[0];
  return a && b ? b.startTime - a.startTime : NaN;
}, from, to);

async function waitForMark(page, name) {
  await page.waitForFunction((n) => performance.getEntriesByName(n).length > 0, {timeout: 60000}, name);
}

const work = mkdtempSync(join(tmpdir(), 'gainchart-web-bench-'));
const server = await serve(pageDir);
const chromium = await launch();
try {
  const {page} = await openPage(chromium.browser, server.url, countTimers);

  // Download: what the browser fetched to load the page, gzipped; a file
  // that the service worker fetched again to keep it counts once (a server
  // that lets the browser cache its files sends it once).
  const fetched = [...new Set(server.requests.map((url) => url === '/' ? 'index.html' : url.slice(1)))];
  const pageFiles = fetched.filter((f) => !/^(gainplot|normchart|diarywords)\./.test(f));
  const pageBytes = pageFiles.reduce((sum, f) => sum + gz(join(pageDir, f)), 0);
  const programBytes = (name) => gz(join(pageDir, name + '.mjs')) + gz(join(pageDir, name + '.wasm'));
  const single = gz(join(webBuild, 'gainchart.html'));

  const ready = await page.evaluate(() => performance.getEntriesByName('gainchart-ready')[0].startTime);

  // Painted: from both files read (gainplot) or the button (normchart).
  const files = layOut(native, join(work, 'term'), 'gainplot', null, null);
  const painted = {gainplot: [], normchart: []};
  for (let i = 0; i < runs; ++i) {
    await chooseFiles(page, files);
    await waitForMark(page, 'gainchart-painted');
    painted.gainplot.push(await between(page, 'gainchart-files-read', 'gainchart-painted'));
    await pressAndEnd(page, 'Space');
    await clickAndWait(page, '#normchart');
    await waitForMark(page, 'gainchart-painted');
    painted.normchart.push(await between(page, 'gainchart-run', 'gainchart-painted'));
    await pressAndEnd(page, 'Space');
  }

  // Idle: a run waiting for a key, left alone.
  await chooseFiles(page, files);
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metric = async (name) => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  await new Promise((done) => setTimeout(done, 500));
  const start = await page.evaluate(() => performance.now());
  const busyBefore = await metric('TaskDuration');
  await new Promise((done) => setTimeout(done, IdleSeconds * 1000));
  const busyAfter = await metric('TaskDuration');
  const end = await page.evaluate(() => performance.now());
  const fired = await page.evaluate((a, b) => window.gainchartTimersFired.filter((t) => t >= a && t <= b).length,
                                    start, end);
  await pressAndEnd(page, 'Space');
  const seconds = (end - start) / 1000;

  const ms = (v) => v.toFixed(1) + ' ms';
  const verdict = (ok) => ok ? 'met' : 'NOT MET';
  const rows = [
    [`download, the page alone: ${pageFiles.join(', ')} (gzip)`, kb(pageBytes), '', ''],
    ['download, gainplot with the page (gzip)', kb(pageBytes + programBytes('gainplot')), '100 KB',
     verdict(pageBytes + programBytes('gainplot') <= 100 * 1024)],
    ['download, normchart with the page (gzip)', kb(pageBytes + programBytes('normchart')), '100 KB',
     verdict(pageBytes + programBytes('normchart') <= 100 * 1024)],
    ['download, the diary words (with the sample term) with the page (gzip)',
     kb(pageBytes + programBytes('diarywords')), '100 KB', verdict(pageBytes + programBytes('diarywords') <= 100 * 1024)],
    ['download, the hosted page with all three (gzip)',
     kb(pageBytes + programBytes('gainplot') + programBytes('normchart') + programBytes('diarywords')), '', ''],
    ['download, the single file (gzip)', kb(single), '', ''],
    ['load: the page opened to both programs compiled and warmed up', ms(ready), '', ''],
    ...['gainplot', 'normchart'].map((name) => [
      `${name}: ${name === 'gainplot' ? 'files read' : 'button'} to chart painted, first run; ` +
          `median / max of ${runs - 1} more`,
      ms(painted[name][0]) + '; ' + ms(median(painted[name].slice(1))) + ' / ' + ms(Math.max(...painted[name].slice(1))),
      '50 ms', verdict(Math.max(...painted[name]) <= 50)]),
    [`waiting: timer callbacks in ${seconds.toFixed(1)} s`, `${fired} (${(fired / seconds).toFixed(2)}/s)`, '2/s',
     verdict(fired / seconds <= 2)],
    ['waiting: main-thread busy', ms((busyAfter - busyBefore) * 1000 / seconds) + ' per s', '', ''],
  ];
  console.log('| measure | figure | budget | |\n|---|---|---|---|');
  for (const row of rows) console.log('| ' + row.join(' | ') + ' |');
} finally {
  await chromium.close();
  await server.close();
  rmSync(work, {recursive: true, force: true});
}
