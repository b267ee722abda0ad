// The host's part on the page: the more-apps link behind the grown-ups' gate,
// and the host's callbacks from the page around the game (a message box over
// the canvas).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { eventsOf, gameClock, newPage, openGame, parseLog, playByTouch, siteAndBrowser } from './lib.mjs';

const site = siteAndBrowser();
const moreApps = [965, 700];  // the main screen's more-apps button, design units

// The page with the gate open (the more-apps button tapped).
async function gateOpen(page) {
  await openGame(page, site.base, 'events=1');
  await playByTouch(page, [{ kind: 'wait', values: [3] }, { kind: 'tap', values: moreApps }]);
  await page.locator('#gate').waitFor({ state: 'visible', timeout: 5000 });
  const calls = parseLog(await eventsOf(page)).filter((e) => e.event === 'host' && e.method === 'openURL');
  assert.equal(calls.length, 1);
  return calls[0].arg;
}

const words = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine'];
async function askedDigits(page) {
  const question = await page.locator('#gate .question').innerText();
  const asked = question.match(new RegExp(`\\b(${words.join('|')})\\b`, 'g')) || [];
  assert.equal(asked.length, 3, question);
  return asked.map((w) => words.indexOf(w));
}

describe('the more-apps link behind the grown-ups\' gate', () => {
  test('the digits asked for open the link in a new tab', async () => {
    const page = await newPage(site.browser, { hasTouch: true });
    try {
      const link = await gateOpen(page);
      // What the page asks the browser to open (a browser without an app for
      // the store's scheme opens nothing: that part is the browser's).
      await page.evaluate(() => {
        const open = window.open;
        window.opened = [];
        window.open = (...args) => {
          window.opened.push(args);
          return open.apply(window, args);
        };
      });
      for (const d of await askedDigits(page)) await page.locator('#gate .keys button', { hasText: String(d) }).tap();
      assert.equal(await page.locator('#gate').isVisible(), false);
      assert.deepEqual(await page.evaluate(() => window.opened), [[link, '_blank', 'noopener,noreferrer']]);
    } finally {
      await page.context().close();
    }
  });

  for (const [name, act] of [
    ['a wrong digit closes the gate', async (page) => {
      const first = (await askedDigits(page))[0];
      await page.locator('#gate .keys button', { hasText: String(first === 9 ? 1 : first + 1) }).tap();
    }],
    ['its back button closes it', (page) => page.locator('#gate .close').tap()],
    ['the back key closes it (and only it)', (page) => page.keyboard.press('Escape')],
  ]) {
    test(name, async () => {
      const page = await newPage(site.browser, { hasTouch: true });
      try {
        await gateOpen(page);
        let tabs = 0;
        page.context().on('page', () => ++tabs);
        await act(page);
        await page.locator('#gate').waitFor({ state: 'hidden', timeout: 5000 });
        const t = await gameClock(page);
        await page.waitForFunction((t0) => Module._tl_now() > t0 + 0.5, t);
        assert.equal(tabs, 0);
        // Still the main screen: the back key went to the gate, not the game.
        const log = parseLog(await eventsOf(page));
        assert.deepEqual(log.filter((e) => e.event === 'host' && e.method === 'getInstance'), []);
      } finally {
        await page.context().close();
      }
    });
  }
});

test('a host callback from the page: the message box over the canvas', async () => {
  const page = await newPage(site.browser);
  try {
    await openGame(page, site.base, 'events=1');
    assert.equal(await page.evaluate(() => window.tideluneHostCallback('noSuchCallback')), false);
    assert.equal(await page.evaluate(() => window.tideluneHostCallback('isAdColonyAdAvailable')), true);
    const box = page.locator('#message');
    await box.waitFor({ state: 'visible', timeout: 5000 });
    assert.equal(await box.locator('h2').innerText(), 'AdColony ad Available');
    assert.equal(await box.locator('p').innerText(), 'AdColony ad Available');
    const log = parseLog(await eventsOf(page));
    assert.deepEqual(log.filter((e) => e.event === 'message_box').map(({ t, ...e }) => e),
                     [{ event: 'message_box', title: 'AdColony ad Available', text: 'AdColony ad Available' }]);
    assert.ok(log.some((e) => e.event === 'setting' && e.key === 'isAdColonyAdAvailable' && e.value === true));
    await box.locator('.ok').click();
    await box.waitFor({ state: 'hidden', timeout: 5000 });
  } finally {
    await page.context().close();
  }
});
