// The visitor's kept scripts in this browser's storage, {'Folder/name': text}. Every entry the
// visitor made stays in the store: one the library cannot take (a damaged or foreign entry) is
// left out of the library and reported, never dropped when the store is written again.
(function (page) {
  'use strict';

  const KEY = 'ravlo.userScripts';
  page.FOLDERS = {move: 'Moves', color: 'Color', waveform: 'WaveForm', particle: 'Particle'};
  page.EXTENSIONS = {move: '.rms', color: '.rcs', waveform: '.rws', particle: '.rps'};
  // A script name is a plain file name: it becomes a file of the library's folder.
  const LONGEST_NAME = 200;

  function readStore() {
    try {
      const kept = JSON.parse(localStorage.getItem(KEY) || '{}');
      return kept && typeof kept === 'object' && !Array.isArray(kept) ? kept : null;
    } catch (e) {
      return null;
    }
  }

  // Why the name cannot be a script's file name, or '' when it can.
  page.nameProblem = function (name) {
    if (!name) return 'A script needs a name';
    if (/[/\\]/.test(name)) return 'A script name cannot hold / or \\';
    if (name.startsWith('.')) return 'A script name cannot start with a dot';
    if (name.length > LONGEST_NAME) return 'A script name has at most ' + LONGEST_NAME + ' characters';
    if (/[\u0000-\u001f\u007f]/.test(name)) return 'A script name cannot hold control characters';
    return '';
  };

  // The name with the kind's extension, or null (and the reason shown) when it is not usable.
  page.scriptFileName = function (kind, raw) {
    let name = (raw || '').trim();
    const problem = page.nameProblem(name);
    if (problem) {
      page.status(problem);
      return null;
    }
    if (!name.toLowerCase().endsWith(page.EXTENSIONS[kind])) name += page.EXTENSIONS[kind];
    return name;
  };

  // {usable: {'Folder/name': text}, unusable: [paths]}: what the library can take, and the rest.
  page.keptScripts = function () {
    const kept = readStore();
    const result = {usable: {}, unusable: []};
    if (kept === null) {
      if (localStorage.getItem(KEY) !== null) result.unusable.push('(the whole store: it is not readable)');
      return result;
    }
    for (const [path, text] of Object.entries(kept)) {
      const m = /^(Moves|Color|WaveForm|Particle)\/(.*)$/.exec(path);
      if (typeof text === 'string' && m && !page.nameProblem(m[2])) result.usable[path] = text;
      else result.unusable.push(path);
    }
    return result;
  };

  // Changes the store by one entry (text null removes it), keeping every other entry as it is.
  // False when the store cannot be read as a whole, which is then left untouched.
  page.changeKept = function (path, text) {
    const kept = localStorage.getItem(KEY) === null ? {} : readStore();
    if (kept === null) {
      page.status('The kept scripts in this browser cannot be read; nothing was changed');
      return false;
    }
    if (text === null) delete kept[path];
    else kept[path] = text;
    try {
      localStorage.setItem(KEY, JSON.stringify(kept));
    } catch (e) {
      page.status('This browser has no room left to keep the script');
      return false;
    }
    return true;
  };

  page.isKept = function (kind, name) {
    const kept = readStore();
    return !!kept && Object.prototype.hasOwnProperty.call(kept, page.FOLDERS[kind] + '/' + name);
  };
})(window.playground = window.playground || {});
