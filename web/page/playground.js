// The playground page: Ravlo in a canvas that fills the window, with audio from the demo track, a
// file or the microphone, the live keys, an editor for one script of each kind, the user's own
// scripts and settings kept in this browser, and links that carry a script.
//
// Query options (for tests and measurements): clock=virtual renders frame k at k * 1000 / fps ms
// on the virtual clock; size=WxH fixes the picture's size; paused leaves the frame loop stopped.
(function () {
  'use strict';

  const USER_SCRIPTS_KEY = 'ravlo.userScripts';
  const FOLDERS = {move: 'Moves', color: 'Color', waveform: 'WaveForm', particle: 'Particle'};
  const EXTENSIONS = {move: '.rms', color: '.rcs', waveform: '.rws', particle: '.rps'};
  const KEY_KINDS = {m: 'move', c: 'color', w: 'waveform', p: 'particle'};
  const VIRTUAL_FPS = 60;
  const query = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);

  const page = {ravlo: null, frames: 0, audio: null, playing: null, lockNext: false, editTimer: 0};
  window.playground = page;

  // The user's kept scripts, {'Folder/name': text}. Only entries the library can take are used,
  // so that a damaged entry in the storage cannot keep the page from starting.
  function userScripts() {
    let kept = {};
    try { kept = JSON.parse(localStorage.getItem(USER_SCRIPTS_KEY) || '{}') || {}; } catch (e) { return {}; }
    const usable = {};
    for (const [path, text] of Object.entries(kept)) {
      if (typeof text === 'string' && /^(Moves|Color|WaveForm|Particle)\/[^./\\][^/\\]*$/.test(path)) usable[path] = text;
    }
    return usable;
  }

  function status(text) { $('status').textContent = text; }

  // ---- the picture ----------------------------------------------------------------------------

  function fixedSize() {
    const m = /^(\d+)x(\d+)$/.exec(query.get('size') || '');
    return m ? {width: +m[1], height: +m[2]} : null;
  }

  function fitCanvas() {
    const canvas = $('picture');
    const size = fixedSize() || {width: Math.max(1, innerWidth | 0), height: Math.max(1, innerHeight | 0)};
    if (canvas.width !== size.width) canvas.width = size.width;
    if (canvas.height !== size.height) canvas.height = size.height;
  }

  // One frame; on the virtual clock its time comes from the frame count alone.
  page.step = function () {
    fitCanvas();
    const time = query.get('clock') === 'virtual' ? Math.floor(page.frames * 1000 / VIRTUAL_FPS) : undefined;
    page.ravlo.render(time);
    page.frames += 1;
  };

  function loop() {
    if (page.paused) return;
    page.step();
    requestAnimationFrame(loop);
  }

  // ---- audio ------------------------------------------------------------------------------------

  function audioContext() {
    if (!page.audio) page.audio = new AudioContext();
    if (page.audio.state === 'suspended') page.audio.resume();
    return page.audio;
  }

  function stopPlaying() {
    if (page.playing) {
      try { page.playing.stop(); } catch (e) { /* not started */ }
      page.playing.disconnect();
      page.playing = null;
    }
    if (page.microphone) {
      page.microphone.getTracks().forEach((t) => t.stop());
      page.microphone = null;
    }
  }

  function play(buffer, loop, what) {
    stopPlaying();
    const context = audioContext();
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.loop = loop;
    source.connect(context.destination);
    page.ravlo.connect(source);
    source.start();
    page.playing = source;
    status(what);
  }

  async function playDemo() {
    const context = audioContext();
    if (!page.demoBuffer) page.demoBuffer = await Ravlo.demoTrack(context);
    play(page.demoBuffer, true, 'Demo track');
    page.ravlo.setTitles('Demo Track', 'Ravlo');
  }

  async function playFile(file) {
    const context = audioContext();
    try {
      const buffer = await context.decodeAudioData(await file.arrayBuffer());
      play(buffer, false, file.name);
      page.ravlo.setTitles(file.name.replace(/\.[^.]*$/, ''), '');
    } catch (e) {
      status('Cannot play ' + file.name + ': ' + e.message);
    }
  }

  async function listen() {
    stopPlaying();
    try {
      page.microphone = await navigator.mediaDevices.getUserMedia({audio: true});
      page.ravlo.connect(audioContext().createMediaStreamSource(page.microphone));
      page.ravlo.setTitles('', '');
      status('Microphone');
    } catch (e) {
      status('No microphone: ' + e.message);
    }
  }

  // ---- live keys and names ----------------------------------------------------------------------

  function buildKindRows() {
    const body = $('kinds').tBodies[0];
    for (const kind of Ravlo.kinds) {
      const row = body.insertRow();
      row.dataset.kind = kind;
      row.insertCell().textContent = kind[0].toUpperCase() + kind.slice(1);
      const name = row.insertCell();
      name.className = 'name';
      const buttons = row.insertCell();
      for (const [label, title, action] of [['◀', 'previous', () => page.ravlo.previous(kind)],
        ['▶', 'next', () => page.ravlo.next(kind)],
        ['lock', 'keep this script', () => page.ravlo.lock(kind, !page.ravlo.locked(kind))]]) {
        const b = document.createElement('button');
        b.textContent = label;
        b.title = title;
        b.className = 'key-' + title.split(' ')[0];
        b.onclick = () => { action(); showNames(); };
        buttons.appendChild(b);
      }
    }
  }

  function showNames() {
    const names = page.ravlo.names();
    for (const row of $('kinds').tBodies[0].rows) {
      row.cells[1].textContent = names[row.dataset.kind] || '—';
      row.querySelector('.key-keep').classList.toggle('on', page.ravlo.locked(row.dataset.kind));
    }
  }

  function onKey(event) {
    if (event.target.closest && event.target.closest('#editor')) return;
    const key = event.key.toLowerCase();
    if (page.lockNext) {
      page.lockNext = false;
      if (KEY_KINDS[key]) page.ravlo.lock(KEY_KINDS[key], !page.ravlo.locked(KEY_KINDS[key]));
    } else if (KEY_KINDS[key]) {
      if (event.shiftKey) page.ravlo.previous(KEY_KINDS[key]);
      else page.ravlo.next(KEY_KINDS[key]);
    } else if (key === 'l') {
      page.lockNext = true;
    } else if (key === 'f') {
      toggleFullScreen();
    } else if (key === '?' || key === 'h') {
      $('help').hidden = !$('help').hidden;
    } else {
      return;
    }
    event.preventDefault();
    showNames();
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  // ---- the editor -------------------------------------------------------------------------------

  function editorKind() { return $('editor-kind').value; }

  function fillScriptChoice() {
    const kind = editorKind();
    const choice = $('editor-script');
    choice.innerHTML = '';
    for (const name of page.ravlo.scripts(kind)) choice.add(new Option(name, name));
  }

  // One script of each kind is open in the editor; switching the kind keeps the other's text.
  const openScripts = {};

  function switchEditorKind() {
    const previous = $('editor-kind').dataset.shown;
    if (previous) openScripts[previous] = {name: $('editor-name').value, text: $('editor-text').value};
    const kind = editorKind();
    const open = openScripts[kind];
    if (open) loadIntoEditor(kind, open.name, open.text);
    else {
      const name = page.ravlo.scripts(kind)[0] || '';
      loadIntoEditor(kind, name, name ? page.ravlo.scriptText(kind, name) : '');
    }
  }

  function loadIntoEditor(kind, name, text) {
    $('editor-kind').value = kind;
    $('editor-kind').dataset.shown = kind;
    fillScriptChoice();
    $('editor-name').value = name;
    $('editor-text').value = text;
    numberLines([]);
    $('editor').hidden = false;
  }

  function numberLines(badLines) {
    const count = $('editor-text').value.split('\n').length;
    const lines = $('editor-lines');
    lines.innerHTML = '';
    for (let i = 1; i <= count; ++i) {
      const span = document.createElement('span');
      span.textContent = i + '\n';
      if (badLines.includes(i)) span.className = 'bad';
      lines.appendChild(span);
    }
  }

  // Compiles what is in the editor; a script that compiles runs from the next frame on, one that
  // does not leaves the running script alone and shows its errors at their lines.
  page.applyEditor = function () {
    const kind = editorKind();
    const name = $('editor-name').value.trim() || 'editor' + EXTENSIONS[kind];
    const errors = page.ravlo.setScript(kind, $('editor-text').value, name);
    const box = $('editor-errors');
    box.classList.toggle('ok', errors.length === 0);
    box.textContent = errors.length === 0 ? name + ' runs'
      : errors.map((e) => 'line ' + e.line + ': ' + e.message).join('\n');
    numberLines(errors.map((e) => e.line));
    showNames();
    return errors;
  };

  function onEdit() {
    numberLines([]);
    clearTimeout(page.editTimer);
    page.editTimer = setTimeout(page.applyEditor, 300);
  }

  function keepScript() {
    const kind = editorKind();
    let name = $('editor-name').value.trim();
    if (!name) return;
    if (!name.toLowerCase().endsWith(EXTENSIONS[kind])) name += EXTENSIONS[kind];
    const scripts = userScripts();
    scripts[FOLDERS[kind] + '/' + name] = $('editor-text').value;
    localStorage.setItem(USER_SCRIPTS_KEY, JSON.stringify(scripts));
    status('Kept ' + name + ' in this browser');
  }

  // A link carries the kind, the name and the text, base64url-encoded UTF-8, after "#script=".
  function encodeText(text) {
    const bytes = new TextEncoder().encode(text);
    let binary = '';
    bytes.forEach((b) => { binary += String.fromCharCode(b); });
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function decodeText(code) {
    const binary = atob(code.replace(/-/g, '+').replace(/_/g, '/'));
    return new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
  }

  page.scriptLink = function () {
    const kind = editorKind();
    const name = $('editor-name').value.trim() || 'shared' + EXTENSIONS[kind];
    return location.origin + location.pathname + '#script=' + kind + ':' + encodeURIComponent(name) + ':' +
      encodeText($('editor-text').value);
  };

  function openLinkedScript() {
    const m = /^#script=(move|color|waveform|particle):([^:]*):(.*)$/.exec(location.hash);
    if (!m) return;
    try {
      loadIntoEditor(m[1], decodeURIComponent(m[2]), decodeText(m[3]));
      page.applyEditor();
    } catch (e) {
      status('The link does not carry a readable script');
    }
  }

  // ---- settings ---------------------------------------------------------------------------------

  function buildSettings() {
    const fields = $('settings-fields');
    fields.innerHTML = '';
    const text = page.ravlo.settingsText();
    let inSection = false;
    for (const raw of text.split(/\r?\n/)) {
      const line = raw.trim();
      if (line.startsWith('[')) { inSection = /^\[\s*ravlo\s*\]/i.test(line); continue; }
      const equals = line.indexOf('=');
      if (!inSection || equals <= 0) continue;
      const key = line.slice(0, equals).trim();
      if (/^(version|author)$/i.test(key)) continue;
      const label = document.createElement('label');
      label.textContent = key;
      const input = document.createElement('input');
      input.size = 6;
      input.value = line.slice(equals + 1).trim();
      input.dataset.key = key;
      input.onchange = () => { input.value = page.ravlo.setting(key, input.value); };
      label.appendChild(input);
      fields.appendChild(label);
    }
    // The host's own key: the flash guard for viewers sensitive to flashing.
    const guard = document.createElement('label');
    guard.textContent = 'Flash guard';
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.id = 'flash-guard';
    box.checked = page.ravlo.flashGuard().on;
    box.onchange = () => { box.checked = page.ravlo.flashGuard({on: box.checked}).on; };
    guard.appendChild(box);
    fields.appendChild(guard);
  }

  // ---- start ------------------------------------------------------------------------------------

  async function start() {
    const ravlo = await Ravlo.create($('picture'), {scripts: userScripts(),
      clock: query.get('clock') === 'virtual' ? 'virtual' : 'page'});
    page.ravlo = ravlo;
    ravlo.on('notice', ({title, text}) => status(title + ': ' + text.split('\n')[0]));
    ravlo.useDemoTrack();
    buildKindRows();
    buildSettings();
    $('demo').onclick = playDemo;
    $('file').onchange = (e) => { if (e.target.files[0]) playFile(e.target.files[0]); };
    $('microphone').onclick = listen;
    $('fullscreen').onclick = toggleFullScreen;
    $('toggle-editor').onclick = () => {
      if ($('editor').hidden && !$('editor-text').value) {
        const kind = editorKind();
        const name = ravlo.scripts(kind)[0];
        if (name) loadIntoEditor(kind, name, ravlo.scriptText(kind, name));
      } else {
        $('editor').hidden = !$('editor').hidden;
      }
    };
    $('editor-kind').onchange = switchEditorKind;
    $('editor-script').onchange = () => {
      const kind = editorKind(), name = $('editor-script').value;
      loadIntoEditor(kind, name, ravlo.scriptText(kind, name));
    };
    $('editor-text').oninput = onEdit;
    $('editor-save').onclick = keepScript;
    $('editor-link').onclick = () => {
      const link = page.scriptLink();
      history.replaceState(null, '', link);
      if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
      status('The link is in the address bar');
    };
    $('picture').onclick = () => { ravlo.click(); };
    addEventListener('keydown', onKey);
    fillScriptChoice();
    openLinkedScript();
    setInterval(showNames, 250);
    page.ready = true;
    page.paused = query.has('paused');
    if (!page.paused) requestAnimationFrame(loop);
  }

  start().catch((e) => { status('Ravlo could not start: ' + e.message); console.error(e); });
})();
