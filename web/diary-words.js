// SPDX-License-Identifier: GPL-2.0-or-later
// The diary in words beside the chart: the settings as read, the days
// recorded, the latest day, the gain at the end of each week, what is wrong
// with a file, and the CSV to download. All of it comes from the
// diary-words program (utils/csv/page_words.cpp built for the browser),
// which reads the files as gainplot and gainchart-csv do: this script only
// lays out its lines. The program also brings the sample term, which
// "Try with a sample diary" draws and the page's warm-up runs use.
'use strict';
(function () {
  const page = window.GainchartPage;
  const $ = (id) => document.getElementById(id);
  const Folder = '/diary';
  const Sample = ['gbw.cfg', 'evday.dat'];  // built in under /sample
  let program = null;    // Promise of {factory, compiled}
  let sample = null;     // Promise of the sample's files, [[name, bytes]]
  let reading = null;    // Promise of the words of the diary gainplot last started on
  let shown = null;      // {csv, sample}: what the section shows
  let generation = 0;

  function instanceSettings(out, compiled) {
    return {
      thisProgram: 'diarywords',
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
        return {};
      },
      print: (line) => out.push(line),
      printErr: () => {},
      stdin: () => null,
    };
  }

  // A fresh instance of the program (fresh memory, as a fresh process has).
  async function instance(out) {
    const {factory, compiled} = await program;
    return factory(instanceSettings(out, await compiled));
  }

  // The program's lines for `files` ([[name, bytes]]): {summary, notes,
  // problems, weeks: [{week, day, weight, gain}], csv (bytes or null),
  // csvReason}.
  async function read(files) {
    const out = [];
    const module = await instance(out);
    module.FS.mkdir(Folder);
    for (const [name, bytes] of files) module.FS.writeFile(Folder + '/' + name, bytes);
    module.FS.chdir(Folder);
    try {
      module.callMain([]);
    } catch (error) {
      if (!error || error.name !== 'ExitStatus') throw error;
    }
    const words = {summary: [], notes: [], problems: [], weeks: [], csv: null, csvReason: ''};
    const sentences = {summary: words.summary, note: words.notes, problem: words.problems};
    for (const line of out) {
      const [kind, ...fields] = line.split('\t');
      if (kind === 'week') words.weeks.push({week: fields[0], day: Number(fields[1]), weight: fields[2],
                                             gain: fields[3]});
      else if (kind === 'csv') words.csvReason = fields[0];
      else if (sentences[kind]) sentences[kind].push(fields[0]);
    }
    const csv = Folder + '/export.csv';
    if (module.FS.analyzePath(csv).exists) words.csv = module.FS.readFile(csv);
    return words;
  }

  async function readSample() {
    const module = await instance([]);
    return Sample.map((name) => [name, module.FS.readFile('/sample/' + name)]);
  }

  // --- The section ------------------------------------------------------

  function item(list, text, mark) {
    const li = document.createElement('li');
    if (mark) {
      const strong = document.createElement('strong');
      strong.textContent = mark + ' ';
      li.append(strong);
    }
    li.append(text);
    list.append(li);
  }

  function cell(row, text, header) {
    const c = document.createElement(header ? 'th' : 'td');
    if (header) c.scope = 'row';
    c.textContent = text;
    row.append(c);
  }

  function describeChart(id) {
    $('view').setAttribute('aria-describedby', 'view-keys ' + id);
  }

  function showWaiting(isSample) {
    $('normal-words').hidden = true;
    $('words').hidden = false;
    $('words-title').textContent = isSample ? 'The sample diary in words' : 'Your diary in words';
    $('words-sample').hidden = !isSample;
    $('words-text').textContent = 'Reading the diary…';
    $('words-table').tBodies[0].replaceChildren();
    $('download-csv').disabled = true;
    $('words').dataset.state = 'reading';
    shown = null;
  }

  function show(words, isSample) {
    const list = document.createElement('ul');
    list.id = 'words-list';
    for (const line of words.summary) item(list, line);
    for (const line of words.notes) item(list, line, 'Note:');
    for (const line of words.problems) item(list, line, 'Problem:');
    if (!words.csv) item(list, 'No CSV can be made: ' + words.csvReason + '.');
    $('words-text').replaceChildren(list);
    const body = $('words-table').tBodies[0];
    body.replaceChildren();
    for (const week of words.weeks) {
      const row = document.createElement('tr');
      cell(row, week.week, true);
      if (week.day) {
        cell(row, String(week.day));
        cell(row, week.weight);
        cell(row, week.gain);
      } else {
        cell(row, 'no weight this week');
        cell(row, '');
        cell(row, '');
      }
      body.append(row);
    }
    $('download-csv').disabled = !words.csv;
    shown = {csv: words.csv, sample: isSample};
    describeChart('words-text');
    $('words').dataset.state = 'read';
  }

  // The chart comes first: resolves once the run that started last shows
  // its chart (and the browser has painted it) or ends.
  function chartShown() {
    const run = document.body.dataset.run;
    return new Promise((done) => {
      const look = () => {
        if (document.body.dataset.run === run && !['waiting', 'ended'].includes(document.body.dataset.state)) return;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(done, 0));
      };
      const observer = new MutationObserver(look);
      observer.observe(document.body, {attributes: true, attributeFilter: ['data-run', 'data-state']});
      look();
    });
  }

  // gainplot starts on a diary: its words, read once the chart is shown.
  page.onDiary(({files, sample: isSample}) => {
    const mine = ++generation;
    showWaiting(isSample);
    $('view').setAttribute('aria-label', isSample ? 'The sample chart' : 'The chart');
    reading = chartShown().then(() => read(files));
    reading.then((words) => {
      if (mine !== generation) return;
      show(words, isSample);
      // A chart drawn from files with a fault (no line, days cut off): the
      // status says where to read why.
      if (words.problems.length && document.body.dataset.state === 'waiting')
        $('status').textContent += ' The diary\'s files have a problem, told below the chart.';
    }, (error) => {
      if (mine !== generation) return;
      $('words-text').textContent = 'The diary could not be read: ' + (error && error.message || error);
      $('words').dataset.state = 'failed';
    });
  });

  // A chart that could not be drawn: what the diary's files say.
  page.onEnded(async (ending) => {
    if (ending.name !== 'gainplot' || !reading) return null;
    const words = await reading;
    return words.problems.length ? words.problems.join(' ') : null;
  });

  // --- Controls ---------------------------------------------------------

  function downloadCsv() {
    if (!shown || !shown.csv) return;
    page.offer(new Blob([shown.csv], {type: 'text/csv'}),
               (shown.sample ? 'sample-weights-' : 'weights-') + page.today() + '.csv');
  }

  async function drawSample() {
    page.drawSample(await sample);
  }

  // The table prints open, after the chart.
  let wasOpen = false;
  window.addEventListener('beforeprint', () => {
    wasOpen = $('words-weeks').open;
    $('words-weeks').open = true;
  });
  window.addEventListener('afterprint', () => { $('words-weeks').open = wasOpen; });

  $('download-csv').addEventListener('click', downloadCsv);
  $('sample').addEventListener('click', drawSample);
  $('normchart').addEventListener('click', () => {
    ++generation;
    reading = null;
    $('words').hidden = true;
    $('normal-words').hidden = false;
    $('view').setAttribute('aria-label', 'The chart of normal weight gain');
    describeChart('normal-words-text');
  });
  // Ready once the page is (it says so on the body) and the sample is at hand.
  new MutationObserver(async () => {
    if (document.body.dataset.state !== 'ready' || !sample) return;
    try {
      await sample;
      $('sample').disabled = false;
    } catch {}
  }).observe(document.body, {attributes: true, attributeFilter: ['data-state']});

  // given: {factory, bytes: Promise<ArrayBuffer>}, from the hosted page's
  // module or the single file's inline script.
  function begin(given) {
    program = Promise.resolve(given.bytes).then((bytes) => ({factory: given.factory,
                                                             compiled: WebAssembly.compile(bytes)}));
    sample = readSample();
    // A first reading readies the program's code, as the page's warm-up
    // runs do for the charts.
    sample.then(read).catch(() => {});
  }

  page.useSample(() => sample || Promise.resolve([]));
  window.GainchartWords = {begin};
})();
