// Rembic for the editor: a stream parser whose known names come from the module itself (the
// built-in table, and the variables and blocks the kinds' bindings look up), handed in by the
// page, so that the highlighting cannot drift from the module. Names match without regard to case.
import {StreamLanguage} from '@codemirror/language';

export function rembicLanguage(names) {
  const builtins = new Set(names.builtins.map((n) => n.toLowerCase()));
  const variables = new Set(names.variables.map((n) => n.toLowerCase()));
  const blocks = new Set(names.blocks.map((n) => n.toLowerCase()));
  return StreamLanguage.define({
    name: 'rembic',
    startState: () => ({afterOpen: false, afterDeclare: false}),
    token(stream, state) {
      if (stream.eatSpace()) return null;
      if (stream.match('//')) { stream.skipToEnd(); return 'comment'; }
      const afterOpen = state.afterOpen, afterDeclare = state.afterDeclare;
      state.afterOpen = state.afterDeclare = false;
      if (stream.match(/^[()[\]]/)) { state.afterOpen = stream.current() === '('; return 'bracket'; }
      if (stream.match(/^\$[A-Za-z_][A-Za-z0-9_]*/)) {
        return variables.has(stream.current().slice(1).toLowerCase()) ? 'variableName.special' : 'variableName';
      }
      if (stream.match(/^-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?(?![A-Za-z_])/)) return 'number';
      stream.match(/^[^\s()[\]]+/) || stream.next();
      const word = stream.current().toLowerCase();
      if (afterOpen && word === 'declare') { state.afterDeclare = true; return 'keyword'; }
      if (afterDeclare) return blocks.has(word) ? 'variableName.function.definition' : 'labelName';
      if (afterOpen) return builtins.has(word) ? 'variableName.function.standard' : 'invalid';
      return null;
    },
    languageData: {commentTokens: {line: '//'}, closeBrackets: {brackets: ['(', '[']}},
  });
}
