// A small static server for the site on localhost (scripts/web.sh, the
// browser tests and the benchmark), serving as a web server for the game
// should: files only from inside the folders it was given; a file's FILE.br
// or FILE.gz (written by make-site.mjs where they pay) to browsers that take
// brotli or gzip;
// files whose names hold their contents' hash (page.3f9c1e0a2b44.js) kept by
// browsers for a year, everything else (the page, its service worker)
// checked with the server on every visit (an unchanged file costs a "304 Not
// Modified").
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
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.bin': 'application/octet-stream',
};
const hashed = /\.[0-9a-f]{12}\.[a-z]+$/;

const statOf = (file) => {
  try {
    const s = statSync(file);
    return s.isFile() ? s : null;
  } catch {
    return null;
  }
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
    const stat = file && statOf(file);
    if (!stat) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    // Brotli, else gzip, where the browser takes it and the site has it.
    const accepted = req.headers['accept-encoding'] || '';
    const coding = [['br', '.br'], ['gzip', '.gz']]
      .map(([name, ext]) => ({ name, file: file + ext, stat: new RegExp(`\\b${name}\\b`).test(accepted) && statOf(file + ext) }))
      .find((c) => c.stat);
    const sent = coding ? coding.file : file;
    const sentStat = coding ? coding.stat : stat;
    const tag = `"${sentStat.size.toString(16)}-${Math.floor(sentStat.mtimeMs).toString(16)}${coding ? '-' + coding.name : ''}"`;
    const headers = {
      'Content-Type': types[extname(file)] || 'application/octet-stream',
      'Cache-Control': hashed.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
      ETag: tag,
      Vary: 'Accept-Encoding',
    };
    if (coding) headers['Content-Encoding'] = coding.name;
    if ((req.headers['if-none-match'] || '').split(/\s*,\s*/).includes(tag)) {
      res.writeHead(304, headers).end();
      return;
    }
    res.writeHead(200, { ...headers, 'Content-Length': sentStat.size });
    if (req.method === 'HEAD') res.end();
    else createReadStream(sent).pipe(res);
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
