// Figures of the web build (a benchmark: it prints, it asserts nothing). Needs
// scripts/web.sh --build-only, the normal build (the native player and
// bench/web/frame_draw) and the browser tests' npm install (playwright-core).
//
//   node bench/web/web_bench.mjs [--loads N]
//
// Prints, for the built page on localhost in headless Chromium (WebGL on the
// CPU through SwiftShader, as on the test machines):
//   1. the size of the game (tidelune.wasm + tidelune.js) and of the pack's
//      parts, raw and as sent (brotli or gzip where that pays);
//   2. a first visit and a repeat visit (the service worker keeping the site):
//      bytes the server sent, time from navigation to the first drawn frame
//      and to Play accepted (the main screen's play button taken, tapped as
//      soon as the play picture shows and then every 100 ms), on localhost and
//      on 10 and 20 Mbit/s lines with 40 ms of latency (CDP's network emulation of
//      the page; the worker's own request for the page is not slowed); then a
//      reload with the server stopped: does it play, with the saved language;
//   3. the audio context's state after the play picture's first tap on an
//      emulated tablet and phone, by CDP touches alone, and how the
//      AudioWorklet that plays SDL's sound kept up (against SDL's own
//      ScriptProcessorNode, in a page without AudioWorklet);
//   4. the shampoo's rubs handled per second against moves sent (a finger
//      rubbing at 60 moves a second) at CPU throttling 1 x and 4 x and on a
//      page held to about 10 frames a second, with the frames the page drew
//      meanwhile;
//   5. the frame time of the busiest of several frames of the game, drawn in the
//      page, against the native renderers drawing the same frame in this run;
//   6. simulated seconds per wall second of the scripted mode (the bath played
//      to its end, from the first frame on), against the native headless player.
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { eventsOf, launchBrowser, newPage, openGame, parseLog, playByTouch, readScript, repo, runNative,
         scriptsDir, serveSite, site, startServer, tapToPlay, toPage, touchFrame, waitGameClock }
  from '../../tests/web/lib.mjs';

