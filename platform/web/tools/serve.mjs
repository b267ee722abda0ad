// A small static server for the site on localhost (scripts/web.sh, the
// browser tests and the benchmark). Serves files only from inside the folders
// it was given; nothing is cached, so a rebuilt site is seen at once.
//
//   node serve.mjs --root DIR [--port N] [--host H]
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.bin': 'application/octet-stream',
};

/// Starts serving. `mounts` maps URL prefixes ("/", "/scripts/") to folders.
/// Resolves to { server, url } once listening (port 0 picks a free port).
export function serve(mounts, { port = 8000, host = '127.0.0.1' } = {}) {
  const roots = Object.entries(mounts)
    .map(([prefix, dir]) => [prefix.endsWith('/') ? prefix : prefix + '/', resolve(dir)])
    .sort((a, b) => b[0].length - a[0].length);
  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400).end('bad address\n');
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const mount = roots.find(([prefix]) => path.startsWith(prefix));
    let file = null;
    if (mount) {
      const candidate = resolve(join(mount[1], path.slice(mount[0].length)));
      // Nothing outside the mounted folder, whatever the address says.
      if (candidate === mount[1] || candidate.startsWith(mount[1] + sep)) file = candidate;
    }
    let stat = null;
    try {
      if (file) stat = statSync(file);
    } catch {
      stat = null;
    }
    if (!stat || !stat.isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[extname(file)] || 'application/octet-stream',
      'Content-Length': stat.size,
      'Cache-Control': 'no-store',
    });
    if (req.method === 'HEAD') res.end();
    else createReadStream(file).pipe(res);
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => {
      const { port: actual } = server.address();
      ok({ server, url: `http://${host}:${actual}/` });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const options = { root: null, port: 8000, host: '127.0.0.1' };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options) || argv[i + 1] === undefined) {
      console.error('usage: node serve.mjs --root DIR [--port N] [--host H]');
      process.exit(2);
    }
    options[key] = key === 'port' ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!options.root) {
    console.error('serve: --root is missing');
    process.exit(2);
  }
  serve({ '/': options.root }, options).then(
    ({ url }) => console.log(`Serving ${options.root} on ${url} (Ctrl-C stops)`),
    (e) => {
      console.error(`serve: cannot listen on ${options.host}:${options.port}: ${e.message}`);
      process.exit(1);
    });
}
