// The editor side of the Rembic extension: starts "rembic lsp" for Rembic scripts when the rembic
// program is found (on PATH, or where the rembic.path setting says), and says once when it is not.
'use strict';

const fs = require('fs');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const LANGUAGES = ['rembic-move', 'rembic-color', 'rembic-waveform', 'rembic-particle'];
let client = null;

// The program itself when given with a folder, else the first of that name on PATH; null when
// there is none.
function findProgram(name) {
  if (name.includes(path.sep)) return fs.existsSync(name) ? name : null;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (error) {
      // not in this folder
    }
  }
  return null;
}

function activate(context) {
  const setting = vscode.workspace.getConfiguration('rembic').get('path') || 'rembic';
  const program = findProgram(setting);
  if (program === null) {
    vscode.window.showInformationMessage(
      `Rembic: '${setting}' was not found, so scripts are coloured but not checked. ` +
        'Install Ravlo, or set rembic.path to the rembic program.');
    return;
  }
  client = new LanguageClient(
    'rembic',
    'Rembic',
    { command: program, args: ['lsp'] },
    { documentSelector: LANGUAGES.map((language) => ({ language })) });
  context.subscriptions.push({ dispose: () => client && client.stop() });
  client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