const argv = process.argv.slice(2);
const loads = argv[0] === '--loads' ? Number(argv[1]) : 3;
const frameDraw = join(repo, 'build/normal/bench/web/frame_draw');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(0)} ms`;
const mb = (n) => `${(n / 1e6).toFixed(2)} MB`;
const kb = (n) => `${(n / 1e3).toFixed(1)} KB`;

// --- 1. size -------------------------------------------------------------------------
const sizeOf = (name) => {
  const raw = readFileSync(join(site, name)).length;
  // As a browser that takes brotli gets it (the server's choice: .br, else .gz, else as it is).
  for (const ext of ['.br', '.gz']) {
    try {
      return { raw, sent: readFileSync(join(site, name + ext)).length };
    } catch { /* not made: it did not pay */ }
  }
  return { raw, sent: raw };
};
const names = readdirSync(site);
console.log('== size of the game and the pack (raw, as sent)');
let game = { raw: 0, sent: 0 };
for (const pattern of [/^tidelune\.[0-9a-f]+\.wasm$/, /^tidelune\.[0-9a-f]+\.js$/]) {
  const name = names.find((n) => pattern.test(n));
  const z = sizeOf(name);
  game = { raw: game.raw + z.raw, sent: game.sent + z.sent };
  console.log(`  ${name.padEnd(34)} ${mb(z.raw)} raw, ${mb(z.sent)} sent`);
}
console.log(`  the game together                  ${mb(game.raw)} raw, ${mb(game.sent)} sent (goal <= 2 MB)`);
const index = JSON.parse(readFileSync(join(site, names.find((n) => /^pack\.[0-9a-f]+\.json$/.test(n))), 'utf8'));
let pack = { raw: 0, sent: 0 };
for (const part of index.parts) {
  const z = sizeOf(part.url);
  pack = { raw: pack.raw + z.raw, sent: pack.sent + z.sent };
  console.log(`  pack part ${part.name.padEnd(24)} ${String(part.files.length).padStart(4)} files, ${mb(z.raw)} raw,` +
              ` ${mb(z.sent)} sent`);
}
console.log(`  the pack together                  ${mb(pack.raw)} raw, ${mb(pack.sent)} sent`);

const browser = await launchBrowser();

// --- 2. visits -------------------------------------------------------------------------
// The time (ms since navigation, as the page counts) when the main screen
// took its play button: tapped every 100 ms from the play picture's tap on.
async function visit(page, url, query) {
  await page.goto(url + '?' + query);
  await tapToPlay(page);
  const cdp = await page.context().newCDPSession(page);
  const play = toPage(page, [275, 311]);
  for (;;) {
    const at = await page.evaluate(() => performance.now());
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [play] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForTimeout(100);
    const taken = await page.evaluate(() => window.tideluneEvents().includes('"method":"hideMore"'));
    if (taken) {
      const t = await page.evaluate(() => window.tideluneTimes);
      await cdp.detach();
      return { firstFrame: t.firstFrame, play: at };
    }
    if (at > 120000) throw new Error('the play button was never taken');
  }
}
const lines = [['localhost', null], ['10 Mbit/s, 40 ms', { latency: 40, downloadThroughput: 1.25e6, uploadThroughput: 1.25e6 }],
  ['20 Mbit/s, 40 ms', { latency: 40, downloadThroughput: 2.5e6, uploadThroughput: 2.5e6 }]];
console.log(`\n== first and repeat visits (median of ${loads}; goals: repeat < 100 KB and first frame < 1 s;` +
            ' first visit Play accepted < 4 s on the slow line)');
for (const [name, network] of lines) {
  const rows = { first: [], repeat: [] };
  let offline = null;
  for (let i = 0; i < loads; ++i) {
    const served = await serveSite();
    const page = await newPage(browser, { hasTouch: true });
    const cdp = await page.context().newCDPSession(page);
    if (network) await cdp.send('Network.emulateNetworkConditions', { offline: false, ...network });
    for (const kind of ['first', 'repeat']) {
      served.sent.length = 0;
      const r = await visit(page, served.url, kind === 'first' ? 'lang=3&events=1' : 'events=1');
      // Everything the visit brings, the whole pack and the service worker's keeping included.
      await page.waitForFunction(() => window.tideluneOffline && window.tideluneSaves >= 1, null, { timeout: 120000 });
      await page.waitForTimeout(500);
      rows[kind].push({ ...r, bytes: served.sent.reduce((a, x) => a + x.bytes, 0), requests: served.sent.length });
    }
    if (i === 0) {
      await served.stop();
      await page.goto(served.url + '?events=1');
      await tapToPlay(page);
      await page.waitForFunction(() => window.tideluneTimes.firstFrame > 0, null, { timeout: 30000 });
      await waitGameClock(page, 1);
      const log = parseLog(await eventsOf(page));
      offline = { plays: log.some((e) => e.event === 'scene' && e.name === 'MainScreen'),
                  lang: log.find((e) => e.event === 'host' && e.method === 'call_multilang')?.arg,
                  firstFrame: await page.evaluate(() => window.tideluneTimes.firstFrame) };
    }
    await page.context().close();
    await served.stop();
  }
  for (const kind of ['first', 'repeat']) {
    const r = rows[kind];
    console.log(`  ${name.padEnd(17)} ${kind.padEnd(6)} visit: ${kb(median(r.map((x) => x.bytes))).padStart(10)} sent in` +
                ` ${median(r.map((x) => x.requests))} responses; first frame ${ms(median(r.map((x) => x.firstFrame)))},` +
                ` Play accepted ${ms(median(r.map((x) => x.play)))}`);
  }
  console.log(`  ${name.padEnd(17)} reload with the server stopped: ${offline.plays ? 'plays' : 'DOES NOT PLAY'},` +
              ` language ${offline.lang} (3 was chosen), first frame ${ms(offline.firstFrame)}`);
}

// --- 3. the first tap --------------------------------------------------------------------
console.log('\n== the audio context after the play picture\'s first tap (CDP touches only; phones\' autoplay rule),' +
            ' and the sound run dry (the page busy past what was held ahead) through the worklet and, for' +
            ' comparison, through SDL\'s ScriptProcessorNode');
// In a page without AudioWorklet, SDL's node counted: from the time its
// first buffer was to play to the end of its last, what no buffer filled
// was silence.
function countScriptProcessor() {
  delete window.AudioWorkletNode;
  const make = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (size, inputs, outputs) {
    const node = make.call(this, size, inputs, outputs);
    const count = window.tideluneNode = { frames: 0, first: null, last: null, rate: this.sampleRate,
                                          get dry() { return Math.max(0, this.last - this.first + size / this.rate - this.frames / this.rate); } };
    let handler = null;
    Object.defineProperty(node, 'onaudioprocess', { set(f) { handler = f; }, get() { return handler; } });
    node.addEventListener('audioprocess', (e) => {
      count.first ??= e.playbackTime;
      count.last = e.playbackTime;
      count.frames += size;
      if (handler) handler(e);
    });
    return node;
  };
}
const tablet = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const phone = { viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
for (const [name, device, worklet] of [['tablet 1280 x 800', tablet, true], ['phone 915 x 412', phone, true],
                                       ['tablet 1280 x 800', tablet, false], ['phone 915 x 412', phone, false]]) {
  const { server, url } = await startServer();
  const page = await newPage(browser, device);
  if (!worklet) await page.addInitScript(countScriptProcessor);
  await page.goto(url + '?events=1');
  await page.waitForLoadState('load');
  await page.touchscreen.tap(device.viewport.width / 2, device.viewport.height / 2 - 10);
  await page.waitForTimeout(5000);
  const state = await page.evaluate(() => ({ state: Module.SDL2?.audioContext?.state,
    played: Module.SDL2?.audioContext?.currentTime, clock: Module._tl_now(),
    title: window.tideluneEvents().includes('"name":"tidelune.mp3"'), output: window.tideluneAudio,
    node: window.tideluneNode && { frames: window.tideluneNode.frames, dry: window.tideluneNode.dry }, rate: Module.SDL2?.audioContext?.sampleRate }));
  const o = state.output;
  const through = o.path === 'worklet'
    ? `the worklet: ${(o.played / state.rate).toFixed(2)} s of sound, ${(o.starved / state.rate).toFixed(2)} s run dry,` +
      ` ${o.keep} buffers held ahead at the end`
    : `SDL's node: ${(state.node.frames / state.rate).toFixed(2)} s of sound, ${state.node.dry.toFixed(2)} s run dry`;
  console.log(`  ${name.padEnd(18)} ${state.state} (played ${state.played?.toFixed(2)} s in ${state.clock.toFixed(2)} s` +
              ` of game; the title voice ${state.title ? 'started' : 'not started'}); ${through}`);
  await page.context().close();
  server.close();
}

