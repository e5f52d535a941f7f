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

  // Where this file was loaded from, which is where the threaded module is looked for.
  const OWN_URL = typeof document !== 'undefined' && document.currentScript ? document.currentScript.src : '';
  const THREADED_FILE = 'ravlo-threads.js';
  let threadedFactory = null;

  function locate(coreOptions, name) {
    if (coreOptions.locateFile) return coreOptions.locateFile(name, '');
    return OWN_URL ? new URL(name, OWN_URL).href : name;
  }

  // The threaded module's factory once its script is in, or null where the page cannot share
  // memory or the script would not load.
  function threadedCore(coreOptions) {
    if (!root.crossOriginIsolated || typeof document === 'undefined') return Promise.resolve(null);
    if (root.RavloThreadsCore) return Promise.resolve(root.RavloThreadsCore);
    if (!threadedFactory) {
      threadedFactory = new Promise((resolve) => {
        const script = document.createElement('script');
        script.src = locate(coreOptions, THREADED_FILE);
        script.onload = () => resolve(root.RavloThreadsCore || null);
        script.onerror = () => resolve(null);
        document.head.appendChild(script);
      });
    }
    return threadedFactory;
  }

  // The module for an instance: threaded where it can be (and options.threads is not false),
  // single-threaded otherwise, also when the threaded one fails to start.
  async function startCore(options) {
    const coreOptions = options.core || {};
    const threaded = options.threads === false ? null : await threadedCore(coreOptions);
    if (threaded) {
      try { return await threaded(Object.assign({}, coreOptions)); } catch (e) { /* one thread, then */ }
    }
    return RavloCore(Object.assign({}, coreOptions));
  }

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
      this.context = canvas.getContext('2d');
      this.options = options;
      this.listeners = {notice: [], echo: []};
      this.demo = null;
      this.demoMade = false;
      this.storageKey = options.storageKey === undefined ? DEFAULT_STORAGE_KEY : options.storageKey;
      this.image = null;
      this.input = null;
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
    // track starts at the next render's time; useDemoTrack(false) ends it.
    useDemoTrack(on) {
      this.disconnect();
      this.demo = on === false ? null : {start: null};
      if (this.demo && !this.demoMade) {
        this.core._ravlo_track_demo(44100);
        this.demoMade = true;
      }
      return this;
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
      else if (this.demo) {
        if (this.demo.start === null) this.demo.start = now;
        core._ravlo_audio_from_track((now - this.demo.start) / 1000);
      }
      if (timeMs !== undefined) core._ravlo_set_tick(Math.floor(timeMs) >>> 0);
      const pixels = core._ravlo_render(width, height);
      if (!pixels) return false;
      this.context.putImageData(this.frameImage(pixels, width, height), 0, 0);
      return true;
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
        this.persistSettings();
      }
      return readSetting(this.settingsText(), key);
    }
    settingsText() { return this.core.FS.readFile(SETTINGS_FILE, {encoding: 'utf8'}); }
    persistSettings() {
      const store = storage();
      if (store && this.storageKey) store.setItem(this.storageKey, this.settingsText());
    }

    // The size of the module's WebAssembly memory in bytes.
    heapBytes() { return this.core._ravlo_heap_bytes(); }
    // The threads that share a frame's per-pixel passes, the page's own included: 1 without
    // cross-origin isolation, and until the first frame large enough to be split.
    threads() { return this.core._ravlo_threads(); }

    destroy() {
      this.disconnect();
      this.core._ravlo_stop();
      this.core.ravloNotice = null;
      this.core.ravloEcho = null;
      this.listeners = {notice: [], echo: []};
      this.core = null;
      this.image = null;
    }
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

  // Makes an instance on the canvas. Options:
  //   scripts     {'Moves/name.rms': text, ...}: scripts added to (or replacing) the library's
  //   library     false: only the scripts given, not the shipped library
  //   settings    {key: value}: settings written into the settings file before the first frame
  //   storageKey  where the settings file is kept in localStorage ('ravlo.settings'); null: not kept
  //   clock       'virtual' (render(timeMs) sets the time) or 'page' (performance.now, the default)
  //   startTick   the virtual clock's first tick (0)
  //   core        options handed to Emscripten's factory (locateFile, for one)
  //   threads     false: the module on the page's one thread even where it could have workers
  async function create(canvas, options) {
    options = options || {};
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
    instance.persistSettings();
    return instance;
  }

  // A demo track for pages without audio of their own: the built-in track of the other hosts, as
  // an AudioBuffer of the context's rate, one full loop.
  async function demoTrack(audioContext, options) {
    const core = await RavloCore((options && options.core) || {});
    const rate = audioContext.sampleRate;
    const left = core._ravlo_track_demo(rate) >> 2;
    const right = core._ravlo_track_right() >> 2;
    const count = core._ravlo_track_samples();
    const buffer = audioContext.createBuffer(2, count, rate);
    buffer.copyToChannel(core.HEAPF32.subarray(left, left + count), 0);
    buffer.copyToChannel(core.HEAPF32.subarray(right, right + count), 1);
    return buffer;
  }

  root.Ravlo = {create, demoTrack, kinds: KINDS.map((k) => k.name), _core: RavloCore};
})(typeof window !== 'undefined' ? window : globalThis);
