// The editing pane: one CodeMirror editor configured for the language. The window talks to it only
// through the operations of VexlorEditor.

import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { bracketMatching, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { diagnosticCount, forEachDiagnostic, lintGutter, nextDiagnostic, openLintPanel, previousDiagnostic, type Diagnostic as EditorDiagnostic } from "@codemirror/lint";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { ChangeSet, Compartment, EditorState, StateEffect, StateField, Text, type Extension } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  placeholder,
  runScopeHandlers,
  type DecorationSet,
} from "@codemirror/view";
import type { BuiltinInfo, Diagnostic } from "../backend.js";
import { MORE_DIRECTION_CONTROLS } from "../isolate.js";
import { vexlorCompletion } from "./complete.js";
import { trackComposition } from "./composition.js";
import { diagnosticOf, diagnosticRange, vexlorLinter, type DiagnosticLabels } from "./lint.js";
import { namesOfLine } from "./lexer.js";
import { lineTally } from "./lineTally.js";
import { lineChanges, lineEnds, lineEndsOf, type LineEnds } from "./lineEnds.js";
import { vexlorLanguage } from "./mode.js";
import { vexlorEditorTheme, vexlorHighlightStyle } from "./theme.js";

/** Brackets that typing an opening one closes: the ASCII ones, 「」, the double quotation mark and the full-width ones. */
export const CLOSED_BRACKETS = ["(", "[", "{", "「", '"', "（", "［"];

export interface EditorCallbacks {
  check(text: string): Promise<Diagnostic[]>;
  onDiagnostics(list: Diagnostic[]): void;
  onChange(): void;
  /** Line from 1 and column from 1, the column counting characters (code points) before the cursor. */
  onCursor(line: number, column: number): void;
  labels(): DiagnosticLabels;
  placeholder(): string;
  /** The editor's own words in the UI language (CodeMirror's phrases: the list of problems, its close button). */
  phrases(): Record<string, string>;
  /** The text size in px. */
  textSize(): number;
}

/** A problem the cursor was taken to: its diagnostic and the line the editor shows it on now. */
export interface ProblemAt {
  diagnostic: Diagnostic;
  line: number;
}

export interface VexlorEditor {
  readonly view: EditorView;
  /** The builtins and keywords that completion offers (the colouring follows the lexer's own tables). */
  setWordLists(builtins: BuiltinInfo[], keywords: string[]): void;
  /**
   * Replaces the whole document (a fresh undo history), cursor at its end, no run-time error line;
   * its lines end as `ends` says (by default all with LF).
   */
  setDoc(text: string, ends?: LineEnds): void;
  /**
   * Makes the document `text` as one change that undo takes back (the history stays): the lines that
   * differ are replaced, and every line keeps its end (lineEnds.ts) where the number of lines stays.
   */
  replaceDoc(text: string): void;
  getDoc(): string;
  /** Whether the document is `text` (told at once when their lengths differ, as after most edits). */
  isDoc(text: string): boolean;
  /**
   * The changes that made the document from the one it had at the last call, and the document now;
   * the changes are null at the first call and when the document was replaced whole since (setDoc).
   * What the page keeps of the document elsewhere is brought up to date with them.
   */
  takeChanges(): { changes: ChangeSet | null; doc: Text };
  /** How the document's lines end in its file. */
  lineEnds(): LineEnds;
  /** Marks the line where a run failed and scrolls it into the middle; null or an invalid line removes the mark. */
  markRuntimeError(line: number | null): void;
  /** Checks the document again. */
  relint(): void;
  /** Takes a new text size (px): every line is measured again, and the line numbers stand beside their lines. */
  setTextSize(px: number): void;
  /** Puts the cursor on a line (from 1) at a column (characters from 1, clamped to the line) and focuses the editor. */
  goTo(line: number, column: number): void;
  /**
   * Selects the next problem after the cursor (`forward`) or the one before it, going round, shows its
   * message beside it and focuses the editor. The problem selected; null when there is none.
   */
  goToProblem(forward: boolean): ProblemAt | null;
  /** Opens the list of problems under the editor with the focus in it, the cursor on the problem it has chosen. */
  showProblems(): void;
  /**
   * Takes a key that was typed for the editor but reached another element (a dialog that took the
   * keyboard while the key was on its way), as the editor takes a key: its binding (Enter, Backspace,
   * Tab, the arrows), else the character it types. Keys of an input method are not taken.
   */
  typeKey(event: KeyboardEvent): void;
  destroy(): void;
}

const setRuntimeErrorLine = StateEffect.define<number | null>();
const runtimeErrorMark = Decoration.line({ class: "cm-runtime-error-line" });

