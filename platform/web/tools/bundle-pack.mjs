// Bundles the files the page puts into its file system: every file of the
// resource pack under /pack, and the label fonts at the paths the engine
// opens them by. Writes pack.bin (the files one after another) and pack.json
// ({size, files: [{path, size}]} in the same order), which page.js reads.
//
//   node bundle-pack.mjs --out DIR --dir SRC=/pack --file SRC=/usr/share/fonts/...
import { readdirSync, readFileSync, statSync, writeFileSync, mkdirSync, openSync, writeSync, closeSync } from 'node:fs';
import { join } from 'node:path';

function usage(message) {
  console.error('bundle-pack: ' + message);
  console.error('usage: node bundle-pack.mjs --out DIR [--dir SRC=DEST]... [--file SRC=DEST]...');
  process.exit(2);
}

const entries = [];  // [source file, path in the page's file system]
let out = null;
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const [flag, value] = [argv[i], argv[i + 1]];
  if (value === undefined) usage('no value after ' + flag);
  if (flag === '--out') {
    out = value;
    continue;
  }
  const eq = value.indexOf('=');
  if (eq <= 0 || !value.slice(eq + 1).startsWith('/')) usage(flag + ' needs SRC=/DEST, not ' + value);
  const [src, dest] = [value.slice(0, eq), value.slice(eq + 1)];
  if (flag === '--file') {
    entries.push([src, dest]);
  } else if (flag === '--dir') {
    // Files of the folder (not hidden ones, such as the generator's stamp), by name.
    for (const name of readdirSync(src).sort()) {
      if (name.startsWith('.')) continue;
      const full = join(src, name);
      if (statSync(full).isFile()) entries.push([full, dest.replace(/\/$/, '') + '/' + name]);
    }
  } else {
    usage('unknown option ' + flag);
  }
}
if (!out) usage('--out is missing');

mkdirSync(out, { recursive: true });
const files = [];
let size = 0;
const bin = openSync(join(out, 'pack.bin'), 'w');
for (const [src, path] of entries) {
  const bytes = readFileSync(src);
  writeSync(bin, bytes);
  files.push({ path, size: bytes.length });
  size += bytes.length;
}
closeSync(bin);
writeFileSync(join(out, 'pack.json'), JSON.stringify({ size, files }) + '\n');
console.log(`bundle-pack: ${files.length} files, ${size} bytes into ${out}/pack.bin`);
