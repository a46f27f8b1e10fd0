// SPDX-License-Identifier: GPL-2.0-or-later
// A small static server for the page: one folder, 127.0.0.1 only, GET and
// HEAD, every request counted (the test checks that none comes once the
// files are chosen).
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize, sep} from 'node:path';

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
};

// Serves `root` (on `port`, or any free one); resolves to {url, port,
// requests, close()}. close() cuts every connection, as a network that is
// gone would.
export function serve(root, port = 0) {
  const requests = [];
  const server = createServer(async (request, response) => {
    requests.push(request.url);
    const path = normalize(join(root, decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    const inside = path === root || path.startsWith(root.endsWith(sep) ? root : root + sep);
    const file = path.endsWith(sep) || path === root ? join(path, 'index.html') : path;
    if ((request.method !== 'GET' && request.method !== 'HEAD') || !inside) {
      response.writeHead(request.method === 'GET' || request.method === 'HEAD' ? 404 : 405).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {'Content-Type': Types[extname(file)] || 'application/octet-stream',
                               'Cache-Control': 'no-store'});
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({
      url: 'http://127.0.0.1:' + server.address().port + '/',
      port: server.address().port,
      requests,
      close: () => new Promise((done) => {
        server.close(done);
        server.closeAllConnections();
      }),
    }));
  });
}
