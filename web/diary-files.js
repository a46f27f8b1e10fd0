// SPDX-License-Identifier: GPL-2.0-or-later
// The diary's files as people have them: a folder chosen or dropped (its
// files, and those of the folders in it), and the names a second copy gets
// ("gbw (1).cfg" from a browser, "gbw.cfg.txt" from a mail program,
// "gbw - Copy.cfg", stray spaces). The page says which file it took for
// which name; where two files could be the same one of the diary's, it
// takes neither and says so. Only names are looked at here: the files'
// bytes go to the programs as they are.
'use strict';
(function () {
  const page = window.GainchartPage;
  const Names = ['gbw.cfg', 'evday.dat'];
  const FolderDepth = 2;  // the folder given, and the folders in it
  const NumberWords = ['', 'One', 'Two', 'Three', 'Four', 'Five'];

  // The diary name that a file's name stands for, or null.
  function diaryName(fileName) {
    let name = fileName.toLowerCase().replace(/\s+/g, ' ').trim();
    name = name.replace(/\.txt$/, '').trim();  // added by a mail program or an editor
    const dot = name.lastIndexOf('.');
    if (dot < 0) return null;
    // A second copy: "gbw (1).cfg", "gbw - copy.cfg", "gbw - copy (2).cfg", "gbw.cfg (1)".
    const stem = name.slice(0, dot).replace(/(\s*-\s*copy)?(\s*\(\d+\))?$/, '').trim();
    const extension = name.slice(dot + 1).replace(/\s*\(\d+\)$/, '').trim();
    const candidate = stem + '.' + extension;
    return Names.includes(candidate) ? candidate : null;
  }

  const quoted = (text) => '"' + text + '"';
  const listed = (items) => items.length < 3 ? items.join(' and ')
                                             : items.slice(0, -1).join(', ') + ' and ' + items.at(-1);

  function pick(entries) {
    const candidates = new Map(Names.map((name) => [name, []]));
    const ignored = [];
    for (const entry of entries) {
      const name = diaryName(entry.file.name);
      if (name) candidates.get(name).push(entry);
      else ignored.push(entry.path);
    }
    const taken = new Map(), words = [], refused = [];
    for (const [name, found] of candidates) {
      if (found.length === 1) {
        taken.set(name, found[0]);
        // As the programs match names: ignoring case only.
        if (found[0].path.toLowerCase() !== name) words.push('Took ' + quoted(found[0].path) + ' as ' + quoted(name) + '.');
      } else if (found.length > 1) {
        refused.push(name);
        words.push((NumberWords[found.length] || String(found.length)) + ' files could be ' + quoted(name) + ': ' +
                   listed(found.map((entry) => quoted(entry.path))) + '. ' + (found.length === 2 ? 'Neither' : 'None') +
                   ' was taken: choose only the one you mean.');
      }
    }
    return {taken, ignored, words, refused};
  }

  // --- Folders ----------------------------------------------------------

  const fileOf = (entry) => new Promise((done, fail) => entry.file(done, fail));
  async function entriesIn(folder) {
    const reader = folder.createReader();
    const all = [];
    for (;;) {
      const batch = await new Promise((done, fail) => reader.readEntries(done, fail));
      if (batch.length === 0) return all;
      all.push(...batch);
    }
  }

  // The files under a dropped entry, with their paths from it. Only a file
  // that may be one of the diary's is opened; of the others the name is
  // enough, so a full folder costs little.
  async function walk(entry, path, depth, found) {
    if (entry.isFile) {
      const file = diaryName(entry.name) ? await fileOf(entry) : {name: entry.name};
      found.push({file, path: path + entry.name});
    } else if (entry.isDirectory && depth < FolderDepth) {
      for (const inner of await entriesIn(entry)) await walk(inner, path + entry.name + '/', depth + 1, found);
    }
  }

  // What was dropped: files as they are, folders read. The entries must be
  // had while the drop event lasts, before anything is awaited.
  async function dropped(transfer) {
    const roots = Array.from(transfer.items || [], (item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
    if (roots.length === 0 || roots.some((root) => !root))
      return Array.from(transfer.files, (file) => ({file, path: file.name}));
    const found = [];
    for (const root of roots) {
      try {
        await walk(root, '', 0, found);
      } catch {}  // a folder that cannot be read gives nothing
    }
    return found;
  }

  page.usePicker({pick, dropped});

  // A chosen folder: its files come with their paths in it. The button
  // opens the chooser (where the browser has one for folders).
  const folder = document.getElementById('folder');
  const chooseFolder = document.getElementById('choose-folder');
  if ('webkitdirectory' in folder) chooseFolder.addEventListener('click', () => folder.click());
  else chooseFolder.hidden = true;
  folder.addEventListener('change', () => {
    const entries = Array.from(folder.files, (file) => ({file, path: file.webkitRelativePath || file.name}))
        .filter((entry) => entry.path.split('/').length <= FolderDepth + 1);
    folder.value = '';  // the same folder again makes a new run
    page.takeFiles(entries);
  });
})();
