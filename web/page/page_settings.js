// Settings: the page's own (the picture size, calm motion, and a place for further switches of
// the page) and the module's settings file, whose keys are kept in this browser.
//
// Calm motion, on by default where the system asks for reduced motion: the scripts are held three
// times as long and fade twice as long (for this visit only: the visitor's own values stay kept),
// and changes that would cut (R) fade instead.
(function (page) {
  'use strict';

  const CALM_KEY = 'ravlo.calm';
  const QUALITY_KEY = 'ravlo.quality';
  const HOLDS = ['Movemap Hold Time (1/10ths of seconds)', 'Colormap Hold Time (1/10ths of seconds)',
    'Waveform Hold Time (1/10ths of seconds)', 'Particle Hold Time (1/10ths of seconds)'];
  const FADES = ['Movemap Fade Time (1/10ths of seconds)', 'Colormap Fade Time (1/10ths of seconds)',
    'Waveform Fade Time (1/10ths of seconds)', 'Particle Fade Time (1/10ths of seconds)'];
  // The module's largest hold and fade times: longer values are not taken.
  const LONGEST_HOLD = 36000, LONGEST_FADE = 6000;
  const $ = (id) => document.getElementById(id);

  function stored(key, fallback) {
    try { return localStorage.getItem(key) || fallback; } catch (e) { return fallback; }
  }
  function store(key, value) {
    try { localStorage.setItem(key, value); } catch (e) { /* kept for this visit only */ }
  }

  page.quality = stored(QUALITY_KEY, 'auto');

  page.calmChoice = () => stored(CALM_KEY, 'system');
  page.calm = function () {
    const choice = page.calmChoice();
    return choice === 'on' || (choice === 'system' && matchMedia('(prefers-reduced-motion: reduce)').matches);
  };

  // Holds and fades for calm motion, or the visitor's own back.
  page.applyCalm = function () {
    const calm = page.calm();
    for (const [keys, factor, longest] of [[HOLDS, 3, LONGEST_HOLD], [FADES, 2, LONGEST_FADE]]) {
      for (const key of keys) {
        const own = +page.ravlo.keptSetting(key);
        if (calm && own > 0) page.ravlo.override(key, Math.min(longest, own * factor));
        else page.ravlo.override(key);
      }
    }
  };

  // A switch of the page in the settings panel: label, current value and what a change does.
  page.addPageSwitch = function (id, label, on, change) {
    const field = document.createElement('label');
    field.textContent = label;
    const box = Object.assign(document.createElement('input'), {type: 'checkbox', id, checked: on});
    box.onchange = () => change(box.checked);
    field.appendChild(box);
    $('page-settings').appendChild(field);
    return box;
  };

  function pageChoice(id, label, options, value, change) {
    const field = document.createElement('label');
    field.textContent = label;
    const select = Object.assign(document.createElement('select'), {id});
    for (const [v, text] of options) select.add(new Option(text, v));
    select.value = value;
    select.onchange = () => change(select.value);
    field.appendChild(select);
    $('page-settings').appendChild(field);
    return select;
  }

  // The values the module takes for its number keys, as its settings table has them: it reads
  // anything else as a number it clamps into this range ("abc" as the smallest), which is never
  // what the visitor meant, so the page refuses such a value instead.
  const NUMBER_RANGES = [[/^(Movemap|Colormap|Waveform|Particle) Hold Time/, 10, 36000],
    [/^(Colormap|Waveform) Fade Time/, 10, 6000], [/^(Movemap|Particle) Fade Time/, 10, 36000],
    [/^Particle Chance per Frame/, 0, 100], [/^Letter Box Percentage/, 10, 100]];
  const isSwitch = (key) => /\(True-False\)$/.test(key);
  const range = (key) => NUMBER_RANGES.find(([pattern]) => pattern.test(key));
  // The module's reading of a True-False value.
  const meansTrue = (value) => !/^(f|of|0+$)/i.test(String(value).trim());

  // Why a value is not one the module takes for the key as it is, or ''.
  page.settingProblem = function (key, value) {
    const text = String(value).trim();
    if (isSwitch(key)) return /^(true|false)$/i.test(text) ? '' : key + ' is True or False';
    const limits = range(key);
    if (!limits) return '';
    const number = /^\d+$/.test(text) ? +text : NaN;
    return number >= limits[1] && number <= limits[2] ? '' : key + ' takes a whole number from ' + limits[1] + ' to ' + limits[2];
  };

  function settingField(key, value) {
    const input = document.createElement('input');
    input.dataset.key = key;
    input.setAttribute('aria-label', key);
    if (isSwitch(key)) {
      Object.assign(input, {type: 'checkbox', checked: meansTrue(value)});
      input.onchange = () => page.ravlo.setting(key, input.checked ? 'True' : 'False');
      return input;
    }
    const limits = range(key);
    Object.assign(input, {value, inputMode: 'numeric'});
    if (limits) Object.assign(input, {type: 'number', min: limits[1], max: limits[2], step: 1, title: limits[1] + ' to ' + limits[2]});
    input.onchange = () => {
      const problem = page.settingProblem(key, input.value);
      if (problem) {
        input.value = page.ravlo.keptSetting(key);
        page.status(problem + ': it stays ' + input.value);
        return;
      }
      input.value = page.ravlo.setting(key, input.value.trim());
      if (page.calm()) page.applyCalm();
    };
    return input;
  }

  // The module's keys as fields: numbers within the module's range, switches as check boxes;
  // changes are kept in the browser.
  page.buildSettings = function () {
    const fields = $('settings-fields');
    fields.replaceChildren();
    for (const [key, value] of Object.entries(page.moduleSettings())) {
      const label = document.createElement('label');
      label.textContent = key;
      label.appendChild(settingField(key, value));
      fields.appendChild(label);
    }
  };

  // {key: value} of the module's settings, with the visitor's own values of overridden keys.
  page.moduleSettings = function () {
    const values = {};
    let inSection = false;
    for (const raw of page.ravlo.settingsText().split(/\r?\n/)) {
      const line = raw.trim();
      if (line.startsWith('[')) { inSection = /^\[\s*ravlo\s*\]/i.test(line); continue; }
      const equals = line.indexOf('=');
      if (!inSection || equals <= 0) continue;
      const key = line.slice(0, equals).trim();
      if (!/^(version|author)$/i.test(key)) values[key] = page.ravlo.keptSetting(key);
    }
    return values;
  };

  // Sets the given module settings; returns the keys left out: those the module does not have,
  // and those whose value it does not take as it is.
  page.applySettings = function (settings) {
    const known = page.moduleSettings();
    const unknown = [];
    for (const [key, value] of Object.entries(settings)) {
      const usable = Object.prototype.hasOwnProperty.call(known, key) && typeof value !== 'object' && !page.settingProblem(key, value);
      if (usable) page.ravlo.setting(key, String(value).trim());
      else unknown.push(String(key).slice(0, 60));
    }
    if (Object.keys(settings).length) {
      page.buildSettings();
      if (page.calm()) page.applyCalm();
    }
    return unknown;
  };

  page.openSettings = function (show) {
    $('settings').hidden = show === undefined ? !$('settings').hidden : !show;
    $('open-settings').setAttribute('aria-expanded', String(!$('settings').hidden));
  };

  page.wireSettings = function () {
    pageChoice('calm', 'Calm motion', [['system', 'as the system asks'], ['on', 'on'], ['off', 'off']], page.calmChoice(), (v) => {
      store(CALM_KEY, v);
      page.applyCalm();
    });
    $('quality').value = page.quality;
    $('quality').onchange = () => {
      page.quality = $('quality').value;
      store(QUALITY_KEY, page.quality);
    };
    matchMedia('(prefers-reduced-motion: reduce)').addEventListener('change', page.applyCalm);
    $('open-settings').onclick = () => page.openSettings();
    $('settings-close').onclick = () => page.openSettings(false);
    page.buildSettings();
  };
})(window.playground = window.playground || {});
