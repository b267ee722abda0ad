// The same script and seed give the same event log in the browser as in the
// native headless player: compared whole, times included.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { join } from 'node:path';

import { newPage, parseLog, runNative, runScripted, scriptsDir, siteAndBrowser, tourScript } from './lib.mjs';

// The writable folder differs (a temporary one natively, /data on the page):
// the one field that names it reads DATA in both.
function normalized(log, dataDirPattern) {
  return log.replace(dataDirPattern, '"path":"DATA/');
}

function firstDifference(a, b) {
  const x = a.split('\n'), y = b.split('\n');
  for (let i = 0; i < Math.max(x.length, y.length); ++i)
    if (x[i] !== y[i]) return `line ${i + 1}:\n  native: ${x[i]}\n  web:    ${y[i]}`;
  return '';
}

const cases = [
  // name, native script, page URL of the same script, seed, a line the run must reach
  { name: 'menu tour', script: tourScript, url: 'tour/tour.txt', seed: 1, reaches: '"name":"LevelScreen"' },
  { name: 'menu tour, another seed', script: tourScript, url: 'tour/tour.txt', seed: 7, reaches: '"name":"LevelScreen"' },
  { name: 'the bath to its end', script: join(scriptsDir, 'bath.txt'), url: 'scripts/bath.txt', seed: 1,
    reaches: '"name":"HAD FUN IN THE BATH .mp3"' },
  { name: 'the picture saved and shared', script: join(scriptsDir, 'save-picture.txt'),
    url: 'scripts/save-picture.txt', seed: 1, reaches: '"method":"SaveImageAndroidJNI"' },
];

describe('event logs: browser against the native headless player', () => {
  const site = siteAndBrowser();

  for (const c of cases) {
    test(c.name, async () => {
      const native = normalized(runNative(c.script, { seed: c.seed }), /"path":"[^"]*\/data\//g);
      const page = await newPage(site.browser);
      try {
        const web = normalized(await runScripted(page, site.base, c.url, c.seed), /"path":"\/data\//g);
        assert.ok(native.includes(c.reaches), `the native run never got to ${c.reaches}`);
        assert.ok(parseLog(native).length > 10, 'the native log is nearly empty');
        assert.equal(firstDifference(native, web), '', 'the logs differ');
        assert.equal(web, native);
        assert.equal(await page.evaluate(() => window.tideluneStatus), 0);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }
});
