// Shared pieces of the browser tests: the site served on localhost, Debian's
// Chromium driven by playwright-core, the native headless player for the
// reference runs, and the player's script language as CDP touches.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

import { serve } from '../../platform/web/tools/serve.mjs';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.TL_WEB_SITE || join(repo, 'build/web/site');
export const nativePlayer = process.env.TL_NATIVE_PLAYER || join(repo, 'build/normal/platform/desktop/tidelune');
export const nativePack = join(repo, 'build/normal/pack');
export const scriptsDir = join(repo, 'tests/web/scripts');
export const tourScript = join(repo, 'platform/desktop/scripts/tour.txt');
export const chromiumPath = process.env.TL_CHROMIUM || '/usr/bin/chromium';

/// What the suite needs before it can run; a clear message when something is missing.
export function checkBuilt() {
  for (const [what, path] of [['the web site (scripts/web.sh --build-only)', join(site, 'index.html')],
                              ['the native player (scripts/build.sh normal)', nativePlayer],
                              ["Debian's chromium", chromiumPath]]) {
    if (!existsSync(path)) throw new Error(`missing ${what}: ${path}`);
  }
}

/// The site at "/", the test scripts at "/scripts/", the desktop tour at "/tour/".
export async function startServer() {
  checkBuilt();
  return serve({ '/': site, '/scripts/': scriptsDir, '/tour/': dirname(tourScript) }, { port: 0 });
}

/// The site on a server of its own that can be stopped; `sent` lists every
/// response ({path, status, bytes}).
export async function serveSite() {
  const { server, url } = await startServer();
  const sent = [];
  server.prependListener('request', (req, res) => {
    let bytes = 0;
    for (const name of ['write', 'end']) {
      const original = res[name].bind(res);
      res[name] = (chunk, ...rest) => {
        if (chunk && typeof chunk !== 'function') bytes += Buffer.byteLength(chunk);
        return original(chunk, ...rest);
      };
    }
    res.on('finish', () => sent.push({ path: req.url, status: res.statusCode, bytes }));
  });
  let stopped = null;
  const stop = () => (stopped ??= new Promise((ok) => {
    server.close(() => ok());
    server.closeAllConnections();
  }));
  return { url, sent, stop };
}

/// Headless Chromium with WebGL on the CPU (SwiftShader); as root without its sandbox.
/// Sound only after a gesture the browser accepts, as phones and tablets have it.
/// With `profile` (a folder), a context of its own with that browser profile
/// (not a private window; what installing needs).
export function launchBrowser({ profile = null } = {}) {
  const args = ['--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
                '--autoplay-policy=document-user-activation-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (profile) return chromium.launchPersistentContext(profile, { executablePath: chromiumPath, args,
                                                                   viewport: { width: 1024, height: 768 } });
  return chromium.launch({ executablePath: chromiumPath, args });
}

/// For the calling test file: the site served and one browser, started before
/// its tests and closed after them. The object gets `base` (the site's address)
/// and `browser` once the tests run.
export function siteAndBrowser() {
  const shared = { base: null, browser: null, server: null };
  before(async () => {
    ({ server: shared.server, url: shared.base } = await startServer());
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.close();
  });
  return shared;
}

/// A fresh context (its own IndexedDB) with one page of 1024 x 768 CSS pixels
/// (unless options say otherwise);
/// console lines and page errors are kept on page.lines / page.errors.
export async function newPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, acceptDownloads: true,
                                             ...options });
  const page = await context.newPage();
  page.touch = !!options.hasTouch;
  page.lines = [];
  page.errors = [];
  page.on('console', (m) => page.lines.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => page.errors.push(e.message));
  return page;
}

/// Taps the play picture the page shows before the game: a finger on a
/// touch page (CDP touch events), else the mouse.
export async function tapToPlay(page) {
  const play = page.locator('#loading .play');
  await play.waitFor({ state: 'visible', timeout: 30000 });
  const box = await play.boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  if (page.touch) await page.touchscreen.tap(x, y);
  else await page.mouse.click(x, y);
}

/// Opens the page with the given query (tapping its play picture when it is
/// not a scripted run) and waits for its first drawn frame.
export async function openGame(page, base, query = '') {
  await page.goto(base + (query ? '?' + query : ''));
  if (!/(^|&)script=/.test(query)) await tapToPlay(page);
  await page.waitForFunction(() => window.tideluneTimes.firstFrame > 0 || window.tideluneStatus === 'error',
                             null, { timeout: 60000 });
  const error = await page.evaluate(() => window.tideluneError || null);
  if (error) throw new Error('the page says: ' + error);
}

