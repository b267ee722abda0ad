// Figures of the web build (a benchmark: it prints, it asserts nothing). Needs
// scripts/web.sh --build-only, the normal build (the native player and
// bench/web/frame_draw) and the browser tests' npm install (playwright-core).
//
//   node bench/web/web_bench.mjs [--loads N]
//
// Prints, for the built page on localhost in headless Chromium (WebGL on the
// CPU through SwiftShader, as on the test machines):
//   1. tidelune.wasm + tidelune.js, raw and gzipped;
//   2. time from navigation to the first drawn frame, with the pack's download
//      and without the time the game waited for it (localhost, and a 20 Mbit/s
//      line with 40 ms of latency);
//   3. the frame time of the busiest of several frames of the game, drawn in the
//      page, against the native renderers drawing the same frame in this run;
//   4. simulated seconds per wall second of the scripted mode (the bath played
//      to its end, from the first frame on), against the native headless player.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchBrowser, newPage, openGame, repo, runNative, scriptsDir, site, startServer }
  from '../../tests/web/lib.mjs';

const argv = process.argv.slice(2);
const loads = argv[0] === '--loads' ? Number(argv[1]) : 5;
const frameDraw = join(repo, 'build/normal/bench/web/frame_draw');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

// --- 1. size -------------------------------------------------------------------------
console.log('== size of the game (tidelune.wasm + tidelune.js)');
let raw = 0, zipped = 0;
for (const f of ['tidelune.wasm', 'tidelune.js']) {
  const bytes = readFileSync(join(site, f));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  zipped += gz;
  console.log(`  ${f.padEnd(14)} ${(bytes.length / 1e6).toFixed(2)} MB raw, ${(gz / 1e6).toFixed(2)} MB gzipped`);
}
console.log(`  together       ${(raw / 1e6).toFixed(2)} MB raw, ${(zipped / 1e6).toFixed(2)} MB gzipped (goal <= 2 MB)`);
const pack = readFileSync(join(site, 'pack.bin'));
console.log(`  (the placeholder pack: ${(pack.length / 1e6).toFixed(1)} MB, ${(gzipSync(pack, { level: 6 }).length / 1e6).toFixed(1)} MB gzipped)`);

const { server, url } = await startServer();
const browser = await launchBrowser();

// --- 2. first frame --------------------------------------------------------------------
async function firstFrames(network) {
  const rows = [];
  for (let i = 0; i < loads; ++i) {
    const page = await newPage(browser);
    if (network) {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Network.emulateNetworkConditions', { offline: false, ...network });
    }
    await openGame(page, url, '');
    const t = await page.evaluate(() => window.tideluneTimes);
    // The game was ready to run at runtimeReady; what it waited after that was the pack.
    const waited = Math.max(0, t.packEnd - t.runtimeReady);
    rows.push({ total: t.firstFrame, withoutPack: t.firstFrame - waited, pack: t.packEnd - t.packStart });
    await page.context().close();
  }
  return { total: median(rows.map((r) => r.total)), withoutPack: median(rows.map((r) => r.withoutPack)),
           pack: median(rows.map((r) => r.pack)) };
}
console.log(`\n== navigation to the first drawn frame (median of ${loads} fresh loads; goal <= 1.5 s without the pack)`);
for (const [name, network] of [['localhost', null],
                               ['20 Mbit/s, 40 ms', { latency: 40, downloadThroughput: 2.5e6, uploadThroughput: 1.25e6 }]]) {
  const f = await firstFrames(network);
  console.log(`  ${name.padEnd(17)} with the pack's download ${ms(f.total)}, without waiting for it ${ms(f.withoutPack)}` +
              ` (the pack took ${ms(f.pack)})`);
}

// --- 3. frame time -----------------------------------------------------------------------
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

// --- 4. scripted mode speed ------------------------------------------------------------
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
