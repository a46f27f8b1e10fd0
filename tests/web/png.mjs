// SPDX-License-Identifier: GPL-2.0-or-later
// Decodes a PNG into {width, height, rgb: Uint32Array of 0xRRGGBB, aspect:
// the pHYs chunk's "x:y" pixels per unit or null}: the palette images the
// programs write (1, 2, 4 or 8 bits) and the 8-bit RGB(A) and grey images a
// browser writes. No interlacing. Every chunk's CRC is checked.
import {readFileSync} from 'node:fs';
import {inflateSync} from 'node:zlib';

const CrcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {  // node's own is too new for Debian's node
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CrcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function paeth(a, b, c) {
  const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

export function decodePng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504E47) throw new Error('not a PNG');
  let at = 8, header = null, palette = null, aspect = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (crc32(bytes.subarray(at + 4, at + 8 + length)) !== bytes.readUInt32BE(at + 8 + length))
      throw new Error(`the ${type} chunk's CRC is wrong`);
    if (type === 'IHDR') header = {width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
                                   colour: body[9], interlace: body[12]};
    else if (type === 'PLTE') palette = body;
    else if (type === 'IDAT') data.push(body);
    else if (type === 'pHYs') aspect = body.readUInt32BE(0) + ':' + body.readUInt32BE(4);
    at += 12 + length;
  }
  const {width, height, depth, colour, interlace} = header;
  if (interlace) throw new Error('interlaced PNG');
  const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour];
  if (colour !== 3 && depth !== 8) throw new Error('unsupported PNG depth ' + depth);
  const bpp = Math.max(1, channels * depth / 8);
  const stride = Math.ceil(width * channels * depth / 8);
  const raw = inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? out[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      out[i] = (line[i] + predictor) & 255;
    }
  }
  const rgb = new Uint32Array(width * height);
  for (let y = 0; y < height; ++y) {
    const row = rows.subarray(y * stride, (y + 1) * stride);
    for (let x = 0; x < width; ++x) {
      let value;
      if (colour === 3) {
        const bit = x * depth;
        const index = (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        value = palette[3 * index] << 16 | palette[3 * index + 1] << 8 | palette[3 * index + 2];
      } else if (colour === 0 || colour === 4) {
        const g = row[x * channels];
        value = g << 16 | g << 8 | g;
      } else {
        const p = x * channels;
        value = row[p] << 16 | row[p + 1] << 8 | row[p + 2];
      }
      rgb[y * width + x] = value;
    }
  }
  return {width, height, rgb, aspect};
}

export const readPng = (path) => decodePng(readFileSync(path));
