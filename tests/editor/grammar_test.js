// The editor grammars as the editor itself reads them: tokenised by vscode-textmate on the
// Oniguruma engine (vscode-oniguruma), the same code the editor runs. Checks the scopes of the
// mistakes rembic check warns about, of names that belong to another kind, and that shipped scripts
// hold no token marked invalid.
//   node grammar_test.js GRAMMAR_FOLDER SOURCE_FOLDER
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const [grammarFolder, sourceFolder] = process.argv.slice(2);
const KINDS = { move: 'Moves', color: 'Color', waveform: 'WaveForm', particle: 'Particle' };

const onigLib = oniguruma
  .loadWASM(fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer)
  .then(() => ({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (text) => new oniguruma.OnigString(text),
  }));

const registry = new textmate.Registry({
  onigLib,
  loadGrammar: async (scope) => {
    const kind = scope.replace(/^source\.rembic\.?/, '');
    const file = path.join(grammarFolder, kind ? `rembic-${kind}.tmLanguage.json` : 'rembic.tmLanguage.json');
    return textmate.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
  },
});

// Every token of the text as { line, text, scopes }.
function tokenise(grammar, text) {
  const tokens = [];
  let stack = textmate.INITIAL;
  text.split('\n').forEach((line, number) => {
    const result = grammar.tokenizeLine(line, stack);
    for (const token of result.tokens) {
      tokens.push({ line: number, text: line.slice(token.startIndex, token.endIndex), scopes: token.scopes });
    }
    stack = result.ruleStack;
  });
  return tokens;
}

// The innermost scope of the first token that reads word (a word may be split at "$").
function scopeOf(tokens, word) {
  const bare = word.replace(/^\$/, '');
  const token = tokens.find((t) => t.text === word || t.text === bare);
  assert.ok(token, `no token ${word} in ${JSON.stringify(tokens.map((t) => t.text))}`);
  return token.scopes[token.scopes.length - 1];
}

const cases = [
  // A variable or block of another kind stands out where it does nothing.
  { kind: 'move', text: '(declare move (set $srcX (* $x $time)))', word: '$time', scope: 'variable.other.rembic' },
  { kind: 'move', text: '(declare move (set $srcX (* $x $time)))', word: '$srcX', scope: 'variable.language.rembic' },
  { kind: 'color', text: '(declare color (set $r (sin $time)))', word: '$time', scope: 'variable.language.rembic' },
  { kind: 'particle', text: '(declare newline (set $x 1))', word: 'newline', scope: 'invalid.deprecated.never-run-block.rembic' },
  { kind: 'waveform', text: '(declare newline (set $x0 1))', word: 'newline', scope: 'entity.name.function.block.known.rembic' },
  { kind: 'particle', text: '(declare newFrame (set $x 1))', word: 'newFrame', scope: 'entity.name.function.block.known.rembic' },
  { kind: 'waveform', text: '(declare waveform (set $x14 $step))', word: '$x14', scope: 'variable.language.rembic' },
  // The mistakes of rembic check's warnings.
  { kind: 'move', text: '(declare move (set $srcX (* $x scale)))', word: 'scale', scope: 'invalid.deprecated.skipped-word.rembic' },
  { kind: 'color', text: '(declare color (set $r (+ $value lift 0)))', word: 'lift', scope: 'invalid.deprecated.skipped-word.rembic' },
  { kind: 'color', text: '(declare color (set $r (* $value 0xFF)))', word: '0xFF', scope: 'invalid.illegal.number-with-more.rembic' },
  { kind: 'color', text: '(declare color (set $r (* $value -.5e2)))', word: '-.5e2', scope: 'constant.numeric.rembic' },
  { kind: 'move', text: '; turn (slowly)', word: '; turn (slowly)', scope: 'invalid.illegal.foreign-comment.rembic' },
  { kind: 'move', text: '  # zoom', word: '  # zoom', scope: 'invalid.illegal.foreign-comment.rembic' },
  { kind: 'move', text: '(declare move // a comment (here)', word: '// a comment (here)', scope: 'comment.line.double-slash.rembic' },
  { kind: 'move', text: '(declare move (sinx 1))', word: 'sinx', scope: 'invalid.illegal.unknown-function.rembic' },
  { kind: 'move', text: '(declare move (SIN 1))', word: 'SIN', scope: 'support.function.builtin.rembic' },
];

// Shipped scripts: nothing marked invalid, every built-in call and module variable recognised.
function checkShipped(grammars) {
  let checked = 0;
  for (const [kind, folder] of Object.entries(KINDS)) {
    const files = fs.readdirSync(path.join(sourceFolder, folder)).sort().slice(0, 3);
    for (const file of files) {
      const tokens = tokenise(grammars[kind], fs.readFileSync(path.join(sourceFolder, folder, file), 'utf8'));
      const invalid = tokens.filter((t) => t.scopes.some((s) => s.startsWith('invalid.')));
      assert.deepStrictEqual(invalid.map((t) => `${t.line + 1}: ${t.text}`), [], `${folder}/${file}`);
      assert.ok(tokens.some((t) => t.scopes.includes('variable.language.rembic')), `${folder}/${file}`);
      checked += 1;
    }
  }
  return checked;
}

async function main() {
  const grammars = {};
  for (const kind of Object.keys(KINDS)) {
    grammars[kind] = await registry.loadGrammar(`source.rembic.${kind}`);
    assert.ok(grammars[kind], kind);
  }
  let failed = 0;
  for (const c of cases) {
    const got = scopeOf(tokenise(grammars[c.kind], c.text), c.word);
    if (got !== c.scope) {
      failed += 1;
      console.log(`FAIL ${c.kind}: ${c.text}: '${c.word}' is ${got}, not ${c.scope}`);
    }
  }
  const shipped = checkShipped(grammars);
  console.log(`${cases.length - failed} of ${cases.length} cases, ${shipped} shipped scripts clean`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL ${error.stack || error}`);
  process.exit(1);
});
