// SPDX-License-Identifier: GPL-2.0-or-later
// The page as people use it: on a phone by touch, on a laptop by keyboard,
// in view whatever the window. The pictures themselves are page.test.mjs's.
//
// Environment as for page.test.mjs.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, describe, test} from 'node:test';

import {launch} from './browser.mjs';
import {diary, layOut, runNative, settings} from './cases.mjs';
import {canvasPixels, chooseFiles, clickAndWait, imageDifference, openPage, pressAndEnd,
        waitRun} from './page_driver.mjs';
import {readPng} from './png.mjs';
import {serve} from './serve.mjs';

const webBuild = process.env.GAINCHART_WEB_BUILD;
const native = process.env.GAINCHART_NATIVE_BUILD;
const Patience = 60000;
const source = fileURLToPath(new URL('../../web/', import.meta.url));  // the page's sources
let chromium, server, work, sample;

const Phone = {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3};
const LandscapePhone = {width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3};
const Laptop = {width: 1366, height: 768};

before(async () => {
  assert.ok(webBuild && native, 'GAINCHART_WEB_BUILD and GAINCHART_NATIVE_BUILD must be set');
  work = mkdtempSync(join(tmpdir(), 'gainchart-people-test-'));
  sample = layOut(native, join(work, 'sample'), 'gainplot', null, null);
  server = await serve(join(webBuild, 'page'));
  chromium = await launch();
});

after(async () => {
  await chromium?.close();
  await server?.close();
  if (work) rmSync(work, {recursive: true, force: true});
});

// A page on a device; closed again after `use`.
async function onDevice(viewport, use) {
  const {page, log} = await openPage(chromium.browser, server.url, null, viewport);
  try {
    await use(page);
  } finally {
    await page.close();
  }
  assert.deepEqual(log.problems, []);
}

// gainplot on the sample term, then normchart: each waits for its end.
const Runs = [
  ['gainplot', (page) => chooseFiles(page, sample)],
  ['normchart', (page) => clickAndWait(page, '#normchart')],
];

async function tapAndEnd(page, selector) {
  const run = await page.evaluate(() => Number(document.body.dataset.run));
  await page.tap(selector);
  await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: Patience});
  return waitRun(page, run - 1);
}

// Every control shown: its box, and what it is.
const controls = (page) => page.evaluate(() => {
  const found = [];
  for (const element of document.querySelectorAll('button, a[href], label.button, summary, input:not(#files)')) {
    const box = element.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue;  // not shown
    found.push({what: element.id || element.textContent.trim(), left: box.left, right: box.right, top: box.top,
                bottom: box.bottom});
  }
  return found;
});

async function expectTouchSized(page, state) {
  const shown = await controls(page);
  assert.ok(shown.length >= 3, `${state}: controls found`);
  for (const c of shown) {
    assert.ok(c.right - c.left >= 44 && c.bottom - c.top >= 44,
              `${state}: "${c.what}" is ${c.right - c.left}x${c.bottom - c.top}`);
  }
  for (const a of shown) {
    for (const b of shown) {
      if (a === b) continue;
      const across = Math.max(b.left - a.right, a.left - b.right);
      const down = Math.max(b.top - a.bottom, a.top - b.bottom);
      assert.ok(Math.max(across, down) >= 8 - 0.01, `${state}: "${a.what}" and "${b.what}" are closer than 8 px`);
    }
  }
}

// The whole chart, and Continue below it, inside the window.
async function expectChartInView(page, what) {
  const {boxes, width, height} = await page.evaluate(() => ({
    boxes: ['view', 'continue'].map((id) => [id, document.getElementById(id).getBoundingClientRect().toJSON()]),
    width: window.innerWidth,
    height: window.innerHeight,
  }));
  assert.ok(boxes[0][1].width > 100, `${what}: the chart is shown (${boxes[0][1].width} px wide)`);
  for (const [id, box] of boxes) {
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height,
              `${what}: #${id} at ${JSON.stringify(box)} is not inside the ${width}x${height} window`);
  }
}

