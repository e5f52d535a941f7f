// Ravlo's JavaScript API: the module in a canvas of the page.
//
//   const ravlo = await Ravlo.create(canvas, {scripts, settings});
//   ravlo.connect(audioNode);              // analyse any Web Audio node
//   requestAnimationFrame(function frame(t) { ravlo.render(t); requestAnimationFrame(frame); });
//   const errors = ravlo.setScript('move', text);   // [] when it runs, else [{line, message}]
//   ravlo.on('notice', ({title, text}) => ...);
//   ravlo.destroy();
//
// Each instance has its own WebAssembly instance of the module, so that pages may hold several.
// This file is appended to Emscripten's loader, whose factory is RavloCore. In a page that is
// cross-origin isolated, where memory may be shared between threads, it loads the threaded module
// from ravlo-threads.js beside it instead (factory RavloThreadsCore), whose worker threads share
// each frame's per-pixel passes; elsewhere, or when that file is not there, the module runs on
// the page's one thread.
(function (root) {
  'use strict';

  // The four kinds in the module's order, with their folders and the extensions of their files.
  const KINDS = [
    {name: 'move', folder: 'Moves', extension: '.rms'},
    {name: 'color', folder: 'Color', extension: '.rcs'},
    {name: 'waveform', folder: 'WaveForm', extension: '.rws'},
    {name: 'particle', folder: 'Particle', extension: '.rps'},
  ];
  const LIBRARY = '/library';
  const SETTINGS_FOLDER = '/settings';
  const SETTINGS_FILE = SETTINGS_FOLDER + '/ravlo.ini';
  const DEFAULT_STORAGE_KEY = 'ravlo.settings';
  // The newest samples of a live input that the analysis sees: enough for the 512 samples at the
  // analysis rate of 22050 Hz from a source of up to 96 kHz, with the reach of its low-pass.
  const LIVE_SAMPLES = 4096;
  const MARKS_FILE = SETTINGS_FOLDER + '/marks.txt';
  // The demo track is made at this rate (the one ravlo-render's records are made at).
  const DEMO_RATE = 44100;
  // Where this file was loaded from, so that the worker can load it too.
  const SCRIPT_URL = typeof document !== 'undefined' && document.currentScript ? document.currentScript.src : '';

  function kindIndex(kind) {
    if (typeof kind === 'number' && kind >= 0 && kind < KINDS.length) return kind | 0;
    const index = KINDS.findIndex((k) => k.name === String(kind).toLowerCase());
    if (index < 0) throw new Error('Ravlo: unknown script kind ' + kind);
    return index;
  }

  // "LINE:MESSAGE" lines from the module into records.
  function parseErrors(text) {
    return text.split('\n').filter((line) => line.length > 0).map((line) => {
      const colon = line.indexOf(':');
      return {line: parseInt(line.slice(0, colon), 10) || 0, message: line.slice(colon + 1)};
    });
  }

  function storage() {
    try { return root.localStorage || null; } catch (e) { return null; }
  }

  // One worker for the page, on a module of its own: it makes the demo track and checks scripts, so
  // that neither holds up the page's frames. Its answers come back by the number of the request.
  // The worker gets the page's compiled module first, so that the code is loaded and compiled once.
  const WORKER_CODE = `importScripts(%URL%);
    let take;
    const ready = new Promise((resolve) => { take = resolve; }).then((compiled) => RavloCore({
      instantiateWasm: (imports, done) => { WebAssembly.instantiate(compiled, imports).then((i) => done(i, compiled)); return {}; }}));
    const text = (core, s) => { const n = core.lengthBytesUTF8(s) + 1, p = core._malloc(n); core.stringToUTF8(s, p, n); return p; };
    onmessage = async ({data}) => {
      if (data.what === 'module') return take(data.module);
      const core = await ready;
      if (data.what === 'demo') {
        const left = core._ravlo_track_demo(data.rate) >> 2, right = core._ravlo_track_right() >> 2;
        const count = core._ravlo_track_samples();
        const l = core.HEAPF32.slice(left, left + count), r = core.HEAPF32.slice(right, right + count);
        postMessage({id: data.id, left: l, right: r, title: core.UTF8ToString(core._ravlo_track_title()),
          artist: core.UTF8ToString(core._ravlo_track_artist())}, [l.buffer, r.buffer]);
      } else if (data.what === 'check') {
        const p = text(core, data.text);
        const answer = core.UTF8ToString(core._ravlo_check_script(data.kind, p));
        core._free(p);
        postMessage({id: data.id, answer});
      } else if (data.what === 'names') {
        postMessage({id: data.id, answer: core.UTF8ToString(core._ravlo_language_names())});
      }
    };`;
  const worker = {thread: null, next: 1, waiting: new Map()};

  function ask(request, transfer) {
    if (!worker.thread) {
      if (!SCRIPT_URL || typeof Worker === 'undefined') return Promise.reject(new Error('Ravlo: no worker in this page'));
      const code = WORKER_CODE.split('%URL%').join(JSON.stringify(SCRIPT_URL));
      worker.thread = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
      worker.thread.onmessage = ({data}) => {
        const done = worker.waiting.get(data.id);
        worker.waiting.delete(data.id);
        if (done) done(data);
      };
      const thread = worker.thread;
      compiledModule(locateNear).then((module) => thread.postMessage({what: 'module', module}));
    }
    const id = worker.next++;
    return new Promise((resolve) => {
      worker.waiting.set(id, resolve);
      worker.thread.postMessage({...request, id}, transfer || []);
    });
  }

  // The module's code, fetched and compiled once a page: every instance and the worker are made
  // from the one compile.
  let compiling = null;
  const locateNear = (name) => new URL(name, SCRIPT_URL || root.location.href).href;
  function compiledModule(locate) {
    if (!compiling) {
      const url = locate('ravlo.wasm', '');
      compiling = WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch(url))
        : fetch(url).then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
      compiling.catch(() => { compiling = null; });
    }
    return compiling;
  }

  // Emscripten's options for an instance, made from the page's compile unless the page gives its
  // own way of making the module.
  function coreOptions(given) {
    const options = {...(given || {})};
    if (options.instantiateWasm || typeof WebAssembly === 'undefined') return options;
    const locate = options.locateFile || locateNear;
    options.instantiateWasm = (imports, done) => {
      compiledModule(locate).then((module) => WebAssembly.instantiate(module, imports).then((instance) => done(instance, module)))
        .catch((error) => console.error('Ravlo: the module could not be loaded:', error));
      return {};
    };
    return options;
  }

  // The threaded module's factory once its script is in, or null where the page cannot share
  // memory or the script would not load. Its code is its own (ravlo-threads.wasm), which its loader
  // compiles and hands to its threads.
  let threadedFactory = null;
  function threadedCore(given) {
    if (!root.crossOriginIsolated || typeof document === 'undefined') return Promise.resolve(null);
    if (root.RavloThreadsCore) return Promise.resolve(root.RavloThreadsCore);
    if (!threadedFactory) {
      threadedFactory = new Promise((resolve) => {
        const script = document.createElement('script');
        script.src = ((given && given.locateFile) || locateNear)('ravlo-threads.js', '');
        script.onload = () => resolve(root.RavloThreadsCore || null);
        script.onerror = () => resolve(null);
        document.head.appendChild(script);
      });
    }
    return threadedFactory;
  }

  // The module for an instance: threaded where it can be (and options.threads is not false),
  // on the page's one thread otherwise, also when the threaded one fails to start.
  async function startCore(options) {
    const threaded = options.threads === false ? null : await threadedCore(options.core);
    if (threaded) {
      try { return await threaded({...(options.core || {})}); } catch (e) { /* one thread, then */ }
    }
    return RavloCore(coreOptions(options.core));
  }

  // A page that is cross-origin isolated has the frame's bytes in memory shared with the module's
  // threads, which a canvas does not take: they are copied into memory of the page's own first (a
  // 3840x2160 frame is 33 MB, 3 to 4 ms on the page's thread). A worker of each instance does that
  // copy while the page goes on, and hands the copy back for putImageData, which stays on the
  // page's thread: a canvas of a worker and an ImageBitmap or VideoFrame made there took 30 ms and
  // more a 4K frame with software compositing, WebGL uploads more. The module renders into two
  // slots in turn, so that the worker copies one frame while the next is rendered into the other;
  // the worker keeps the copies' buffers for the next frames of the size, which the page hands back.
  const COPY_WORKER_CODE = `let memory = null, busy = null; const free = [];
    onmessage = ({data}) => {
      if (data.busy) { busy = data.busy; return postMessage({ready: true}); }
      if (data.recycle) return free.push(data.recycle);
      if (data.memory) memory = data.memory;
      const bytes = data.width * data.height * 4;
      let buffer = free.pop();
      while (buffer && buffer.byteLength !== bytes) buffer = free.pop();
      if (!buffer) buffer = new ArrayBuffer(bytes);
      new Uint8Array(buffer).set(new Uint8Array(memory, data.pixels, bytes));
      Atomics.store(busy, data.slot, 0);
      postMessage({frame: data.frame, width: data.width, height: data.height, buffer}, [buffer]);
    };`;
  const CANVAS_SLOTS = 2;
  // Frames handed to the worker and not back yet beyond which a frame is shown on the page's thread
  // at once, as without the worker: a page that renders frames in a loop of its own, without
  // giving the worker's answers a turn, still shows the last one.
  const FRAMES_IN_FLIGHT = 2;
  // A copy takes a few milliseconds; a worker that has held a slot for this long is taken for gone,
  // and the frames go on without it.
  const STUCK_MS = 1000;

  class FrameWorker {
    constructor(instance) {
      this.instance = instance;
      this.busy = new Int32Array(new SharedArrayBuffer(4 * CANVAS_SLOTS));
      this.thread = new Worker(URL.createObjectURL(new Blob([COPY_WORKER_CODE], {type: 'text/javascript'})));
      this.thread.onmessage = ({data}) => (data.ready ? (this.ready = true) : this.arrived(data));
      this.thread.onerror = () => this.close(false);
      this.thread.postMessage({busy: this.busy});
      this.ready = false;
      this.memory = null;
      this.slot = 0;
      this.rendered = 0;  // frames rendered, each numbered
      this.inFlight = 0;
      this.pending = null;  // the newest copy back from the worker, not drawn yet
      this.drawing = false; // whether an animation frame will draw it
      this.shown = 0;     // frames shown through the worker
      this.waiting = [];  // [frame, resolve] of presented() calls
    }

    // The slot the next frame is rendered into, once the worker has copied what it held (0 when
    // the worker is gone).
    takeSlot() {
      const slot = this.slot;
      const deadline = performance.now() + STUCK_MS;
      while (this.thread && Atomics.load(this.busy, slot) !== 0) {
        if (performance.now() > deadline) this.close(false);
      }
      this.slot = (slot + 1) % CANVAS_SLOTS;
      return this.thread ? slot : 0;
    }

    // Whether the frame just rendered goes to the worker; false: the page shows it itself.
    takes() {
      this.rendered += 1;
      return !!this.thread && this.ready && this.inFlight < FRAMES_IN_FLIGHT;
    }

    send(memory, pixels, slot, width, height) {
      const message = {frame: this.rendered, pixels, slot, width, height};
      this.last = message;
      if (memory !== this.memory) message.memory = this.memory = memory;
      Atomics.store(this.busy, slot, 1);
      this.inFlight += 1;
      this.thread.postMessage(message);
    }

    // A copy is back. It is drawn by the next render(), once that has handed its own frame to the
    // worker, so that the page's thread draws one frame while the worker copies the next, and
    // draws and renders in one turn; a page that renders no more has it drawn at its next
    // animation frame. A copy a later frame has overtaken, or of a size the canvas no longer has,
    // goes back to the worker undrawn.
    arrived(data) {
      this.inFlight -= 1;
      const older = this.pending;
      this.pending = data;
      if (older) this.recycle(older);
      if (!this.drawing) {
        this.drawing = true;
        requestAnimationFrame(() => this.drawPending());
      }
    }

    drawPending() {
      this.drawing = false;
      const data = this.pending, instance = this.instance;
      if (!data) return;
      this.pending = null;
      if (data.frame > instance.frameShown && instance.canvas.width === data.width && instance.canvas.height === data.height) {
        instance.context.putImageData(new ImageData(new Uint8ClampedArray(data.buffer), data.width, data.height), 0, 0);
        instance.frameShown = data.frame;
        this.shown += 1;
      }
      this.recycle(data);
    }

    recycle(data) {
      if (this.thread) this.thread.postMessage({recycle: data.buffer}, [data.buffer]);
      this.settle(data.frame);
    }

    settle(frame) {
      const still = [];
      for (const [wanted, resolve] of this.waiting) {
        if (wanted <= frame || !this.thread) resolve(); else still.push([wanted, resolve]);
      }
      this.waiting = still;
    }

    // A promise kept once every frame rendered so far is on the canvas or dropped for a later one;
    // a worker that has not answered by then is taken for gone.
    presented() {
      if (!this.thread || (this.inFlight === 0 && !this.pending)) return Promise.resolve();
      const frame = this.rendered;
      setTimeout(() => { if (this.waiting.some(([wanted]) => wanted === frame)) this.close(false); }, STUCK_MS);
      return new Promise((resolve) => this.waiting.push([frame, resolve]));
    }

    // Ends the worker. A frame it still held is drawn from its slot, which no frame has been
    // rendered into since, unless the instance is going (ending).
    close(ending) {
      if (!this.thread) return;
      if (!ending) this.drawPending();
      this.thread.terminate();
      this.thread = null;
      this.pending = null;
      const last = this.last, instance = this.instance;
      if (!ending && last && last.frame > instance.frameShown && instance.canvas.width === last.width &&
          instance.canvas.height === last.height) {
        instance.context.putImageData(instance.frameImage(last.pixels, last.width, last.height), 0, 0);
        instance.frameShown = last.frame;
      }
      this.settle(0);
    }
  }

  let demoSamples = null;  // the worker's demo track, made once a page
  function demoFromWorker() {
    if (!demoSamples) demoSamples = ask({what: 'demo', rate: DEMO_RATE});
    return demoSamples;
  }

  // Lines "ms N", then "LINE:e:MESSAGE" and "LINE:w:MESSAGE" into records.
  function parseCheck(text) {
    const result = {errors: [], warnings: [], ms: 0};
    for (const line of text.split('\n')) {
      const m = /^(\d+):([ew]):(.*)$/.exec(line);
      if (m) (m[2] === 'e' ? result.errors : result.warnings).push({line: +m[1], message: m[3]});
      else if (line.startsWith('ms ')) result.ms = +line.slice(3);
    }
    return result;
  }

  function makeFolders(FS, path) {
    let at = '';
    for (const part of path.split('/').filter((p) => p)) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (e) { /* it is there already */ }
    }
  }

  // Writes the page's scripts into the library: {'Moves/name.rms': text, ...}. Only plain names
  // under the four folders are taken, so that no script lands outside them.
  function writeScripts(FS, scripts) {
    for (const [path, text] of Object.entries(scripts || {})) {
      const parts = path.split('/');
      const kind = KINDS.find((k) => k.folder.toLowerCase() === (parts[0] || '').toLowerCase());
      if (parts.length !== 2 || !kind || !/^[^./\\][^/\\]*$/.test(parts[1])) {
        throw new Error('Ravlo: a script path is a folder and a file name, not ' + path);
      }
      makeFolders(FS, LIBRARY + '/' + kind.folder);
      FS.writeFile(LIBRARY + '/' + kind.folder + '/' + parts[1], String(text));
    }
  }

  function clearLibrary(FS) {
    for (const kind of KINDS) {
      const folder = LIBRARY + '/' + kind.folder;
      makeFolders(FS, folder);
      for (const name of FS.readdir(folder)) if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name);
    }
  }

  class Instance {
    constructor(core, canvas, options) {
      this.core = core;
      this.canvas = canvas;
      this.context = canvas.getContext('2d', {alpha: false});
      this.options = options;
      this.listeners = {notice: [], echo: []};
      this.demo = null;
      this.demoMade = false;
      this.storageKey = options.storageKey === undefined ? DEFAULT_STORAGE_KEY : options.storageKey;
      this.image = null;
      this.input = null;
      this.frameShown = 0;  // the number of the frame on the canvas
      const shared = typeof SharedArrayBuffer !== 'undefined' && core.wasmMemory && core.wasmMemory.buffer instanceof SharedArrayBuffer;
      this.frameWorker = shared && options.frameWorker !== false && typeof Worker !== 'undefined' ? new FrameWorker(this) : null;
      this.overridden = {};  // key -> the visitor's own value, for keys overridden on this visit
      core.ravloNotice = (title, text) => this.emit('notice', {title, text});
      core.ravloEcho = (text) => this.emit('echo', {text});
    }

    emit(event, value) {
      for (const fn of this.listeners[event] || []) fn(value);
    }

    // Listens to 'notice' ({title, text}: the module's warnings, such as script errors when
    // script debugging is on) or 'echo' ({text}: what scripts write with ECHO).
    on(event, fn) {
      if (!this.listeners[event]) throw new Error('Ravlo: no event ' + event);
      this.listeners[event].push(fn);
      return this;
    }

    // Analyses an audio node from now on: its newest samples become each frame's audio record.
    // connect(null) goes back to silence.
    connect(node) {
      this.disconnect();
      this.demo = null;
      if (!node) return this;
      const audio = node.context;
      // Two channels whatever the node has: a mono node feeds both, as in the other hosts.
      const stereo = audio.createGain();
      stereo.channelCount = 2;
      stereo.channelCountMode = 'explicit';
      stereo.channelInterpretation = 'speakers';
      const splitter = audio.createChannelSplitter(2);
      stereo.connect(splitter);
      const analysers = [0, 1].map((channel) => {
        const analyser = audio.createAnalyser();
        analyser.fftSize = LIVE_SAMPLES;
        splitter.connect(analyser, channel);
        return analyser;
      });
      node.connect(stereo);
      const core = this.core;
      const left = core._ravlo_live_reserve(LIVE_SAMPLES, audio.sampleRate);
      this.input = {node, stereo, splitter, analysers, left, buffers: [new Float32Array(LIVE_SAMPLES), new Float32Array(LIVE_SAMPLES)]};
      return this;
    }

    disconnect() {
      if (!this.input) return;
      try { this.input.node.disconnect(this.input.stereo); } catch (e) { /* already gone */ }
      this.input.stereo.disconnect();
      this.input.splitter.disconnect();
      this.input = null;
      this.core.HEAPU8.fill(0, this.core._ravlo_audio_record(), this.core._ravlo_audio_record() + 1540);
    }

    // Without a node of its own the page may let the frames read the demo track by time, silently:
    // the records are those a host makes of the track (ravlo-render's, frame by frame). The
    // track is made in the page's worker; the frames are silent until it is in, and it starts at
    // the next render's time after that. Returns a promise that is kept when the track is in;
    // useDemoTrack(false) ends it.
    useDemoTrack(on) {
      this.disconnect();
      if (on === false) {
        this.demo = null;
        return Promise.resolve(this);
      }
      const demo = {start: null, ready: false};
      this.demo = demo;
      return this.loadDemo().then(() => {
        demo.ready = true;
        return this;
      });
    }

    loadDemo() {
      if (this.demoMade) return this.demoMade;
      this.demoMade = demoFromWorker().then((track) => {
        if (!this.core) return;
        const core = this.core;
        const left = core._ravlo_track_reserve(track.left.length, DEMO_RATE);
        core.HEAPF32.set(track.left, left >> 2);
        core.HEAPF32.set(track.right, core._ravlo_track_right() >> 2);
        withStrings(core, [track.title, track.artist], (t, a) => core._ravlo_track_ready(t, a));
      }, () => {
        // No worker (a page of its own without one): the track is made here.
        if (this.core) this.core._ravlo_track_demo(DEMO_RATE);
      });
      return this.demoMade;
    }

    // Takes the newest samples of the connected node into this frame's record.
    analyseInput() {
      const input = this.input;
      const core = this.core;
      input.analysers[0].getFloatTimeDomainData(input.buffers[0]);
      input.analysers[1].getFloatTimeDomainData(input.buffers[1]);
      core.HEAPF32.set(input.buffers[0], input.left >> 2);
      core.HEAPF32.set(input.buffers[1], core._ravlo_live_right() >> 2);
      core._ravlo_audio_from_live();
    }

    // Renders one frame into the canvas at the canvas's own size. timeMs is the frame's time in
    // milliseconds on the virtual clock ({clock: 'virtual'}); on the page's clock it is not
    // needed. Returns false when the frame could not be rendered.
    render(timeMs) {
      const core = this.core;
      const width = this.canvas.width, height = this.canvas.height;
      const now = timeMs !== undefined ? timeMs : performance.now();
      if (this.input) this.analyseInput();
      else if (this.demo && this.demo.ready) {
        if (this.demo.start === null) this.demo.start = now;
        core._ravlo_audio_from_track((now - this.demo.start) / 1000);
      }
      if (timeMs !== undefined) core._ravlo_set_tick(Math.floor(timeMs) >>> 0);
      const worker = this.frameWorker;
      const slot = worker ? worker.takeSlot() : 0;
      const pixels = core._ravlo_render_slot(width, height, slot);
      if (pixels && worker && worker.takes()) {
        worker.send(core.wasmMemory.buffer, pixels, slot, width, height);
      } else if (pixels) {
        this.context.putImageData(this.frameImage(pixels, width, height), 0, 0);
        this.frameShown = worker ? worker.rendered : this.frameShown + 1;
      }
      if (worker) worker.drawPending();
      return !!pixels;
    }

    // A promise kept once the frames rendered so far are on the canvas: at once where the page
    // shows each frame as it renders it, after the worker's copy where it has one (see
    // FrameWorker).
    presented() { return this.frameWorker ? this.frameWorker.presented() : Promise.resolve(); }
    // How the frames reach the canvas: 'worker' (copied out of shared memory by a worker) or
    // 'page' (on the page's thread), and how many came through the worker.
    framePath() {
      const worker = this.frameWorker;
      return {path: worker && worker.thread ? 'worker' : 'page', shown: worker ? worker.shown : 0};
    }

    // The frame's pixels as an image for the canvas. A memory of one thread's is looked at where it
    // is, the image made anew only when the frame moved or the memory grew; an image cannot look at
    // memory shared between threads, so there the pixels are copied into one of the page's own.
    frameImage(pixels, width, height) {
      const buffer = this.core.HEAPU8.buffer;
      const shared = typeof SharedArrayBuffer !== 'undefined' && buffer instanceof SharedArrayBuffer;
      const image = this.image;
      if (!shared) {
        if (!image || image.width !== width || image.height !== height || image.data.buffer !== buffer ||
            image.data.byteOffset !== pixels) {
          this.image = new ImageData(new Uint8ClampedArray(buffer, pixels, width * height * 4), width, height);
        }
        return this.image;
      }
      if (!image || image.width !== width || image.height !== height || image.data.buffer === buffer) {
        this.image = this.context.createImageData(width, height);
      }
      this.image.data.set(this.core.HEAPU8.subarray(pixels, pixels + width * height * 4));
      return this.image;
    }

    // Compiles text as a script of the kind ('move', 'color', 'waveform', 'particle') and cuts
    // to it on the coming frame, the kind locked on it. Returns the compile errors, [] when the
    // script runs; a script with errors never replaces the running one.
    setScript(kind, text, name) {
      const index = kindIndex(kind);
      const file = name || 'editor' + KINDS[index].extension;
      const core = this.core;
      const result = withStrings(core, [file, String(text)], (f, t) => core.UTF8ToString(core._ravlo_set_script(index, f, t)));
      return parseErrors(result);
    }

    // The live keys as ravlo-play has them: the module's next pick of a kind, back to the script
    // it showed before, a lock that keeps it; and the names of the scripts in use.
    next(kind) { this.core._ravlo_step(kindIndex(kind), 1); }
    previous(kind) { this.core._ravlo_step(kindIndex(kind), -1); }
    lock(kind, locked) { this.core._ravlo_lock(kindIndex(kind), locked === false ? 0 : 1); }
    locked(kind) { return this.core._ravlo_locked(kindIndex(kind)) === 1; }
    // ravlo-play's marks: a ban takes the kind's script out of the choice for good and moves the
    // kind on; a favourite is marked (or no longer). Both are kept in the marks file, in the
    // browser's storage; each returns the message to show.
    ban(kind) { return this.markAction(this.core._ravlo_ban, kind); }
    favourite(kind) { return this.markAction(this.core._ravlo_favourite, kind); }
    isFavourite(kind) { return this.core._ravlo_is_favourite(kindIndex(kind)) === 1; }
    markAction(action, kind) {
      const said = this.core.UTF8ToString(action(kindIndex(kind)));
      const store = storage();
      if (store && this.storageKey) store.setItem(this.storageKey + '.marks', this.core.FS.readFile(MARKS_FILE, {encoding: 'utf8'}));
      return said;
    }
    // Every kind not locked changes to a new pick: a cut, or with cut false a fade.
    randomChange(cut) { this.core._ravlo_random_change(cut === false ? 0 : 1); }
    // Fades the kind to the library's script of that name; false when there is none.
    show(kind, name) {
      return withStrings(this.core, [String(name)], (n) => this.core._ravlo_show(kindIndex(kind), n)) === 1;
    }
    // How many particle groups run now (names().particle is the one started last).
    particlesRunning() { return this.core._ravlo_particles_running(); }
    // The size a picture shown at width x height is rendered at, by ravlo-render's rule: large
    // pictures at about the size the scripts were made for, for the canvas to scale up.
    defaultRenderSize(width, height) {
      const packed = this.core._ravlo_default_render_size(width | 0, height | 0) >>> 0;
      return packed ? {width: packed & 0xFFFF, height: packed >>> 16} : null;
    }
    // The name of each kind's script in use: {move, color, waveform, particle}.
    names() {
      const names = {};
      KINDS.forEach((k, i) => { names[k.name] = this.core.UTF8ToString(this.core._ravlo_script_name(i)); });
      return names;
    }
    // The library's scripts of a kind, by file name, and the text of one of them.
    scripts(kind) {
      const folder = LIBRARY + '/' + KINDS[kindIndex(kind)].folder;
      return this.core.FS.readdir(folder).filter((n) => n !== '.' && n !== '..').sort();
    }
    scriptText(kind, name) {
      return this.core.FS.readFile(LIBRARY + '/' + KINDS[kindIndex(kind)].folder + '/' + name, {encoding: 'utf8'});
    }
    // A script file added to the library's listing (its text for scriptText; setScript runs it), or
    // taken out of it and of the kind's choice.
    writeScript(kind, name, text) {
      writeScripts(this.core.FS, {[KINDS[kindIndex(kind)].folder + '/' + name]: text});
      withStrings(this.core, [name], (n) => this.core._ravlo_exclude(kindIndex(kind), n, 0));
    }
    removeScript(kind, name) {
      try { this.core.FS.unlink(LIBRARY + '/' + KINDS[kindIndex(kind)].folder + '/' + name); } catch (e) { return false; }
      withStrings(this.core, [name], (n) => this.core._ravlo_exclude(kindIndex(kind), n, 1));
      return true;
    }

    // Shows the script names in the picture, as a click does in a host.
    click() { this.core._ravlo_click(); }
    setTitles(title, artist) {
      withStrings(this.core, [title || '', artist || ''], (t, a) => this.core._ravlo_set_titles(t, a));
    }

    // One setting by its key in the settings file, e.g. 'Show Titles (True-False)'; the file is
    // kept in the browser's storage.
    setting(key, value) {
      const core = this.core;
      if (value !== undefined) {
        withStrings(core, [key, String(value)], (k, v) => core._ravlo_write_setting(k, v));
        for (const held of Object.keys(this.overridden)) if (held.toLowerCase() === key.toLowerCase()) delete this.overridden[held];
        this.persistSettings();
      }
      return readSetting(this.settingsText(), key);
    }
    settingsText() { return this.core.FS.readFile(SETTINGS_FILE, {encoding: 'utf8'}); }
    // The settings file is kept with the visitor's own values of the keys the page overrides for
    // this visit only (overrides: {key: value}).
    persistSettings() {
      const store = storage();
      if (!store || !this.storageKey) return;
      let text = this.settingsText();
      for (const [key, value] of Object.entries(this.overridden)) text = replaceSetting(text, key, value);
      store.setItem(this.storageKey, text);
    }
    // Sets a key for this visit only: the stored file keeps the visitor's own value, which
    // override(key) (no value) puts back.
    override(key, value) {
      const held = Object.keys(this.overridden).find((k) => k.toLowerCase() === key.toLowerCase());
      const own = held !== undefined ? this.overridden[held] : readSetting(this.settingsText(), key);
      if (value === undefined) {
        if (held !== undefined) this.setting(held, own);
        return;
      }
      withStrings(this.core, [key, String(value)], (k, v) => this.core._ravlo_write_setting(k, v));
      if (held === undefined && own !== undefined) this.overridden[key] = own;
    }
    // The value the visitor has for a key, also while the page overrides it.
    keptSetting(key) {
      const held = Object.keys(this.overridden).find((k) => k.toLowerCase() === key.toLowerCase());
      return held !== undefined ? this.overridden[held] : this.setting(key);
    }

    // The flash guard, on by default: a frame that would flash more than three times in a second
    // (the rule for viewers sensitive to flashing) is softened toward the one before. on: false
    // turns it off (kept in the settings file); strict: true also smooths every hard cut and
    // allows one flash a second, as the page does for viewers who ask for reduced motion.
    // Returns {on, strict, softened}, softened counting the frames changed so far.
    flashGuard(options) {
      const core = this.core;
      const o = options || {};
      const on = o.on === undefined ? -1 : (o.on ? 1 : 0);
      const strict = o.strict === undefined ? -1 : (o.strict ? 1 : 0);
      const softened = core._ravlo_flash_guard(on, strict);
      if (on >= 0) this.persistSettings();
      if (strict >= 0) this.strictGuard = strict === 1;
      return {on: core._ravlo_flash_guard_on() === 1, strict: !!this.strictGuard, softened};
    }

    // The size of the module's WebAssembly memory in bytes.
    heapBytes() { return this.core._ravlo_heap_bytes(); }
    // The threads that share a frame's per-pixel passes, the page's own included: 1 without
    // cross-origin isolation, and until the first frame large enough to be split.
    threads() { return this.core._ravlo_threads(); }

    // Ends the instance; every call after it is refused with an error (render returns false, and a
    // second destroy does nothing), and its memory goes with it.
    destroy() {
      if (!this.core) return;
      this.disconnect();
      this.core._ravlo_stop();
      this.core.ravloNotice = null;
      this.core.ravloEcho = null;
      this.listeners = {notice: [], echo: []};
      if (this.frameWorker) this.frameWorker.close(true);
      this.frameWorker = null;
      this.core = null;
      this.image = null;
    }
  }

  // After destroy() the methods refuse with a clear error instead of failing inside.
  for (const name of Object.getOwnPropertyNames(Instance.prototype)) {
    if (name === 'constructor' || name === 'destroy') continue;
    const method = Instance.prototype[name];
    Instance.prototype[name] = function (...args) {
      if (!this.core) {
        if (name === 'render') return false;
        throw new Error('Ravlo: ' + name + '() after destroy(); this instance is gone');
      }
      return method.apply(this, args);
    };
  }

  // Calls fn with the strings copied into the module's memory, and frees them afterwards.
  function withStrings(core, strings, fn) {
    const pointers = strings.map((s) => {
      const size = core.lengthBytesUTF8(s) + 1;
      const p = core._malloc(size);
      core.stringToUTF8(s, p, size);
      return p;
    });
    try { return fn(...pointers); } finally { pointers.forEach((p) => core._free(p)); }
  }

  // The value of a key in the [ravlo] section, or undefined; names without regard to case.
  function readSetting(text, key) {
    let inSection = false;
    for (const raw of text.split(/\r?\n/)) {
      const line = raw.trim();
      if (line.startsWith('[')) { inSection = line.slice(1, line.indexOf(']') >>> 0).trim().toLowerCase() === 'ravlo'; continue; }
      const equals = line.indexOf('=');
      if (inSection && equals > 0 && line.slice(0, equals).trim().toLowerCase() === key.toLowerCase()) {
        return line.slice(equals + 1).trim();
      }
    }
    return undefined;
  }

  // The text with the key's line in the [ravlo] section set to the value (the key left as it is
  // when the section does not hold it).
  function replaceSetting(text, key, value) {
    let inSection = false;
    return text.split('\n').map((raw) => {
      const line = raw.trim();
      if (line.startsWith('[')) inSection = line.slice(1, line.indexOf(']') >>> 0).trim().toLowerCase() === 'ravlo';
      const equals = line.indexOf('=');
      if (inSection && equals > 0 && line.slice(0, equals).trim().toLowerCase() === key.toLowerCase()) {
        return line.slice(0, equals + 1) + value + (raw.endsWith('\r') ? '\r' : '');
      }
      return raw;
    }).join('\n');
  }

  // Makes an instance on the canvas. Options:
  //   scripts     {'Moves/name.rms': text, ...}: scripts added to (or replacing) the library's
  //   library     false: only the scripts given, not the shipped library
  //   settings    {key: value}: settings written into the settings file before the first frame
  //   storageKey  where the settings file is kept in localStorage ('ravlo.settings'); null: not kept
  //   clock       'virtual' (render(timeMs) sets the time) or 'page' (performance.now, the default)
  //   overrides   {key: value}: settings for this visit only, never kept in the storage
  //   startTick   the virtual clock's first tick (0)
  //   flashGuard  {on, strict} for the flash guard (see flashGuard); strict follows the
  //               viewer's prefers-reduced-motion unless given
  //   core        options handed to Emscripten's factory (locateFile, for one)
  //   threads     false: the module on the page's one thread even where it could have workers
  //   frameWorker false: frames copied out of shared memory on the page's thread, not by a worker
  //   demoTrack   true: the page will read the demo track (useDemoTrack): the worker starts making
  //               it at once, beside the module's loading, rather than once the instance is made
  async function create(canvas, options) {
    options = options || {};
    if (options.demoTrack) {
      demoFromWorker().catch(() => {});
      // Over a slow connection the worker's module comes in first, and the worker makes the track
      // while the threaded module loads, instead of both loading at half the speed.
      if (root.crossOriginIsolated && options.threads !== false) await compiledModule(locateNear).catch(() => {});
    }
    const core = await startCore(options);
    const FS = core.FS;
    if (options.library === false) clearLibrary(FS);
    writeScripts(FS, options.scripts);
    makeFolders(FS, SETTINGS_FOLDER);
    const instance = new Instance(core, canvas, options);
    const store = storage();
    const kept = store && instance.storageKey ? store.getItem(instance.storageKey) : null;
    if (kept !== null) FS.writeFile(SETTINGS_FILE, kept);
    const virtual = options.clock === 'virtual' ? 1 : 0;
    const started = withStrings(core, [LIBRARY, SETTINGS_FILE],
      (l, s) => core._ravlo_start(l, s, virtual, (options.startTick || 0) >>> 0));
    if (!started) throw new Error('Ravlo: the module did not start');
    for (const [key, value] of Object.entries(options.settings || {})) {
      withStrings(core, [key, String(value)], (k, v) => core._ravlo_write_setting(k, v));
    }
    for (const [key, value] of Object.entries(options.overrides || {})) instance.override(key, value);
    const guard = Object.assign({strict: reducedMotion()}, options.flashGuard || {});
    instance.flashGuard(guard);
    instance.persistSettings();
    const marks = store && instance.storageKey ? store.getItem(instance.storageKey + '.marks') : null;
    if (marks !== null) FS.writeFile(MARKS_FILE, marks);
    instance.marksMessage = withStrings(core, [MARKS_FILE], (m) => core.UTF8ToString(core._ravlo_marks_start(m)));
    return instance;
  }

  function reducedMotion() {
    return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
  }

  // A demo track for pages without audio of their own: the built-in track of the other hosts, as
  // an AudioBuffer of the context's rate, one full loop.
  async function demoTrack(audioContext) {
    const track = await demoFromWorker();
    const buffer = audioContext.createBuffer(2, track.left.length, DEMO_RATE);
    buffer.copyToChannel(track.left, 0);
    buffer.copyToChannel(track.right, 1);
    return buffer;
  }

  // Compiles a script of the kind in the worker and checks it as "rembic check" does:
  // {errors: [{line, message}], warnings: [...], ms} (ms: how long the compile took).
  async function check(kind, text) {
    const data = await ask({what: 'check', kind: kindIndex(kind), text: String(text)});
    return parseCheck(data.answer);
  }

  // The names Rembic knows: {builtins, variables, blocks}, as the module defines them.
  async function languageNames() {
    const data = await ask({what: 'names'});
    const names = {builtins: [], variables: [], blocks: []};
    for (const line of data.answer.split('\n')) {
      const words = line.split(' ');
      if (words[0] === 'builtin') names.builtins.push(words[1]);
      else if (words[0] === 'variable') names.variables.push(words[2]);
      else if (words[0] === 'block') names.blocks.push(words[2]);
    }
    return names;
  }

  root.Ravlo = {create, demoTrack, check, languageNames, kinds: KINDS.map((k) => k.name), _core: RavloCore};
})(typeof window !== 'undefined' ? window : globalThis);
