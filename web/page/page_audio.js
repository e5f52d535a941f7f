// The sound: the demo track or an audio file (picked or dropped), played with pause, seek and
// volume; the microphone; or another tab's or the system's sound where the browser shares it.
// Until one of them plays, the picture follows the demo track silently. A new source replaces
// the one playing only once it could be had, so a refused microphone leaves the music on.
(function (page) {
  'use strict';

  const $ = (id) => document.getElementById(id);
  // The player: one buffer, played from an offset; its position comes from the context's clock.
  const player = {buffer: null, source: null, what: '', loops: false, offset: 0, startedAt: 0, playing: false, gain: null};
  page.player = player;

  function context() {
    if (!page.audio) {
      page.audio = new AudioContext();
      player.gain = page.audio.createGain();
      player.gain.gain.value = +$('volume').value;
      player.gain.connect(page.audio.destination);
    }
    if (page.audio.state === 'suspended') page.audio.resume();
    return page.audio;
  }

  function stopStream() {
    if (page.stream) {
      page.stream.getTracks().forEach((t) => t.stop());
      page.stream = null;
    }
    $('microphone').setAttribute('aria-pressed', 'false');
    $('capture').setAttribute('aria-pressed', 'false');
  }

  function stopSource() {
    if (!player.source) return;
    player.source.onended = null;
    try { player.source.stop(); } catch (e) { /* not started */ }
    player.source.disconnect();
    player.source = null;
  }

  page.position = function () {
    if (!player.buffer) return 0;
    const at = player.playing ? player.offset + page.audio.currentTime - player.startedAt : player.offset;
    return player.loops ? at % player.buffer.duration : Math.min(at, player.buffer.duration);
  };

  // Plays the player's buffer from the offset.
  function start(offset) {
    stopSource();
    const audio = context();
    const source = audio.createBufferSource();
    source.buffer = player.buffer;
    source.loop = player.loops;
    source.connect(player.gain);
    page.ravlo.connect(source);
    source.onended = () => { if (player.source === source) ended(); };
    player.offset = Math.max(0, Math.min(offset, player.buffer.duration));
    player.startedAt = audio.currentTime;
    source.start(0, player.offset);
    player.source = source;
    player.playing = true;
    $('play-pause').textContent = '❚❚';
    $('play-pause').setAttribute('aria-label', 'Pause');
  }

  function play(buffer, loops, what) {
    stopStream();
    Object.assign(player, {buffer, loops, what});
    $('ended').hidden = true;
    $('transport').hidden = false;
    $('seek').max = String(buffer.duration);
    start(0);
    page.status(what);
  }

  function ended() {
    player.playing = false;
    player.offset = player.buffer.duration;
    stopSource();
    page.ravlo.connect(null);
    $('ended-text').textContent = player.what + ' ended.';
    $('ended').hidden = false;
    $('play-pause').textContent = '▶';
    $('play-pause').setAttribute('aria-label', 'Play');
    page.status(player.what + ' ended');
  }

  page.togglePlay = function () {
    if (!player.buffer || page.stream) return;
    if (player.playing) {
      player.offset = page.position();
      player.playing = false;
      stopSource();
      $('play-pause').textContent = '▶';
      $('play-pause').setAttribute('aria-label', 'Play');
    } else {
      $('ended').hidden = true;
      start(player.offset >= player.buffer.duration ? 0 : player.offset);
    }
  };

  page.playDemo = async function () {
    const audio = context();
    page.status('Making the demo track…');
    if (!page.demoBuffer) page.demoBuffer = await Ravlo.demoTrack(audio);
    play(page.demoBuffer, true, 'Demo track');
    page.ravlo.setTitles('Demo Track', 'Ravlo');
  };

  page.playFile = async function (file) {
    const audio = context();
    page.status('Reading ' + file.name + '…');
    let buffer;
    try {
      buffer = await audio.decodeAudioData(await file.arrayBuffer());
    } catch (e) {
      page.status('Cannot play ' + file.name + ': ' + (e.message || 'not an audio file this browser reads'));
      return;
    }
    play(buffer, false, file.name);
    page.ravlo.setTitles(file.name.replace(/\.[^.]*$/, ''), '');
  };

  // A live stream (the microphone, a shared tab) replaces the player once it is had.
  function listenTo(stream, what, button) {
    stopSource();
    stopStream();
    player.playing = false;
    $('transport').hidden = true;
    $('ended').hidden = true;
    page.stream = stream;
    page.ravlo.connect(context().createMediaStreamSource(stream));
    page.ravlo.setTitles('', '');
    $(button).setAttribute('aria-pressed', 'true');
    page.status(what);
    for (const track of stream.getAudioTracks()) {
      track.addEventListener('ended', () => { if (page.stream === stream) stopListening(what + ' ended'); });
    }
  }

  // Back to the picture's silent demo track.
  function stopListening(message) {
    stopStream();
    page.ravlo.useDemoTrack();
    page.status(message);
  }

  page.toggleMicrophone = async function () {
    if ($('microphone').getAttribute('aria-pressed') === 'true') return stopListening('Microphone off');
    try {
      listenTo(await navigator.mediaDevices.getUserMedia({audio: true}), 'Microphone', 'microphone');
    } catch (e) {
      page.status('No microphone: ' + (e.message || e.name) + (player.playing ? '; ' + player.what + ' goes on' : ''));
    }
  };

  page.toggleCapture = async function () {
    if ($('capture').getAttribute('aria-pressed') === 'true') return stopListening('Tab audio off');
    if (!navigator.mediaDevices || !navigator.mediaDevices.getDisplayMedia) {
      return page.status('This browser cannot share another tab\'s or the system\'s sound');
    }
    let stream;
    try {
      stream = await navigator.mediaDevices.getDisplayMedia({video: true, audio: true, systemAudio: 'include'});
    } catch (e) {
      return page.status('Nothing shared: ' + (e.message || e.name));
    }
    if (stream.getAudioTracks().length === 0) {
      stream.getTracks().forEach((t) => t.stop());
      return page.status('What was shared has no sound: share a tab (or the screen) with its audio ticked');
    }
    listenTo(stream, 'Tab audio', 'capture');
  };

  function clock(seconds) {
    const s = Math.floor(seconds);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  // The position shown, a few times a second.
  page.updateTransport = function () {
    if (!player.buffer || $('transport').hidden) return;
    const at = page.position();
    if (document.activeElement !== $('seek')) $('seek').value = String(at);
    $('time').textContent = clock(at) + ' / ' + clock(player.buffer.duration);
  };

  page.wireAudio = function () {
    $('demo').onclick = page.playDemo;
    // The value is cleared after each pick, so that picking the same file again plays it again.
    $('file').onchange = (e) => {
      const file = e.target.files[0];
      e.target.value = '';
      if (file) page.playFile(file);
    };
    $('microphone').onclick = page.toggleMicrophone;
    $('capture').onclick = page.toggleCapture;
    $('play-pause').onclick = page.togglePlay;
    $('seek').oninput = () => {
      if (!player.buffer) return;
      if (player.playing) start(+$('seek').value);
      else player.offset = +$('seek').value;
    };
    $('volume').oninput = () => { if (player.gain) player.gain.gain.value = +$('volume').value; };
    $('again').onclick = () => { $('ended').hidden = true; start(0); page.status(player.what); };
    $('back-to-demo').onclick = () => { $('ended').hidden = true; page.playDemo(); };
    let depth = 0;
    addEventListener('dragenter', (e) => { e.preventDefault(); if (++depth === 1) document.body.classList.add('dropping'); });
    addEventListener('dragleave', () => { if (--depth <= 0) { depth = 0; document.body.classList.remove('dropping'); } });
    addEventListener('dragover', (e) => e.preventDefault());
    addEventListener('drop', (e) => {
      e.preventDefault();
      depth = 0;
      document.body.classList.remove('dropping');
      const file = [...(e.dataTransfer ? e.dataTransfer.files : [])][0];
      if (!file) return;
      if (file.type && !file.type.startsWith('audio/') && !file.type.startsWith('video/')) page.status(file.name + ' is not an audio file');
      else page.playFile(file);
    });
  };
})(window.playground = window.playground || {});