describe('on a phone, by touch', () => {
  test('a tap on Continue ends the wait, with controls a finger can hit and no words for keys', async () => {
    await onDevice(Phone, async (page) => {
      await expectTouchSized(page, 'ready');
      const words = () => page.evaluate(() => document.body.innerText);
      assert.doesNotMatch(await words(), /drop|press/i, 'words for a mouse or a keyboard on a phone');
      for (const [program, run] of Runs) {
        const waiting = await run(page);
        assert.equal(waiting.state, 'waiting', `${program}: ${waiting.status}`);
        await expectTouchSized(page, `${program} waiting`);
        assert.doesNotMatch(await words(), /drop|press/i, `${program}: words for keys while it waits`);
        const ended = await tapAndEnd(page, '#continue');
        assert.equal(ended.code, 0, `${program}: ${ended.status}`);
        assert.equal(ended.status, 'Finished.');
        await expectTouchSized(page, `${program} ended`);
      }
      // A tap on the chart itself does as much.
      assert.equal((await chooseFiles(page, sample)).state, 'waiting');
      assert.equal((await tapAndEnd(page, '#view')).code, 0);
    });
  });
});

describe('in view', () => {
  for (const [device, viewport] of [['a laptop', Laptop], ['a landscape phone', LandscapePhone], ['a phone', Phone]]) {
    test(`on ${device} the whole chart is in the window when it starts`, async () => {
      await onDevice(viewport, async (page) => {
        assert.equal(await page.$eval('#view', (view) => view.hidden), true, 'a chart before any');
        for (const [program, run] of Runs) {
          // Scrolled away first: the chart comes back into view by itself.
          await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
          assert.equal((await run(page)).state, 'waiting');
          await expectChartInView(page, `${program} on ${device}`);
          await page.focus('#view');
          await pressAndEnd(page, 'Enter');
        }
      });
    });
  }
});

describe('by keyboard', () => {
  test('during a wait Tab moves on and the browser keeps its shortcuts; keys go to the chart only', async () => {
    await onDevice(Laptop, async (page) => {
      assert.equal((await chooseFiles(page, sample)).state, 'waiting');
      const focused = () => page.evaluate(() => document.activeElement.id);
      assert.equal(await focused(), 'view', 'the chart has the focus when it starts');
      // Described by the line about keys and, once read, by the diary's words.
      assert.match(await page.$eval('#view', (view) => view.getAttribute('aria-roledescription') + ' ' +
                                    view.getAttribute('aria-describedby').split(' ')
                                        .map((id) => document.getElementById(id).textContent).join(' ')),
                   /chart .*keys/, 'the chart says that it takes keys');
      // Shortcuts are left to the browser: dispatched in the page, as a
      // real press would reload or print it.
      for (const [key, modifiers] of [['r', {ctrlKey: true}], ['p', {ctrlKey: true}], ['F5', {}], ['F11', {}],
                                      ['F12', {}], ['l', {ctrlKey: true}], ['x', {altKey: true}],
                                      ['a', {metaKey: true}], ['Tab', {}], ['Tab', {shiftKey: true}]]) {
        const prevented = await page.$eval('#view', (view, key, modifiers) => !view.dispatchEvent(
            new KeyboardEvent('keydown', {key, ...modifiers, bubbles: true, cancelable: true})), key, modifiers);
        assert.equal(prevented, false, `${JSON.stringify(modifiers)} ${key} was kept from the browser`);
      }
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'waiting', 'a shortcut ended the run');
      await page.keyboard.press('Tab');
      assert.notEqual(await focused(), 'view', 'Tab moves on from the chart');
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.equal(await focused(), 'view', 'Shift+Tab comes back to the chart');
      // Away from the chart a key is not the program's.
      await page.focus('#normchart');
      await page.keyboard.press('x');
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'waiting', 'a key beside the chart');
      await page.focus('#view');
      assert.equal((await pressAndEnd(page, 'x')).code, 0);
      assert.equal(await focused(), 'view', 'the focus stays on the chart after the end');
      // Ended, the chart keeps no key: Space and Page Down scroll the page.
      for (const key of [' ', 'PageDown', 'ArrowDown', 'x']) {
        const prevented = await page.$eval('#view', (view, key) => !view.dispatchEvent(
            new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true})), key);
        assert.equal(prevented, false, `"${key}" on the ended chart was kept from the browser`);
      }
    });
  });

  test('Space twice after a mouse click ends the run and starts no second one', async () => {
    await onDevice(Laptop, async (page) => {
      for (const button of ['#normchart', '#gainplot']) {
        if (button === '#gainplot') await chooseFiles(page, sample).then(() => pressAndEnd(page, 'Space'));
        const waiting = await clickAndWait(page, button);
        assert.equal(waiting.state, 'waiting');
        const run = await page.evaluate(() => document.body.dataset.run);
        assert.equal((await pressAndEnd(page, 'Space')).code, 0);
        await page.keyboard.press('Space');
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 200))));
        assert.deepEqual(await page.evaluate(() => [document.body.dataset.run, document.body.dataset.state]),
                         [run, 'ended'], `${button}: the second Space started a run`);
      }
    });
  });
});

