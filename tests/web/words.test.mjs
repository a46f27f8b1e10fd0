// SPDX-License-Identifier: GPL-2.0-or-later
// The diary in words on the page against the native tool: the summary and
// the weekly table agree with `gainchart-csv export` of the same files, the
// sentences are those of `gainchart-csv check`, "Download as CSV" gives the
// export's bytes, a chart that cannot be drawn is explained naming the
// file, and the sample diary draws the sample's picture, marked as such.
//
// Environment as for page.test.mjs.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {launch} from './browser.mjs';
import {diary, layOut, runNative, settings} from './cases.mjs';
import {canvasPixels, chooseFiles, clickAndWait, imageDifference, openPage, pressAndEnd, waitRun} from './page_driver.mjs';
import {serve} from './serve.mjs';

const webBuild = process.env.GAINCHART_WEB_BUILD;
const native = process.env.GAINCHART_NATIVE_BUILD;
const Patience = 60000;
let chromium, server, work, page, log;

// The native tool in `folder`: {code, out, err}.
function csvTool(command, folder) {
  const run = spawnSync(join(native, 'bin/gainchart-csv'), [command, folder], {encoding: 'latin1', timeout: Patience});
  if (run.error) throw run.error;
  return {code: run.status, out: run.stdout, err: run.stderr};
}