// --- 4. rubs ----------------------------------------------------------------------------------
console.log('\n== the shampoo\'s 251 rubs, a finger rubbing at 60 moves a second, the page at 1024 x 768' +
            ' (rubs handled per second against moves sent)');
{
  const bath = readScript(join(scriptsDir, 'bath.txt'));
  let downs = -1;
  const shampoo = bath.findIndex((c) => c.kind === 'down' && ++downs === 2);
  // CPU throttling slows the page's script, not the browser's drawing (the
  // GPU process): a page held to about 10 frames a second (90 ms of work each
  // frame) is a slow tablet for sure. The last: the page as it was, one move
  // a frame (no coalesced moves).
  for (const [name, rate, busy, coalesced] of [
    ['CPU 1 x', 1, 0, true], ['CPU 4 x', 4, 0, true], ['about 10 frames a second', 1, 90, true],
    ['about 10 frames a second, one move a frame (as before)', 1, 90, false]]) {
    const { server, url } = await startServer();
    const page = await newPage(browser, { hasTouch: true });
    if (!coalesced) await page.addInitScript(() => { delete PointerEvent.prototype.getCoalescedEvents; });
    if (busy) {
      await page.addInitScript((ms) => {
        const work = () => {
          const until = performance.now() + ms;
          while (performance.now() < until);
          requestAnimationFrame(work);
        };
        requestAnimationFrame(work);
      }, busy);
    }
    await openGame(page, url, 'events=1');
    await playByTouch(page, bath.slice(0, shampoo));
    const cdp = await page.context().newCDPSession(page);
    await touchFrame(page, cdp, 'touchStart', [toPage(page, bath[shampoo].values)]);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.evaluate(() => {
      window.drawn = 0;
      window.foamed = 0;
      const count = () => {
        ++window.drawn;
        if (!window.foamed && window.tideluneEvents().includes('WONDERFUL SHAMPOO')) window.foamed = performance.now();
        requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
    });
    // Moves at 60 a second until the hair has foamed (251 rubs taken), at most 40 s.
    const hair = toPage(page, [790, 470]);
    const start = await page.evaluate(() => performance.now());
    const sent = [];
    const t0 = Date.now();
    let moves = 0;
    while (moves < 2400) {
      sent.push(cdp.send('Input.dispatchTouchEvent',
                         { type: 'touchMove', touchPoints: [{ x: hair.x + (moves % 2), y: hair.y }] }));
      ++moves;
      if (moves >= 251 && moves % 15 === 0 && await page.evaluate(() => window.foamed > 0)) break;
      const due = t0 + (moves * 1000) / 60;
      await new Promise((ok) => setTimeout(ok, Math.max(0, due - Date.now())));
    }
    const sendSeconds = (Date.now() - t0) / 1000;
    await Promise.all(sent);
    await page.waitForFunction(() => window.foamed > 0, null, { timeout: 5000, polling: 100 }).catch(() => {});
    const r = await page.evaluate((s) => ({ foamed: window.foamed ? (window.foamed - s) / 1000 : null,
                                            drawn: window.drawn, now: (performance.now() - s) / 1000 }), start);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    const fps = r.drawn / (r.foamed ?? r.now);
    console.log(`  ${name}: moves sent ` +
                `${(moves / sendSeconds).toFixed(1)}/s; ` +
                (r.foamed ? `251 rubs in ${r.foamed.toFixed(2)} s, ${(251 / r.foamed).toFixed(1)} handled/s`
                          : `the hair never foamed in ${r.now.toFixed(1)} s`) +
                `; the page drew ${fps.toFixed(1)} frames/s`);
    await page.context().close();
    server.close();
  }
}

const { server, url } = await startServer();

// --- 5. frame time -----------------------------------------------------------------------
// Frames along the way: the menus, and the bath from its first steps to its
// closing celebration.
const frames = [
  ['main screen', 'main-screen.txt', 3],
  ['level selection', 'level-selection.txt', 7.5],
  ['bath, tub filling', 'bath.txt', 14],
  ['bath, colour spray', 'bath.txt', 20.5],
  ['bath, shampoo foam', 'bath.txt', 28],
  ['bath, soap and shower', 'bath.txt', 45],
  ['bath, closing celebration', 'bath.txt', 57],
];
const drawFrames = 60;
const hasXvfb = spawnSync('sh', ['-c', 'command -v xvfb-run'], { encoding: 'utf8' }).status === 0;
console.log(`\n== frame time: one frame drawn ${drawFrames} times at 1024 x 768, the page (WebGL) against native` +
            ` (software renderer${hasXvfb ? ', and the window renderer under Xvfb' : ''})`);
const results = [];
for (const [name, script, seconds] of frames) {
  const page = await newPage(browser);
  await openGame(page, url, `script=scripts/${script}&seconds=${seconds}`);
  await page.waitForFunction(() => window.tideluneDone, null, { timeout: 120000 });
  const web = await page.evaluate((n) => Module._tl_time_draws(n), drawFrames);
  await page.context().close();
  const args = ['--script', join(scriptsDir, script), '--seconds', String(seconds), '--frames', String(drawFrames)];
  const cmd = hasXvfb ? ['xvfb-run', ['-a', frameDraw, ...args]] : [frameDraw, args];
  const r = spawnSync(cmd[0], cmd[1], { encoding: 'utf8' });
  const native = r.status === 0 ? JSON.parse(r.stdout.trim().split('\n').pop()) : null;
  results.push({ name, web, native });
  const nativeText = native
    ? `native software ${ms(native.software_ms)}` + (native.window_ms !== null ? `, window ${ms(native.window_ms)}` : '')
    : `native failed: ${r.stderr.trim().split('\n').pop()}`;
  console.log(`  ${name.padEnd(26)} page ${ms(web)}   ${nativeText}`);
}
const busiest = results.reduce((a, b) => (b.web > a.web ? b : a));
console.log(`  busiest in the page: ${busiest.name}, ${ms(busiest.web)} a frame` +
            (busiest.native ? ` (native software ${ms(busiest.native.software_ms)}` +
             (busiest.native.window_ms !== null ? `, window ${ms(busiest.native.window_ms)})` : ')') : ''));

// --- 6. scripted mode speed ------------------------------------------------------------
console.log('\n== scripted mode: the bath played to its end (simulated seconds per wall second; goal >= 200)');
const speeds = [];
let simulated = 0;
for (let i = 0; i < loads; ++i) {
  const page = await newPage(browser);
  await openGame(page, url, 'script=scripts/bath.txt');
  await page.waitForFunction(() => window.tideluneDone, null, { timeout: 120000 });
  // From its first frame (the launch's loading done) to its end.
  const run = await page.evaluate(() => ({
    simulated: Module._tl_now(), wall: (window.tideluneTimes.done - window.tideluneTimes.firstFrame) / 1000 }));
  simulated = run.simulated;
  speeds.push(run.simulated / run.wall);
  await page.context().close();
}
const nativeStart = process.hrtime.bigint();
runNative(join(scriptsDir, 'bath.txt'));
const nativeWall = Number(process.hrtime.bigint() - nativeStart) / 1e9;
console.log(`  page   ${median(speeds).toFixed(0)} x real time (median of ${loads}; ${speeds.map((s) => s.toFixed(0)).join(', ')})`);
console.log(`  native headless player, whole process: ${(simulated / nativeWall).toFixed(0)} x real time`);

await browser.close();
server.close();