/** The run-time error line; any change of the document removes it. */
const runtimeErrorLine = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, tr) {
    if (tr.docChanged) marks = Decoration.none;
    for (const effect of tr.effects) {
      if (!effect.is(setRuntimeErrorLine)) continue;
      const n = effect.value;
      marks =
        n !== null && Number.isInteger(n) && n >= 1 && n <= tr.state.doc.lines
          ? Decoration.set([runtimeErrorMark.range(tr.state.doc.line(n).from)])
          : Decoration.none;
    }
    return marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

/**
 * The names a document defines (assignments, command definitions, loop variables), which the colouring
 * is made for: when an edit changes them (its `words` set is another one), the language is made anew.
 */
const definedNames = lineTally(namesOfLine);

const ALL_LF: LineEnds = { usual: "\n", others: [] };

/** The problems the editor marks, in the order of the document (as the list of problems shows them). */
function marked(state: EditorState): Array<{ mark: EditorDiagnostic; from: number; to: number }> {
  const all: Array<{ mark: EditorDiagnostic; from: number; to: number }> = [];
  forEachDiagnostic(state, (mark, from, to) => all.push({ mark, from, to }));
  return all.sort((a, b) => a.from - b.from || a.to - b.to);
}

/** The line of a position and its column: characters (code points) before it in its line, plus 1. */
export function cursorColumn(state: EditorState, pos: number): { line: number; column: number } {
  const line = state.doc.lineAt(pos);
  return { line: line.number, column: Array.from(line.text.slice(0, pos - line.from)).length + 1 };
}

export function createEditor(host: HTMLElement, text: string, callbacks: EditorCallbacks, isJapanese: () => boolean): VexlorEditor {
  let builtins: BuiltinInfo[] = [];
  let keywords: string[] = [];
  const language = new Compartment();
  const linting = new Compartment();
  // The text size as part of the editor's theme: a new theme makes the editor measure its lines again.
  // Set from outside alone (a style sheet), it would keep the line heights it knew while its content,
  // at least as high as the editor, kept its height.
  const textSizing = new Compartment();
  const sizeTheme = (px: number) => EditorView.theme({ "&": { fontSize: `${px}px` } });
  // On the host, in the capture phase: the state is known before the editor sees the same event.
  const composition = trackComposition(host);
  // The changes since the document takeChanges last gave (`to`: the document they lead to); null
  // once the editor lost track of them (a document put in whole).
  let taken: { changes: ChangeSet; to: Text } | null = null;

  const makeLinter = () =>
    vexlorLinter({ check: callbacks.check, onDiagnostics: callbacks.onDiagnostics, labels: callbacks.labels, composition });

  const extensions = (initialDoc: Text): Extension[] => [
    // A line ends at a line feed, as the language reads it: a carriage return alone is a character of
    // its line (shown as a mark), so that the editor's lines are the lines a report and a run name.
    // Text pasted or dropped in has its line ends made line feeds, as typing Enter does.
    EditorState.lineSeparator.of("\n"),
    EditorView.clipboardInputFilter.of((text) => text.replace(/\r\n?/g, "\n")),
    lineNumbers(),
    highlightActiveLine(),
    highlightActiveLineGutter(),
    // Every control that turns the direction of the text after it shows as a mark, never obeyed.
    highlightSpecialChars({ addSpecialChars: MORE_DIRECTION_CONTROLS }),
    history(),
    drawSelection(),
    indentOnInput(),
    bracketMatching(),
    closeBrackets(),
    EditorState.languageData.of(() => [{ closeBrackets: { brackets: CLOSED_BRACKETS } }]),
    highlightSelectionMatches(),
    definedNames.field,
    language.of(vexlorLanguage(definedNames.ofDoc(initialDoc).words)),
    // 点数 is one word only once 点数 = … is written: the colouring follows the names of the program.
    EditorState.transactionExtender.of((tr) => {
      if (!tr.docChanged) return null;
      const now = definedNames.after(tr).words;
      return now === definedNames.of(tr.startState).words ? null : { effects: language.reconfigure(vexlorLanguage(now)) };
    }),
    syntaxHighlighting(vexlorHighlightStyle),
    lintGutter(),
    linting.of(makeLinter()),
    vexlorCompletion({ builtins: () => builtins, keywords: () => keywords, isJapanese }, composition),
    placeholder(callbacks.placeholder()),
    EditorState.phrases.of(callbacks.phrases()),
    EditorView.lineWrapping,
    vexlorEditorTheme,
    textSizing.of(sizeTheme(callbacks.textSize())),
    runtimeErrorLine,
    keymap.of([...closeBracketsKeymap, ...defaultKeymap, ...searchKeymap, ...historyKeymap, indentWithTab]),
    EditorView.updateListener.of((update) => {
      if (update.docChanged && taken) {
        taken = taken.to === update.startState.doc ? { changes: taken.changes.compose(update.changes), to: update.state.doc } : null;
      }
      if (update.docChanged) callbacks.onChange();
      if (update.docChanged || update.selectionSet) {
        const { line, column } = cursorColumn(update.state, update.state.selection.main.head);
        callbacks.onCursor(line, column);
      }
    }),
  ];

  const makeState = (doc: string, ends: LineEnds = ALL_LF) => {
    const text = Text.of(doc.split("\n"));
    return EditorState.create({ doc: text, selection: { anchor: doc.length }, extensions: [extensions(text), lineEnds(text, ends)] });
  };
  const view = new EditorView({ state: makeState(text), parent: host });
  // Enter in the list of problems goes to the problem chosen there with the caret at its start and
  // nothing selected: the list selects each problem it moves to, and with that selection the first
  // key typed after Enter replaced the word.
  view.dom.addEventListener(
    "keydown",
    (event) => {
      if (event.key !== "Enter" || event.ctrlKey || event.altKey || event.metaKey || event.shiftKey || event.isComposing) return;
      const list = event.target instanceof Element ? event.target.closest(".cm-panel-lint ul") : null;
      if (!list) return;
      event.preventDefault();
      event.stopPropagation();
      const items = Array.from(list.querySelectorAll(":scope > li"));
      const chosen = marked(view.state)[items.findIndex((item) => item.hasAttribute("aria-selected"))];
      if (chosen) view.dispatch({ selection: { anchor: chosen.from }, scrollIntoView: true });
      view.focus();
    },
    true,
  );
  const reportCursor = () => {
    const { line, column } = cursorColumn(view.state, view.state.selection.main.head);
    callbacks.onCursor(line, column);
  };

  return {
    view,
    setWordLists(newBuiltins, newKeywords) {
      builtins = newBuiltins;
      keywords = newKeywords;
    },
    setDoc(doc, ends) {
      view.setState(makeState(doc, ends));
      callbacks.onChange();
      reportCursor();
    },
    replaceDoc(doc) {
      view.dispatch({ changes: lineChanges(view.state.doc, doc.split("\n")), selection: { anchor: doc.length }, userEvent: "input.replace" });
    },
    getDoc: () => view.state.doc.toString(),
    isDoc: (text) => view.state.doc.length === text.length && view.state.doc.toString() === text,
    takeChanges() {
      const doc = view.state.doc;
      const changes = taken?.to === doc ? taken.changes : null;
      taken = { changes: ChangeSet.empty(doc.length), to: doc };
      return { changes, doc };
    },
    lineEnds: () => lineEndsOf(view.state),
    markRuntimeError(line) {
      const valid = line !== null && Number.isInteger(line) && line >= 1 && line <= view.state.doc.lines;
      view.dispatch({
        effects: [
          setRuntimeErrorLine.of(line),
          ...(valid ? [EditorView.scrollIntoView(view.state.doc.line(line).from, { y: "center" })] : []),
        ],
      });
    },
    relint() {
      view.dispatch({ effects: linting.reconfigure(makeLinter()) });
    },
    setTextSize(px) {
      view.dispatch({ effects: textSizing.reconfigure(sizeTheme(px)) });
    },
    goTo(line, column) {
      const doc = view.state.doc;
      const target = doc.line(Math.min(Math.max(Math.trunc(line) || 1, 1), doc.lines));
      const { from } = diagnosticRange(doc, { line: target.number, col_start: column, col_end: column });
      view.dispatch({ selection: { anchor: Math.min(from, target.to) }, effects: EditorView.scrollIntoView(from, { y: "center" }) });
      view.focus();
    },
    goToProblem(forward) {
      if (diagnosticCount(view.state) === 0) return null;
      // Not moved when the only problem is selected already: it is the one to tell again.
      (forward ? nextDiagnostic : previousDiagnostic)(view);
      view.focus();
      const { from, to, head } = view.state.selection.main;
      const all = marked(view.state);
      const found = all.find((m) => m.from === from && m.to === to) ?? all.find((m) => m.from <= head && head <= m.to);
      const diagnostic = found && diagnosticOf(found.mark);
      return diagnostic ? { diagnostic, line: view.state.doc.lineAt(found.from).number } : null;
    },
    showProblems() {
      openLintPanel(view);
      // The list starts at the problem it has chosen (the first, until the user chose another in it):
      // the cursor goes there too, as it does with every move in the list.
      const items = Array.from(view.dom.querySelectorAll(".cm-panel-lint ul > li"));
      const chosen = marked(view.state)[items.findIndex((item) => item.hasAttribute("aria-selected"))];
      if (chosen) view.dispatch({ selection: { anchor: chosen.from, head: chosen.to }, scrollIntoView: true });
    },
    typeKey(event) {
      if (runScopeHandlers(view, event, "editor")) return;
      const text = event.key;
      if ([...text].length !== 1 || event.isComposing) return;
      // As the editor takes typed text: its input handlers first (a bracket typed closes itself).
      const { from, to } = view.state.selection.main;
      const insert = () => view.state.update({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, scrollIntoView: true, userEvent: "input.type" });
      if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) view.dispatch(insert());
    },
    destroy() {
      composition.destroy();
      view.destroy();
    },
  };
}
