// The page around the game: shows the play picture and loads the resource
// pack screen by screen (with a progress bar) and the game; its tap starts
// sound, the full screen and the game. It mounts the persisted folder (read
// defensively), turns fingers, the mouse, the back keys, the page being
// hidden or turned upright into the game's input, carries out the game's host
// calls, plays SDL's sound through an AudioWorklet, and hands the site to its
// service worker for the next visit.
// Address options (as the desktop player's):
//   ?seed=N  ?lang=N  ?frame=WxH  ?seconds=S
//   ?script=URL  a player script, run with fixed 1/60 s steps as fast as the
//                page allows (no play picture, the whole pack first);
//                window.tideluneDone turns true at its end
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
  // The site's names of its files (make-site.mjs writes them on this script's tag).
  const files = { ...document.currentScript.dataset };
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const fill = loading.querySelector('.fill');

  // Times (performance.now(), ms since navigation) for the benchmarks: the
  // pack's first request, the main screen's parts in, all parts in, the
  // runtime ready, the play picture tapped, the game started, its first frame
  // drawn, (scripted) its end.
  const times = { packStart: 0, mainReady: 0, packEnd: 0, runtimeReady: 0, tap: 0, main: 0, firstFrame: 0, done: 0 };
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

  // --- the pack: parts of files, fetched in turn ------------------------------
  // pack.json lists the parts in the order they are fetched and which parts
  // each screen needs. A part is written into the file system as soon as the
  // runtime is there; the game starts on the main screen's parts, and holds
  // before opening a screen whose parts are still on their way (those are
  // fetched next, the loading bar over the game).
  const pack = { index: null, parts: [], shown: null };
  const doneParts = (list) => list.every((i) => pack.parts[i].state === 'done');
  const whenChanged = [];  // called after every part written

  function progress(list) {
    let got = 0, size = 0;
    for (const i of list) {
      got += pack.parts[i].got;
      size += pack.parts[i].size;
    }
    fill.style.width = Math.round((size ? got / size : 1) * 100) + '%';
  }

  function fetchPart(part) {
    part.state = 'loading';
    part.got = 0;
    (async () => {
      const response = await fetch(part.url);
      if (!response.ok) throw new Error(part.url + ': ' + response.status + ' ' + response.statusText);
      const bytes = new Uint8Array(part.size);
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (part.got + value.length > bytes.length) throw new Error(part.url + ' is larger than pack.json says');
        bytes.set(value, part.got);
        part.got += value.length;
        if (pack.shown) progress(pack.shown);
      }
      if (part.got !== bytes.length) throw new Error(part.url + ' is shorter than pack.json says');
      part.bytes = bytes;
      part.state = 'fetched';
      writeParts();
      nextPart();
    })().catch((e) => {
      part.state = 'failed';
      part.error = e;
      part.got = 0;
      console.warn('tidelune: ' + e.message);
      for (const f of whenChanged) f();
    });
  }

  // One part at a time in the list's order; a part a screen is waiting for
  // starts at once.
  function nextPart() {
    if (pack.parts.some((p) => p.state === 'loading')) return;
    const next = pack.parts.find((p) => p.state === 'waiting');
    if (next) fetchPart(next);
  }
  function want(list) {
    for (const i of list) {
      const part = pack.parts[i];
      // A part that failed is asked for again, at most every few seconds.
      if (part.state === 'failed' && performance.now() - (part.failedAt ??= performance.now()) > 3000) {
        part.failedAt = undefined;
        part.state = 'waiting';
      }
      if (part.state === 'waiting') fetchPart(part);
    }
  }

  function writeParts() {
    if (!times.runtimeReady) return;
    for (const part of pack.parts) {
      if (part.state !== 'fetched') continue;
      let offset = 0;
      for (const f of part.files) {
        const slash = f.path.lastIndexOf('/');
        if (slash > 0) Module.FS.mkdirTree(f.path.slice(0, slash));
        Module.FS.writeFile(f.path, part.bytes.subarray(offset, offset + f.size), { canOwn: true });
        offset += f.size;
      }
      part.bytes = null;
      part.state = 'done';
    }
    if (!times.mainReady && doneParts(pack.index.screens.MainScreen)) times.mainReady = performance.now();
    if (!times.packEnd && doneParts(pack.parts.map((p, i) => i))) {
      times.packEnd = performance.now();
      keepForLater();
    }
    for (const f of whenChanged) f();
  }

  async function fetchPack() {
    times.packStart = performance.now();
    const response = await fetch(files.pack);
    if (!response.ok) throw new Error(files.pack + ': ' + response.status + ' ' + response.statusText);
    pack.index = await response.json();
    pack.parts = pack.index.parts.map((p) => ({ ...p, state: 'waiting', got: 0, bytes: null }));
    pack.shown = scripted ? pack.parts.map((p, i) => i) : pack.index.screens.MainScreen;
    want(pack.index.screens.MainScreen);
    nextPart();
  }

  // Resolves once `list` is written; rejects when one of them failed before the game started.
  function partsWritten(list) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const failed = list.map((i) => pack.parts[i]).find((p) => p.state === 'failed');
        if (failed) reject(failed.error);
        else if (doneParts(list)) resolve();
        else return;
        whenChanged.splice(whenChanged.indexOf(check), 1);
      };
      whenChanged.push(check);
      check();
    });
  }

  // --- the persisted folder (IndexedDB) -------------------------------------
  const dataDir = '/data';
  let persisted = false, syncing = false, again = false;

  // The stored records are read before the file system takes them: a record
  // that is not what the page writes (a file or folder under /data with a
  // date, a mode and, for a file, bytes; its folder stored too) is dropped,
  // with one line saying why, so the rest still loads and saving goes on.
  const fileType = 0o170000, regular = 0o100000, folder = 0o040000;
  function recordProblem(key, value, keys) {
    if (typeof key !== 'string' || !key.startsWith(dataDir + '/')) return 'it is outside ' + dataDir;
    const parts = key.slice(dataDir.length + 1).split('/');
    if (parts.some((p) => p === '' || p === '.' || p === '..')) return 'its name is not a plain path';
    if (typeof value !== 'object' || value === null) return 'it is not a record';
    if (!(value.timestamp instanceof Date) || !Number.isFinite(value.timestamp.getTime()))
      return 'its time is not a date';
    const mode = value.mode;
    if (!Number.isInteger(mode) || mode < 0 || mode > 0o177777 ||
        ((mode & fileType) !== regular && (mode & fileType) !== folder))
      return 'its mode is neither a file\'s nor a folder\'s';
    // The file system keeps a file's bytes as an Int8Array (older builds) or a Uint8Array.
    const bytes = value.contents instanceof Int8Array || value.contents instanceof Uint8Array;
    if ((mode & fileType) === regular && !bytes) return 'a file without its bytes';
    const parent = key.slice(0, key.lastIndexOf('/'));
    if (parent !== dataDir && !keys.has(parent)) return 'its folder is not stored';
    return null;
  }
  function dropDamagedRecords() {
    return new Promise((resolve) => {
      let open;
      try {
        // As emscripten's IDBFS opens it: the database named after the folder.
        open = indexedDB.open(dataDir, 21);
      } catch (e) {
        resolve();
        return;
      }
      open.onupgradeneeded = () => {
        const store = open.result.objectStoreNames.contains('FILE_DATA')
          ? open.transaction.objectStore('FILE_DATA') : open.result.createObjectStore('FILE_DATA');
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      open.onerror = () => resolve();
      open.onsuccess = () => {
        const db = open.result;
        const done = () => {
          db.close();
          resolve();
        };
        try {
          const t = db.transaction(['FILE_DATA'], 'readwrite');
          const store = t.objectStore('FILE_DATA');
          const all = store.getAllKeys();
          all.onsuccess = () => {
            const keys = new Set(all.result.filter((k) => typeof k === 'string'));
            const cursor = store.openCursor();
            cursor.onsuccess = () => {
              const c = cursor.result;
              if (!c) return;
              // In the order of the names, so a folder comes before what is in
              // it: a folder dropped takes what is under it along.
              const why = recordProblem(c.key, c.value, keys);
              if (why) {
                console.warn(`tidelune: a stored record the page did not write was dropped: ${JSON.stringify(String(c.key))} (${why})`);
                keys.delete(c.key);
                c.delete();
              }
              c.continue();
            };
          };
          t.oncomplete = done;
          t.onerror = t.onabort = done;
        } catch (e) {
          done();
        }
      };
    });
  }

  async function mountData() {
    Module.FS.mkdir(dataDir);
    try {
      Module.FS.mount(Module.FS.filesystems.IDBFS, {}, dataDir);
    } catch (e) {
      console.warn('tidelune: no persisted folder, settings last until the page closes:', e);
      return;
    }
    if (typeof indexedDB === 'undefined') {
      console.warn('tidelune: no IndexedDB, settings last until the page closes');
      return;
    }
    await dropDamagedRecords();
    await new Promise((resolve) => {
      Module.FS.syncfs(true, (err) => {
        // What could not be read is not written over either.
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

  // The main screen's back key asks, as the desktop player does. Quitting
  // leaves the page the way the visitor came: back past the game's own
  // history entry; with nothing before the game in the tab, the window closes
  // where the browser lets a page close it.
  let leaving = false;
  function askToQuit() {
    const box = document.getElementById('quit');
    box.querySelector('.keep').onclick = () => {
      box.hidden = true;
    };
    box.querySelector('.quit').onclick = () => {
      box.hidden = true;
      leaving = true;
      setBackground(true);
      persist();
      history.go(-2);
      setTimeout(() => {
        if (document.visibilityState === 'hidden') return;
        window.close();
        setTimeout(() => {
          if (document.visibilityState === 'hidden') return;
          console.info('tidelune: nothing to go back to and this window cannot be closed; the game goes on');
          leaving = false;
          setBackground(document.hidden || upright());
        }, 300);
      }, 500);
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
        case 'getInstance':
          console.info('tidelune host: back key on the main screen');
          if (!scripted) askToQuit();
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
    // Each frame, the screen the game is about to open (if any): 1 when its
    // parts are written, else 0 (they come next, the loading bar over the game).
    ready(screen) {
      const need = pack.index && pack.index.screens[screen];
      if (!need || doneParts(need)) {
        if (loading.classList.contains('over-game')) {
          loading.classList.remove('over-game');
          loading.hidden = true;
          pack.shown = null;
        }
        return 1;
      }
      want(need);
      pack.shown = need;
      progress(need);
      loading.classList.add('over-game');
      loading.hidden = false;
      return 0;
    },
    // At the start of each frame: the touches since the last one.
    input: () => flushTouches(),
  };

  // --- input -------------------------------------------------------------------
  // Pointer events, with every move the browser saw (getCoalescedEvents: a
  // busy page gets one event a frame for several moves of a finger). Each
  // finger is its own touch, numbered from 1; the mouse is touch 0. Points
  // are kept, in order, until the game's next frame; points of one moment
  // (the same time stamp) for different fingers make one touch set.
  const queued = [];  // [phase, time, id, x, y]
  const fingers = new Map();
  let nextFinger = 1;
  const phases = { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3 };

  function pointer(event) {
    const phase = phases[event.type];
    if (!game || background || leaving) return;
    const mouse = event.pointerType === 'mouse';
    let id = mouse ? 0 : fingers.get(event.pointerId);
    if (phase === 0) {
      if (mouse && event.button !== 0) return;
      if (!mouse) {
        id = nextFinger++;
        fingers.set(event.pointerId, id);
      } else if (fingers.has('mouse')) {
        return;
      } else {
        fingers.set('mouse', 0);
      }
      try {
        canvas.setPointerCapture(event.pointerId);
      } catch (e) {
        // A pointer the browser has already let go of.
      }
    } else if (id === undefined || (mouse && !fingers.has('mouse'))) {
      return;
    }
    event.preventDefault();
    const r = canvas.getBoundingClientRect();
    const sx = canvas.width / r.width, sy = canvas.height / r.height;
    const samples = phase === 1 && event.getCoalescedEvents ? event.getCoalescedEvents() : [];
    for (const e of samples.length ? samples : [event])
      queued.push([phase, e.timeStamp, id, (e.clientX - r.left) * sx, (e.clientY - r.top) * sy]);
    if (phase >= 2) fingers.delete(mouse ? 'mouse' : event.pointerId);
  }
  for (const type of Object.keys(phases)) canvas.addEventListener(type, pointer, { passive: false });
  // The browser takes no gesture of its own over the game (no pull to refresh).
  for (const type of ['touchstart', 'touchmove', 'touchend'])
    canvas.addEventListener(type, (e) => e.preventDefault(), { passive: false });

  function flushTouches() {
    if (!queued.length) return;
    // Moves of several fingers come finger by finger: in time order within a run of moves.
    for (let i = 0; i < queued.length;) {
      let j = i;
      while (j < queued.length && queued[j][0] === queued[i][0]) ++j;
      if (queued[i][0] === 1) {
        const run = queued.slice(i, j).sort((a, b) => a[1] - b[1]);
        queued.splice(i, j - i, ...run);
      }
      i = j;
    }
    let set = null;
    const send = () => {
      if (set) Module._tl_touch_set(set.phase);
      set = null;
    };
    for (const [phase, time, id, x, y] of queued) {
      if (!set || set.phase !== phase || set.time !== time || set.ids.has(id)) {
        send();
        set = { phase, time, ids: new Set() };
      }
      set.ids.add(id);
      Module._tl_touch_point(id, x, y);
    }
    send();
    queued.length = 0;
  }

  // The back key: Escape, Backspace, and the browser's back button (the page
  // keeps one history entry of its own to catch it).
  function dialogOpen() {
    for (const id of ['gate', 'message', 'quit']) {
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
    Module._tl_back();
  });
  window.addEventListener('popstate', () => {
    if (leaving) return;
    history.pushState({ tidelune: true }, '');
    if (!game) return;
    const d = dialogOpen();
    if (d) d.hidden = true;
    else Module._tl_back();
  });

  // --- the background: hidden (another tab, the screen off, the page left),
  // or upright (the rotate picture over the paused game) -------------------------
  const rotate = document.getElementById('rotate');
  const upright = () => window.innerHeight > window.innerWidth;
  let background = false;
  function setBackground(on) {
    if (on === background || !game || scripted) return;
    background = on;
    queued.length = 0;
    fingers.clear();
    Module._tl_background(on ? 1 : 0);
  }
  function looked() {
    if (scripted) return;
    rotate.hidden = !upright() || !tapped;
    if (!leaving) setBackground(document.hidden || upright());
    if (!document.hidden) wakeLock();
    if (!upright()) for (const f of whenChanged) f();
  }
  document.addEventListener('visibilitychange', looked);
  window.addEventListener('resize', looked);
  window.addEventListener('pagehide', () => {
    setBackground(true);
    persist();
  });
  window.addEventListener('pageshow', looked);

  // --- sound through an AudioWorklet ---------------------------------------------
  // SDL's browser audio asks the context for a ScriptProcessorNode (which
  // browsers call deprecated) and fills its buffers on the page's thread.
  // The context the tap made hands it a stand-in: SDL fills the same buffers
  // as before, and they go to an AudioWorklet that plays them, asking for
  // more while it still holds a few. Without AudioWorklet (an older browser,
  // a page not served securely) SDL gets its ScriptProcessorNode.
  // window.tideluneAudio says which plays, and (the worklet) the frames
  // played, the loudest sample, the frames it had nothing for and the
  // buffers it holds ahead.
  window.tideluneAudio = { path: 'none', played: 0, peak: 0, starved: 0, keep: 0 };
  const feedSource = `
    class Feed extends AudioWorkletProcessor {
      constructor(options) {
        super();
        this.chunk = options.processorOptions.chunk;
        this.keep = options.processorOptions.keep;
        this.most = options.processorOptions.most;
        this.dry = false;
        this.queue = [];
        this.at = 0;
        this.asked = 0;
        this.played = 0;
        this.peak = 0;
        this.starved = 0;
        this.port.onmessage = (e) => {
          this.asked = Math.max(0, this.asked - 1);
          this.queue.push(e.data);
        };
        this.ask();
      }
      ask() {
        const want = this.keep - this.queue.length - this.asked;
        if (want <= 0) return;
        this.asked += want;
        this.port.postMessage({ want, played: this.played, peak: this.peak, starved: this.starved, keep: this.keep });
      }
      process(inputs, outputs) {
        const out = outputs[0];
        const n = out[0].length;
        let i = 0;
        while (i < n && this.queue.length) {
          const chunk = this.queue[0];
          const take = Math.min(n - i, this.chunk - this.at);
          for (let c = 0; c < out.length; ++c) {
            const from = chunk[Math.min(c, chunk.length - 1)].subarray(this.at, this.at + take);
            out[c].set(from, i);
            for (let k = 0; k < take; ++k) this.peak = Math.max(this.peak, Math.abs(from[k]));
          }
          i += take;
          this.at += take;
          if (this.at === this.chunk) {
            this.queue.shift();
            this.at = 0;
          }
        }
        // Silence before the first buffer came is not counted: nothing played yet.
        if (this.played > 0) this.starved += n - i;
        this.played += i;
        // Run dry after playing (the page's thread was busy longer than
        // the sound held ahead lasts): hold one buffer more from now on.
        if (i < n && this.played > 0 && !this.dry) this.keep = Math.min(this.keep + 1, this.most);
        this.dry = i < n;
        this.ask();
        return true;
      }
    }
    registerProcessor('tidelune-feed', Feed);`;
  // Buffers of SDL's size held ahead (SDL asks for 1024 frames, 23 ms at
  // 44.1 kHz): 4 at first, up to 16 where the page's frames take long.
  const feedKeep = 4, feedMost = 16;

  function workletOutput(context) {
    const scriptProcessor = context.createScriptProcessor;
    if (!context.audioWorklet || typeof AudioWorkletNode === 'undefined' || !scriptProcessor) {
      window.tideluneAudio.path = 'script processor';
      return Promise.resolve();
    }
    const url = URL.createObjectURL(new Blob([feedSource], { type: 'text/javascript' }));
    return context.audioWorklet.addModule(url).then(() => {
      // Too late: SDL has opened its sound the older way.
      if (game) {
        window.tideluneAudio.path = 'script processor';
        return;
      }
      window.tideluneAudio.path = 'worklet';
      context.createScriptProcessor = function (chunk, inputs, channels) {
        // SDL's capture (never opened by the game) keeps the browser's own.
        if (inputs) return scriptProcessor.call(context, chunk, inputs, channels);
        const stand = {
          onaudioprocess: null,
          node: null,
          connect(destination) {
            const node = new AudioWorkletNode(context, 'tidelune-feed', {
              numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels],
              processorOptions: { chunk, keep: feedKeep, most: feedMost } });
            node.port.onmessage = (e) => {
              const { want, played, peak, starved, keep } = e.data;
              Object.assign(window.tideluneAudio, { played, peak, starved, keep });
              for (let k = 0; k < want; ++k) {
                const data = Array.from({ length: channels }, () => new Float32Array(chunk));
                const outputBuffer = { numberOfChannels: channels, length: chunk, sampleRate: context.sampleRate,
                                       getChannelData: (c) => data[c] };
                if (stand.onaudioprocess) stand.onaudioprocess({ outputBuffer });
                node.port.postMessage(data, data.map((d) => d.buffer));
              }
            };
            node.connect(destination);
            stand.node = node;
          },
          disconnect() {
            if (!stand.node) return;
            stand.node.port.onmessage = null;
            stand.node.disconnect();
            stand.node = null;
          },
        };
        return stand;
      };
    }, (e) => {
      window.tideluneAudio.path = 'script processor';
      console.warn('tidelune: sound through the older ScriptProcessorNode:', e.message || e);
    }).finally(() => URL.revokeObjectURL(url));
  }

  // --- the play picture: its tap is the gesture that may start sound ----------------
  let tapped = scripted;
  let audioReady = Promise.resolve();  // the worklet's module loaded (or not to be had)
  let onTapped = null;
  const tappedPromise = new Promise((resolve) => {
    onTapped = resolve;
  });
  if (scripted) onTapped();

  // The screen stays on while the game shows (taken again each time the page is shown).
  let lock = null;
  function wakeLock() {
    if (!tapped || scripted || lock || !navigator.wakeLock) return;
    lock = navigator.wakeLock.request('screen');
    lock.then((l) => l.addEventListener('release', () => {
      lock = null;
    }), () => {
      lock = null;
    });
  }

  function begin(event) {
    if (tapped) return;
    tapped = true;
    times.tap = performance.now();
    loading.classList.remove('start');
    // The sound the game opens later plays through this context, made and
    // resumed inside the tap, the one moment a browser lets sound start.
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (Context) {
        const context = new Context();
        context.resume().catch(() => {});
        Module.SDL2 = { ...(Module.SDL2 || {}), audioContext: context };
        audioReady = workletOutput(context);
      }
    } catch (e) {
      console.warn('tidelune: no sound:', e);
    }
    // On a touch screen: the whole screen, held on its side.
    const touch = event.pointerType ? event.pointerType !== 'mouse' : matchMedia('(pointer: coarse)').matches;
    const root = document.documentElement;
    if (touch && root.requestFullscreen && !document.fullscreenElement) {
      root.requestFullscreen({ navigationUI: 'hide' })
        .then(() => screen.orientation?.lock?.('landscape'))
        .catch(() => {});
    }
    wakeLock();
    looked();
    onTapped();
  }
  loading.addEventListener('click', (e) => {
    if (loading.classList.contains('start')) begin(e);
  });
  window.addEventListener('keydown', (e) => {
    if (loading.classList.contains('start') && (e.key === 'Enter' || e.key === ' ')) begin(e);
  });
  if (scripted) loading.classList.remove('start');

  // --- later visits: the service worker keeps the site ------------------------------
  window.tideluneOffline = false;
  function keepForLater() {
    if (scripted || !('serviceWorker' in navigator) || !files.worker) return;
    navigator.serviceWorker.register(files.worker).then(() => navigator.serviceWorker.ready).then(() => {
      window.tideluneOffline = true;
    }, (e) => console.warn('tidelune: the game cannot be kept for playing offline:', e.message || e));
  }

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
      locateFile: (name) => (name === 'tidelune.wasm' ? files.wasm : name),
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
  loader.src = files.game;
  loader.onerror = () => problem('The game could not be loaded (' + files.game + ').');
  document.body.appendChild(loader);

  // Resolves when the page is wider than tall.
  const lyingDown = () => new Promise((resolve) => {
    const check = () => {
      if (upright()) return;
      whenChanged.splice(whenChanged.indexOf(check), 1);
      resolve();
    };
    whenChanged.push(check);
    check();
  });

  (async () => {
    await runtimeReady;
    times.runtimeReady = performance.now();
    let script;
    try {
      await packPromise;
      writeParts();
      await partsWritten(scripted ? pack.parts.map((p, i) => i) : pack.index.screens.MainScreen);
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
    await mountData();
    let scriptPath = null;
    if (script !== null) {
      scriptPath = '/script.txt';
      Module.FS.writeFile(scriptPath, script);
    }
    await tappedPromise;
    if (!scripted) await lyingDown();
    // SDL opens its sound as the game starts: the worklet's module first (a
    // blob, loaded in a moment; after a few seconds SDL's own way is taken).
    await Promise.race([audioReady, new Promise((resolve) => setTimeout(resolve, 3000))]);
    pack.shown = null;
    history.pushState({ tidelune: true }, '');
    game = true;
    times.main = performance.now();
    const status = Module.callMain(args(scriptPath));
    if (status) game = false;
    else looked();
  })();
})();
