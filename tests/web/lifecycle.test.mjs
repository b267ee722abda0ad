// The page over time: what it keeps across a reload, the back keys, being
// hidden and shown, a pack file missing or damaged, and the messages when it
// cannot start.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { changePack, eventsOf, gameClock, nativePack, newPage, openGame, parseLog, playByTouch, runNative,
         runScripted, scriptsDir, siteAndBrowser, tapToPlay, tourScript } from './lib.mjs';

const site = siteAndBrowser();

const hostArgs = (log, method) => parseLog(log).filter((e) => e.event === 'host' && e.method === method).map((e) => e.arg);
const waitSaves = (page, n) => page.waitForFunction((k) => window.tideluneSaves >= k, n, { timeout: 10000 });
const waitGame = async (page, seconds) => {
  const until = (await gameClock(page)) + seconds;
  try {
    await page.waitForFunction((u) => Module._tl_now() >= u, until, { timeout: 60000 });
  } catch (e) {
    const state = await page.evaluate(() => JSON.stringify({ now: Module._tl_now(), href: location.href,
      visible: document.visibilityState, status: window.tideluneStatus, times: window.tideluneTimes }));
    throw new Error(`${e.message}\n  the page: ${state}\n  ${page.lines.slice(-5).join('\n  ')}`);
  }
};