// What the page shows of the diary once it has read it: the sentences as
// listed, the table's rows and whether the CSV can be had.
async function pageWords() {
  await page.waitForFunction(() => ['read', 'failed'].includes(document.getElementById('words').dataset.state),
                             {timeout: Patience});
  return page.evaluate(() => ({
    state: document.getElementById('words').dataset.state,
    title: document.getElementById('words-title').textContent,
    sampleMark: !document.getElementById('words-sample').hidden,
    lines: [...document.querySelectorAll('#words-list li')].map((li) => li.textContent),
    rows: [...document.querySelectorAll('#words-table tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    csv: !document.getElementById('download-csv').disabled,
    describedBy: document.getElementById('view').getAttribute('aria-describedby'),
  }));
}

// The CSV's rows by day: {weight, gain}.
function csvDays(csv) {
  const days = new Map();
  for (const line of csv.split('\r\n').slice(1, -1)) {
    const [day, weight, gain] = line.split(',');
    days.set(Number(day), {weight, gain});
  }
  return days;
}

// The table as it must be by the export: per week its last day with a weight.
function weeksOf(days) {
  const rows = [];
  for (let week = 1; week <= 40; ++week) {
    let row = [String(week), 'no weight this week', '', ''];
    for (let day = week * 7; day > week * 7 - 7; --day) {
      const d = days.get(day);
      if (d && d.weight !== '') {
        row = [String(week), String(day), d.weight, d.gain];
        break;
      }
    }
    rows.push(row);
  }
  return rows;
}

// The summary's numbers as the export has them.
function assertSummaryAgrees(lines, days, what) {
  const recorded = [...days].filter(([, d]) => d.weight !== '').map(([day]) => day);
  const weights = lines.find((l) => l.startsWith('Weights in "evday.dat"'));
  assert.ok(weights, `${what}: no line about the weights`);
  if (recorded.length === 0) {
    assert.match(weights, /none recorded/, what);
    return;
  }
  const [count, first, last] = [recorded.length, recorded[0], recorded.at(-1)];
  assert.match(weights, new RegExp(`: ${count} days? recorded, (from )?day ${first}` + (count > 1 ? ` to day ${last}` : '')),
               what);
  const latest = days.get(last);
  const expected = `Latest day recorded: day ${last}, in week ${Math.ceil(last / 7)}: weight ${latest.weight}` +
                   (latest.gain ? `, a gain of ${latest.gain} over the base weight.` : '.');
  assert.ok(lines.includes(expected), `${what}: expected "${expected}" in ${JSON.stringify(lines)}`);
}

const checkLines = (folder) => csvTool('check', folder).out.split('\n').filter((l) => l !== '');

async function downloaded(folder, click) {
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
  await click();
  for (let i = 0; i < 600; ++i) {
    const files = existsSync(folder) ? readdirSync(folder).filter((f) => !f.endsWith('.crdownload')) : [];
    if (files.length === 1) return {name: files[0], bytes: readFileSync(join(folder, files[0]))};
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error('nothing was downloaded');
}

// A fixed run of bytes that look random (the same every time).
function noise(length, seed) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    bytes[i] = seed >>> 16;
  }
  return bytes;
}

const term = {};
for (let day = 1; day <= 280; ++day) term[day] = 120 + day / 10;
const wholeTerm = diary(term);

before(async () => {
  assert.ok(webBuild && native, 'GAINCHART_WEB_BUILD and GAINCHART_NATIVE_BUILD must be set');
  work = mkdtempSync(join(tmpdir(), 'gainchart-words-test-'));
  server = await serve(join(webBuild, 'page'));
  chromium = await launch();
  ({page, log} = await openPage(chromium.browser, server.url));
});

after(async () => {
  await chromium?.close();
  await server?.close();
  if (work) rmSync(work, {recursive: true, force: true});
});

// name, gbw.cfg, evday.dat (null: the sample term), the files' names.
const DiaryCases = [
  ['the sample term', null, null, ['gbw.cfg', 'evday.dat']],
  ['a short diary', settings(9, 120, 20), diary({1: 121.5, 2: 119, 3: 123, 9: 124.25, 10: 125}, 11),
   ['gbw.cfg', 'evday.dat']],
  ['an empty diary', settings(9, 120, 280), Buffer.alloc(0), ['gbw.cfg', 'evday.dat']],
  ['upper-case names', settings(9, 131.5, 280), diary({7: 132, 14: 133.5, 200: 150}), ['GBW.CFG', 'EVDAY.DAT']],
];

describe('the diary in words', () => {
  let n = 0;
  for (const [name, config, records, names] of DiaryCases) {
    test(`${name}: the words and the table agree with the native tool, the CSV is its export`, async () => {
      const folder = join(work, 'diary-' + ++n);
      const files = layOut(native, folder, 'gainplot', config, records, names);
      const result = await chooseFiles(page, files);
      const words = await pageWords();
      assert.equal(words.state, 'read');
      assert.deepEqual(words.lines, checkLines(folder), `${name}: the sentences of gainchart-csv check`);
      assert.equal(words.title, 'Your diary in words');
      assert.equal(words.sampleMark, false);
      assert.match(words.describedBy, /\bwords-text\b/, 'the chart is described by the words');
      const exported = csvTool('export', folder);
      if (exported.code !== 0) {
        assert.equal(words.csv, false, `${name}: no CSV where the tool makes none`);
      } else {
        const days = csvDays(exported.out);
        assertSummaryAgrees(words.lines, days, name);
        assert.deepEqual(words.rows, weeksOf(days), `${name}: the weekly table`);
        const csv = await downloaded(join(work, 'csv-' + n), () => page.click('#download-csv'));
        assert.match(csv.name, /^weights-\d{4}-\d\d-\d\d\.csv$/);
        assert.ok(csv.bytes.equals(Buffer.from(exported.out, 'latin1')), `${name}: the CSV differs from the export`);
      }
      if (result.state === 'waiting') {
        await page.focus('#view');  // the download button had the focus
        await pressAndEnd(page, 'Space');
      }
    });
  }
});

// name, gbw.cfg, evday.dat, the file at fault.
const ProblemCases = [
  ['an empty "gbw.cfg"', '', wholeTerm, 'gbw.cfg'],
  ['random bytes as "gbw.cfg"', noise(4096, 7), wholeTerm, 'gbw.cfg'],
  ['driver 0', settings(0, 120, 280), wholeTerm, 'gbw.cfg'],
  ['a base weight past the six-byte range', settings(9, '1.8E38', 280), wholeTerm, 'gbw.cfg'],
  ['a short "evday.dat"', settings(9, 120, 280), Buffer.alloc(100), 'evday.dat'],
  ['a damaged day', settings(9, 120, 280), diary({1: 121, 2: 120 + 3e8}), 'evday.dat'],
];

describe('what went wrong', () => {
  let n = 0;
  for (const [name, config, records, fault] of ProblemCases) {
    test(`${name}: the words name "${fault}"`, async () => {
      const folder = join(work, 'problem-' + ++n);
      const files = layOut(native, folder, 'gainplot', config, records);
      const expected = runNative(native, 'gainplot', folder);
      const check = csvTool('check', folder);
      assert.equal(check.code, 1, `${name}: gainchart-csv check finds the problem`);
      const problems = check.out.split('\n').filter((l) => l.startsWith('Problem: ')).map((l) => l.slice(9));
      assert.ok(problems.length > 0 && problems[0].startsWith(`"${fault}"`), `${name}: ${check.out}`);
      const result = await chooseFiles(page, files);
      const words = await pageWords();
      assert.deepEqual(words.lines.filter((l) => l.startsWith('Problem: ')).map((l) => l.slice(9)), problems);
      if (expected.shot) {
        assert.equal(result.state, 'waiting', name);  // drawn, if without a line: the words say why
        assert.match(await page.$eval('#status', (s) => s.textContent),
                     /^Your chart is ready\..* The diary's files have a problem, told below the chart\.$/);
        await pressAndEnd(page, 'Space');
        return;
      }
      await page.waitForFunction((words) => document.getElementById('status').textContent.endsWith(words),
                                 {timeout: Patience}, problems.join(' '));
      const status = await page.$eval('#status', (s) => s.textContent);
      assert.equal(status, 'The chart could not be drawn: ' + problems.join(' '), name);
      assert.doesNotMatch(status, /exit code|gainplot|normchart/, `${name}: plain words`);
    });
  }
});

// The sample term's files under other names, in `folder`: their paths.
function sampleAs(folder, names) {
  mkdirSync(folder, {recursive: true});
  return names.map((name, i) => {
    const path = join(folder, name);
    mkdirSync(join(path, '..'), {recursive: true});
    copyFileSync(join(native, 'sample', ['gbw.cfg', 'evday.dat'][i]), path);
    return path;
  });
}

const runNumber = () => page.evaluate(() => Number(document.body.dataset.run || 0));
const found = () => page.$eval('#found', (p) => p.textContent);

// Drops what `paths` name (files or folders) on the drop area, as from the
// desktop.
async function dropPaths(paths) {
  await page.$eval('#drop', (area) => area.scrollIntoView());
  const box = await (await page.$('#drop')).boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  const session = await page.createCDPSession();
  const data = {items: [], files: paths, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) await session.send('Input.dispatchDragEvent', {type, x, y, data});
}

describe('files as people have them', () => {
  let sampleRun;
  before(() => {
    const folder = join(work, 'files-sample');
    layOut(native, folder, 'gainplot', null, null);
    sampleRun = runNative(native, 'gainplot', folder);
  });

  async function expectSampleDrawn(result, words, what) {
    assert.equal(result.state, 'waiting', `${what}: ${result.status}`);
    assert.equal(imageDifference(await canvasPixels(page), sampleRun.shot), '', `${what}: the canvas`);
    const said = await found();
    for (const line of words) assert.ok(said.includes(line), `${what}: expected '${line}' in '${said}'`);
    await page.focus('#view');
    await pressAndEnd(page, 'Space');
  }

  const FolderLayout = ['term/gbw.cfg', 'term/old/EVDAY.DAT'];
  const FolderWords = ['Took "term/gbw.cfg" as "gbw.cfg".', 'Took "term/old/EVDAY.DAT" as "evday.dat".'];

  test('a folder dropped: its files and those one folder down, each named', async () => {
    const root = join(work, 'dropped-folder');
    sampleAs(root, FolderLayout);
    writeFileSync(join(root, 'term/notes.txt'), 'not a diary');
    mkdirSync(join(root, 'term/a/b'), {recursive: true});
    writeFileSync(join(root, 'term/a/b/gbw.cfg'), 'two folders down: not looked at');
    const before = await runNumber();
    await dropPaths([join(root, 'term')]);
    const result = await waitRun(page, before);
    assert.match(result.ignored, /"term\/notes\.txt"/);
    await expectSampleDrawn(result, FolderWords, 'dropped folder');
  });

  test('a folder chosen', async () => {
    const root = join(work, 'chosen-folder');
    sampleAs(root, FolderLayout);
    const before = await runNumber();
    await (await page.$('#folder')).uploadFile(join(root, 'term'));
    await expectSampleDrawn(await waitRun(page, before), FolderWords, 'chosen folder');
  });

  // Names a second copy gets: the words say which file was taken as which.
  const Renamings = [
    ['gbw (1).cfg', 'evday.dat.txt'],
    [' GBW.CFG ', 'evday (2).dat'],
    ['gbw - Copy.cfg', 'evday.dat (1)'],
  ];
  for (const names of Renamings) {
    test(`renamed copies: ${names.map((n) => JSON.stringify(n)).join(' and ')}`, async () => {
      const paths = sampleAs(join(work, 'renamed-' + names.join('-').replace(/[^a-z0-9]/gi, '_')), names);
      await expectSampleDrawn(await chooseFiles(page, paths),
                              names.map((name, i) => `Took "${name}" as "${['gbw.cfg', 'evday.dat'][i]}".`),
                              names.join(', '));
    });
  }

  test('two files that could be "evday.dat": neither is taken, and the page says so', async () => {
    const root = join(work, 'two-diaries');
    const [config, records] = sampleAs(root, ['gbw.cfg', 'evday.dat']);
    copyFileSync(records, join(root, 'evday (1).dat'));
    const before = await runNumber();
    await dropPaths([config, records, join(root, 'evday (1).dat')]);
    await page.waitForFunction(() => /could be/.test(document.getElementById('found').textContent),
                               {timeout: Patience});
    assert.equal(await found(), 'Two files could be "evday.dat": "evday.dat" and ' +
                                '"evday (1).dat". Neither was taken: choose only the one you mean. Still missing: ' +
                                '"evday.dat".');
    assert.equal(await runNumber(), before, 'no chart was started');
    assert.ok(await page.$eval('#gainplot', (b) => b.disabled), '"Draw my chart" waits for the diary');
  });
});

describe('the sample diary', () => {
  test('"Try with a sample diary" draws the sample term\'s exact picture, marked as a sample', async () => {
    const folder = join(work, 'sample');
    layOut(native, folder, 'gainplot', null, null);
    const expected = runNative(native, 'gainplot', folder);
    const result = await clickAndWait(page, '#sample');
    assert.equal(result.state, 'waiting', result.status);
    assert.equal(imageDifference(await canvasPixels(page), expected.shot), '', 'the sample\'s canvas');
    assert.match(result.status, /sample/i, 'the status says it is the sample');
    const words = await pageWords();
    assert.equal(words.title, 'The sample diary in words');
    assert.ok(words.sampleMark, 'the words are marked as the sample\'s');
    assert.deepEqual(words.lines, checkLines(folder));
    assert.match(await page.$eval('#view', (v) => v.getAttribute('aria-label')), /sample/i);
    const csv = await downloaded(join(work, 'sample-csv'), () => page.click('#download-csv'));
    assert.match(csv.name, /^sample-weights-/);
    const png = await downloaded(join(work, 'sample-png'), () => page.click('#save'));
    assert.match(png.name, /^sample-weight-gain-\d{4}-\d\d-\d\d\.png$/, 'the saved picture is named as the sample');
    assert.ok(csv.bytes.equals(Buffer.from(csvTool('export', folder).out, 'latin1')));
    await page.focus('#view');
    assert.equal((await pressAndEnd(page, 'Space')).code, 0);
  });

  test('printed, the words and the weekly table follow the chart, marked as the sample\'s', async () => {
    assert.equal((await clickAndWait(page, '#sample')).state, 'waiting');
    const words = await pageWords();
    const path = join(work, 'sample-print.pdf');
    writeFileSync(path, await page.pdf({format: 'A4'}));
    const text = (first, last) => execFileSync('pdftotext', ['-f', String(first), '-l', String(last), path, '-'],
                                               {encoding: 'utf8'}).replace(/\s+/g, ' ');
    const first = text(1, 1), rest = text(2, 99);
    assert.match(first, /The sample diary that comes with this page/, 'the chart\'s page says it is the sample');
    assert.doesNotMatch(first, /diary in words/, 'the chart stands alone on page 1');
    assert.match(rest, /The sample diary in words/);
    assert.match(rest, /This is the sample diary/);
    assert.ok(rest.includes(words.lines.find((l) => l.startsWith('Latest day recorded'))), 'the summary');
    assert.match(rest, /Week Day Weight Gain/, 'the table, open');
    assert.match(rest, /\b40 280 156\.8 25\.3\b/, 'the table\'s last row');
    assert.doesNotMatch(rest, /Download as CSV|Try with a sample/, 'no control printed');
    await page.focus('#view');
    await pressAndEnd(page, 'Space');
  });

  test('normchart gets words of its own', async () => {
    const result = await clickAndWait(page, '#normchart');
    assert.equal(result.state, 'waiting');
    const words = await page.evaluate(() => ({
      diaryHidden: document.getElementById('words').hidden,
      text: document.getElementById('normal-words').hidden ? '' : document.getElementById('normal-words-text').textContent,
      describedBy: document.getElementById('view').getAttribute('aria-describedby'),
    }));
    assert.ok(words.diaryHidden);
    assert.match(result.status, /^The chart of normal weight gain is ready\./, 'not called the user\'s chart');
    assert.match(words.text, /40 weeks.*0 to 25 pounds/s);
    assert.match(words.describedBy, /\bnormal-words-text\b/);
    await pressAndEnd(page, 'Space');
  });

  test('the single file, opened from disk, draws the sample and tells it in words', async () => {
    const opened = await openPage(chromium.browser, pathToFileURL(join(webBuild, 'gainchart.html')).href);
    const folder = join(work, 'single-sample');
    layOut(native, folder, 'gainplot', null, null);
    const expected = runNative(native, 'gainplot', folder);
    const previous = page;
    page = opened.page;
    try {
      assert.equal((await clickAndWait(page, '#sample')).state, 'waiting');
      assert.equal(imageDifference(await canvasPixels(page), expected.shot), '');
      assert.deepEqual((await pageWords()).lines, checkLines(folder));
      await pressAndEnd(page, 'Space');
    } finally {
      page = previous;
      await opened.page.close();
    }
    assert.deepEqual(opened.log.problems, []);
  });

  test('nothing went wrong in the page', () => assert.deepEqual(log.problems, []));
});
