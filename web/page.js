// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the two programs built for the browser. Each run is a
// fresh instance of the program's module (fresh memory, as a fresh process
// has), made from a module compiled once at load, so that nothing is
// fetched once the user's files are chosen. The program shows its screen
// through gainchartPresent and takes keys through gainchartKeys and
// gainchartWaitKeys (platform/display/page/page_display.cpp).
'use strict';
(function () {
  // The two files gainplot reads, by their names in lower case: names are
  // matched ignoring case, as the programs match them.
  const DiaryFiles = ['gbw.cfg', 'evday.dat'];
  const Folder = '/chart';  // where the built-in driver, font and kit files are

  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const view = $('view');
  const chosen = new Map();  // lower-case name -> bytes
  const chosenNames = new Map();  // lower-case name -> the name the user's file has
  let programs = null;       // name -> {factory, compiled: Promise<WebAssembly.Module>}
  let current = null;        // the run that owns the screen and the keys
  let runs = 0;
  let shape = {width: 640, height: 200, aspectX: 5, aspectY: 12};

  // DOS key codes: a character, or 0 and the PC's scan code.
  const Extended = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F11: 133, F12: 134,
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79, ArrowDown: 80, PageDown: 81,
    Insert: 82, Delete: 83,
  };
  const Named = {Enter: [13], Escape: [27], Backspace: [8]};
  // Keys that always stay the browser's: reloading, full screen, its tools.
  const BrowserKeys = ['F5', 'F11', 'F12'];

  // The codes of a key the program takes, or null for a key that is the
  // browser's: Tab moves the focus and a key with Ctrl, Alt or Meta is a
  // shortcut, even while a chart waits.
  function keyCodes(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || BrowserKeys.includes(event.key)) return null;
    if (Named[event.key]) return Named[event.key];
    if (Extended[event.key]) return [0, Extended[event.key]];
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      if (code >= 32 && code < 127) return [code];
    }
    return null;
  }

  function setStatus(text) { $('status').textContent = text; }

  // A phone or tablet: no keys to press, nothing to drop.
  const coarse = window.matchMedia('(pointer: coarse)');
  const finishWords = () => coarse.matches ? 'Tap Continue or the chart to finish.'
                                           : 'Press any key or Continue to finish.';
  function describeKeys() {
    $('view-keys').textContent = coarse.matches ? 'While the chart waits, a tap on it finishes it.'
        : 'While the chart waits, the keys you press on it go to the chart: any key finishes it. Tab moves on.';
  }

  // --- The screen -------------------------------------------------------

  // A frame of 0xRRGGBB pixels for the canvas of native size. A program
  // may present several frames while it draws: only the last one before the
  // browser's next frame, or before a key wait, is drawn.
  let pending = null;
  let frame = new Uint32Array(0);  // reused: a frame is over a megabyte
  function present(rgb, width, height, aspectX, aspectY) {
    if (frame.length !== rgb.length) frame = new Uint32Array(rgb.length);
    frame.set(rgb);
    pending = {rgb: frame, width, height, aspectX, aspectY};
    requestFlush();
  }

  let flushRequested = false;
  function requestFlush() {
    if (flushRequested) return;
    flushRequested = true;
    requestAnimationFrame(() => {
      flushRequested = false;
      flush();
    });
  }

  let image = null;
  function flush() {
    if (!pending) return;
    const {rgb, width, height, aspectX, aspectY} = pending;
    pending = null;
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
    shape = {width, height, aspectX, aspectY};
    if (!image || image.width !== width || image.height !== height) image = new ImageData(width, height);
    const data = new Uint32Array(image.data.buffer);
    for (let i = 0; i < rgb.length; ++i) {
      const v = rgb[i];
      data[i] = 0xFF000000 | (v & 0xFF) << 16 | (v & 0xFF00) | (v >>> 16 & 0xFF);  // RGBA in memory
    }
    screen.getContext('2d').putImageData(image, 0, 0);
    drawView();
  }

  function clearScreen() {
    pending = null;
    const context = screen.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, screen.width, screen.height);
    drawView();
  }

  // The height the chart may take: the window's, less the status line
  // above it and the buttons below it (with the space between), so that all
  // three are in view.
  function roomHeight() {
    const around = $('chart-controls').getBoundingClientRect().bottom - $('status').getBoundingClientRect().top -
                   view.getBoundingClientRect().height;
    return window.innerHeight - around - 8;
  }

  // The screen at its aspect (640x200 at 4:3), as wide as the page allows,
  // kept sharp as the window keeps it: nearest neighbour to the largest
  // whole multiple of each side that fits, then linear filtering to the
  // final size, so that every screen row is equally thick.
  const step = document.createElement('canvas');  // the whole-factor stage
  function drawView() {
    const ratio = window.devicePixelRatio || 1;
    const ShapeWidth = shape.width * shape.aspectX, ShapeHeight = shape.height * shape.aspectY;
    const room = Math.max(160, Math.min(view.parentElement.clientWidth, roomHeight() * ShapeWidth / ShapeHeight));
    const width = Math.max(1, Math.floor(room * ratio));
    const height = Math.max(1, Math.round(width * ShapeHeight / ShapeWidth));
    if (view.width !== width || view.height !== height) {
      view.width = width;
      view.height = height;
    }
    view.style.width = width / ratio + 'px';
    view.style.height = height / ratio + 'px';
    drawSharp(screen, view);
  }

  // `source` onto the whole of `target` by that rule.
  function drawSharp(source, target) {
    const {width, height} = target;
    const context = target.getContext('2d');
    const fx = Math.max(1, Math.floor(width / source.width));
    const fy = Math.max(1, Math.floor(height / source.height));
    context.imageSmoothingEnabled = false;
    if (fx * source.width === width && fy * source.height === height) {
      context.drawImage(source, 0, 0, width, height);
      return;
    }
    if (step.width !== fx * source.width || step.height !== fy * source.height) {
      step.width = fx * source.width;
      step.height = fy * source.height;
    }
    const stepContext = step.getContext('2d');
    stepContext.imageSmoothingEnabled = false;
    stepContext.drawImage(source, 0, 0, step.width, step.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(step, 0, 0, width, height);
  }

  // --- Paper ------------------------------------------------------------

  // For printing: the chart alone, its black background white and its
  // white ink black (the other colours as they are), so that a printout
  // reads well and does not soak the paper; a title, the files and the day
  // above it. Drawn when the browser prints, from the screen as shown.
  const PaperTitles = {gainplot: 'Weight gain chart', normchart: 'Normal weight gain'};
  const PaperWidth = 1920;  // device pixels: sharp on paper at any common size
  const inked = document.createElement('canvas');  // the screen in paper colours
  let paperFiles = '';
  function drawPaper() {
    const run = current;
    document.body.classList.toggle('paper', Boolean(run && run.waited));
    if (!run || !run.waited) return;
    inked.width = screen.width;
    inked.height = screen.height;
    const pixels = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
    const data = new Uint32Array(pixels.data.buffer);
    for (let i = 0; i < data.length; ++i) {
      if (data[i] === 0xFF000000) data[i] = 0xFFFFFFFF;
      else if (data[i] === 0xFFFFFFFF) data[i] = 0xFF000000;
    }
    inked.getContext('2d').putImageData(pixels, 0, 0);
    const paper = $('paper-chart');
    paper.width = PaperWidth;
    paper.height = Math.round(PaperWidth * shape.height * shape.aspectY / (shape.width * shape.aspectX));
    drawSharp(inked, paper);
    $('paper-title').textContent = PaperTitles[run.name];
    $('paper-files').textContent = run.name === 'gainplot' ? paperFiles
                                                           : 'The reference chart of normal weight gain over a term.';
    $('paper-date').textContent = 'Printed on ' + new Date().toLocaleDateString('en', {dateStyle: 'long'}) + '.';
  }

  // --- Runs -------------------------------------------------------------

  // The run gives up: a wait it is in ends, and every later wait ends at
  // once with no key, as when the user closes the window on the desktop.
  function abandon(run) {
    if (!run) return;
    run.abandoned = true;
    if (run.wake) run.wake();
  }

  function finish(run, code, abort) {
    if (run.ended) return;
    run.ended = true;
    if (run.wake) run.wake();
    if (run !== current) return;
    document.body.dataset.state = 'ended';
    if (run.waited) flush();
    else {
      clearScreen();  // ended before anything was shown: no empty box, the words say why
      view.hidden = true;
    }
    if (document.activeElement === $('continue')) view.focus({preventScroll: true});
    $('continue').hidden = true;
    const errorLine = run.out.find((line) => /^Runtime error \d+ at [0-9A-F]{4}:[0-9A-F]{4}\.$/.test(line));
    $('error-line').hidden = !errorLine;
    $('error-line').textContent = errorLine || '';
    const messages = run.err.filter((line) => line !== '');
    $('messages').hidden = messages.length === 0;
    $('messages').textContent = messages.join('\n');
    $('run-details').textContent = abort !== undefined ? ProgramNames[run.name] + ' was stopped: ' + abort
        : ProgramNames[run.name] + ' ended with exit code ' + code + '.';
    document.body.dataset.exitCode = abort !== undefined ? 'abort' : String(code);
    const ending = {name: run.name, code: abort !== undefined ? null : code, abort, errorLine: errorLine || '',
                    messages, waited: run.waited};
    setStatus(endingWords(ending));
    explain(run, ending);
    $('save').disabled = !run.waited;
    performance.mark('gainchart-ended');
  }

  const ProgramNames = {gainplot: 'The weight gain program (gainplot)',
                        normchart: 'The normal weight gain program (normchart)'};
  const CouldNot = 'The chart could not be drawn: ';

  // What a person is told when a run ends, in plain words; the exit code
  // and the program's own lines are under Details.
  function endingWords({code, abort, errorLine, waited}) {
    if (abort !== undefined) return CouldNot + 'the page had to stop the program (see Details).';
    if (waited) return code === 0 && !errorLine ? 'Finished.'
                                                : 'The chart was shown, but the program then stopped (see Details).';
    if (errorLine) return CouldNot + 'the diary holds a value the program cannot work with (see Details).';
    if (code !== 0) return CouldNot + 'the program stopped early (see Details).';
    return CouldNot + 'the program found nothing to draw in these files. Check that "gbw.cfg" and "evday.dat" ' +
           'are the diary\'s own files.';
  }

  // Others may say better what went wrong with the user's files: each
  // function given to GainchartPage.onEnded(f) gets the ending ({name,
  // code, abort, errorLine, messages, waited}) and may give the words after
  // "The chart could not be drawn: " (or a promise of them); the first
  // words given are shown.
  const explainers = [];
  async function explain(run, ending) {
    if (ending.waited && ending.code === 0) return;
    for (const explainer of explainers) {
      let words = null;
      try {
        words = await explainer(ending);
      } catch {}
      if (run !== current) return;
      if (words) {
        setStatus((ending.waited ? 'The program stopped after showing the chart: ' : CouldNot) + words);
        return;
      }
    }
  }

  function moduleSettings(run, compiled) {
    return {
      thisProgram: run.name,  // argv[0], which names the program in its messages
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
        return {};
      },
      print: (line) => run.out.push(line.replace(/\r$/, '')),
      printErr: (line) => run.err.push(line.replace(/\r$/, '')),
      stdin: () => null,  // no prompt dialog: keys come from the page only
      onExit: (code) => finish(run, code),
      onAbort: (what) => finish(run, null, String(what)),
      gainchartPresent(rgb, width, height, aspectX, aspectY) {
        if (run === current) present(rgb, width, height, aspectX, aspectY);
      },
      gainchartKeys(capacity) {
        if (run.abandoned) return null;
        return Uint8Array.from(run.keys.splice(0, capacity));
      },
      gainchartWaitKeys() {
        if (!run.waited && run === current) {
          flush();  // the screen as the wait shows it
          run.waited = true;
          document.body.dataset.state = 'waiting';
          performance.mark('gainchart-waiting');
          requestAnimationFrame(() => performance.mark('gainchart-painted'));  // the frame that shows it
          setStatus(called(run).replace(/^./, (c) => c.toUpperCase()) + ' is ready. ' + finishWords());
          $('continue').hidden = false;
          $('save').disabled = false;
        }
        return new Promise((resolve) => {
          run.wake = () => {
            run.wake = null;
            resolve();
          };
          if (run.keys.length || run.abandoned) run.wake();
        });
      },
    };
  }

  const newRun = (name) => ({name, keys: [], out: [], err: [], wake: null, waited: false, abandoned: false,
                             ended: false});

  // A fresh instance of the program, its files written, main called (unless
  // the run was given up meanwhile).
  async function execute(run, files) {
    try {
      const program = programs[run.name];
      const module = await program.factory(moduleSettings(run, await program.compiled));
      performance.mark('gainchart-instance');
      if (run.abandoned && !run.warmUp) return;
      for (const [name, bytes] of files) module.FS.writeFile(Folder + '/' + name, bytes);
      module.FS.chdir(Folder);
      module.callMain([]);
    } catch (error) {
      if (error && error.name === 'ExitStatus') return;
      finish(run, null, String(error && error.message || error));
    }
  }

  // The browser readies code as it first runs and optimises what has run a
  // few times, so a first run costs more than later ones: a few runs of each
  // program at load, on made-up files, shown nowhere and given up at their
  // first wait, make the first chart the user asks for about as quick as the
  // later ones (three runs: about 20 ms to the painted chart, against 30 to
  // 50 ms after one).
  // The files are the sample term's, which the diary words bring along
  // (GainchartPage.useSample).
  const WarmUpRuns = 3;
  let sampleTerm = async () => [];
  async function warmUp() {
    let term = [];
    try {
      term = await sampleTerm();
    } catch {}
    for (let i = 0; i < WarmUpRuns; ++i) {
      for (const name of Object.keys(programs)) {
        const run = newRun(name);
        run.abandoned = run.warmUp = true;
        await execute(run, name === 'gainplot' ? term : []);
      }
    }
    present(new Uint32Array(640 * 200), 640, 200, 5, 12);  // a black screen
    flush();
  }

  // The chart as the status names it: only the diary's is the user's.
  const Called = {gainplot: 'your chart', sample: 'the sample chart', normchart: 'the chart of normal weight gain'};
  const called = (run) => Called[run.sample ? 'sample' : run.name];

  // given (gainplot only): {files: [[name, bytes]], names, sample}, files
  // other than the ones chosen, such as the sample term.
  function start(name, given = null) {
    abandon(current);
    const run = newRun(name);
    run.sample = Boolean(given && given.sample);
    current = run;
    document.body.dataset.run = String(++runs);
    document.body.dataset.state = 'running';
    delete document.body.dataset.exitCode;
    $('error-line').hidden = true;
    $('messages').hidden = true;
    $('run-details').textContent = ProgramNames[name] + ' is running.';
    $('save').disabled = true;
    $('continue').hidden = true;
    setStatus('Drawing ' + called(run) + '…');
    showChart();
    for (const mark of ['gainchart-run', 'gainchart-instance', 'gainchart-waiting', 'gainchart-painted',
                        'gainchart-ended'])
      performance.clearMarks(mark);
    performance.mark('gainchart-run');
    let files = [];
    if (name === 'gainplot') {
      files = given ? given.files : DiaryFiles.map((file) => [file, chosen.get(file)]);
      const names = given ? given.names : DiaryFiles.map((file) => chosenNames.get(file) || file);
      paperFiles = run.sample ? 'The sample diary that comes with this page, not a real person\'s.'
                              : 'From the files ' + names.map((n) => '"' + n + '"').join(' and ') + '.';
      for (const listener of diaryListeners) listener({files, names, sample: run.sample});
    }
    execute(run, files);
  }

  // A program that ends inside a resumed wait throws its exit out of the
  // browser's callback: that is the end of a run, not a fault.
  window.addEventListener('unhandledrejection', (event) => {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });
  window.addEventListener('error', (event) => {
    if (event.error && event.error.name === 'ExitStatus') event.preventDefault();
  });

  // The chart comes into view with the focus, so that its keys go to it and
  // no key that ends the run presses a button the mouse last clicked.
  function showChart() {
    view.hidden = false;
    $('placeholder').hidden = true;
    drawView();
    view.focus({preventScroll: true});
    $('status').scrollIntoView({block: 'start'});
  }

  // Whether a run took them.
  function giveKeys(codes) {
    const run = current;
    if (!run || run.ended || run.abandoned) return false;
    if (run.keys.length + codes.length <= 32) run.keys.push(...codes);  // as full as the PC's buffer
    if (run.wake) run.wake();
    return true;
  }

  // Keys reach the program only from the chart, which keeps the focus
  // after the run so that they press nothing else; then they scroll.
  view.addEventListener('keydown', (event) => {
    const codes = keyCodes(event);
    if (codes && giveKeys(codes)) event.preventDefault();  // Space would scroll the page
  });

  // Continue, or a tap on the chart: Enter, which ends every wait of both
  // programs as any key does and answers the kit's error prompt too.
  function proceed() {
    view.focus({preventScroll: true});
    if (current && current.waited) giveKeys(Named.Enter);
  }

  // --- Files ------------------------------------------------------------

  // Which of the files a person gives ({file, path}, the path within a
  // folder given) is taken for which name: {taken: name -> {file, path},
  // ignored: paths, words: sentences about what was taken, refused: names
  // for which no file is taken}. This rule takes the exact names only;
  // diary-files.js gives one that knows folders and renamed copies
  // (GainchartPage.usePicker), and how to read a dropped folder.
  let pick = (entries) => {
    const taken = new Map(), ignored = [];
    for (const entry of entries) {
      const name = entry.file.name.toLowerCase();
      if (DiaryFiles.includes(name)) taken.set(name, entry);
      else ignored.push(entry.path);
    }
    return {taken, ignored, words: [], refused: []};
  };
  let dropped = async (transfer) => Array.from(transfer.files, (file) => ({file, path: file.name}));
  const IgnoredShown = 5;

  async function take(given) {
    const {taken, ignored, words, refused} = pick(await given);
    for (const name of refused) chosen.delete(name);  // no older copy stands in for a file not taken
    const failed = [];
    const reads = [];
    for (const [name, {file, path}] of taken) {
      chosenNames.set(name, path);
      reads.push(file.arrayBuffer().then((buffer) => chosen.set(name, new Uint8Array(buffer)), (error) => {
        chosen.delete(name);  // an older copy is not the file the user chose
        failed.push('"' + path + '" could not be read (' + (error && error.message || error) + ').');
      }));
    }
    await Promise.all(reads);
    $('ignored').hidden = ignored.length === 0;
    $('ignored').textContent = 'Ignored: ' + ignored.slice(0, IgnoredShown).map((n) => '"' + n + '"').join(', ') +
        (ignored.length > IgnoredShown ? ' and ' + (ignored.length - IgnoredShown) + ' more' : '') +
        ' (only "gbw.cfg" and "evday.dat" are read).';
    const missing = DiaryFiles.filter((n) => !chosen.has(n));
    $('found').textContent = failed.concat(words, missing.length === 0 ? 'Both files are here.'
        : chosen.size === 0 ? 'No files yet.' : 'Still missing: "' + missing.join('", "') + '".').join(' ');
    $('gainplot').disabled = missing.length !== 0 || !programs;
    if (reads.length > failed.length && missing.length === 0 && programs) {
      performance.clearMarks('gainchart-files-read');
      performance.mark('gainchart-files-read');
      start('gainplot');
    }
  }

  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // The browser's PNG of the canvas with the screen's pixel aspect in a pHYs
  // chunk after the header, as the programs' screenshots carry it.
  async function withAspect(blob, aspectX, aspectY) {
    const png = new Uint8Array(await blob.arrayBuffer());
    const gcd = (a, b) => b ? gcd(b, a % b) : a;
    const g = gcd(aspectX, aspectY) || 1;
    const chunk = new Uint8Array(21);
    const fields = new DataView(chunk.buffer);
    fields.setUint32(0, 9);
    chunk.set([0x70, 0x48, 0x59, 0x73], 4);  // "pHYs"
    fields.setUint32(8, aspectY / g);  // pixels per unit across: narrow pixels are many
    fields.setUint32(12, aspectX / g);
    chunk[16] = 0;  // unit unknown: an aspect only
    fields.setUint32(17, crc32(chunk.subarray(4, 17)));
    const afterHeader = 8 + 25;  // signature, then IHDR (length, type, 13 bytes, CRC)
    return new Blob([png.subarray(0, afterHeader), chunk, png.subarray(afterHeader)], {type: 'image/png'});
  }

  // "2027-01-02", local time.
  function today() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
  }

  function offer(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  // "weight-gain-2027-01-02.png": what the chart is and the day it was saved.
  const SavedNames = {gainplot: 'weight-gain', normchart: 'normal-weight-gain'};
  function save() {
    const name = (current && current.sample ? 'sample-' : '') + (SavedNames[current && current.name] || 'chart') +
                 '-' + today() + '.png';
    const {aspectX, aspectY} = shape;
    screen.toBlob(async (blob) => offer(await withAspect(blob, aspectX, aspectY), name), 'image/png');
  }

  function wire() {
    $('files').addEventListener('change', (event) => {
      take(Array.from(event.target.files, (file) => ({file, path: file.name})));
      event.target.value = '';  // the same files again make a new run
    });
    const drop = $('drop');
    drop.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      take(dropped(event.dataTransfer));
    });
    // A file dropped beside the area is not opened in place of the page.
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => event.preventDefault());
    $('gainplot').addEventListener('click', () => start('gainplot'));
    $('normchart').addEventListener('click', () => start('normchart'));
    $('save').addEventListener('click', save);
    $('continue').addEventListener('click', proceed);
    view.addEventListener('click', proceed);
    new ResizeObserver(drawView).observe(view.parentElement);
    window.addEventListener('resize', drawView);
    window.addEventListener('beforeprint', drawPaper);
    coarse.addEventListener('change', describeKeys);
    describeKeys();
  }

  // given: name -> {factory, bytes: Promise<ArrayBuffer>}, from the hosted
  // page's module or the single file's inline script.
  async function begin(given) {
    const loading = {};
    for (const [name, program] of Object.entries(given))
      loading[name] = {factory: program.factory, compiled: program.bytes.then((b) => WebAssembly.compile(b))};
    try {
      await Promise.all(Object.values(loading).map((p) => p.compiled));
    } catch (error) {
      setStatus('The page could not get ready: ' + (error && error.message || error));
      return;
    }
    programs = loading;
    await warmUp();
    $('normchart').disabled = false;
    $('gainplot').disabled = DiaryFiles.some((n) => !chosen.has(n));
    document.body.dataset.state = 'ready';
    setStatus('Ready: choose your files, or show the normal weight gain.');
    performance.mark('gainchart-ready');
    if (!$('gainplot').disabled) start('gainplot');  // files chosen while the programs loaded
  }

  // For the diary words (diary-words.js): each function given to onDiary
  // gets {files, names, sample} as gainplot starts on a diary; useSample
  // gives the sample term's files (a promise), drawSample draws them. For
  // the diary files (diary-files.js): usePicker({pick, dropped}) replaces
  // the rule above, takeFiles takes entries as a choice does; offer(blob,
  // name) saves a file.
  const diaryListeners = [];
  const extensions = {
    onDiary: (listener) => diaryListeners.push(listener),
    useSample: (source) => { sampleTerm = source; },
    usePicker: (rule) => {
      pick = rule.pick;
      dropped = rule.dropped;
    },
    takeFiles: (entries) => take(entries),
    offer,
    today,
    drawSample: (files) => {
      if (programs) start('gainplot', {files, names: files.map(([n]) => n), sample: true});
    },
  };

  wire();
  clearScreen();
  window.GainchartPage = {begin, onEnded: (explainer) => explainers.push(explainer), ...extensions};
})();