describe('what survives a reload', () => {
  test('the language choice, and a damaged settings file reads as the defaults', async () => {
    const page = await newPage(site.browser);
    try {
      await openGame(page, site.base, 'lang=3&events=1');
      assert.deepEqual(hostArgs(await eventsOf(page), 'call_multilang'), ['3']);
      await waitSaves(page, 1);

      await openGame(page, site.base, 'events=1');  // the same address without the choice
      assert.deepEqual(hostArgs(await eventsOf(page), 'call_multilang'), ['3']);

      // A file cut short in the stored folder: the defaults, then written whole again.
      await page.evaluate(() => new Promise((ok, fail) => {
        Module.FS.writeFile('/data/settings.plist', '<?xml version="1.0"?><plist><dict><key>IsLocalApp');
        Module.FS.syncfs(false, (e) => (e ? fail(e) : ok()));
      }));
      await openGame(page, site.base, 'events=1');
      assert.deepEqual(hostArgs(await eventsOf(page), 'call_multilang'), ['10']);
      await waitSaves(page, 1);
      await openGame(page, site.base, 'events=1');
      const text = await page.evaluate(() => Module.FS.readFile('/data/settings.plist', { encoding: 'utf8' }));
      assert.match(text, /<key>Scale_Ratio<\/key>/);
      assert.doesNotMatch(text, /IsLocalAppLanguage/);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  test('the saved picture, offered to share as a download', async () => {
    const page = await newPage(site.browser);
    try {
      const download = page.waitForEvent('download');
      const log = await runScripted(page, site.base, 'scripts/save-picture.txt');
      assert.ok(log.includes('"event":"picture_saved","path":"/data/Image_Save.png"'), 'no picture saved');
      const shared = await download;
      assert.equal(shared.suggestedFilename(), 'Image_Save.png');
      const size = await page.evaluate(() => Module.FS.stat('/data/Image_Save.png').size);
      assert.ok(size > 1000, `the picture has ${size} bytes`);
      await waitSaves(page, 2);  // the launch's settings, then the picture

      await openGame(page, site.base, '');
      const reloaded = await page.evaluate(() => {
        const bytes = Module.FS.readFile('/data/Image_Save.png');
        return { size: bytes.length, png: String.fromCharCode(...bytes.subarray(1, 4)) };
      });
      assert.deepEqual(reloaded, { size, png: 'PNG' });
    } finally {
      await page.context().close();
    }
  });
});

// The events that say which screen shows and what the host was asked.
const flow = (log) => parseLog(log).filter((e) => e.event === 'scene' || e.event === 'host')
  .map((e) => (e.event === 'scene' ? e.name : `host ${e.method}`));

describe('the back key, as in the desktop player', () => {
  // From the level selection back to the main screen, and there the host's exit prompt.
  const native = flow(runNative(join(scriptsDir, 'back-twice.txt')));
  const keys = [
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['Backspace', (page) => page.keyboard.press('Backspace')],
    ["the browser's back button", (page) => page.goBack()],
  ];
  for (const [name, press] of keys) {
    test(name, async () => {
      const page = await newPage(site.browser, { hasTouch: true });
      try {
        await openGame(page, site.base, 'events=1');
        await playByTouch(page, [{ kind: 'wait', values: [3] }, { kind: 'tap', values: [275, 311] },
                                 { kind: 'wait', values: [4.5] }]);
        await press(page);
        await waitGame(page, 3);
        await press(page);
        await waitGame(page, 1);
        assert.deepEqual(flow(await eventsOf(page)), native);
        assert.ok(native.includes('host getInstance'));
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }
});

describe('hidden and shown, as the desktop window minimised and restored', () => {
  // The events of the app going to the background and of its coming back.
  const around = (log) => {
    const events = parseLog(log);
    const i = events.findIndex((e) => e.event === 'music_pause');
    if (i < 0) return null;
    const pausedAt = events[i].t;
    const j = events.findIndex((e, k) => k > i && e.t > pausedAt);
    const resumedAt = events[j].t;
    const strip = ({ t, ...rest }) => rest;
    return { paused: events.filter((e) => e.t === pausedAt).map(strip),
             resumed: events.filter((e) => e.t === resumedAt).map(strip) };
  };
  const native = around(runNative(join(scriptsDir, 'pause-resume.txt')));

  // Headless Chromium keeps every page visible: the test sets what the page
  // reads (document.hidden) and sends the browser's events.
  const ways = [
    ['the tab hidden and shown', (page, hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden)],
    ['the page left and come back to', (page, hidden) => page.evaluate((h) => {
      window.dispatchEvent(new PageTransitionEvent(h ? 'pagehide' : 'pageshow', { persisted: true }));
    }, hidden)],
  ];
  for (const [name, set] of ways) {
    test(name, async () => {
      const page = await newPage(site.browser);
      try {
        await openGame(page, site.base, 'events=1');
        await waitGame(page, 2);
        await set(page, true);
        await page.waitForTimeout(300);
        await set(page, false);
        await waitGame(page, 0.5);
        const web = around(await eventsOf(page));
        assert.ok(native && native.paused.length >= 3, `native pause events: ${JSON.stringify(native)}`);
        assert.deepEqual(web, native);
      } finally {
        await page.context().close();
      }
    });
  }
});

describe('a file missing from the pack: the same asset_missing event, and the game goes on', () => {
  // The title's voice line, and a picture of the main screen.
  for (const missing of ['tidelune.mp3', 'MS_BGObject_1.png']) {
    test(missing, async () => {
      // The native player on a copy of the pack without that file.
      const dir = mkdtempSync(join(tmpdir(), 'tidelune-pack-'));
      for (const name of readdirSync(nativePack))
        if (name !== missing) symlinkSync(join(nativePack, name), join(dir, name));
      const page = await newPage(site.browser);
      try {
        const native = runNative(tourScript, { resources: dir });
        // The parts stay as they are: that file's bytes go somewhere else.
        await changePack(page, { index: (index) => {
          for (const part of index.parts)
            for (const f of part.files) if (f.path === '/pack/' + missing) f.path = '/elsewhere';
          return index;
        } });
        const web = await runScripted(page, site.base, 'tour/tour.txt');
        const lost = parseLog(web).filter((e) => e.event === 'asset_missing');
        assert.deepEqual(lost.map((e) => e.name), [missing]);
        assert.ok(web.includes('"name":"LevelScreen"'), 'the tour did not get to the level selection');
        assert.equal(web, native);
      } finally {
        await page.context().close();
        rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});

// Sound is on from the play picture's tap: a sound the mixer cannot decode
// is reported as the desktop window reports it, once.
test('a sound that cannot be decoded: one asset_missing event, and the game goes on', async () => {
  const damaged = 'water sound.mp3';  // the main screen's water, a loop
  const page = await newPage(site.browser, { hasTouch: true });
  try {
    let found = false;
    await changePack(page, { file: (path, bytes) => {
      if (path !== '/pack/' + damaged) return;
      found = true;
      // A whole WAV header of a short mono sound in a format no decoder knows:
      // it passes the header and length checks, then the mixer cannot decode it.
      bytes.fill(0);
      bytes.write('RIFF', 0, 'latin1');
      bytes.writeUInt32LE(bytes.length - 8, 4);
      bytes.write('WAVEfmt ', 8, 'latin1');
      bytes.writeUInt32LE(16, 16);
      bytes.writeUInt16LE(0x7777, 20);  // the format tag: none
      bytes.writeUInt16LE(1, 22);
      bytes.writeUInt32LE(22050, 24);
      bytes.writeUInt32LE(44100, 28);
      bytes.writeUInt16LE(2, 32);
      bytes.writeUInt16LE(16, 34);
      bytes.write('data', 36, 'latin1');
      bytes.writeUInt32LE(bytes.length - 44, 40);
    } });
    await openGame(page, site.base, 'events=1');
    await waitGame(page, 1);
    assert.ok(found, 'the damaged sound is in the pack');
    const missing = parseLog(await eventsOf(page)).filter((e) => e.event === 'asset_missing');
    assert.deepEqual(missing.map((e) => e.name), [damaged]);
    assert.ok(page.lines.some((l) => l.includes(damaged) && l.includes('cannot be decoded')), 'one line says why');
    const before = await gameClock(page);
    await waitGame(page, 0.5);
    assert.ok((await gameClock(page)) > before, 'the game goes on');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test('WebGL switched off: the game draws through SDL\'s software renderer', async () => {
  const page = await newPage(site.browser);
  try {
    await page.addInitScript(() => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/.test(type) ? null : get.call(this, type, ...rest);
      };
    });
    await openGame(page, site.base, 'script=scripts/main-screen.txt');
    await page.waitForFunction(() => window.tideluneDone);
    assert.ok(page.lines.some((l) => /software renderer/.test(l)), page.lines.join('\n'));
    const pixels = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const g = c.getContext('2d');
      const data = g.getImageData(0, 0, c.width, c.height).data;
      const colours = new Set();
      for (let i = 0; i < data.length; i += 400) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return colours.size;
    });
    assert.ok(pixels > 100, `the canvas has ${pixels} colours`);
  } finally {
    await page.context().close();
  }
});

describe('a clear message when the game cannot start', () => {
  const cases = [
    ['no WebAssembly', (page) => page.addInitScript(() => { delete window.WebAssembly; }), '', /WebAssembly/],
    ['no WebGL interface', (page) => page.addInitScript(() => { delete window.WebGLRenderingContext; }), '',
     /no WebGL/],
    ['a canvas that cannot draw', (page) => page.addInitScript(() => {
      HTMLCanvasElement.prototype.getContext = () => null;
    }), '', /game stopped.*createImageData/],
    ['the pack not there', (page) => page.route('**/pack-*.bin', (r) => r.fulfill({ status: 404, body: 'not found' })), '',
     /pictures and sounds could not be loaded.*404/],
    ['the script not there', async () => {}, 'script=scripts/no-such-script.txt', /script could not be loaded.*404/],
  ];
  for (const [name, prepare, query, message] of cases) {
    test(name, async () => {
      const page = await newPage(site.browser);
      try {
        await prepare(page);
        await page.goto(site.base + (query ? '?' + query : ''));
        const problem = page.locator('#problem');
        // Some problems show at once, others once the play picture is tapped.
        const play = page.locator('#loading .play');
        await Promise.race([problem.waitFor({ timeout: 30000 }), play.waitFor({ timeout: 30000 })]);
        if (!(await problem.isVisible())) await tapToPlay(page);
        await problem.waitFor({ state: 'visible', timeout: 30000 });
        assert.match(await problem.innerText(), message);
        assert.equal(await page.locator('#loading').isVisible(), false);
      } finally {
        await page.context().close();
      }
    });
  }
});