// The first page of a PDF: its words (pdftotext) and its picture at 60 dots
// an inch (pdftoppm).
function firstPage(pdf, name) {
  const path = join(work, name + '.pdf');
  writeFileSync(path, pdf);
  const words = execFileSync('pdftotext', ['-f', '1', '-l', '1', '-layout', path, '-'], {encoding: 'utf8'});
  execFileSync('pdftoppm', ['-f', '1', '-l', '1', '-singlefile', '-r', '60', '-png', path, join(work, name)]);
  return {words, picture: readPng(join(work, name + '.png'))};
}

// Rows of the picture that hold pixels of a kind, top to bottom.
function rowsOf(picture, kind) {
  const rows = [];
  for (let y = 0; y < picture.height; ++y) {
    for (let x = 0; x < picture.width; ++x) {
      const v = picture.rgb[y * picture.width + x];
      if (kind(v >> 16, v >> 8 & 255, v & 255)) {
        rows.push(y);
        break;
      }
    }
  }
  return rows;
}

describe('on paper', () => {
  test('the chart prints alone on the first page, in paper colours, with its title, files and day', async () => {
    await onDevice(Laptop, async (page) => {
      assert.equal((await chooseFiles(page, sample)).state, 'waiting');
      for (const [paper, landscape] of [['Letter', true], ['A4', false], ['A4', true], ['Letter', false]]) {
        const what = `${paper}${landscape ? ' landscape' : ''}`;
        const {words, picture} = firstPage(await page.pdf({format: paper, landscape}), 'print');
        assert.match(words, /Weight gain chart/, `${what}: the title`);
        assert.match(words, /"gbw\.cfg" and "evday\.dat"/, `${what}: the files' names`);
        assert.match(words, /Printed on \w+ \d+, \d{4}/, `${what}: the day`);
        assert.doesNotMatch(words, /Continue|Save as PNG|Choose files|Draw my chart|Normal weight gain|Details/,
                            `${what}: a control or the page around the chart was printed`);
        // The axes' numbers in cyan, "Week of Term" in red below them: the
        // whole chart is on the page; and hardly any ink is black.
        const cyan = rowsOf(picture, (r, g, b) => g - r > 60 && b - r > 60);
        const red = rowsOf(picture, (r, g, b) => r - g > 60 && r - b > 60);
        assert.ok(cyan.length > 20 && red.length > 20, `${what}: the chart's colours are not on page 1`);
        assert.ok(red.at(-1) > cyan.at(-1), `${what}: "Week of Term" is not on page 1`);
        let dark = 0;
        for (const v of picture.rgb) dark += (v >> 16) + (v >> 8 & 255) + (v & 255) < 150;
        assert.ok(dark < picture.rgb.length * 0.05, `${what}: ${dark} of ${picture.rgb.length} pixels are black`);
      }
      await pressAndEnd(page, 'Space');
    });
  });

  test('a chart that could not be drawn shows and prints its words, not a black screen', async () => {
    await onDevice(Laptop, async (page) => {
      const files = layOut(native, join(work, 'driver-0'), 'gainplot', settings(0, 120, 280), diary({1: 121}));
      assert.equal((await chooseFiles(page, files)).state, 'ended');
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('"gbw.cfg"'),
                                 {timeout: Patience});
      const hidden = await page.evaluate(() => ['view', 'placeholder'].map((id) => document.getElementById(id).hidden));
      assert.deepEqual(hidden, [true, true], 'an empty chart or the words for one before any are shown');
      const {words, picture} = firstPage(await page.pdf({format: 'A4'}), 'print-failed');
      assert.match(words.replace(/\s+/g, ' '), /The chart could not be drawn: "gbw\.cfg"/);
      let dark = 0;
      for (const v of picture.rgb) dark += (v >> 16) + (v >> 8 & 255) + (v & 255) < 150;
      assert.ok(dark < picture.rgb.length * 0.05, `${dark} of ${picture.rgb.length} pixels are black`);
    });
  });
});

