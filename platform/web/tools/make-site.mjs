// Makes the site the page is served from: the page (index.html), its script,
// the game (tidelune.js, tidelune.wasm), the pictures of the page and the app
// icons (rasterized from resources/art/web with librsvg), the web app
// manifest, the service worker, and the resource pack split by screen.
//
// Every file but the page is named after a hash of its contents
// (page.3f9c1e0a2b44.js), so a new build replaces them and a browser may
// keep them for ever; the page names them. Files that brotli or
// gzip to 95 % or less of their size get a FILE.br or FILE.gz beside them,
// which the server sends to browsers that take it.
//
// The pack is split by screen, from a headless run of each screen
// (tl_web_screen_files): the main screen's files (with the launch's and the
// fonts its texts use), the level selection's, the files two or more
// activities share (with the loading screen's, and any file no run asked
// for), then each activity's own. pack.HASH.json lists the parts in the
// order they are fetched, the files in each, and which parts each screen
// needs.
//
//   node make-site.mjs --out DIR --game DIR --page DIR --art DIR --pack DIR
//                      --screens TOOL [--font FILE]... [--jobs N]
import { execFile, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, extname, join } from 'node:path';
import { promisify } from 'node:util';
import { brotliCompress, constants as zlib, gzip as gzipCallback } from 'node:zlib';

function usage(message) {
  console.error('make-site: ' + message);
  console.error('usage: node make-site.mjs --out DIR --game DIR --page DIR --art DIR --pack DIR --screens TOOL' +
                ' [--font FILE]... [--jobs N]');
  process.exit(2);
}

const options = { fonts: [], jobs: 3 };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const [flag, value] = [argv[i], argv[i + 1]];
  if (value === undefined) usage('no value after ' + flag);
  const key = flag.replace(/^--/, '');
  if (key === 'font') options.fonts.push(value);
  else if (key === 'jobs') options.jobs = Math.max(1, Number(value) || 1);
  else if (['out', 'game', 'page', 'art', 'pack', 'screens'].includes(key)) options[key] = value;
  else usage('unknown option ' + flag);
}
for (const k of ['out', 'game', 'page', 'art', 'pack', 'screens']) if (!options[k]) usage(`--${k} is missing`);

const hashOf = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 12);
const hashedName = (name, bytes) => {
  const ext = extname(name);
  return `${name.slice(0, name.length - ext.length)}.${hashOf(bytes)}${ext}`;
};

// --- the files the site is made of ------------------------------------------
mkdirSync(options.out, { recursive: true });
const written = new Set();  // names in the site folder, .br and .gz included
const sizes = [];           // [name, bytes, as sent] for the summary
const squeezing = [];       // the compressions under way
const brotli = promisify(brotliCompress), gzip = promisify(gzipCallback);
// At most --jobs compressions at once.
let running = 0;
const queue = [];
async function oneAtATime(work) {
  if (running >= options.jobs) await new Promise((go) => queue.push(go));
  ++running;
  try {
    return await work();
  } finally {
    --running;
    queue.shift()?.();
  }
}
function put(name, bytes) {
  writeFileSync(join(options.out, name), bytes);
  written.add(name);
  const row = [name, bytes.length, bytes.length];
  sizes.push(row);
  if (bytes.length >= 1024 && !/\.png$/.test(name)) squeezing.push(squeeze(name, bytes, row));
  return name;
}
// FILE.br and FILE.gz where they pay. A hashed file's earlier ones are kept:
// the same name holds the same bytes (brotli's best takes seconds a file).
async function squeeze(name, bytes, row) {
  const hashed = /\.[0-9a-f]{12}\.[a-z]+$/.test(name);
  for (const [ext, make] of [
    ['.br', () => brotli(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_LGWIN]: 24,
                                            [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length } })],
    ['.gz', () => gzip(bytes, { level: 9 })]]) {
    const file = join(options.out, name + ext);
    let z = null;
    if (hashed) {
      try {
        z = readFileSync(file);
      } catch { /* not made yet */ }
    }
    if (!z) {
      z = await oneAtATime(make);
      // Whole or not at all: a later build takes this file as it is.
      writeFileSync(file + '.part', z);
      renameSync(file + '.part', file);
    }
    if (z.length > 0.95 * bytes.length) continue;
    written.add(name + ext);
    row[2] = Math.min(row[2], z.length);
  }
}
/// Writes a file under its hashed name; returns that name.
const putHashed = (name, bytes) => put(hashedName(name, bytes), bytes);

