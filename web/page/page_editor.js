// The editor: one script of each kind open, with Rembic's highlighting, the compile's errors and
// "rembic check"'s warnings at their lines, both found in the page's worker so that no compile
// holds up the picture. A script that compiles runs at once, its kind locked on it; kept scripts
// are stored in this browser and can be renamed and deleted.
(function (page) {
  'use strict';

  // Scripts beyond these sizes are not compiled as they are typed, nor taken from a link: a
  // shipped script has a few kilobytes and at most some 70 lines.
  page.LARGEST_SCRIPT_BYTES = 64 * 1024;
  page.LARGEST_SCRIPT_LINES = 2000;
  // A compile that took longer than this in the worker would hold up frames: it runs on "Keep".
  const LIVE_COMPILE_MS = 150;
  const EDIT_PAUSE_MS = 300;
  const $ = (id) => document.getElementById(id);

  page.editorTexts = {};  // 'kind/name' -> the text of a script the editor or a link ran
  const openScripts = {};  // kind -> {name, text}: what the editor held of each kind
  let editor = null, loading = null, editTimer = 0, shownKind = '';

  page.editorKind = () => $('editor-kind').value;

  // The text of a kind's script by its name: what the editor ran, or the library's file.
  page.scriptSource = function (kind, name) {
    if (page.editorTexts[kind + '/' + name] !== undefined) return page.editorTexts[kind + '/' + name];
    return page.ravlo.scripts(kind).includes(name) ? page.ravlo.scriptText(kind, name) : '';
  };

  // Why a text is too large for the page, or ''.
  page.sizeProblem = function (text) {
    if (text.length > page.LARGEST_SCRIPT_BYTES) return 'The script is larger than ' + page.LARGEST_SCRIPT_BYTES / 1024 + ' KB';
    let lines = 1;
    for (let i = text.indexOf('\n'); i >= 0 && lines <= page.LARGEST_SCRIPT_LINES; i = text.indexOf('\n', i + 1)) ++lines;
    return lines > page.LARGEST_SCRIPT_LINES ? 'The script has more than ' + page.LARGEST_SCRIPT_LINES + ' lines' : '';
  };

  function loadBundle() {
    if (loading) return loading;
    loading = Promise.all([new Promise((resolve, reject) => {
      const tag = Object.assign(document.createElement('script'), {src: 'rembic-editor.js', onload: resolve, onerror: reject});
      document.head.appendChild(tag);
    }), Ravlo.languageNames()]).then(([, names]) => {
      $('editor-loading').remove();
      editor = RavloEditor.create($('editor-body'), {names, onChange});
      page.editor = editor;
    });
    return loading;
  }

  page.fillScriptChoice = function (kind, selected) {
    const choice = $('editor-script');
    const names = page.ravlo.scripts(kind);
    if (selected && !names.includes(selected)) names.unshift(selected);
    choice.replaceChildren(...names.map((n) => new Option(page.isKept(kind, n) ? n + ' (kept)' : n, n)));
    choice.value = selected || '';
  };

  function show(kind, name, text) {
    $('editor-kind').value = kind;
    shownKind = kind;
    page.fillScriptChoice(kind, name);
    $('editor-name').value = name;
    editor.setText(text);
    editor.mark([]);
    page.editorMessage('', []);
  }

  // An edit that neither runs nor is kept: the text differs from the script of its name.
  const unsaved = (open) => !!open && open.text !== page.scriptSource(open.kind, open.name);

  // Opens the editor on a script; without one, on the visitor's unsaved edit of the chosen kind if
  // the editor was closed on one (its errors shown again), else on the kind's running script.
  page.openEditor = async function (kind, name, text) {
    $('editor').hidden = false;
    $('toggle-editor').setAttribute('aria-expanded', 'true');
    await loadBundle();
    kind = kind || page.editorKind();
    if (name === undefined && unsaved(openScripts[kind])) {
      show(kind, openScripts[kind].name, openScripts[kind].text);
      await page.applyEditor();
      return;
    }
    if (name === undefined) {
      name = page.ravlo.names()[kind] || page.ravlo.scripts(kind)[0] || '';
      text = page.scriptSource(kind, name);
    }
    show(kind, name, text);
  };

  // Closing keeps an unsaved edit for the next opening: a closed panel loses no typing.
  page.closeEditor = function () {
    if (editor && shownKind) openScripts[shownKind] = {kind: shownKind, name: $('editor-name').value, text: editor.text()};
    $('editor').hidden = true;
    $('toggle-editor').setAttribute('aria-expanded', 'false');
  };

  page.setEditorText = (text) => editor.setText(text);
  page.editorText = () => (editor ? editor.text() : '');

  page.editorMessage = function (text, warnings) {
    const box = $('editor-errors');
    box.classList.toggle('ok', /runs$/.test(text));
    box.textContent = text;
    for (const w of warnings) {
      box.appendChild(Object.assign(document.createElement('div'), {className: 'warning', textContent: 'line ' + w.line + ': warning: ' + w.message}));
    }
  };

  // Checks what is in the editor in the worker and, when it compiles quickly enough, runs it from
  // the next frame on; one that does not compile leaves the running script alone and shows its
  // errors at their lines. force runs a slow compile too. Returns {errors, warnings}.
  page.applyEditor = async function (force) {
    const kind = page.editorKind();
    const name = page.scriptFileName(kind, $('editor-name').value || 'editor') || 'editor' + page.EXTENSIONS[kind];
    const text = editor.text();
    const tooLarge = page.sizeProblem(text);
    if (tooLarge) {
      page.editorMessage(tooLarge + ': it is not compiled here', []);
      return {errors: [{line: 0, message: tooLarge}], warnings: []};
    }
    const checked = await Ravlo.check(kind, text);
    let errors = checked.errors;
    if (errors.length === 0 && checked.ms > LIVE_COMPILE_MS && !force) {
      page.editorMessage('The script takes ' + checked.ms + ' ms to compile, too long to run as you type: Keep runs it', checked.warnings);
    } else if (errors.length === 0) {
      errors = page.ravlo.setScript(kind, text, name);
      if (errors.length === 0) page.editorTexts[kind + '/' + name] = text;
    }
    editor.mark([...errors.map((e) => ({...e, severity: 'error'})), ...checked.warnings.map((w) => ({...w, severity: 'warning'}))]);
    page.editorMessage(errors.length === 0 ? (checked.ms > LIVE_COMPILE_MS && !force ? $('editor-errors').textContent : name + ' runs')
      : errors.map((e) => 'line ' + e.line + ': ' + e.message).join('\n'), errors.length === 0 ? checked.warnings : []);
    page.updateNames();
    return {errors, warnings: checked.warnings};
  };

  function onChange() {
    clearTimeout(editTimer);
    editTimer = setTimeout(() => page.applyEditor(), EDIT_PAUSE_MS);
  }

  // Switching the kind keeps what the editor held of the other one.
  function switchKind() {
    if (shownKind) openScripts[shownKind] = {kind: shownKind, name: $('editor-name').value, text: editor.text()};
    const kind = page.editorKind();
    const open = openScripts[kind];
    if (open) show(kind, open.name, open.text);
    else page.openEditor(kind);
  }

  // Choosing a script in the list runs it (its kind locked on it) and opens it.
  function chooseScript() {
    const kind = page.editorKind(), name = $('editor-script').value;
    if (!page.ravlo.show(kind, name)) page.ravlo.setScript(kind, page.scriptSource(kind, name), name);
    page.ravlo.lock(kind, true);
    show(kind, name, page.scriptSource(kind, name));
    page.status('running ' + name + ' (locked)');
    page.updateNames();
  }

  page.keepScript = async function () {
    const kind = page.editorKind();
    const name = page.scriptFileName(kind, $('editor-name').value);
    if (!name) return false;
    const text = editor.text();
    if (!page.changeKept(page.FOLDERS[kind] + '/' + name, text)) return false;
    page.ravlo.writeScript(kind, name, text);
    $('editor-name').value = name;
    page.editorTexts[kind + '/' + name] = text;
    page.fillScriptChoice(kind, name);
    page.status('Kept ' + name + ' in this browser');
    await page.applyEditor(true);
    return true;
  };

  page.renameScript = function () {
    const kind = page.editorKind(), from = $('editor-script').value;
    if (!page.isKept(kind, from)) return page.status(from + ' is not one of your kept scripts: Keep it first');
    const to = page.scriptFileName(kind, $('editor-name').value);
    if (!to || to === from) return;
    if (page.ravlo.scripts(kind).includes(to)) return page.status('There is a script named ' + to + ' already');
    const text = page.scriptSource(kind, from);
    if (!page.changeKept(page.FOLDERS[kind] + '/' + to, text)) return;
    page.changeKept(page.FOLDERS[kind] + '/' + from, null);
    page.ravlo.removeScript(kind, from);
    page.ravlo.writeScript(kind, to, text);
    page.ravlo.setScript(kind, text, to);
    page.editorTexts[kind + '/' + to] = text;
    show(kind, to, text);
    page.status('Renamed ' + from + ' to ' + to);
  };

  page.deleteScript = function () {
    const kind = page.editorKind(), name = $('editor-script').value;
    if (!page.isKept(kind, name)) return page.status(name + ' is not one of your kept scripts');
    if (!confirm('Delete ' + name + ' from this browser?')) return;
    page.changeKept(page.FOLDERS[kind] + '/' + name, null);
    page.ravlo.removeScript(kind, name);
    delete page.editorTexts[kind + '/' + name];
    if (page.ravlo.names()[kind] === name) {
      page.ravlo.lock(kind, false);
      page.ravlo.next(kind);
    }
    const other = page.ravlo.scripts(kind)[0] || '';
    show(kind, other, page.scriptSource(kind, other));
    page.status('Deleted ' + name);
  };

  page.wireEditor = function () {
    $('toggle-editor').onclick = () => ($('editor').hidden ? page.openEditor() : page.closeEditor());
    $('editor-close').onclick = page.closeEditor;
    $('editor-kind').onchange = switchKind;
    $('editor-script').onchange = chooseScript;
    $('editor-save').onclick = page.keepScript;
    $('editor-rename').onclick = page.renameScript;
    $('editor-delete').onclick = page.deleteScript;
    $('editor-link').onclick = () => page.putLink(page.scriptLink());
  };
})(window.playground = window.playground || {});
