// The live keys, as ravlo-play has them (M C W P next, with Shift previous; L, B and S followed
// by a kind's letter lock, ban or mark a favourite; R a new pick of every unlocked kind), plus F
// for full screen and H or ? for the keys. A key held with Ctrl, Alt or Meta is the browser's and
// is never taken. A swipe across the picture changes the scripts too.
(function (page) {
  'use strict';

  const KEY_KINDS = {m: 'move', c: 'color', w: 'waveform', p: 'particle'};
  const PREFIXES = {l: 'lock which kind? M C W P', b: 'ban the script of which kind? M C W P', s: 'favourite of which kind? M C W P'};
  // A swipe is a mostly sideways move of at least this many pixels.
  const SWIPE_PIXELS = 60;
  const $ = (id) => document.getElementById(id);

  page.prefix = '';

  // Typing in a field, a list or the editor is not a live key.
  function typing(target) {
    return !!(target && target.closest && target.closest('input, textarea, select, [contenteditable], .cm-editor'));
  }

  function completePrefix(prefix, kind) {
    const ravlo = page.ravlo;
    if (prefix === 'l') {
      ravlo.lock(kind, !ravlo.locked(kind));
      page.status((ravlo.locked(kind) ? 'locked ' : 'unlocked ') + kind);
    } else if (prefix === 'b') {
      page.status(ravlo.ban(kind));
    } else if (prefix === 's') {
      page.status(ravlo.favourite(kind));
    }
  }

  // Every unlocked kind to a new script: at once, or with a fade where the visitor asked for calm.
  page.randomChange = function () {
    page.ravlo.randomChange(!page.calm());
    page.status(page.calm() ? 'new scripts (faded: calm motion)' : 'random cut');
  };

  page.toggleHelp = function (show) {
    const help = $('help');
    help.hidden = show === undefined ? !help.hidden : !show;
    $('help-button').setAttribute('aria-expanded', String(!help.hidden));
  };

  function liveKey(event) {
    const key = event.key.toLowerCase();
    const kind = KEY_KINDS[key];
    if (page.prefix) {
      const prefix = page.prefix;
      page.prefix = '';
      if (kind) completePrefix(prefix, kind);
      else page.status('cancelled');
    } else if (kind) {
      if (event.shiftKey) page.ravlo.previous(kind);
      else page.ravlo.next(kind);
    } else if (PREFIXES[key]) {
      page.prefix = key;
      page.status(PREFIXES[key]);
    } else if (key === 'r') {
      page.randomChange();
    } else if (key === 'f') {
      page.toggleFullScreen();
    } else if (key === '?' || key === 'h') {
      page.toggleHelp();
    } else if (key === ' ' && !(event.target.closest && event.target.closest('button'))) {
      page.togglePlay();
    } else {
      return false;
    }
    return true;
  }

  // Esc closes the panels from anywhere, the search field or the editor too, unless what has the
  // focus used it (the editor's own search, an open list).
  page.onKey = function (event) {
    if (event.key === 'Escape' && !event.defaultPrevented && !event.isComposing) {
      page.closePanels();
      return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing || typing(event.target)) return;
    if (!liveKey(event)) return;
    event.preventDefault();
    page.updateNames();
  };

  // Left: every unlocked kind to its next script; right: every unlocked kind back to the one
  // before. A locked kind stays as it is either way, as with R.
  page.watchSwipes = function () {
    const canvas = $('picture');
    let from = null;
    canvas.addEventListener('pointerdown', (e) => { from = {x: e.clientX, y: e.clientY}; });
    canvas.addEventListener('pointerup', (e) => {
      if (!from) return;
      const dx = e.clientX - from.x, dy = e.clientY - from.y;
      from = null;
      if (Math.abs(dx) < SWIPE_PIXELS || Math.abs(dx) < 2 * Math.abs(dy)) return;
      page.lastSwipe = true;
      if (dx < 0) {
        for (const kind of Ravlo.kinds) if (!page.ravlo.locked(kind)) page.ravlo.next(kind);
        page.status('next scripts');
      } else {
        for (const kind of Ravlo.kinds) if (!page.ravlo.locked(kind)) page.ravlo.previous(kind);
        page.status('previous scripts');
      }
      page.updateNames();
    });
  };
})(window.playground = window.playground || {});