// --- which files each screen reads -------------------------------------------
const run = promisify(execFile);
async function screenFiles() {
  // Kept while the tool and the pack stay the same: the runs take seconds.
  const cacheFile = join(dirname(options.out), 'screens.json');
  const stamp = (p) => { try { const s = statSync(p); return `${s.size}:${s.mtimeMs}`; } catch { return 'none'; } };
  const key = [stamp(options.screens), stamp(join(options.pack, '.tl_pack.stamp')), options.pack].join('|');
  try {
    const kept = JSON.parse(readFileSync(cacheFile, 'utf8'));
    if (kept.key === key) return kept.screens;
  } catch { /* none kept */ }
  const names = execFileSync(options.screens, ['--list'], { encoding: 'utf8' }).split('\n').filter(Boolean);
  const screens = [];
  let next = 0;
  const worker = async () => {
    while (next < names.length) {
      const name = names[next++];
      const { stdout } = await run(options.screens, [name, '--resources', options.pack], { maxBuffer: 1 << 24 })
        .catch((e) => { throw new Error(`${name}: ${e.stderr || e.message}`); });
      screens.push(JSON.parse(stdout));
    }
  };
  await Promise.all(Array.from({ length: Math.min(options.jobs, names.length) }, worker));
  screens.sort((a, b) => names.indexOf(a.screen) - names.indexOf(b.screen));
  writeFileSync(cacheFile, JSON.stringify({ key, screens }) + '\n');
  return screens;
}

// --- the pack, split by screen ---------------------------------------------------
async function makePack() {
  const screens = await screenFiles();
  const byName = new Map(screens.map((s) => [s.screen, s]));
  for (const needed of ['MainScreen', 'LevelScreen', 'LoadingScreen'])
    if (!byName.has(needed)) throw new Error(`no run of ${needed}`);
  // Every file of the pack and the fonts, by their path in the page's file system.
  const packFiles = readdirSync(options.pack).filter((n) => !n.startsWith('.') &&
    statSync(join(options.pack, n)).isFile()).sort();
  const source = new Map(packFiles.map((n) => [`/pack/${n}`, join(options.pack, n)]));
  for (const f of options.fonts) source.set(f, f);
  const pathsOf = (s) => [...s.files.map((n) => `/pack/${n}`), ...s.fonts].filter((p) => source.has(p));

  const activities = screens.filter((s) => !['MainScreen', 'LevelScreen', 'LoadingScreen'].includes(s.screen));
  const partOf = new Map();
  const parts = [];
  const addPart = (name, paths) => {
    const part = { name, paths: [] };
    for (const p of paths) {
      if (partOf.has(p)) continue;
      partOf.set(p, parts.length);
      part.paths.push(p);
    }
    parts.push(part);
  };
  addPart('MainScreen', pathsOf(byName.get('MainScreen')));
  addPart('LevelScreen', pathsOf(byName.get('LevelScreen')));
  const askedBy = new Map();
  for (const s of activities) for (const p of pathsOf(s)) askedBy.set(p, (askedBy.get(p) || 0) + 1);
  const asked = new Set(screens.flatMap(pathsOf));
  addPart('shared', [...pathsOf(byName.get('LoadingScreen')), ...[...askedBy].filter(([, n]) => n > 1).map(([p]) => p),
                     ...[...source.keys()].filter((p) => !asked.has(p))]);
  const shared = parts.length - 1;
  for (const s of activities) addPart(s.screen, pathsOf(s));

  // Which parts a screen needs before it opens: those holding its files; an
  // activity also the shared part (the loading screen, the files no run reached).
  const needs = {};
  for (const s of screens) {
    const set = new Set(pathsOf(s).map((p) => partOf.get(p)));
    if (activities.includes(s)) set.add(shared);
    needs[s.screen] = [...set].sort((a, b) => a - b);
  }
  const index = { parts: [], screens: needs };
  for (const part of parts) {
    const files = part.paths.map((p) => ({ path: p, bytes: readFileSync(source.get(p)) }));
    const bin = Buffer.concat(files.map((f) => f.bytes));
    const url = putHashed(`pack-${part.name}.bin`, bin);
    index.parts.push({ name: part.name, url, size: bin.length,
                       files: files.map((f) => ({ path: f.path, size: f.bytes.length })) });
  }
  return putHashed('pack.json', Buffer.from(JSON.stringify(index) + '\n'));
}

