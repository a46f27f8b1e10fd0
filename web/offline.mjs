// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the hosted page's service worker (sw.js, from the one in WEB_DIR)
// with the page's files in PAGE_DIR and a version made from their contents.
// Usage: node offline.mjs WEB_DIR PAGE_DIR FILE...
import {createHash} from 'node:crypto';
import {readFileSync, renameSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

const [webDir, pageDir, ...files] = process.argv.slice(2);
const digest = createHash('sha256');
for (const file of files) digest.update(file + '\0').update(readFileSync(join(pageDir, file)));
const version = digest.digest('hex').slice(0, 16);

let worker = readFileSync(join(webDir, 'sw.js'), 'utf8');
const fill = (what, by) => {
  if (worker.split(what).length !== 2) throw new Error('sw.js: expected ' + what + ' once');
  worker = worker.replace(what, by);
};
fill("'VERSION'", JSON.stringify(version));
fill("['FILES']", JSON.stringify(files));
const out = join(pageDir, 'sw.js');
writeFileSync(out + '.tmp', worker);
renameSync(out + '.tmp', out);
