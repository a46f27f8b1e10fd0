// SPDX-License-Identifier: GPL-2.0-or-later
// The page in headless Chromium against the native programs: for every
// case the exit code, the run-time error line, the messages and every pixel
// of the canvas must be what the native program gives for the same folder.
//
// Environment: GAINCHART_WEB_BUILD (the browser build: page/ and
// gainchart.html), GAINCHART_NATIVE_BUILD (a native build of the same
// checkout), GAINCHART_WEB_NODE (where puppeteer-core is installed).
import assert from 'node:assert/strict';
import {existsSync, mkdtempSync, readdirSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {launch} from './browser.mjs';
import {diary, GainplotCases, layOut, runNative, settings} from './cases.mjs';
import {blank, canvasPixels, chooseFiles, clickAndWait, dropFiles, fileOf, imageDifference, openPage,
        pressAndEnd} from './page_driver.mjs';
import {readPng} from './png.mjs';
import {serve} from './serve.mjs';

const webBuild = process.env.GAINCHART_WEB_BUILD;
const native = process.env.GAINCHART_NATIVE_BUILD;
let chromium, server, work, page, log, requestsAtChoice;

// The page's answer for a run that is waiting or has ended, compared with
// the native program's; a waiting run is then given Space.
async function expectSameRun(result, expected, what) {
  const pixels = await canvasPixels(page);
  if (expected.shot) {
    assert.equal(result.state, 'waiting', `${what}: the native program waited for a key; ${result.status}`);
    assert.equal(imageDifference(pixels, expected.shot), '', `${what}: the canvas differs`);
    result = await pressAndEnd(page, 'Space');
  } else {
    assert.equal(result.state, 'ended', `${what}: the native program showed nothing; ${result.status}`);
    assert.equal(imageDifference(pixels, blank(pixels.width, pixels.height)), '', `${what}: the canvas is not blank`);
  }
  assert.equal(result.code, expected.code, `${what}: exit code; ${result.status}`);
  assert.equal(result.errorLine, expected.errorLine, `${what}: run-time error line`);
  assert.equal(result.messages, expected.stderr.trim(), `${what}: messages`);
}

before(async () => {
  assert.ok(webBuild && native, 'GAINCHART_WEB_BUILD and GAINCHART_NATIVE_BUILD must be set');
  work = mkdtempSync(join(tmpdir(), 'gainchart-web-test-'));
  server = await serve(join(webBuild, 'page'));
  chromium = await launch();
  ({page, log} = await openPage(chromium.browser, server.url));
  requestsAtChoice = log.requests.length;
});

after(async () => {
  await chromium?.close();
  await server?.close();
  if (work) rmSync(work, {recursive: true, force: true});
});

describe('the hosted page', () => {
  test('gainplot draws each case as the native program does (files through the chooser)', async () => {
    let n = 0;
    for (const [name, config, records] of GainplotCases) {
      const folder = join(work, 'case-' + ++n);
      // The sample term as copied from a DOS disk: names in capitals.
      const names = config === null ? ['GBW.CFG', 'EVDAY.DAT'] : ['gbw.cfg', 'evday.dat'];
      const files = layOut(native, folder, 'gainplot', config, records, names);
      const expected = runNative(native, 'gainplot', folder);
      await expectSameRun(await chooseFiles(page, files), expected, name);
    }
  });

  test('normchart draws its chart as the native program does, also in place of a waiting run', async () => {
    const folder = join(work, 'normchart');
    layOut(native, folder, 'normchart');
    const expected = runNative(native, 'normchart', folder);
    assert.ok(expected.shot, 'the native normchart wrote no screenshot');
    for (const time of ['first', 'second'])
      await expectSameRun(await clickAndWait(page, '#normchart'), expected, `normchart, ${time} run`);
    // gainplot waits for a key and is replaced by normchart: the waiting
    // run gives up and draws no more.
    assert.equal((await clickAndWait(page, '#gainplot')).state, 'waiting');
    await expectSameRun(await clickAndWait(page, '#normchart'), expected, 'normchart after a waiting gainplot');
  });

  test('files dropped on the page draw the chart; other files are ignored with a word', async () => {
    const folder = join(work, 'dropped');
    const [config, records] = layOut(native, folder, 'gainplot', null, null, ['Gbw.Cfg', 'evday.DAT']);
    const expected = runNative(native, 'gainplot', folder);
    const result = await dropFiles(page, [fileOf(config), {name: 'notes.txt', bytes: Buffer.from('x')},
                                          fileOf(records)]);
    assert.match(result.ignored, /"notes\.txt"/);
    await expectSameRun(result, expected, 'dropped sample term');
  });

  test('"Save as PNG" saves the canvas at its native pixels, with their aspect', async () => {
    const folder = join(work, 'saved');
    const files = layOut(native, folder, 'gainplot', ...GainplotCases.find(([name]) => name === 'the CGA driver').slice(1));
    const expected = runNative(native, 'gainplot', folder);
    const downloads = join(work, 'downloads');
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    const result = await chooseFiles(page, files);
    assert.equal(result.state, 'waiting');
    // Named for what it shows and the day it was saved.
    const today = await page.evaluate(() => {
      const d = new Date(), two = (n) => String(n).padStart(2, '0');
      return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
    });
    await page.click('#save');
    const saved = join(downloads, 'weight-gain-' + today + '.png');
    for (let i = 0; i < 600 && !(existsSync(saved) && readdirSync(downloads).length === 1); ++i)
      await new Promise((done) => setTimeout(done, 100));
    const png = readPng(saved);
    assert.equal(imageDifference(png, expected.shot), '', 'the saved PNG');
    assert.equal(png.aspect, expected.shot.aspect, 'the saved PNG\'s pixel aspect');
    await page.focus('#view');  // keys go to the chart only while it has the focus
    assert.equal((await pressAndEnd(page, 'Space')).code, 0);
  });

  test('the screen is shown at its aspect, by nearest neighbour at whole factors', async () => {
    const shown = (width, height) => page.waitForFunction((w, h) => {
      const view = document.getElementById('view');
      return view.width === w && view.height === h;
    }, {timeout: 60000}, width, height);
    // 640 CSS pixels wide at 2 device pixels each.
    await page.setViewport({width: 672, height: 900, deviceScaleFactor: 2});
    try {
      const folder = join(work, 'view');
      assert.equal((await chooseFiles(page, layOut(native, folder, 'gainplot', null, null))).state, 'waiting');
      await shown(1280, 960);  // 640x480 square pixels: twice each way
      const screen = await canvasPixels(page);
      const view = await canvasPixels(page, 'view');
      const doubled = {width: 1280, height: 960, rgb: new Uint32Array(1280 * 960)};
      for (let y = 0; y < 960; ++y)
        for (let x = 0; x < 1280; ++x) doubled.rgb[y * 1280 + x] = screen.rgb[(y >> 1) * 640 + (x >> 1)];
      assert.equal(imageDifference(view, doubled), '', 'the view of a 640x480 screen at 1280x960');
      await pressAndEnd(page, 'Space');
      const cga = layOut(native, join(work, 'view-cga'), 'gainplot', settings(1, 120, 280), diary({}));
      assert.equal((await chooseFiles(page, cga)).state, 'waiting');
      await shown(1280, 960);  // 640x200 at 4:3
      await pressAndEnd(page, 'Space');
    } finally {
      await page.setViewport({width: 800, height: 600});
    }
  });

  test('the footer carries the licence and the font acknowledgements', async () => {
    const footer = await page.$eval('footer', (element) => element.textContent.replace(/\s+/g, ' '));
    assert.match(footer, /GNU General Public License, version 2 or later/);
    assert.match(footer, /The Hershey Fonts were originally created by Dr\. A\. V\. Hershey while working at the U\. S\. National Bureau of Standards\./);
    assert.match(footer, /The format of the Font data in this distribution was originally created by James Hurt, Cognition, Inc\./);
  });

  test('no request is made once the files are chosen, and nothing went wrong', () => {
    assert.deepEqual(log.requests.slice(requestsAtChoice).filter((url) => !/^(blob|data):/.test(url)), []);
    assert.deepEqual(log.problems, []);
  });
});

describe('the single file', () => {
  test('opened from disk, it draws the sample term', async () => {
    const opened = await openPage(chromium.browser, pathToFileURL(join(webBuild, 'gainchart.html')).href);
    const folder = join(work, 'single');
    const files = layOut(native, folder, 'gainplot', null, null);
    const expected = runNative(native, 'gainplot', folder);
    const previous = page;
    page = opened.page;
    try {
      await expectSameRun(await chooseFiles(page, files), expected, 'single file');
      await expectSameRun(await clickAndWait(page, '#normchart'), runNative(native, 'normchart', (() => {
        const kit = join(work, 'single-kit');
        layOut(native, kit, 'normchart');
        return kit;
      })()), 'single file, normchart');
    } finally {
      page = previous;
      await opened.page.close();
    }
    assert.deepEqual(opened.log.problems, []);
    assert.deepEqual(opened.log.requests.filter((url) => !url.startsWith('file:') && !/^(blob|data):/.test(url)),
                     []);
  });
});