/// Runs a script in the page's scripted mode to its end; returns the event log.
export async function runScripted(page, base, scriptUrl, seed = 1, extra = '') {
  await openGame(page, base, `script=${encodeURIComponent(scriptUrl)}&seed=${seed}&events=1${extra}`);
  await page.waitForFunction(() => window.tideluneDone, null, { timeout: 300000, polling: 100 });
  return page.evaluate(() => window.tideluneEvents());
}

/// Serves the page a changed pack: `index(index)` returns pack.json's index
/// changed (the parts and their files); `file(path, bytes)` may change a
/// file's bytes where its part holds them.
export async function changePack(page, { index: editIndex = (i) => i, file: editFile = null } = {}) {
  let gotIndex;
  const original = new Promise((resolve) => {
    gotIndex = resolve;
  });
  await page.route('**/pack.*.json', async (route) => {
    const index = await (await route.fetch()).json();
    gotIndex(index);
    await route.fulfill({ json: editIndex(structuredClone(index)) });
  });
  if (!editFile) return;
  await page.route('**/pack-*.bin', async (route) => {
    const body = Buffer.from(await (await route.fetch()).body());
    const part = (await original).parts.find((p) => route.request().url().endsWith('/' + p.url));
    let at = 0;
    for (const f of part.files) {
      editFile(f.path, body.subarray(at, at + f.size));
      at += f.size;
    }
    await route.fulfill({ body, contentType: 'application/octet-stream' });
  });
}

/// The game's event log so far (the page must have been opened with events=1).
export const eventsOf = (page) => page.evaluate(() => window.tideluneEvents());
/// The game's clock on the page (seconds since launch).
export const gameClock = (page) => page.evaluate(() => Module._tl_now());

