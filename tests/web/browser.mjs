// SPDX-License-Identifier: GPL-2.0-or-later
// Starts Debian's Chromium (or the one GAINCHART_CHROMIUM names, or the
// first chromium on PATH) headless through puppeteer-core, installed by
// scripts/web-test into the build tree (GAINCHART_WEB_NODE).
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

function chromiumPath() {
  if (process.env.GAINCHART_CHROMIUM) return process.env.GAINCHART_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], {encoding: 'utf8'}).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (set GAINCHART_CHROMIUM)');
}

function puppeteer() {
  const folder = process.env.GAINCHART_WEB_NODE;
  if (!folder) throw new Error('GAINCHART_WEB_NODE must name the folder puppeteer-core is installed in');
  return createRequire(join(folder, 'package.json'))('puppeteer-core');
}

// Resolves to {browser, close()}: a fresh profile each time, removed again.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'gainchart-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  // Chromium will not start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer().launch({executablePath: chromiumPath(), headless: true, args,
                                            ignoreDefaultArgs: ['--headless=new'], protocolTimeout: 120000});
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}