// --- pictures: SVG rasterized with librsvg --------------------------------------
function rasterize(svg, width, { stylesheet = null } = {}) {
  const args = ['-w', String(width), '-f', 'png'];
  if (stylesheet) args.push('-s', join(options.art, stylesheet));
  args.push(join(options.art, svg));
  return execFileSync('rsvg-convert', args, { maxBuffer: 1 << 26 });
}

// --- the site ----------------------------------------------------------------------
const names = {};  // the page's names for its files -> the site's names
names['tidelune.wasm'] = putHashed('tidelune.wasm', readFileSync(join(options.game, 'tidelune.wasm')));
names['tidelune.js'] = putHashed('tidelune.js', readFileSync(join(options.game, 'tidelune.js')));
names['page.js'] = putHashed('page.js', readFileSync(join(options.page, 'page.js')));
names['pack.json'] = await makePack();
for (const [name, svg, width, stylesheet] of [
  ['play-480.png', 'play.svg', 480], ['play-960.png', 'play.svg', 960],
  ['rotate-480.png', 'rotate.svg', 480], ['rotate-960.png', 'rotate.svg', 960],
  ['icon-32.png', 'icon.svg', 32, 'icon-any.css'], ['icon-180.png', 'icon.svg', 180, 'icon-any.css'],
  ['icon-192.png', 'icon.svg', 192, 'icon-any.css'], ['icon-512.png', 'icon.svg', 512, 'icon-any.css'],
  ['icon-maskable-192.png', 'icon.svg', 192, 'icon-maskable.css'],
  ['icon-maskable-512.png', 'icon.svg', 512, 'icon-maskable.css'],
]) names[name] = putHashed(name, rasterize(svg, width, { stylesheet }));

// Every name of the page's own files in a text, replaced by the site's name.
const rename = (text) => text.replace(/[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+/g, (n) => names[n] ?? n);
names['manifest.webmanifest'] =
  putHashed('manifest.webmanifest', Buffer.from(rename(readFileSync(join(options.page, 'manifest.webmanifest'), 'utf8'))));

const index = JSON.parse(readFileSync(join(options.out, names['pack.json']), 'utf8'));

// The service worker keeps the page and every file it names; its version is
// the list's hash. It is named after its contents too: a new build's page
// registers a worker of another name, which the browser always installs
// (the same name again would wait for the browser's own check for updates).
const kept = ['./', ...Object.values(names), ...index.parts.map((p) => p.url)];
const unique = [...new Set(kept)];
const site = { version: hashOf(Buffer.from(unique.join('\n'))), files: unique };
const worker = readFileSync(join(options.page, 'sw.js'), 'utf8');
if (!/^const site = .*$/m.test(worker)) throw new Error('sw.js has no "const site = ..." line');
names['sw.js'] = putHashed('sw.js', Buffer.from(worker.replace(/^const site = .*$/m, `const site = ${JSON.stringify(site)};`)));

const first = index.screens.MainScreen.map((i) => index.parts[i].url);
const preloads = [names['tidelune.wasm'], names['pack.json'], ...first]
  .map((u) => `<link rel="preload" href="${u}" as="fetch" crossorigin>`).join('\n');
const page = rename(readFileSync(join(options.page, 'index.html'), 'utf8')).replace('<!-- preloads -->', preloads);
put('index.html', Buffer.from(page));

await Promise.all(squeezing);
// What an earlier build left is removed.
for (const n of readdirSync(options.out)) if (!written.has(n)) rmSync(join(options.out, n), { recursive: true, force: true });

const mb = (n) => (n / 1e6).toFixed(2) + ' MB';
const total = sizes.reduce((a, [, b, sent]) => [a[0] + b, a[1] + sent], [0, 0]);
console.log(`make-site: ${sizes.length} files into ${options.out}: ${mb(total[0])}, ${mb(total[1])} as sent` +
            ` (${index.parts.length} pack parts; the main screen's ${mb(index.screens.MainScreen
              .reduce((a, i) => a + index.parts[i].size, 0))})`);
if (process.env.TL_SITE_VERBOSE)
  for (const [n, b, sent] of sizes) console.log(`  ${basename(n).padEnd(44)} ${String(b).padStart(9)} ${sent}`);
