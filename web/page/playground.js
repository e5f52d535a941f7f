// The playground page: Ravlo in a canvas that covers the window, with audio from the demo track, a
// file, the microphone or another tab, the live keys, an editor for one script of each kind, a
// script browser, the visitor's own scripts and settings kept in this browser, and links that
// carry a script or the whole set.
//
// Query options (for tests and measurements): clock=virtual renders frame k at k * 1000 / 60 ms
// on the virtual clock; size=WxH fixes the size the module renders at; paused leaves the frame
// loop stopped; frames=page shows each frame on the page's thread even where a worker could copy it
// out of shared memory (the API's frameWorker: false), for comparisons.
(function (page) {
  'use strict';

  const $ = (id) => document.getElementById(id);
  page.query = new URLSearchParams(location.search);

  // The status line; returns what it says.
  page.status = function (text) {
    $('status').textContent = text;
    $('status').title = text;
    return text;
  };

  page.closePanels = function () {
    page.closeEditor();
    page.closeBrowser();
    page.openSettings(false);
    page.toggleHelp(false);
    if (!$('names-overlay').hidden) page.showNames();
  };

  function wireControls() {
    page.wireAudio();
    page.wireEditor();
    page.wireBrowser();
    page.wireSettings();
    $('fullscreen').onclick = page.toggleFullScreen;
    document.addEventListener('fullscreenchange', page.showFullScreen);
    $('help-button').onclick = () => page.toggleHelp();
    $('help-close').onclick = () => page.toggleHelp(false);
    $('share').onclick = () => page.putLink(page.setLink());
    // A tap or click shows the names; the click that ends a swipe does not.
    $('picture').onclick = () => {
      if (!page.lastSwipe) page.showNames();
      page.lastSwipe = false;
    };
    addEventListener('keydown', page.onKey);
    addEventListener('hashchange', () => page.openLink());
    page.watchSwipes();
    page.watchIdle();
    // The panels open below the bar, however many rows it takes.
    new ResizeObserver(() => document.documentElement.style.setProperty('--bar-height', $('bar').offsetHeight + 'px'))
      .observe($('bar'));
  }

  async function start() {
    const kept = page.keptScripts();
    const ravlo = await Ravlo.create($('picture'), {scripts: kept.usable,
      clock: page.query.get('clock') === 'virtual' ? 'virtual' : 'page', frameWorker: page.query.get('frames') !== 'page', demoTrack: true});
    page.ravlo = ravlo;
    ravlo.on('notice', ({title, text}) => page.status(title + ': ' + text.split('\n')[0]));
    page.buildKindRows();
    wireControls();
    page.applyCalm();
    // The picture moves to the demo track in silence until the visitor picks a sound: say how.
    page.status(kept.unusable.length ? 'Kept in this browser but not loaded (left as they are): ' + kept.unusable.join(', ')
      : 'Silent: press Demo track, or drop an audio file');
    // The picture starts once the demo track (made in the worker) is in; the indicator shows.
    await ravlo.useDemoTrack();
    await page.openLink();
    setInterval(() => { page.updateNames(); page.updateTransport(); }, 250);
    page.updateNames();
    page.ready = true;
    page.paused = page.query.has('paused');
    if (!page.paused) page.startLoop();
    if ('serviceWorker' in navigator && location.protocol !== 'file:' && !page.query.has('clock')) {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }
  }

  start().catch((e) => {
    $('loading').textContent = 'Ravlo could not start: ' + e.message;
    console.error(e);
  });
})(window.playground = window.playground || {});
