// Real touches (CDP touch events, as a touch screen sends them): the bath
// played from the main screen to its closing line, with two fingers at once
// on the shower and every move of its rubs reaching the game however few
// frames the page draws meanwhile; and a second finger lifting leaves the
// first finger's tool where it is.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { join } from 'node:path';

import { eventsOf, newPage, openGame, parseLog, playByTouch, readScript, scriptsDir, siteAndBrowser, toPage,
         touchFrame, waitGameClock } from './lib.mjs';

const site = siteAndBrowser();
const bath = readScript(join(scriptsDir, 'bath.txt'));
// Half size: the CPU's WebGL draws the bath's busy frames four times faster.
const small = { hasTouch: true, viewport: { width: 512, height: 384 } };
const sounds = async (page) => parseLog(await eventsOf(page)).filter((e) => e.event === 'sound').map((e) => e.name);

test('the bath played by touch, two fingers on the shower, every rub\'s moves sent faster than the page draws', async () => {
  const page = await newPage(site.browser, small);
  try {
    await openGame(page, site.base, 'events=1');
    // How many fingers the page saw down at once.
    await page.evaluate(() => {
      window.mostFingers = 0;
      document.getElementById('canvas').addEventListener('touchstart', (e) => {
        window.mostFingers = Math.max(window.mostFingers, e.touches.length);
      });
    });
    const shower = '684,692';
    const rubs = await playByTouch(page, bath, {
      // A second finger on the tub's rim while the first one turns on the shower.
      extraFinger: (c) => (c.kind === 'tap' && c.values.join(',') === shower ? [300, 560] : null),
      // The rubs (the shampoo's 251 moves, the soap's, the towel's) come many
      // to a frame: each step still takes every one of them.
      rubsAtOnce: true,
    });
    assert.deepEqual(rubs.map((r) => r.moves), [251, 251, 502]);
    for (const r of rubs) assert.ok(r.frames < r.moves / 2, `${r.frames} frames for ${r.moves} moves`);
    await page.waitForFunction(() => window.tideluneEvents().includes('"name":"HAD FUN IN THE BATH .mp3"'), null,
                               { timeout: 15000 });
    const log = parseLog(await eventsOf(page));
    const scenes = log.filter((e) => e.event === 'scene').map((e) => e.name);
    assert.deepEqual(scenes, ['MainScreen', 'LevelScreen', 'Phase1_SwinmingView']);
    // Every step of the bath spoke: the closing line comes after the last one.
    assert.ok((await sounds(page)).includes('HAD FUN IN THE BATH .mp3'));
    assert.equal(await page.evaluate(() => window.mostFingers), 2);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

// The script's commands up to the n-th "down" (from 0), and that down's point.
function untilDown(n) {
  let seen = -1;
  const i = bath.findIndex((c) => c.kind === 'down' && ++seen === n);
  return { before: bath.slice(0, i), at: bath[i].values };
}

test('a second finger lifting leaves the colour spray with the finger that carries it', async () => {
  const page = await newPage(site.browser, small);
  try {
    await openGame(page, site.base, 'events=1');
    // The bath up to the colour spray, its second step: held 1.6 s, as the script does.
    const { before, at } = untilDown(0);
    await playByTouch(page, before);
    // What the page saw of the fingers from here on.
    await page.evaluate(() => {
      window.fingers = [];
      for (const type of ['pointerdown', 'pointerup', 'pointercancel'])
        document.getElementById('canvas').addEventListener(type, (e) => window.fingers.push(`${type} ${e.pointerId}`));
    });
    const cdp = await page.context().newCDPSession(page);
    const first = { ...toPage(page, at), id: 1 };
    await touchFrame(page, cdp, 'touchStart', [first]);
    await waitGameClock(page, 1.6);
    // A second finger taps the water elsewhere while the first one holds on.
    const second = { ...toPage(page, [850, 150]), id: 2 };
    await touchFrame(page, cdp, 'touchStart', [first, second]);
    await touchFrame(page, cdp, 'touchEnd', [second]);
    const seen = await page.evaluate(() => window.fingers);
    const [a, b] = seen.map((e) => e.split(' ')[1]);
    assert.deepEqual(seen, [`pointerdown ${a}`, `pointerdown ${b}`, `pointerup ${b}`], 'only the second finger lifted');
    // The first finger carries the spray on to the tub and lets go there.
    await touchFrame(page, cdp, 'touchMove', [{ ...toPage(page, [670, 260]), id: 1 }]);
    await touchFrame(page, cdp, 'touchEnd', []);
    await waitGameClock(page, 1);
    assert.ok((await sounds(page)).includes('color Drop.mp3'), 'the colour went into the tub');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});
