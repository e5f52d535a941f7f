// The script browser: every script of the library (the shipped ones and the visitor's kept ones)
// with the first sentence of its opening comment and its tile of the gallery's contact sheet,
// searchable; one click runs a script, its kind locked on it.
(function (page) {
  'use strict';

  const THUMB_WIDTH = 96;
  const $ = (id) => document.getElementById(id);
  let gallery = null;

  // The first sentence of the comment a script opens with, as the package's script list has it.
  page.describeScript = function (text) {
    const lines = [];
    for (const raw of text.split('\n')) {
      const line = raw.trim();
      if (line.startsWith('//')) lines.push(line.replace(/^\/\/+\s*/, ''));
      else if (line === '' && lines.length === 0) continue;
      else break;
    }
    const all = lines.join(' ');
    if (!all) return '(no description)';
    const cut = /[.!?] /.exec(all);
    return cut ? all.slice(0, cut.index + 1) : all;
  };

  function loadGallery() {
    if (!gallery) gallery = fetch('gallery.json').then((r) => r.json()).catch(() => ({}));
    return gallery;
  }

  function thumb(sheet, path) {
    const box = document.createElement('span');
    box.className = 'thumb';
    const at = sheet.tiles && sheet.tiles[path];
    if (at) {
      const scale = THUMB_WIDTH / sheet.tile[0];
      box.style.backgroundImage = 'url(gallery.png)';
      box.style.backgroundSize = sheet.sheet[0] * scale + 'px ' + sheet.sheet[1] * scale + 'px';
      box.style.backgroundPosition = -at[0] * scale + 'px ' + -at[1] * scale + 'px';
    } else {
      // A script of the visitor's own has no render in the gallery.
      box.classList.add('no-picture');
      box.textContent = 'no picture yet';
    }
    return box;
  }

  function entry(sheet, kind, name) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    const about = page.describeScript(page.scriptSource(kind, name));
    button.setAttribute('aria-label', 'Run ' + name + ': ' + about);
    const words = document.createElement('span');
    words.append(Object.assign(document.createElement('span'), {className: 'script-name', textContent: name}),
      Object.assign(document.createElement('span'), {className: 'script-kind', textContent: page.label(kind) + (page.isKept(kind, name) ? ' · yours' : '')}),
      Object.assign(document.createElement('span'), {className: 'script-about', textContent: about}));
    button.append(thumb(sheet, page.FOLDERS[kind] + '/' + name), words);
    // The browser covers the picture: it steps aside for the script picked.
    button.onclick = () => {
      page.runScript(kind, name);
      page.closeBrowser();
    };
    item.dataset.search = (name + ' ' + kind + ' ' + about).toLowerCase();
    item.appendChild(button);
    return item;
  }

  page.runScript = function (kind, name) {
    if (!page.ravlo.show(kind, name)) page.ravlo.setScript(kind, page.scriptSource(kind, name), name);
    page.ravlo.lock(kind, true);
    page.status('running ' + name + ' (locked: the lock button or L then ' + kind[0].toUpperCase() + ' lets it go)');
    page.updateNames();
  };

  // Only the scripts whose name, kind or description hold every word searched for; a search that
  // finds none says so rather than leaving an empty panel.
  function filter() {
    const search = $('browser-search').value.trim();
    const words = search.toLowerCase().split(/\s+/).filter((w) => w);
    let shown = 0;
    for (const item of $('browser-list').children) {
      item.hidden = !words.every((w) => item.dataset.search.includes(w));
      if (!item.hidden) ++shown;
    }
    $('browser-none').hidden = shown > 0;
    $('browser-none').textContent = shown > 0 ? '' : 'No script matches \u201c' + search + '\u201d.';
  }

  page.openBrowser = async function () {
    $('browser').hidden = false;
    $('browse').setAttribute('aria-expanded', 'true');
    const sheet = await loadGallery();
    const items = [];
    for (const kind of Ravlo.kinds) for (const name of page.ravlo.scripts(kind)) items.push(entry(sheet, kind, name));
    $('browser-list').replaceChildren(...items);
    filter();
    $('browser-search').focus();
  };

  page.closeBrowser = function () {
    $('browser').hidden = true;
    $('browse').setAttribute('aria-expanded', 'false');
  };

  page.wireBrowser = function () {
    $('browse').onclick = () => ($('browser').hidden ? page.openBrowser() : page.closeBrowser());
    $('browser-close').onclick = page.closeBrowser;
    $('browser-search').oninput = filter;
  };
})(window.playground = window.playground || {});
