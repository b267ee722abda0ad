// Real touches (CDP touch events, as a touch screen sends them) play the bath
// from the main screen to its closing line, with two fingers at once on the
// shower; the game uses the first finger of a set, as on a phone.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { join } from 'node:path';

import { eventsOf, newPage, openGame, parseLog, playByTouch, readScript, scriptsDir, siteAndBrowser } from './lib.mjs';

const site = siteAndBrowser();

test('the bath played by touch, with two fingers on the shower', async () => {
  // Half size: the CPU's WebGL draws the bath's busy frames four times faster.
  const page = await newPage(site.browser, { hasTouch: true, viewport: { width: 512, height: 384 } });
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
    await playByTouch(page, readScript(join(scriptsDir, 'bath.txt')), {
      // A second finger on the tub's rim while the first one turns on the shower.
      extraFinger: (c) => (c.kind === 'tap' && c.values.join(',') === shower ? [300, 560] : null),
    });
    await page.waitForFunction(() => window.tideluneEvents().includes('"name":"HAD FUN IN THE BATH .mp3"'), null,
                               { timeout: 15000 });
    const log = parseLog(await eventsOf(page));
    const scenes = log.filter((e) => e.event === 'scene').map((e) => e.name);
    assert.deepEqual(scenes, ['MainScreen', 'LevelScreen', 'Phase1_SwinmingView']);
    // Every step of the bath spoke: the closing line comes after the last one.
    const sounds = log.filter((e) => e.event === 'sound').map((e) => e.name);
    assert.ok(sounds.includes('HAD FUN IN THE BATH .mp3'));
    assert.equal(await page.evaluate(() => window.mostFingers), 2);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});
