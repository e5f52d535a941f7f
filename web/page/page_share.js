// Links: "#script=KIND:NAME:TEXT" carries one script (the editor's Link), "#set=DATA" the whole
// set, the four scripts in use and the module's settings (Share). Texts are base64url-encoded
// UTF-8. A link is opened when the page loads and when the address changes in an open tab; one
// that is too large, names an unknown kind or carries unreadable data is refused with a message.
(function (page) {
  'use strict';

  // A set holds four scripts of at most LARGEST_SCRIPT_BYTES and a few hundred bytes of settings,
  // which base64 makes a third larger.
  const LARGEST_LINK_CHARS = Math.ceil(4 * 64 * 1024 * 4 / 3) + 4096;
  const $ = (id) => document.getElementById(id);

  function encode(text) {
    const bytes = new TextEncoder().encode(text);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function decode(code) {
    const binary = atob(code.replace(/-/g, '+').replace(/_/g, '/'));
    return new TextDecoder('utf-8', {fatal: true}).decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
  }

  const base = () => location.origin + location.pathname;

  page.scriptLink = function () {
    const kind = page.editorKind();
    const name = $('editor-name').value.trim() || 'shared' + page.EXTENSIONS[kind];
    return base() + '#script=' + kind + ':' + encodeURIComponent(name) + ':' + encode(page.editorText());
  };

  // The set in use: each kind's script by name and text (kinds with no script are left out).
  page.setLink = function () {
    const names = page.ravlo.names();
    const scripts = {};
    for (const kind of Ravlo.kinds) {
      const text = names[kind] ? page.scriptSource(kind, names[kind]) : '';
      if (text) scripts[kind] = {name: names[kind], text};
    }
    return base() + '#set=' + encode(JSON.stringify({scripts, settings: page.moduleSettings()}));
  };

  page.putLink = function (link) {
    if (link.length - base().length > LARGEST_LINK_CHARS) return page.status('The scripts are too large for a link');
    history.replaceState(null, '', link);
    if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
    page.status('The link is in the address bar' + (navigator.clipboard ? ' and copied' : ''));
  };

  // One script of a link: refused (the reason returned) unless the kind, name and text are usable.
  function scriptProblem(kind, script) {
    if (!Ravlo.kinds.includes(kind)) return 'the link names an unknown kind of script: ' + String(kind).slice(0, 40);
    if (!script || typeof script.name !== 'string' || typeof script.text !== 'string') return 'the ' + kind + ' script in the link is not readable';
    const problem = page.nameProblem(script.name) || page.sizeProblem(script.text);
    return problem ? 'the ' + kind + ' script in the link: ' + problem : '';
  }

  // Runs the link's scripts once the worker has checked them all; the first that does not compile
  // stops nothing else but is named.
  async function runScripts(scripts, openInEditor) {
    const failed = [];
    for (const [kind, script] of Object.entries(scripts)) {
      const checked = await Ravlo.check(kind, script.text);
      const errors = checked.errors.length ? checked.errors : page.ravlo.setScript(kind, script.text, script.name);
      if (errors.length) failed.push(script.name + ' (line ' + errors[0].line + ': ' + errors[0].message + ')');
      else page.editorTexts[kind + '/' + script.name] = script.text;
      if (openInEditor) await page.openEditor(kind, script.name, script.text);
    }
    page.updateNames();
    return failed;
  }

  function parseLink(hash) {
    let m = /^#script=([^:]*):([^:]*):(.*)$/.exec(hash);
    if (m) return {scripts: {[m[1]]: {name: decodeURIComponent(m[2]), text: decode(m[3])}}, settings: {}, single: true};
    m = /^#set=(.*)$/.exec(hash);
    if (!m) return null;
    const set = JSON.parse(decode(m[1]));
    if (!set || typeof set !== 'object' || typeof set.scripts !== 'object' || !set.scripts) throw new Error('no scripts');
    return {scripts: set.scripts, settings: set.settings && typeof set.settings === 'object' ? set.settings : {}, single: false};
  }

  // Opens the link in the address, if there is one. Returns the message shown, '' for none.
  page.openLink = async function () {
    const hash = location.hash;
    if (!/^#(script|set)=/.test(hash)) return '';
    if (hash.length > LARGEST_LINK_CHARS) return page.status('The link is too large to open (' + Math.round(hash.length / 1024) + ' KB)');
    let link;
    try {
      link = parseLink(hash);
    } catch (e) {
      return page.status('The link does not carry readable scripts');
    }
    for (const [kind, script] of Object.entries(link.scripts)) {
      const problem = scriptProblem(kind, script);
      if (problem) return page.status('Not opened: ' + problem);
    }
    const unknown = page.applySettings(link.settings);
    const failed = await runScripts(link.scripts, link.single);
    const said = failed.length ? 'From the link, not compiled: ' + failed.join('; ')
      : 'Opened the link' + (unknown.length ? '; settings left out: ' + unknown.join(', ') : '');
    return page.status(said);
  };
})(window.playground = window.playground || {});
