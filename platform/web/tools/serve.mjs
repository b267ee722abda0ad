// A small static server for the site on localhost (scripts/web.sh, the
// browser tests and the benchmark). Serves files only from inside the folders
// it was given, gzipped for browsers that take it (as any web server would
// send the game); the browser caches nothing, so a rebuilt site is seen at
// once.
//
//   node serve.mjs --root DIR [--port N] [--host H]
import { createServer } from 'node:http';
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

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
const compressible = new Set(['.html', '.js', '.mjs', '.wasm', '.json', '.txt', '.bin']);

// Gzipped files, kept while their size and time stay the same.
const gzipped = new Map();
function gzipOf(file, stat) {
  const key = `${stat.size}:${stat.mtimeMs}`;
  const kept = gzipped.get(file);
  if (kept && kept.key === key) return kept.bytes;
  const bytes = gzipSync(readFileSync(file), { level: 6 });
  gzipped.set(file, { key, bytes });
  return bytes;
}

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
    const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store',
                      Vary: 'Accept-Encoding' };
    if (compressible.has(extname(file)) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      const bytes = gzipOf(file, stat);
      res.writeHead(200, { ...headers, 'Content-Encoding': 'gzip', 'Content-Length': bytes.length });
      res.end(req.method === 'HEAD' ? undefined : bytes);
      return;
    }
    res.writeHead(200, { ...headers, 'Content-Length': stat.size });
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
