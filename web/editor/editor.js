// The playground's script editor: CodeMirror with Rembic's highlighting, bracket matching, undo,
// search, Tab to indent, and the markers of the module's compile and of the checker's warnings.
// The page makes one with RavloEditor.create(parent, {names, onChange}).
import {Annotation, EditorState, Compartment} from '@codemirror/state';
import {EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  drawSelection} from '@codemirror/view';
import {defaultKeymap, history, historyKeymap, indentWithTab} from '@codemirror/commands';
import {bracketMatching, syntaxHighlighting, defaultHighlightStyle, HighlightStyle,
  indentOnInput} from '@codemirror/language';
import {searchKeymap, highlightSelectionMatches} from '@codemirror/search';
import {closeBrackets, closeBracketsKeymap} from '@codemirror/autocomplete';
import {lintGutter, setDiagnostics} from '@codemirror/lint';
import {tags} from '@lezer/highlight';
import {rembicLanguage} from './rembic_language.js';

// Marks the page's own replacements of the text, which are no edits of the visitor's.
const fromPage = Annotation.define();

const rembicStyle = HighlightStyle.define([
  {tag: tags.comment, color: '#7a8a7a', fontStyle: 'italic'},
  {tag: tags.keyword, color: '#d7a0ff', fontWeight: 'bold'},
  {tag: tags.definition(tags.function(tags.variableName)), color: '#ffd070'},
  {tag: tags.labelName, color: '#c0a060'},
  {tag: tags.standard(tags.function(tags.variableName)), color: '#7fc8ff'},
  {tag: tags.special(tags.variableName), color: '#8fe0b0'},
  {tag: tags.variableName, color: '#e8e8e8'},
  {tag: tags.number, color: '#ffa070'},
  {tag: tags.invalid, color: '#ff6060', textDecoration: 'underline wavy'},
  {tag: tags.bracket, color: '#a0a0a0'},
]);

const darkTheme = EditorView.theme({
  '&': {height: '100%', color: '#eee', backgroundColor: 'transparent', fontSize: '13px'},
  '.cm-scroller': {fontFamily: 'monospace', lineHeight: '18px'},
  '.cm-gutters': {backgroundColor: 'rgba(0,0,0,.3)', color: '#777', border: 'none'},
  '.cm-activeLine': {backgroundColor: 'rgba(255,255,255,.05)'},
  '.cm-activeLineGutter': {backgroundColor: 'rgba(255,255,255,.08)'},
  '&.cm-focused .cm-cursor': {borderLeftColor: '#fff'},
  '&.cm-focused .cm-selectionBackground, .cm-selectionBackground': {backgroundColor: '#345 !important'},
  '.cm-matchingBracket': {backgroundColor: '#354', outline: '1px solid #6a6'},
  '.cm-panels': {backgroundColor: '#111', color: '#ddd'},
  '.cm-tooltip': {backgroundColor: '#222', color: '#eee'},
}, {dark: true});

// Diagnostics {line, severity: 'error' | 'warning', message} at their lines; a line past the end
// (or 0, the whole script) marks the first line.
function toDiagnostics(doc, marks) {
  return marks.map((m) => {
    const line = doc.line(Math.min(Math.max(1, m.line || 1), doc.lines));
    return {from: line.from, to: line.to, severity: m.severity, message: m.message};
  });
}

export function create(parent, options) {
  const language = new Compartment();
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
        lineNumbers(), highlightActiveLineGutter(), history(), drawSelection(), indentOnInput(),
        bracketMatching(), closeBrackets(), highlightActiveLine(), highlightSelectionMatches(),
        lintGutter(), language.of(rembicLanguage(options.names)),
        syntaxHighlighting(rembicStyle), syntaxHighlighting(defaultHighlightStyle, {fallback: true}),
        keymap.of([indentWithTab, ...closeBracketsKeymap, ...defaultKeymap, ...searchKeymap, ...historyKeymap]),
        EditorState.tabSize.of(2), darkTheme,
        EditorView.contentAttributes.of({'aria-label': 'Script text', spellcheck: 'false'}),
        EditorView.updateListener.of((update) => {
          if (update.docChanged && !update.transactions.some((t) => t.annotation(fromPage))) options.onChange();
        }),
      ],
    }),
  });
  return {
    view,
    text: () => view.state.doc.toString(),
    // Replaces the whole text (a new script), which is not a change the visitor made.
    setText(text) {
      view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: text}, annotations: fromPage.of(true)});
    },
    marks: [],
    mark(marks) {
      this.marks = marks;
      view.dispatch(setDiagnostics(view.state, toDiagnostics(view.state.doc, marks)));
    },
    focus() { view.focus(); },
  };
}
