// SPDX-License-Identifier: GPL-2.0-or-later
// What a user does on the page, for the test and the benchmark: open it,
// choose or drop files, wait for the run, read the canvas, press a key.
import {readFileSync} from 'node:fs';
import {basename} from 'node:path';

const Patience = 60000;  // a loaded 2-core machine is slow, never this slow

// `beforeLoad` (optional) runs in the page before any of its scripts;
// `viewport` (optional) is puppeteer's, set before the page loads, so that
// a phone's is there from the start.
export async function openPage(browser, url, beforeLoad = null, viewport = null) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  const log = {requests: [], problems: []};
  page.on('request', (request) => log.requests.push(request.url()));
  page.on('pageerror', (error) => log.problems.push('page error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') log.problems.push('console: ' + message.text());
  });
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForFunction(() => document.body.dataset.state === 'ready', {timeout: Patience});
  // The browser fetches the page's icon when it likes: the files are
  // chosen only once it has.
  const icon = await page.evaluate(() => document.querySelector('link[rel=icon]')?.href || null);
  for (let waited = 0; icon && !log.requests.includes(icon) && waited < 10000; waited += 50)
    await new Promise((done) => setTimeout(done, 50));
  await page.waitForNetworkIdle({idleTime: 200, timeout: Patience}).catch(() => {});
  return {page, log};
}

const runNumber = (page) => page.evaluate(() => Number(document.body.dataset.run || 0));

// Waits for the run after `before` to wait for a key or to end:
// {state, code, errorLine, messages (standard error), status, ignored}.
export async function waitRun(page, before) {
  await page.waitForFunction((n) => Number(document.body.dataset.run || 0) > n &&
                                 ['waiting', 'ended'].includes(document.body.dataset.state),
                             {timeout: Patience}, before);
  return page.evaluate(() => ({
    state: document.body.dataset.state,
    code: document.body.dataset.exitCode === undefined ? null : Number(document.body.dataset.exitCode),
    errorLine: document.getElementById('error-line').hidden ? '' : document.getElementById('error-line').textContent,
    status: document.getElementById('status').textContent,
    ignored: document.getElementById('ignored').hidden ? '' : document.getElementById('ignored').textContent,
    messages: document.getElementById('messages').hidden ? '' : document.getElementById('messages').textContent,
  }));
}

// Chooses files through the file chooser; resolves when the run it starts
// waits or has ended.
export async function chooseFiles(page, paths) {
  const before = await runNumber(page);
  const input = await page.$('#files');
  await input.uploadFile(...paths);
  return waitRun(page, before);
}

// Drops files ({name, bytes}) on the drop area, as a drag from the desktop.
export async function dropFiles(page, files) {
  const before = await runNumber(page);
  const given = files.map((f) => ({name: f.name, data: Buffer.from(f.bytes).toString('base64')}));
  await page.evaluate((given) => {
    const transfer = new DataTransfer();
    for (const f of given)
      transfer.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name));
    const area = document.getElementById('drop');
    for (const type of ['dragenter', 'dragover', 'drop'])
      area.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, given);
  return waitRun(page, before);
}

export const fileOf = (path, name = basename(path)) => ({name, bytes: readFileSync(path)});

export async function clickAndWait(page, selector) {
  const before = await runNumber(page);
  await page.click(selector);
  return waitRun(page, before);
}

// Presses a key and waits for the run to end: its state as waitRun gives it.
export async function pressAndEnd(page, key) {
  await page.keyboard.press(key);
  await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: Patience});
  return waitRun(page, (await runNumber(page)) - 1);
}

// The canvas of native size (or the one shown, 'view'): {width, height,
// rgb: Uint32Array of 0xRRGGBB}.
export async function canvasPixels(page, id = 'screen') {
  const {width, height, data} = await page.evaluate((id) => {
    const canvas = document.getElementById(id);
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
    return {width: canvas.width, height: canvas.height, data: btoa(text)};
  }, id);
  const rgba = Buffer.from(data, 'base64');
  const rgb = new Uint32Array(width * height);
  for (let i = 0; i < rgb.length; ++i) rgb[i] = rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
  return {width, height, rgb};
}

// '' when the images are the same, else where they first differ.
export function imageDifference(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height)
    return `size ${actual.width}x${actual.height}, expected ${expected.width}x${expected.height}`;
  for (let i = 0; i < expected.rgb.length; ++i) {
    if (actual.rgb[i] !== expected.rgb[i]) {
      const hex = (v) => v.toString(16).padStart(6, '0');
      return `pixel (${i % expected.width}, ${Math.floor(i / expected.width)}) is ${hex(actual.rgb[i])}, ` +
             `expected ${hex(expected.rgb[i])}`;
    }
  }
  return '';
}

export const blank = (width, height) => ({width, height, rgb: new Uint32Array(width * height)});
