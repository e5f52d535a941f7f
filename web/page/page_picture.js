// The picture: the size the module renders at, the frame loop, the loading indicator, the names
// overlay and the table of the scripts in use.
//
// The module renders a large picture at a scaled size (ravlo-render's rule, from the module) that
// the canvas scales up to cover the window; the size comes from the screen, not the window, so
// that resizing, full screen or turning a phone keep the picture going (a new size restarts it).
// Devices that turn get a square picture, which covers either orientation.
(function (page) {
  'use strict';

  const VIRTUAL_FPS = 60;
  // The names overlay stays this many frames, as the module's own list does.
  const NAMES_FRAMES = 150;
  // The largest picture "Full resolution" asks for, as the module's host takes it.
  const LARGEST_PIXELS = 7680 * 4320;
  const LARGEST_SIDE = 8192;
  const IDLE_MS = 3000;
  const $ = (id) => document.getElementById(id);

  page.frames = 0;
  page.namesLeft = 0;

  function sizeFromQuery() {
    const m = /^(\d+)x(\d+)$/.exec(page.query.get('size') || '');
    return m ? {width: +m[1], height: +m[2]} : null;
  }

  function screenSize() {
    const long = Math.max(screen.width, screen.height, 1), short = Math.max(Math.min(screen.width, screen.height), 1);
    return matchMedia('(pointer: coarse)').matches ? {width: long, height: long} : {width: long, height: short};
  }

  function fullSize(size) {
    const ratio = window.devicePixelRatio || 1;
    let width = Math.round(size.width * ratio), height = Math.round(size.height * ratio);
    const shrink = Math.min(1, LARGEST_SIDE / Math.max(width, height), Math.sqrt(LARGEST_PIXELS / (width * height)));
    return {width: Math.max(1, Math.floor(width * shrink)), height: Math.max(1, Math.floor(height * shrink))};
  }

  // The size the module renders at for the chosen quality.
  page.renderSize = function () {
    const fixed = sizeFromQuery();
    if (fixed) return fixed;
    const m = /^(\d+)x(\d+)$/.exec(page.quality || '');
    if (m) return {width: +m[1], height: +m[2]};
    const size = screenSize();
    return page.quality === 'full' ? fullSize(size) : page.ravlo.defaultRenderSize(size.width, size.height) || size;
  };

  function fitCanvas() {
    const canvas = $('picture');
    const size = page.renderSize();
    if (canvas.width !== size.width) canvas.width = size.width;
    if (canvas.height !== size.height) canvas.height = size.height;
  }

  // One frame; on the virtual clock its time comes from the frame count alone.
  page.step = function () {
    fitCanvas();
    const time = page.query.get('clock') === 'virtual' ? Math.floor(page.frames * 1000 / VIRTUAL_FPS) : undefined;
    if (page.ravlo.render(time) && page.frames === 0) $('loading').hidden = true;
    page.frames += 1;
    if (page.namesLeft > 0 && --page.namesLeft === 0) hideNames();
  };

  function loop() {
    if (page.paused) return;
    page.step();
    requestAnimationFrame(loop);
  }
  page.startLoop = function () {
    page.paused = false;
    requestAnimationFrame(loop);
  };

  page.label = (kind) => kind[0].toUpperCase() + kind.slice(1);
  const shortName = (name) => (name.length > 4 ? name.slice(0, -4) : name);

  function hideNames() {
    $('names-overlay').hidden = true;
    document.body.classList.remove('naming');
    page.namesLeft = 0;
  }

  // The names of the four scripts in use over the picture, sized to fit it (the table steps aside
  // meanwhile); a second click hides them.
  page.showNames = function () {
    const overlay = $('names-overlay');
    if (!overlay.hidden) return hideNames();
    const names = page.ravlo.names();
    overlay.replaceChildren(...['Current scripts:', ...Ravlo.kinds.map((k) => page.label(k) + ': ' + shortName(names[k] || '—'))]
      .map((text) => Object.assign(document.createElement('div'), {textContent: text})));
    overlay.hidden = false;
    document.body.classList.add('naming');
    page.namesLeft = NAMES_FRAMES;
  };

  // ---- the table of the scripts in use -------------------------------------------------------

  page.buildKindRows = function () {
    const body = $('kinds').tBodies[0];
    for (const kind of Ravlo.kinds) {
      const row = body.insertRow();
      row.dataset.kind = kind;
      Object.assign(row.insertCell(), {textContent: page.label(kind), className: 'kind'});
      row.insertCell().className = 'name';
      const buttons = row.insertCell();
      buttons.className = 'keys';
      for (const [label, title, action] of [['◀', 'previous', () => page.ravlo.previous(kind)],
        ['▶', 'next', () => page.ravlo.next(kind)],
        ['lock', 'keep this script', () => page.ravlo.lock(kind, !page.ravlo.locked(kind))]]) {
        const b = document.createElement('button');
        b.textContent = label;
        b.title = title;
        b.setAttribute('aria-label', title === 'keep this script' ? 'Lock the ' + kind + ' script' : page.label(title) + ' ' + kind + ' script');
        b.className = 'key-' + title.split(' ')[0];
        b.onclick = () => { action(); page.updateNames(); };
        buttons.appendChild(b);
      }
    }
  };

  // The table changes a cell only when what it shows changed. Particles show the script started
  // last, dimmed while no group runs.
  page.updateNames = function () {
    const names = page.ravlo.names();
    const idle = page.ravlo.particlesRunning() === 0;
    for (const row of $('kinds').tBodies[0].rows) {
      const kind = row.dataset.kind;
      const cell = row.cells[1];
      const text = names[kind] || '—';
      if (cell.textContent !== text) {
        cell.textContent = text;
        cell.title = text;
      }
      cell.classList.toggle('idle', kind === 'particle' && idle);
      const locked = page.ravlo.locked(kind);
      const lock = row.querySelector('.key-keep');
      lock.classList.toggle('on', locked);
      lock.setAttribute('aria-pressed', String(locked));
    }
  };

  // ---- full screen and the controls' hiding ----------------------------------------------------

  // The button says what it will do, and whether the page is in full screen now (Esc or the
  // browser's own ways of leaving it included).
  page.showFullScreen = function () {
    const on = !!document.fullscreenElement;
    $('fullscreen').textContent = on ? 'Leave full screen' : 'Full screen';
    $('fullscreen').setAttribute('aria-pressed', String(on));
  };

  page.toggleFullScreen = function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  };

  // Whether the controls are in use: a panel open, the pointer resting on them, or the keyboard's
  // focus on one (a button merely clicked keeps the focus but is not in use).
  function controlsInUse() {
    const focus = document.activeElement;
    return !!(document.querySelector('.panel:not([hidden]), #bar:hover, #kinds:hover') ||
      (focus && focus !== document.body && focus.matches(':focus-visible')));
  }

  // The controls fade out when the visitor leaves the page alone, and come back on any move.
  page.watchIdle = function () {
    let timer = 0;
    const wake = () => {
      document.body.classList.remove('idle');
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (!controlsInUse()) document.body.classList.add('idle');
      }, IDLE_MS);
    };
    for (const event of ['pointermove', 'pointerdown', 'keydown', 'touchstart']) addEventListener(event, wake, {passive: true});
    wake();
  };
})(window.playground = window.playground || {});
