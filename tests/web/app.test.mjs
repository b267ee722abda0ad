// The page as an app a parent puts on a tablet: sound from the play
// picture's tap (by CDP touches alone), the rotate picture while upright,
// installable and kept for offline play, the main screen's "Quit?", no
// browser gesture over any cover or dialog, and stored records that are not
// what the page wrote dropped without stopping the game.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { serve } from '../../platform/web/tools/serve.mjs';
import { eventsOf, gameClock, launchBrowser, nativePack, newPage, openGame, parseLog, playByTouch, repo, serveSite,
         site as siteDir, siteAndBrowser, tapToPlay, toPage, touchFrame } from './lib.mjs';

const site = siteAndBrowser();

const tablet = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const phone = { viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
const upright = { ...phone, viewport: { width: 412, height: 915 } };

const hostArgs = (log, method) => parseLog(log).filter((e) => e.event === 'host' && e.method === method).map((e) => e.arg);
const waitGame = async (page, seconds) => {
  const until = (await gameClock(page)) + seconds;
  await page.waitForFunction((u) => Module._tl_now() >= u, until, { timeout: 60000 });
};

describe('the first tap starts the sound', () => {
  // `path`: what plays SDL's sound; the last case is a browser without AudioWorklet.
  for (const [name, device, path] of [['tablet', tablet, 'worklet'], ['phone', phone, 'worklet'],
                                      ['tablet, no AudioWorklet', tablet, 'script processor']]) {
    test(name, async () => {
      const page = await newPage(site.browser, device);
      try {
        if (path !== 'worklet') await page.addInitScript(() => { delete window.AudioWorkletNode; });
        // Nothing runs in the page before the tap (a script run by the test
        // would count as the user's gesture): the page loads, a finger taps
        // the play picture in the middle, the game plays.
        await page.goto(site.base + '?events=1');
        await page.waitForLoadState('load');
        const { width, height } = device.viewport;
        await page.touchscreen.tap(width / 2, height / 2 - 10);
        await page.waitForTimeout(3000);
        const state = await page.evaluate(() => ({
          audio: Module.SDL2?.audioContext?.state, played: Module.SDL2?.audioContext?.currentTime,
          clock: Module._tl_now(), tap: window.tideluneTimes.tap, output: window.tideluneAudio,
          rate: Module.SDL2?.audioContext?.sampleRate }));
        assert.ok(state.tap > 0, 'the play picture took the tap');
        assert.equal(state.audio, 'running');
        // Running since the game began: its first sounds were heard.
        assert.ok(state.played >= state.clock - 0.3, JSON.stringify(state));
        const sounds = parseLog(await eventsOf(page)).filter((e) => e.event === 'sound').map((e) => e.name);
        assert.ok(sounds.includes('tidelune.mp3'), `the title voice: ${sounds}`);
        assert.equal(state.output.path, path);
        if (path === 'worklet') {
          // The worklet played the game's sound (not silence) most of the time it ran.
          assert.ok(state.output.peak > 0.01, JSON.stringify(state.output));
          assert.ok(state.output.played > 0.5 * state.clock * state.rate, JSON.stringify(state));
        }
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }
});

test('upright: the rotate picture over the paused game; turned on its side, it plays', async () => {
  const page = await newPage(site.browser, upright);
  try {
    await page.goto(site.base + '?events=1');
    await tapToPlay(page);
    const rotate = page.locator('#rotate');
    await rotate.waitFor({ state: 'visible', timeout: 10000 });
    await page.waitForTimeout(500);
    assert.equal(await page.evaluate(() => window.tideluneTimes.main), 0, 'the game waits while upright');

    await page.setViewportSize(phone.viewport);
    await page.waitForFunction(() => window.tideluneTimes.firstFrame > 0, null, { timeout: 30000 });
    assert.equal(await rotate.isVisible(), false);
    await waitGame(page, 2);
    // Exact fit: the canvas is the whole window at the device's pixel ratio.
    const canvas = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    assert.ok(Math.abs(canvas[0] - 915 * 2.625) <= 1 && Math.abs(canvas[1] - 412 * 2.625) <= 1, `the canvas ${canvas}`);

    await page.setViewportSize(upright.viewport);
    await rotate.waitFor({ state: 'visible', timeout: 5000 });
    await page.waitForFunction(() => window.tideluneEvents().includes('"event":"music_pause"'), null, { timeout: 5000 });
    await page.setViewportSize(phone.viewport);
    await rotate.waitFor({ state: 'hidden', timeout: 5000 });
    await page.waitForFunction(() => window.tideluneEvents().includes('"event":"music_resume"'), null, { timeout: 5000 });
    const log = parseLog(await eventsOf(page));
    const paused = log.findIndex((e) => e.event === 'music_pause');
    // Coming back starts the main screen's music again, as after the background.
    assert.ok(log.slice(paused).some((e) => e.event === 'music' && e.name === 'MAIN SCREEN.mp3'));
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

describe('installable, and kept for the next visit and offline play', () => {
  test('the browser finds it installable: manifest, icons, favicon, service worker', async () => {
    // A browser profile of its own: nothing is installable from a private window.
    const profile = mkdtempSync(join(tmpdir(), 'tidelune-profile-'));
    const context = await launchBrowser({ profile });
    const page = context.pages()[0] || await context.newPage();
    page.lines = [];
    page.errors = [];
    try {
      await openGame(page, site.base, '');
      await page.waitForFunction(() => window.tideluneOffline, null, { timeout: 30000 });
      const cdp = await page.context().newCDPSession(page);
      const { errors } = await cdp.send('Page.getAppManifest');
      assert.deepEqual(errors, []);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      // What the manifest says, and every picture it names at its size.
      const manifest = await page.evaluate(async () => {
        const href = document.querySelector('link[rel=manifest]').href;
        const m = await (await fetch(href)).json();
        const size = async (u) => {
          const b = await createImageBitmap(await (await fetch(new URL(u, href))).blob());
          return `${b.width}x${b.height}`;
        };
        const icons = [];
        for (const i of m.icons) icons.push({ sizes: i.sizes, purpose: i.purpose, actual: await size(i.src) });
        const favicon = await size(document.querySelector('link[rel=icon][sizes="32x32"]').href);
        return { ...m, icons, favicon };
      });
      assert.equal(manifest.display, 'fullscreen');
      assert.equal(manifest.orientation, 'landscape');
      assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
      assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
      for (const i of manifest.icons) assert.equal(i.actual, i.sizes);
      assert.deepEqual(manifest.icons.map((i) => `${i.sizes} ${i.purpose}`).sort(),
                       ['192x192 any', '192x192 maskable', '512x512 any', '512x512 maskable']);
      assert.equal(manifest.favicon, '32x32');
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  test('a second visit takes nothing large from the network; with the server stopped it plays, settings kept', async () => {
    const served = await serveSite();
    const browser = await launchBrowser();
    const page = await newPage(browser);
    try {
      await openGame(page, served.url, 'lang=3&events=1');
      await page.waitForFunction(() => window.tideluneOffline && window.tideluneSaves >= 1, null, { timeout: 30000 });

      // What the second visit asks of the server: the page, checked.
      served.sent.length = 0;
      const kept = [];
      page.on('response', (r) => r.fromServiceWorker() && kept.push(r.url()));
      await openGame(page, served.url, 'events=1');
      const bytes = served.sent.reduce((a, s) => a + s.bytes, 0);
      assert.ok(bytes < 100e3, `${bytes} bytes sent: ${JSON.stringify(served.sent)}`);
      assert.deepEqual(served.sent.filter((s) => /\.(wasm|bin)$/.test(s.path)), []);
      for (const kind of [/tidelune\.[0-9a-f]+\.wasm$/, /pack-MainScreen\.[0-9a-f]+\.bin$/])
        assert.ok(kept.some((u) => kind.test(u)), `${kind} from the service worker`);

      await served.stop();
      await openGame(page, served.url, 'events=1');
      await waitGame(page, 1.5);
      assert.deepEqual(hostArgs(await eventsOf(page), 'call_multilang'), ['3']);
      assert.ok((await eventsOf(page)).includes('"name":"MainScreen"'));
      assert.deepEqual(page.errors, []);
    } finally {
      await browser.close();
      await served.stop();
    }
  });

  test('a new build replaces what the worker kept: its page at once, nothing of the old build left', async (t) => {
    // The next build: the same game and pack, a page script that says so,
    // made by make-site into a folder of its own (from a copy of this build,
    // so nothing is compressed or played again).
    const dir = mkdtempSync(join(tmpdir(), 'tidelune-next-build-'));
    t.after(() => rmSync(dir, { recursive: true, force: true }));
    const next = join(dir, 'site'), pageDir = join(dir, 'page'), link = join(dir, 'served');
    cpSync(siteDir, next, { recursive: true });
    cpSync(join(siteDir, '../screens.json'), join(dir, 'screens.json'));
    cpSync(join(repo, 'platform/web/site'), pageDir, { recursive: true });
    appendFileSync(join(pageDir, 'page.js'), "\nwindow.tideluneBuild = 'next';\n");
    const index = JSON.parse(readFileSync(join(siteDir, readdirSync(siteDir).find((n) => /^pack\.[0-9a-f]+\.json$/.test(n)))));
    const fonts = [...new Set(index.parts.flatMap((p) => p.files.map((f) => f.path)).filter((f) => !f.startsWith('/pack/')))];
    const made = spawnSync('node', [join(repo, 'platform/web/tools/make-site.mjs'), '--out', next,
      '--game', join(siteDir, '../game'), '--page', pageDir, '--art', join(repo, 'resources/art/web'),
      '--pack', nativePack, '--screens', join(repo, 'build/normal/platform/web/tl_web_screen_files'),
      ...fonts.flatMap((f) => ['--font', f])], { encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    const version = (folder) => readFileSync(join(folder, readdirSync(folder).find((n) => /^sw\.[0-9a-f]+\.js$/.test(n))),
                                             'utf8').match(/"version":\s*"([0-9a-f]+)"/)[1];
    assert.notEqual(version(next), version(siteDir));

    // One address; what it serves is this build, then the next.
    symlinkSync(siteDir, link);
    const { server, url } = await serve({ '/': link }, { port: 0 });
    const stop = () => new Promise((ok) => {
      server.close(() => ok());
      server.closeAllConnections();
    });
    const browser = await launchBrowser();
    const page = await newPage(browser);
    const kept = () => page.evaluate(() => caches.keys());
    try {
      await openGame(page, url, 'events=1');
      await page.waitForFunction(() => window.tideluneOffline, null, { timeout: 30000 });
      assert.deepEqual(await kept(), ['tidelune-' + version(siteDir)]);

      rmSync(link);
      symlinkSync(next, link);
      await openGame(page, url, 'events=1');
      assert.equal(await page.evaluate(() => window.tideluneBuild), 'next', 'the new page at once');
      // The new worker keeps the new build and drops the old one.
      for (let waited = 0; JSON.stringify(await kept()) !== JSON.stringify(['tidelune-' + version(next)]); waited += 200) {
        assert.ok(waited < 30000, `still kept: ${await kept()}` + page.lines.filter((l) => l.includes('tidelune')).join('\n'));
        await page.waitForTimeout(200);
      }

      await stop();
      await openGame(page, url, 'events=1');
      assert.equal(await page.evaluate(() => window.tideluneBuild), 'next', 'offline: the new build');
      await waitGame(page, 1);
      assert.ok((await eventsOf(page)).includes('"name":"MainScreen"'));
      assert.deepEqual(page.errors, []);
    } finally {
      await browser.close();
      await stop();
    }
  });

  test('hashed files are kept for a year, the page checked every visit', async () => {
    const get = async (path) => {
      const r = await fetch(new URL(path, site.base), { headers: { 'Accept-Encoding': 'gzip' } });
      await r.arrayBuffer();
      return r;
    };
    const page = await get('');
    assert.equal(page.headers.get('cache-control'), 'no-cache');
    const html = await (await fetch(site.base)).text();
    for (const name of [/tidelune\.[0-9a-f]{12}\.wasm/, /sw\.[0-9a-f]{12}\.js/].map((n) => html.match(n)[0])) {
      const r = await get(name);
      assert.equal(r.headers.get('cache-control'), 'public, max-age=31536000, immutable', name);
      assert.equal(r.headers.get('content-encoding'), 'gzip', name);
    }
    // Unchanged, the page costs a "304 Not Modified".
    const again = await fetch(site.base, { headers: { 'If-None-Match': page.headers.get('etag') } });
    assert.equal(again.status, 304);
  });

  test('the game and the pack\'s parts sent compressed as the browser takes it, the same bytes unpacked', async () => {
    const html = await (await fetch(site.base)).text();
    const index = await (await fetch(new URL(html.match(/pack\.[0-9a-f]{12}\.json/)[0], site.base))).json();
    const wasm = html.match(/tidelune\.[0-9a-f]{12}\.wasm/)[0];
    const main = index.parts[index.screens.MainScreen[0]].url;
    // [what the browser takes, what is sent]
    for (const [accepts, coding] of [['gzip, deflate, br, zstd', 'br'], ['gzip', 'gzip'], ['identity', null]]) {
      for (const name of [wasm, main]) {
        const raw = readFileSync(join(siteDir, name));
        const r = await fetch(new URL(name, site.base), { headers: { 'Accept-Encoding': accepts } });
        const body = Buffer.from(await r.arrayBuffer());
        assert.equal(r.headers.get('content-encoding'), coding, `${name} for ${accepts}`);
        assert.ok(body.equals(raw), `${name} for ${accepts}: ${body.length} bytes unpacked, ${raw.length} in the site`);
      }
    }
  });
});

test('screen by screen: the main screen plays before the rest has come; the bath waits for its part under the loading bar', async () => {
  const page = await newPage(site.browser, { hasTouch: true });
  try {
    // The bath's part of the pack comes only when the test lets it.
    let release;
    const held = new Promise((ok) => {
      release = ok;
    });
    await page.route('**/pack-Phase1_SwinmingView.*.bin', async (route) => {
      await held;
      await route.continue();
    });
    await openGame(page, site.base, 'events=1');
    // Play on the main screen, then the bath's card.
    await playByTouch(page, [{ kind: 'wait', values: [3] }, { kind: 'tap', values: [275, 311] },
                             { kind: 'wait', values: [4.5] }]);
    assert.ok((await eventsOf(page)).includes('"name":"LevelScreen"'), 'play on the main screen');
    const cdp = await page.context().newCDPSession(page);
    await touchFrame(page, cdp, 'touchStart', [toPage(page, [512, 435])]);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const bar = page.locator('#loading.over-game');
    await bar.waitFor({ state: 'visible', timeout: 5000 });
    const t = await gameClock(page);
    await page.waitForTimeout(600);
    assert.equal(await gameClock(page), t, 'the game stands still');
    assert.ok(!(await eventsOf(page)).includes('"name":"Phase1_SwinmingView"'));

    release();
    await page.waitForFunction(() => window.tideluneEvents().includes('"name":"Phase1_SwinmingView"'), null,
                               { timeout: 15000 });
    await waitGame(page, 2);
    assert.equal(await bar.isVisible(), false);
    assert.deepEqual(parseLog(await eventsOf(page)).filter((e) => e.event === 'asset_missing'), []);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

describe('the main screen\'s back key asks "Quit?"', () => {
  // The visitor came from another page, then opened the game.
  async function onMainScreen(page) {
    await page.goto(site.base + 'scripts/back-twice.txt');
    await openGame(page, site.base, 'events=1');
    await waitGame(page, 2.5);
  }
  test('keep playing stays; quit goes back to where the visitor came from', async () => {
    const page = await newPage(site.browser);
    try {
      await onMainScreen(page);
      const quit = page.locator('#quit');
      await page.keyboard.press('Escape');
      await quit.waitFor({ state: 'visible', timeout: 5000 });
      assert.equal(await quit.locator('h2').innerText(), 'Quit?');
      await quit.locator('.keep').click();
      await quit.waitFor({ state: 'hidden' });
      const t = await gameClock(page);
      await page.waitForFunction((t0) => Module._tl_now() > t0 + 0.5, t);

      await page.keyboard.press('Escape');
      await quit.waitFor({ state: 'visible', timeout: 5000 });
      await quit.locator('.quit').click();
      await page.waitForURL(/scripts\/back-twice\.txt$/, { timeout: 5000 });
    } finally {
      await page.context().close();
    }
  });
  test('the back key again keeps playing', async () => {
    const page = await newPage(site.browser);
    try {
      await onMainScreen(page);
      await page.goBack();
      await page.locator('#quit').waitFor({ state: 'visible', timeout: 5000 });
      await page.goBack();
      await page.locator('#quit').waitFor({ state: 'hidden', timeout: 5000 });
      assert.equal(new URL(page.url()).pathname, '/');
      const t = await gameClock(page);
      await page.waitForFunction((t0) => Module._tl_now() > t0 + 0.5, t);
    } finally {
      await page.context().close();
    }
  });
});

test('no browser gesture over the covers and dialogs: a drag is never taken for a scroll', async () => {
  const page = await newPage(site.browser, tablet);
  try {
    // The browser taking a drag over a surface for its own (a scroll, a pull
    // to refresh, a zoom) cancels the page's pointer: count those.
    const counting = () => page.evaluate(() => {
      window.cancels = 0;
      document.addEventListener('pointercancel', () => ++window.cancels, true);
    });
    const cdp = await page.context().newCDPSession(page);
    const drag = async () => {
      const before = await page.evaluate(() => window.cancels);
      for (const [type, y] of [['touchStart', 300], ['touchMove', 360], ['touchMove', 480], ['touchMove', 600],
                               ['touchEnd', null]])
        await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: y === null ? [] : [{ x: 200, y }] });
      await page.waitForTimeout(100);
      const after = await page.evaluate(() => ({ cancels: window.cancels, scale: visualViewport.scale, y: scrollY }));
      return { ...after, cancels: after.cancels - before };
    };
    // A control: the same cover on a plain page, where the browser takes the drag.
    await page.setContent('<body style="margin:0;overflow:hidden"><div style="position:fixed;inset:0"></div></body>');
    await counting();
    assert.ok((await drag()).cancels > 0, 'the control: the browser takes a drag over a plain page');

    await page.goto(site.base + '?events=1');
    await page.locator('#loading .play').waitFor();
    await counting();
    const show = (id) => page.evaluate((which) => {
      for (const e of document.querySelectorAll('.cover')) e.hidden = e.id !== which;
    }, id);
    for (const id of ['loading', 'rotate', 'message', 'gate', 'quit']) {
      await show(id);
      assert.deepEqual(await drag(), { cancels: 0, scale: 1, y: 0 }, id);
    }
  } finally {
    await page.context().close();
  }
});

// --- stored records the page did not write --------------------------------------------
describe('a damaged stored record is dropped with one line, and the game plays and saves again', () => {
  // After a visit that chose language 3, each case puts that visit's records
  // back with one record damaged or added; `kept`: the settings file itself is
  // still whole, so the choice stays.
  const cases = [
    ['a time that is not a date', '/data/settings.plist', 'its time is not a date', false],
    ['a file without its bytes', '/data/settings.plist', 'a file without its bytes', false],
    ['numbers for its bytes', '/data/settings.plist', 'a file without its bytes', false],
    ['an odd mode', '/data/settings.plist', 'its mode is neither', false],
    ['a file under a folder not stored', '/data/saved/settings.plist', 'its folder is not stored', true],
    ['a name outside /data', '/pack/MainScreen_Background.png', 'it is outside /data', true],
  ];
  let page, background;
  // The stored records: [key, {timestamp as ms, mode, contents as an array}].
  const readStore = () => page.evaluate(() => new Promise((ok) => {
    const open = indexedDB.open('/data', 21);
    open.onsuccess = () => {
      const store = open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA');
      const keys = store.getAllKeys(), values = store.getAll();
      values.onsuccess = () => {
        open.result.close();
        ok(keys.result.map((k, i) => [k, { date: values.result[i].timestamp instanceof Date,
                                           timestamp: +values.result[i].timestamp, mode: values.result[i].mode,
                                           contents: [...(values.result[i].contents || [])] }]));
      };
    };
  }));
  let good;
  before(async () => {
    page = await newPage(site.browser);
    await openGame(page, site.base, 'lang=3&events=1');
    await page.waitForFunction(() => window.tideluneSaves >= 1);
    background = await page.evaluate(() => Module.FS.stat('/pack/MainScreen_Background.png').size);
    good = await readStore();
  });
  after(() => page?.context().close());

  for (const [name, key, why, kept] of cases) {
    test(name, async () => {
      await page.evaluate(([kind, where, records]) => new Promise((ok, fail) => {
        const open = indexedDB.open('/data', 21);
        open.onerror = fail;
        open.onsuccess = () => {
          const t = open.result.transaction(['FILE_DATA'], 'readwrite');
          const store = t.objectStore('FILE_DATA');
          store.clear();
          for (const [k, v] of records)
            store.put({ timestamp: new Date(v.timestamp), mode: v.mode, contents: new Uint8Array(v.contents) }, k);
          const [, v] = records.find(([k]) => k === '/data/settings.plist');
          const r = { timestamp: new Date(v.timestamp), mode: v.mode, contents: new Uint8Array(v.contents) };
          const damaged = {
            'a time that is not a date': { ...r, timestamp: 'yesterday' },
            'a file without its bytes': { timestamp: r.timestamp, mode: r.mode },
            'numbers for its bytes': { ...r, contents: 42 },
            'an odd mode': { ...r, mode: 0o120777 },
            'a file under a folder not stored': r,
            'a name outside /data': { ...r, contents: new Uint8Array([1, 2, 3]) },
          }[kind];
          store.put(damaged, where);
          t.oncomplete = () => {
            open.result.close();
            ok();
          };
          t.onerror = fail;
        };
      }), [name, key, good]);

      page.lines.length = 0;
      await openGame(page, site.base, 'events=1');
      await waitGame(page, 1);
      const dropped = page.lines.filter((l) => l.includes('stored record'));
      assert.equal(dropped.length, 1, page.lines.join('\n'));
      assert.ok(dropped[0].includes(JSON.stringify(key)) && dropped[0].includes(why), dropped[0]);
      assert.deepEqual(hostArgs(await eventsOf(page), 'call_multilang'), [kept ? '3' : '10']);
      assert.equal(await page.evaluate(() => Module.FS.stat('/pack/MainScreen_Background.png').size), background);
      // Saving works again: the launch's write reaches the store as the page
      // writes it, and nothing else is left there (the next visit is clean).
      await page.waitForFunction(() => window.tideluneSaves >= 1);
      const stored = await readStore();
      assert.deepEqual(stored.map(([k]) => k), ['/data/settings.plist']);
      assert.ok(stored[0][1].date && stored[0][1].contents.length > 100, JSON.stringify(stored[0][1]).slice(0, 200));
      assert.deepEqual(page.errors, []);
    });
  }
});

test('scripts/web.sh says at once when its port is taken, before building anything', async () => {
  const taken = createServer();
  await new Promise((ok) => taken.listen(0, '127.0.0.1', ok));
  try {
    const r = spawnSync(join(repo, 'scripts/web.sh'), ['--port', String(taken.address().port)], { encoding: 'utf8' });
    assert.equal(r.status, 1);
    assert.match(r.stderr, /port \d+ on 127\.0\.0\.1 is in use/);
    // Nothing was built: no build step said it started.
    assert.doesNotMatch(r.stderr, /^web(-deps)?: /m);
  } finally {
    taken.close();
  }
});