describe('with no network', () => {
  test('the page may ask nothing of any other address', async () => {
    const {page, log} = await openPage(chromium.browser, server.url, null, Laptop);
    const refused = await page.evaluate(() => new Promise((done) => {
      document.addEventListener('securitypolicyviolation', (event) => done(event.effectiveDirective), {once: true});
      fetch('http://localhost:9/').catch(() => {});
    }));
    await page.close();
    assert.equal(refused, 'connect-src');
    assert.deepEqual(log.problems.filter((p) => !/Content Security Policy/.test(p)), []);
  });

  // A copy of the hosted page, so that a new version of it can be served.
  test('after one visit the page opens and draws with the network cut, and takes a new version', async () => {
    const copy = join(work, 'hosted');
    cpSync(join(webBuild, 'page'), copy, {recursive: true});
    let hosted = await serve(copy);
    const {port, url} = hosted;
    const {page, log} = await openPage(chromium.browser, url, null, Laptop);
    try {
      const told = (words) => page.waitForFunction((words) => {
        const line = document.getElementById('offline');
        return !line.hidden && line.textContent.includes(words);
      }, {timeout: Patience}, words);
      await told('works without a network');
      const kept = () => page.evaluate(async () => {
        const names = await caches.keys();
        return Promise.all(names.map(async (name) => [name, (await (await caches.open(name)).keys())
                                                                .map((request) => new URL(request.url).pathname)
                                                                .sort()]));
      });
      const files = readFileSync(join(copy, 'sw.js'), 'utf8').match(/const Files = (\[.*\]);/)[1];
      const expected = JSON.parse(files).map((file) => '/' + file).sort();
      const [[first, firstFiles]] = await kept();
      assert.deepEqual(firstFiles, expected, 'the files kept are the page\'s own');
      const session = await page.createCDPSession();
      const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, [], 'the page cannot be installed');

      await hosted.close();
      await page.reload({waitUntil: 'load'});
      await page.waitForFunction(() => document.body.dataset.state === 'ready', {timeout: Patience});
      assert.equal(await page.evaluate(() => document.getElementById('offline').hidden), true,
                   'told again that the page works offline');
      const expectedRun = runNative(native, 'gainplot', join(work, 'sample'));
      assert.equal((await chooseFiles(page, sample)).state, 'waiting', 'no chart with the network cut');
      assert.equal(imageDifference(await canvasPixels(page), expectedRun.shot), '', 'the chart with no network');
      assert.equal((await pressAndEnd(page, 'Space')).code, 0);

      // A new version served at the same address replaces the old one.
      const index = join(copy, 'index.html');
      writeFileSync(index, readFileSync(index, 'utf8').replace('<title>', '<title data-version="2">'));
      execFileSync(process.execPath, [join(source, 'offline.mjs'), source, copy, ...JSON.parse(files)]);
      hosted = await serve(copy, port);
      await page.reload({waitUntil: 'load'});
      await told('new version');
      // The new worker takes charge, then drops what the old one kept.
      await page.waitForFunction(async () => (await caches.keys()).length === 1, {timeout: Patience})
          .catch(async () => assert.fail('the older version is kept as well: ' + JSON.stringify(await kept())));
      const now = await kept();
      assert.notEqual(now[0][0], first, 'the new version is kept under the old one\'s name');
      await page.reload({waitUntil: 'load'});
      assert.equal(await page.$eval('title', (title) => title.dataset.version), '2', 'the new version is not served');
    } finally {
      await page.close();
      await hosted.close();
    }
    assert.deepEqual(log.problems.filter((p) => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(p)), []);
  });
});

// axe-core, from the test's node modules, run in the page as it is.
const axe = () => readFileSync(join(process.env.GAINCHART_WEB_NODE, 'node_modules/axe-core/axe.min.js'), 'utf8');
async function expectNoViolation(page, state) {
  const violations = await page.evaluate(async (source) => {
    if (!window.axe) (0, eval)(source);
    const result = await window.axe.run(document, {resultTypes: ['violations']});
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.help}; ` +
                                        v.nodes.map((n) => n.target.join(' ')).join(', '));
  }, axe());
  assert.deepEqual(violations, [], `${state}: axe-core finds violations`);
}

describe('for everyone', () => {
  for (const [device, viewport] of [['a laptop', Laptop], ['a phone', Phone]]) {
    test(`on ${device} axe-core finds no violation when ready, waiting, ended or failed`, async () => {
      await onDevice(viewport, async (page) => {
        await expectNoViolation(page, 'ready');
        assert.equal((await chooseFiles(page, sample)).state, 'waiting');
        await expectNoViolation(page, 'waiting');
        await page.click('#details summary');
        await expectNoViolation(page, 'waiting, details open');
        await page.focus('#view');
        await pressAndEnd(page, 'Space');
        await expectNoViolation(page, 'ended');
        const damaged = layOut(native, join(work, 'damaged'), 'gainplot', settings(9, 120, 280),
                               diary({1: 121, 2: 1.5e38}));
        const failed = await chooseFiles(page, damaged);
        assert.match(failed.status, /^The chart could not be drawn: /);
        await expectNoViolation(page, 'failed');
      });
    });
  }
});
