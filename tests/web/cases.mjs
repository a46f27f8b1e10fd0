// SPDX-License-Identifier: GPL-2.0-or-later
// The folders the page is tested on, and the native programs' answer for
// each: exit code, run-time error line and screenshot, from a run in the
// folder as a user makes it (GAINCHART_DISPLAY=headless, a key on stdin).
import {spawnSync} from 'node:child_process';
import {closeSync, copyFileSync, existsSync, mkdirSync, openSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {readPng} from './png.mjs';

const RecordSize = 274;
export const BgiFiles = ['CGA.BGI', 'EGAVGA.BGI', 'IBM8514.BGI', 'HERC.BGI', 'ATT.BGI', 'PC3270.BGI', 'SANS.CHR',
                         'GOTH.CHR'];
export const KitFiles = ['4x6.fon', '8x8.FON', 'Error.msg'];

// The six-byte real: exponent biased by 129, 39 fraction bits, sign on top.
export function real6(value) {
  const bytes = Buffer.alloc(6);
  if (value === 0) return bytes;
  let magnitude = Math.abs(value);
  let exponent = Math.floor(Math.log2(magnitude));
  if (2 ** exponent > magnitude) --exponent;
  if (2 ** (exponent + 1) <= magnitude) ++exponent;
  let fraction = Math.round((magnitude / 2 ** exponent - 1) * 2 ** 39);
  if (fraction === 2 ** 39) {
    fraction = 0;
    ++exponent;
  }
  if (exponent + 129 < 1 || exponent + 129 > 255) throw new Error(value + ' is outside the six-byte range');
  bytes[0] = exponent + 129;
  bytes.writeUInt32LE(fraction % 2 ** 32, 1);
  bytes[5] = Math.floor(fraction / 2 ** 32) | (value < 0 ? 0x80 : 0);
  return bytes;
}

// "evday.dat" of `records` records (281 for a whole term), weights by day.
export function diary(weights, records = 281) {
  const bytes = Buffer.alloc(records * RecordSize);
  for (const [day, weight] of Object.entries(weights)) real6(weight).copy(bytes, Number(day) * RecordSize);
  return bytes;
}

export const settings = (driver, base, days) => `gbw settings\r\n${driver}\r\n${base}\r\n${days}\r\n`;

const term = {};
for (let day = 1; day <= 280; ++day) term[day] = 120 + day / 10;  // day 140: a gain of 14
const wholeTerm = diary(term);

// name, gbw.cfg, evday.dat; null for the sample term of the native build.
export const GainplotCases = [
  ['the sample term', null, null],
  ['the CGA driver', settings(1, 120, 280), wholeTerm],
  ['the Hercules driver', settings(7, 120, 280), wholeTerm],
  ['driver 0', settings(0, 120, 280), wholeTerm],
  ['driver -2', settings(-2, 120, 280), wholeTerm],
  ['driver 42', settings(42, 120, 280), wholeTerm],
  ['the largest base weight', settings(9, '1.7014118346E38', 280), wholeTerm],
  ['a base weight past the largest', settings(9, '1.8E38', 280), wholeTerm],
  ['the smallest base weight', settings(9, '2.9387358771E-39', 280), wholeTerm],
  ['a base weight below the smallest', settings(9, '1E-39', 280), wholeTerm],
  ['a base weight that is not a number', settings(9, 'abc', 280), wholeTerm],
  ['run-time error 205', settings(9, 120, 280), diary({1: 121, 2: 1.5e38})],
  ['run-time error 207', settings(9, 120, 280), diary({1: 121, 2: 120 + 3e8})],
  ['an empty diary', settings(9, 120, 280), Buffer.alloc(0)],
  ['a short diary', settings(9, 120, 280), Buffer.concat([diary(term, 100), Buffer.alloc(100, 0x41)])],
  ['0 days', settings(9, 120, 0), wholeTerm],
  ['32767 days', settings(9, 120, 32767), wholeTerm],
];

// Lays out the folder of a case under `root`: the data files of the
// native build and the user's two files (with the names given).
export function layOut(native, root, program, config, records, names = ['gbw.cfg', 'evday.dat']) {
  mkdirSync(root, {recursive: true});
  for (const name of program === 'gainplot' ? BgiFiles : KitFiles)
    copyFileSync(join(native, 'share/gainchart', name), join(root, name));
  if (program !== 'gainplot') return [];
  const paths = names.map((name) => join(root, name));
  if (config === null) {
    copyFileSync(join(native, 'sample/gbw.cfg'), paths[0]);
    copyFileSync(join(native, 'sample/evday.dat'), paths[1]);
  } else {
    writeFileSync(paths[0], config);
    writeFileSync(paths[1], records);
  }
  return paths;
}

// The native program in `folder`: {code, errorLine, shot (decoded or null)}.
export function runNative(native, program, folder) {
  const shot = join(folder, 'native-screen.png');
  const env = {...process.env, GAINCHART_DISPLAY: 'headless', GAINCHART_SCREENSHOT: shot};
  // The key comes from a file: a program that ends without reading it
  // leaves no writer to a closed pipe.
  const key = join(folder, 'native-key');
  writeFileSync(key, ' ');
  const input = openSync(key, 'r');
  const run = spawnSync(join(native, 'bin', program), [], {cwd: folder, env, stdio: [input, 'pipe', 'pipe'],
                                                          encoding: 'latin1', timeout: 60000});
  closeSync(input);
  if (run.error) throw run.error;
  const errorLine = run.stdout.split(/\r?\n/).find((line) => line.startsWith('Runtime error ')) || '';
  return {code: run.status, errorLine, stderr: run.stderr, shot: existsSync(shot) ? readPng(shot) : null};
}