/// The native headless player on the same script and seed; returns its event
/// log (JSON lines) and the screenshots the script took ({name: PNG bytes}).
/// `resources` replaces the placeholder pack.
export function runNativeRun(script, { seed = 1, resources = null } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tidelune-web-test-'));
  try {
    const events = join(dir, 'events.jsonl');
    const argv = ['--headless', '--script', script, '--seed', String(seed), '--events', events,
                  '--data-dir', join(dir, 'data')];
    if (resources) argv.push('--resources', resources);
    const r = spawnSync(nativePlayer, argv, { cwd: dir, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`native player exited with ${r.status}: ${r.stderr}`);
    const shots = {};
    for (const name of readdirSync(dir)) if (name.endsWith('.png')) shots[name] = readFileSync(join(dir, name));
    return { log: readFileSync(events, 'utf8'), shots };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
export const runNative = (script, options) => runNativeRun(script, options).log;

/// How far two PNG pictures of the same size are apart, measured in the page
/// (the browser decodes them): mean absolute difference of the colour channels
/// (0..255), the fraction of pixels off by more than 48 in a channel, and the
/// number of distinct colours of the first (a blank picture has one).
export async function compareImages(page, a, b) {
  return page.evaluate(async ([a64, b64]) => {
    const pixels = async (b64) => {
      const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = c.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return g.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [x, y] = [await pixels(a64), await pixels(b64)];
    if (x.width !== y.width || x.height !== y.height)
      return { sizeA: [x.width, x.height], sizeB: [y.width, y.height] };
    let sum = 0, off = 0;
    const colours = new Set();
    for (let i = 0; i < x.data.length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 3; ++k) {
        const d = Math.abs(x.data[i + k] - y.data[i + k]);
        sum += d;
        worst = Math.max(worst, d);
      }
      if (worst > 48) ++off;
      if (colours.size < 5000) colours.add((x.data[i] << 16) | (x.data[i + 1] << 8) | x.data[i + 2]);
    }
    const n = x.data.length / 4;
    return { mean: sum / (3 * n), off: off / n, colours: colours.size };
  }, [Buffer.from(a).toString('base64'), Buffer.from(b).toString('base64')]);
}

/// JSON lines into objects.
export const parseLog = (text) => text.split('\n').filter(Boolean).map((l) => JSON.parse(l));

// --- the player's script language, played by touch through CDP ----------------

/// The commands of a script (wait, tap, down, move, up; comments dropped).
export function readScript(path) {
  const commands = [];
  for (const raw of readFileSync(path, 'utf8').split('\n')) {
    const words = raw.replace(/(^|\s)#.*$/, '').trim().split(/\s+/).filter(Boolean);
    if (!words.length) continue;
    const [kind, ...rest] = words;
    if (!['wait', 'tap', 'down', 'move', 'up'].includes(kind)) throw new Error(`${path}: cannot play '${kind}' by touch`);
    commands.push({ kind, values: rest.map(Number) });
  }
  return commands;
}


/// Design units (1024 x 768, origin bottom-left) to the page's CSS pixels:
/// the canvas fills the page.
export function toPage(page, [x, y]) {
  const { width, height } = page.viewportSize();
  return { x: Math.round((x * width) / 1024), y: Math.round(((768 - y) * height) / 768) };
}

/// Sends a CDP touch event, then waits until the game has run a frame with
/// it. `points`: for touchStart and touchMove every finger down after it
/// (one left out stays down); for touchEnd the fingers that lift ([]: all).
export async function touchFrame(page, cdp, type, points) {
  const sent = cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  await gameFrame(page);
  await sent;
}

/// Waits until the game has run a frame.
export const gameFrame = (page) => page.evaluate(() => new Promise((done) => {
  const t0 = Module._tl_now();
  const check = () => (Module._tl_now() > t0 ? done() : requestAnimationFrame(check));
  requestAnimationFrame(check);
}));

/// Waits until the game's clock has gone on `seconds`.
export async function waitGameClock(page, seconds) {
  const until = (await gameClock(page)) + seconds;
  await page.waitForFunction((u) => Module._tl_now() >= u - 1e-6, until, { polling: 'raf', timeout: 120000 });
}

/// Plays script commands with real touches (CDP Input.dispatchTouchEvent) on a
/// page opened without a script. Waits count on the game's own clock, and each
/// touch gets a frame of its own, as the script says, unless `rubsAtOnce`:
/// then the moves of a rub (moves one after another) are sent all at once,
/// as a finger's moves come faster than a busy page draws, and the page gets
/// one event a frame for several of them. Returns, for each rub sent at once,
/// its moves and the frames the page drew while they were sent.
/// `extraFinger(command)` may return a second design point that touches down
/// and lifts with a tap (two fingers at once).
export async function playByTouch(page, commands, { extraFinger = () => null, rubsAtOnce = false } = {}) {
  const cdp = await page.context().newCDPSession(page);
  const rubs = [];
  const touch = (type, points) => touchFrame(page, cdp, type, points);
  // A touch screen reports nothing for a finger that keeps still: a finger
  // rubbing on one spot wobbles by a pixel.
  let last = null, nudge = 0;
  const at = (values) => {
    const p = toPage(page, values);
    const same = last && p.x === last.x && p.y === last.y;
    last = { ...p };
    nudge = same ? nudge ^ 1 : 0;
    return { x: p.x + nudge, y: p.y, id: 1 };
  };
  let down = false;
  for (let i = 0; i < commands.length; ++i) {
    const c = commands[i];
    if (c.kind === 'wait') {
      await waitGameClock(page, c.values[0]);
      continue;
    }
    if (rubsAtOnce && c.kind === 'move' && commands[i + 1]?.kind === 'move') {
      let j = i;
      while (commands[j]?.kind === 'move') ++j;
      const drawn = () => page.evaluate(() => window.tideluneTestFrames);
      await page.evaluate(() => {
        if (window.tideluneTestFrames !== undefined) return;
        window.tideluneTestFrames = 0;
        const count = () => {
          ++window.tideluneTestFrames;
          requestAnimationFrame(count);
        };
        requestAnimationFrame(count);
      });
      const before = await drawn();
      await Promise.all(commands.slice(i, j).map((m) => cdp.send('Input.dispatchTouchEvent',
                                                                 { type: 'touchMove', touchPoints: [at(m.values)] })));
      rubs.push({ moves: j - i, frames: (await drawn()) - before });
      await gameFrame(page);
      i = j - 1;
      continue;
    }
    const p = at(c.values);
    const extra = extraFinger(c);
    const fingers = extra ? [p, { ...toPage(page, extra), id: 2 }] : [p];
    if (c.kind === 'tap' || c.kind === 'down') {
      await touch('touchStart', fingers);
      down = true;
    }
    if (c.kind === 'move') await touch('touchMove', [p]);
    if (c.kind === 'tap' || c.kind === 'up') {
      await touch('touchEnd', []);
      down = false;
    }
  }
  if (down) await touch('touchEnd', []);
  await cdp.detach();
  return rubs;
}
