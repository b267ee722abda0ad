// The page around the game: loads the resource pack (with a progress bar) and
// the game, mounts the persisted folder, turns fingers, the mouse, the back
// keys and the page being hidden into the game's input, and carries out the
// game's host calls. Address options (as the desktop player's):
//   ?seed=N  ?lang=N  ?frame=WxH  ?seconds=S
//   ?script=URL  a player script, run with fixed 1/60 s steps as fast as the
//                page allows; window.tideluneDone turns true at its end
//   ?events=1    keep the event log: window.tideluneEvents() returns it as
//                JSON lines
// A page around the game plays the host's part through
// window.tideluneHostCallback(name, text): "ScaleMyView" (leave room on screen,
// text a percentage as the host sends it), "saveShareCallback",
// "isAdColonyAdAvailable", "AdColonyVideoShown".
'use strict';

(function () {
  const query = new URLSearchParams(location.search);
  const scripted = query.has('script');
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const fill = loading.querySelector('.fill');

  // Times (performance.now(), ms since navigation) for the benchmarks.
  const times = { packStart: 0, packEnd: 0, runtimeReady: 0, main: 0, firstFrame: 0, done: 0 };
  window.tideluneTimes = times;
  window.tideluneDone = false;
  window.tideluneStatus = null;
  window.tideluneEvents = () => (game ? Module.UTF8ToString(Module._tl_events()) : '');
  window.tideluneHostCallback = (name, text) => {
    if (!game) return false;
    const args = [String(name), text === undefined || text === null ? null : String(text)];
    return Module.ccall('tl_host_callback', 'number', ['string', 'string'], args) === 1;
  };

  let game = false;  // main has run and the host exists

  function problem(text) {
    loading.hidden = true;
    const p = document.querySelector('#problem p');
    p.textContent = text;
    document.getElementById('problem').hidden = false;
    window.tideluneStatus = 'error';
    window.tideluneError = text;
  }

  // --- what the browser must offer ----------------------------------------
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    problem('This browser cannot run the game: it has no WebAssembly.');
    return;
  }
  // WebGL switched off or missing: the game says so when it cannot make its
  // renderer; a browser without the interface at all is told at once.
  if (typeof WebGLRenderingContext === 'undefined') {
    problem('This browser cannot draw the game: it has no WebGL.');
    return;
  }

  // --- the pack: one bundle of files, listed in pack.json -------------------
  function progress(fraction) {
    fill.style.width = Math.round(Math.max(0, Math.min(1, fraction)) * 100) + '%';
  }

  async function fetchPack() {
    times.packStart = performance.now();
    const index = await fetch('pack.json').then((r) => {
      if (!r.ok) throw new Error('pack.json: ' + r.status + ' ' + r.statusText);
      return r.json();
    });
    const response = await fetch('pack.bin');
    if (!response.ok) throw new Error('pack.bin: ' + response.status + ' ' + response.statusText);
    const bytes = new Uint8Array(index.size);
    let got = 0;
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (got + value.length > bytes.length) throw new Error('pack.bin is larger than pack.json says');
      bytes.set(value, got);
      got += value.length;
      progress(got / bytes.length);
    }
    if (got !== bytes.length) throw new Error('pack.bin is shorter than pack.json says');
    times.packEnd = performance.now();
    return { index, bytes };
  }

  function writePack(pack) {
    let offset = 0;
    for (const f of pack.index.files) {
      const slash = f.path.lastIndexOf('/');
      if (slash > 0) Module.FS.mkdirTree(f.path.slice(0, slash));
      Module.FS.writeFile(f.path, pack.bytes.subarray(offset, offset + f.size), { canOwn: true });
      offset += f.size;
    }
  }

  // --- the persisted folder (IndexedDB) -------------------------------------
  const dataDir = '/data';
  let persisted = false, syncing = false, again = false;

  function mountData() {
    Module.FS.mkdir(dataDir);
    return new Promise((resolve) => {
      try {
        Module.FS.mount(Module.FS.filesystems.IDBFS, {}, dataDir);
      } catch (e) {
        console.warn('tidelune: no persisted folder, settings last until the page closes:', e);
        resolve();
        return;
      }
      Module.FS.syncfs(true, (err) => {
        if (err) console.warn('tidelune: the saved settings could not be read:', err);
        else persisted = true;
        resolve();
      });
    });
  }

  // Writes the folder's changes to IndexedDB; one at a time, the last change
  // always included. window.tideluneSaves counts the writes done.
  window.tideluneSaves = 0;
  function persist() {
    if (!persisted) return;
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.warn('tidelune: the settings could not be saved:', err);
      else window.tideluneSaves += 1;
      if (again) {
        again = false;
        persist();
      }
    });
  }

  // --- the game's host calls --------------------------------------------------
  function offerFile(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function share(path, name) {
    let bytes;
    try {
      bytes = Module.FS.readFile(path);
    } catch (e) {
      console.warn('tidelune: no picture to share at', path);
      return;
    }
    const file = new File([bytes], name, { type: 'image/png' });
    if (navigator.canShare && navigator.canShare({ files: [file] })) {
      navigator.share({ files: [file] }).catch(() => offerFile(bytes, name, 'image/png'));
    } else {
      offerFile(bytes, name, 'image/png');
    }
  }

  const words = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine'];

  // A question a small child cannot answer: three digits written as words.
  function grownUpsGate(then) {
    const gate = document.getElementById('gate');
    const wanted = [];
    while (wanted.length < 3) wanted.push(1 + Math.floor(Math.random() * 9));
    gate.querySelector('.question').textContent =
      'Tap the numbers ' + wanted.map((n) => words[n]).join(', ') + '.';
    const keys = gate.querySelector('.keys');
    keys.textContent = '';
    let typed = 0;
    const close = () => {
      gate.hidden = true;
    };
    for (let n = 1; n <= 9; ++n) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = String(n);
      b.onclick = () => {
        if (n !== wanted[typed]) return close();
        if (++typed === wanted.length) {
          close();
          then();
        }
      };
      keys.appendChild(b);
    }
    gate.querySelector('.close').onclick = close;
    gate.hidden = false;
  }

  function messageBox(title, text) {
    const box = document.getElementById('message');
    box.querySelector('h2').textContent = title;
    box.querySelector('p').textContent = text;
    box.querySelector('.ok').onclick = () => {
      box.hidden = true;
    };
    box.hidden = false;
  }

  const host = {
    call(method, arg, path) {
      switch (method) {
        case 'openURL':
          console.info('tidelune host: link', arg);
          grownUpsGate(() => window.open(arg, '_blank', 'noopener,noreferrer'));
          break;
        case 'SaveImageAndroidJNI':
          console.info('tidelune host: share', path);
          share(path, arg || 'Image_Save.png');
          break;
        case 'showInterstitialAd':
          console.info('tidelune host: advertisement (none shown on the web)');
          break;
        default:
          console.info('tidelune host:', method, arg === null ? '' : arg);
      }
    },
    messageBox(title, text, shown) {
      console.info('tidelune host: message box', JSON.stringify(title), JSON.stringify(text));
      if (shown) messageBox(title, text);
    },
    error: problem,
    firstFrame() {
      times.firstFrame = performance.now();
      loading.hidden = true;
    },
    done(status) {
      times.done = performance.now();
      window.tideluneStatus = status;
      window.tideluneDone = true;
    },
    persist,
    download(path, name) {
      try {
        offerFile(Module.FS.readFile(path), name, 'image/png');
      } catch (e) {
        console.warn('tidelune: no file', path);
      }
    },
  };

  // --- input -------------------------------------------------------------------
  // Points in the canvas's drawing-buffer pixels, origin top-left.
  function point(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    return [(clientX - r.left) * (canvas.width / r.width), (clientY - r.top) * (canvas.height / r.height)];
  }

  let soundOn = false;
  function gesture() {
    if (soundOn) return;
    soundOn = true;
    // Sound failing to start must not cost the touch that started it.
    try {
      Module._tl_unlock_audio();
    } catch (e) {
      console.warn('tidelune: no sound:', e);
    }
  }

  // Each finger is its own touch, numbered from 1; the mouse is touch 0.
  const fingers = new Map();
  let nextFinger = 1;
  function touches(event, phase) {
    event.preventDefault();
    if (!game) return;
    if (phase === 0) gesture();
    let any = false;
    for (const t of event.changedTouches) {
      let id = fingers.get(t.identifier);
      if (phase === 0) {
        id = nextFinger++;
        fingers.set(t.identifier, id);
      } else if (id === undefined) {
        continue;
      } else if (phase >= 2) {
        fingers.delete(t.identifier);
      }
      const [x, y] = point(t.clientX, t.clientY);
      Module._tl_touch_point(id, x, y);
      any = true;
    }
    if (any) Module._tl_touch_set(phase);
  }
  const passive = { passive: false };
  canvas.addEventListener('touchstart', (e) => touches(e, 0), passive);
  canvas.addEventListener('touchmove', (e) => touches(e, 1), passive);
  canvas.addEventListener('touchend', (e) => touches(e, 2), passive);
  canvas.addEventListener('touchcancel', (e) => touches(e, 3), passive);

  let mouseDown = false;
  function mouse(event, phase) {
    if (!game || event.button !== 0 && phase !== 1) return;
    if (phase === 0) {
      if (mouseDown) return;
      mouseDown = true;
      gesture();
    } else if (!mouseDown) {
      return;
    } else if (phase === 2) {
      mouseDown = false;
    }
    event.preventDefault();
    const [x, y] = point(event.clientX, event.clientY);
    Module._tl_touch_point(0, x, y);
    Module._tl_touch_set(phase);
  }
  canvas.addEventListener('mousedown', (e) => mouse(e, 0));
  window.addEventListener('mousemove', (e) => mouse(e, 1));
  window.addEventListener('mouseup', (e) => mouse(e, 2));

  // The back key: Escape, Backspace, and the browser's back button (the page
  // keeps one history entry of its own to catch it).
  function dialogOpen() {
    for (const id of ['gate', 'message']) {
      const d = document.getElementById(id);
      if (!d.hidden) return d;
    }
    return null;
  }
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' && e.key !== 'Backspace') return;
    e.preventDefault();
    if (e.repeat || !game) return;
    const d = dialogOpen();
    if (d) {
      d.hidden = true;
      return;
    }
    gesture();
    Module._tl_back();
  });
  window.addEventListener('popstate', () => {
    history.pushState({ tidelune: true }, '');
    if (!game) return;
    const d = dialogOpen();
    if (d) d.hidden = true;
    else Module._tl_back();
  });

  // Hidden (another tab, the screen off, the page left) is the background.
  let background = false;
  function setBackground(on) {
    if (on === background || !game) return;
    background = on;
    Module._tl_background(on ? 1 : 0);
  }
  document.addEventListener('visibilitychange', () => setBackground(document.hidden));
  window.addEventListener('pagehide', () => {
    setBackground(true);
    persist();
  });
  window.addEventListener('pageshow', () => setBackground(document.hidden));

  // --- start --------------------------------------------------------------------
  function args(scriptPath) {
    const a = ['--resources=/pack', '--data-dir=' + dataDir];
    const valued = { seed: '--seed', lang: '--lang', frame: '--frame-size', seconds: '--seconds' };
    for (const [key, option] of Object.entries(valued)) {
      if (query.has(key)) a.push(option + '=' + query.get(key));
    }
    if (scriptPath) a.push('--script=' + scriptPath);
    if (query.get('events') === '1') a.push('--keep-events');
    return a;
  }

  const packPromise = fetchPack();
  const scriptPromise = scripted
    ? fetch(query.get('script')).then((r) => {
        if (!r.ok) throw new Error('the script ' + query.get('script') + ': ' + r.status + ' ' + r.statusText);
        return r.text();
      })
    : Promise.resolve(null);
  // Nothing is shown until both have come; a failure of one says which.
  packPromise.catch(() => {});
  scriptPromise.catch(() => {});

  const runtimeReady = new Promise((resolve) => {
    window.Module = {
      canvas,
      tideluneHost: host,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onRuntimeInitialized: resolve,
      onAbort: (what) => problem('The game stopped: ' + what),
    };
  });

  // An error nothing caught stops the game's frame loop: say so instead of
  // leaving a frozen picture.
  window.addEventListener('error', (e) => {
    if (window.tideluneStatus !== 'error') problem('The game stopped: ' + (e.message || e.error));
  });

  const loader = document.createElement('script');
  loader.src = 'tidelune.js';
  loader.onerror = () => problem('The game could not be loaded (tidelune.js).');
  document.body.appendChild(loader);

  (async () => {
    await runtimeReady;
    times.runtimeReady = performance.now();
    let pack, script;
    try {
      pack = await packPromise;
    } catch (e) {
      problem('The game\'s pictures and sounds could not be loaded: ' + e.message);
      return;
    }
    try {
      script = await scriptPromise;
    } catch (e) {
      problem('The script could not be loaded: ' + e.message);
      return;
    }
    writePack(pack);
    await mountData();
    let scriptPath = null;
    if (script !== null) {
      scriptPath = '/script.txt';
      Module.FS.writeFile(scriptPath, script);
    }
    history.pushState({ tidelune: true }, '');
    game = true;
    times.main = performance.now();
    const status = Module.callMain(args(scriptPath));
    if (status) game = false;
  })();
})();
