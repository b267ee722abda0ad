// What the page draws: the canvas (SDL's WebGL renderer) and a script's
// screenshot (offered as a download) against the native player's screenshot
// of the same frame.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { compareImages, newPage, runNativeRun, runScripted, scriptsDir, siteAndBrowser } from './lib.mjs';

const site = siteAndBrowser();
let native;
before(() => {
  native = {
    main: runNativeRun(join(scriptsDir, 'main-screen.txt')).shots['main-screen.png'],
    level: runNativeRun(join(scriptsDir, 'level-selection.txt')).shots['level-selection.png'],
  };
});

test('the canvas shows the main screen as the native player draws it', async () => {
  const page = await newPage(site.browser);
  try {
    const download = page.waitForEvent('download');
    await runScripted(page, site.base, 'scripts/main-screen.txt');
    const canvas = await page.locator('#canvas').screenshot();
    const same = await compareImages(page, canvas, native.main);
    // Not blank, and close to the native frame (the GPU's filtering and
    // blending differ a little from the software renderer's).
    assert.ok(same.colours > 200, `the canvas has only ${same.colours} colours`);
    assert.ok(same.mean < 8 && same.off < 0.05, `canvas against native: ${JSON.stringify(same)}`);
    // The comparison tells screens apart: the level selection is far away.
    const other = await compareImages(page, canvas, native.level);
    assert.ok(other.mean > 3 * same.mean && other.off > 0.2, `canvas against another screen: ${JSON.stringify(other)}`);

    // The script's screenshot comes as a download, drawn by the same software
    // renderer as natively.
    const shot = await download;
    assert.equal(shot.suggestedFilename(), 'main-screen.png');
    const bytes = readFileSync(await shot.path());
    const shotVsNative = await compareImages(page, bytes, native.main);
    assert.ok(shotVsNative.mean < 1 && shotVsNative.off < 0.001, `screenshot against native: ${JSON.stringify(shotVsNative)}`);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});
