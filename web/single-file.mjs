// SPDX-License-Identifier: GPL-2.0-or-later
// Makes the page into one file that opens from disk (file://): the style,
// both programs' classic scripts, their WebAssembly in base64 and the page's
// script inline, each inline script and style allowed by its hash in the
// content security policy.
// Usage: node single-file.mjs WEB_DIR GAINPLOT_JS GAINPLOT_WASM NORMCHART_JS NORMCHART_WASM WORDS_JS WORDS_WASM OUT
import {createHash} from 'node:crypto';
import {readFileSync, renameSync, writeFileSync} from 'node:fs';

const [webDir, gainplotJs, gainplotWasm, normchartJs, normchartWasm, wordsJs, wordsWasm, out] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
const hash = (text) => "'sha256-" + createHash('sha256').update(text, 'utf8').digest('base64') + "'";

function replaceOnce(text, what, by) {
  const at = text.indexOf(what);
  if (at < 0 || text.indexOf(what, at + 1) >= 0) throw new Error('index.html: expected "' + what + '" once');
  return text.slice(0, at) + by + text.slice(at + what.length);
}

// "</script" inside an inline script would end it early.
function inline(text) {
  if (/<\/script/i.test(text)) throw new Error('a script holds "</script"');
  return text;
}

const style = read(webDir + '/page.css');
const base64 = (path) => readFileSync(path).toString('base64');
const starter = `(function () {
  const bytes = (text) => Promise.resolve(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)).buffer);
  window.GainchartWords.begin({factory: Diarywords, bytes: bytes('${base64(wordsWasm)}')});
  window.GainchartPage.begin({
    gainplot: {factory: Gainplot, bytes: bytes('${base64(gainplotWasm)}')},
    normchart: {factory: Normchart, bytes: bytes('${base64(normchartWasm)}')},
  });
})();
`;
const scripts = [read(gainplotJs), read(normchartJs), read(wordsJs), read(webDir + '/page.js'),
                 read(webDir + '/diary-words.js'), read(webDir + '/diary-files.js'), starter].map(inline);

let page = read(webDir + '/index.html');
const policy = "default-src 'self'; script-src " + scripts.map(hash).join(' ') +
    " 'wasm-unsafe-eval'; style-src " + hash(style) + "; connect-src 'self'";
page = replaceOnce(page, `content="default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'"`,
                   `content="${policy}"`);
page = replaceOnce(page, '<link rel="icon" href="icon.svg">\n', '');  // nothing beside the file to load
page = replaceOnce(page, '<link rel="manifest" href="manifest.webmanifest">\n', '');
// The offer to keep the page as one file, in that very file.
const keep = page.match(/\n<p id="keep"[^]*?<\/p>\n/);
if (!keep) throw new Error('index.html: expected the paragraph "keep"');
page = replaceOnce(page, keep[0], '\n');
page = replaceOnce(page, '<link rel="stylesheet" href="page.css">', '<style>' + style + '</style>');
page = replaceOnce(page, '<script src="page.js"></script>\n<script src="diary-words.js"></script>\n' +
                   '<script src="diary-files.js"></script>\n<script type="module" src="hosted.mjs"></script>',
                   scripts.map((s) => '<script>' + s + '</script>').join('\n'));
writeFileSync(out + '.tmp', page);
renameSync(out + '.tmp', out);
