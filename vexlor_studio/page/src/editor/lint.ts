// The linter: asks the back end's checker 600 ms after the last edit and marks every problem in place.
// An answer for an older document is dropped, and nothing is marked while an input method composes.

import { forEachDiagnostic, setDiagnostics, type Diagnostic as EditorDiagnostic } from "@codemirror/lint";
import type { Text } from "@codemirror/state";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
import { isWarning, type Diagnostic } from "../backend.js";
import { marked } from "../isolate.js";
import type { CompositionTracker } from "./composition.js";

/** Quiet time after the last edit before the document is checked: keeps checks off the typing path. */
export const LINT_DELAY_MS = 600;

/** Labels of the diagnostic box, in the page's language. */
export interface DiagnosticLabels {
  hint: string;
  suggestion: string;
  error: string;
  warning: string;
  /** A label followed by its text, with the language's colon. */
  labelled(label: string, text: string): string;
  /** The line a problem is on, as the list of problems names it: "2 行目" / "Line 2". */
  lineAt(line: number): string;
}

/**
 * The word a suggestion proposes: the text inside its quotes (「表示」, "say"), which may be followed
 * by where the name was made; null when there is no quoted word.
 */
export function suggestedWord(suggestion: string): { word: string; quoted: string; rest: string } | null {
  const m = /^(「([^」]+)」|"([^"]+)")(.*)$/su.exec(suggestion);
  return m ? { word: (m[2] ?? m[3])!, quoted: m[1]!, rest: m[4]! } : null;
}

/** UTF-16 length of the first `count` characters (code points) of `text`, cut to the text's end. */
function offsetOfColumn(text: string, count: number): number {
  let offset = 0;
  for (let i = 0; i < count && offset < text.length; i++) offset += text.codePointAt(offset)! > 0xffff ? 2 : 1;
  return offset;
}

/**
 * Where a diagnostic is marked in the document (UTF-16 positions). Lines and columns count from 1 and
 * columns count characters, so an astral character is one column; 0 or a missing value counts as 1.
 */
export function diagnosticRange(doc: Text, d: Pick<Diagnostic, "line" | "col_start" | "col_end">): { from: number; to: number } {
  const lineNumber = Math.min(Math.max(Math.trunc(d.line || 1), 1), doc.lines);
  const line = doc.line(lineNumber);
  const column = (col: number) => offsetOfColumn(line.text, Math.max(Math.trunc(col || 1), 1) - 1);
  let from = line.from + column(d.col_start);
  let to = line.from + column(d.col_end);
  if (to <= from) {
    if (from < line.to) {
      to = from + (line.text.codePointAt(from - line.from)! > 0xffff ? 2 : 1);
    } else if (line.length > 0) {
      const last = line.text.codePointAt(line.length - 2);
      from = line.to - (last !== undefined && last > 0xffff && line.length >= 2 ? 2 : 1);
      to = line.to;
    } else {
      from = to = line.from;
    }
  }
  return { from: Math.min(from, line.to), to: Math.min(to, line.to) };
}

/**
 * The tooltip of one diagnostic, built with text nodes only, also shown in the list of problems, where
 * its line stands beside its tag (the tooltip stands at the line itself). With `fix`, the suggested
 * word is a button that puts it in place of the misspelt one.
 */
export function diagnosticBox(d: Diagnostic, labels: DiagnosticLabels, doc: Document, fix?: (word: string) => void): HTMLElement {
  const warning = isWarning(d);
  const box = doc.createElement("div");
  box.className = `diag-box ${warning ? "is-warning" : "is-error"}`;
  // Messages quote the program: a control that turns the direction in it shows as a mark.
  const add = (className: string, text: string) => {
    const el = doc.createElement("div");
    el.className = className;
    el.append(...marked(text, doc));
    box.append(el);
  };
  const head = doc.createElement("div");
  head.className = "diag-head";
  const part = (className: string, text: string) => {
    const span = doc.createElement("span");
    span.className = className;
    span.textContent = text;
    head.append(span);
  };
  part("diag-tag", warning ? labels.warning : labels.error);
  if (d.line > 0) part("diag-line", labels.lineAt(d.line));
  box.append(head);
  add("diag-message", d.message);
  const suggested = d.suggestion ? suggestedWord(d.suggestion) : null;
  if (d.suggestion && suggested && fix) {
    const line = doc.createElement("div");
    line.className = "diag-suggestion";
    const word = doc.createElement("button");
    word.type = "button";
    word.className = "diag-fix";
    word.textContent = suggested.quoted;
    word.addEventListener("mousedown", (event) => event.preventDefault()); // the editor keeps the focus
    word.addEventListener("click", () => fix(suggested.word));
    line.append(labels.labelled(labels.suggestion, ""), word, suggested.rest);
    box.append(line);
  } else if (d.suggestion) {
    add("diag-suggestion", labels.labelled(labels.suggestion, d.suggestion));
  }
  if (d.hint) add("diag-hint", labels.labelled(labels.hint, d.hint));
  if (d.code) add("diag-code", d.code);
  return box;
}

/** Puts `word` in place of the text that the mark `mark` covers now (edits since may have moved it). */
function replaceMarked(view: EditorView, mark: EditorDiagnostic, word: string): void {
  let range: { from: number; to: number } | null = null;
  forEachDiagnostic(view.state, (d, from, to) => {
    if (d === mark) range = { from, to };
  });
  if (!range) return;
  const { from, to } = range;
  view.dispatch({ changes: { from, to, insert: word }, selection: { anchor: from + word.length }, userEvent: "input.complete" });
  view.focus();
}

/** The diagnostic each of the editor's marks was made from. */
const markedDiagnostic = new WeakMap<EditorDiagnostic, Diagnostic>();

/** The diagnostic of a mark the editor shows (see editorDiagnostics); undefined for a mark of another kind. */
export function diagnosticOf(mark: EditorDiagnostic): Diagnostic | undefined {
  return markedDiagnostic.get(mark);
}

/** The editor's marks for a list of diagnostics. */
export function editorDiagnostics(doc: Text, list: Diagnostic[], labels: () => DiagnosticLabels): EditorDiagnostic[] {
  return list.map((d) => {
    const mark: EditorDiagnostic = {
      ...diagnosticRange(doc, d),
      severity: isWarning(d) ? "warning" : "error",
      message: d.message,
      renderMessage: (view) => diagnosticBox(d, labels(), view.dom.ownerDocument, (word) => replaceMarked(view, mark, word)),
    };
    markedDiagnostic.set(mark, d);
    return mark;
  });
}

/**
 * Where the linter stands, shown as the attribute data-lint of the editor: a check is due
 * ("pending"), waits for an input method to finish ("held"), is asked ("checking"), or the marks are
 * those of the current document ("done").
 */
export type LintStatus = "pending" | "held" | "checking" | "done";

export interface LintSchedulerDeps<Doc> {
  delayMs: number;
  status?(status: LintStatus): void;
  currentDoc(): Doc;
  check(doc: Doc): Promise<Diagnostic[]>;
  /** Shows the answer for `doc`, which is still the current document. */
  apply(list: Diagnostic[], doc: Doc): void;
  composing(): boolean;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

/**
 * When to check and which answers to show. A check starts `delayMs` after the last change (and after
 * the scheduler is made); an answer is shown only when its document is still the current one and no
 * input method is composing. A check due during composition waits for its end; an answer that
 * arrives during composition is held and shown at its end if the document has not changed.
 */
export class LintScheduler<Doc> {
  private timer: unknown = null;
  private waitingForComposition = false;
  private held: { list: Diagnostic[]; doc: Doc } | null = null;
  private destroyed = false;

  constructor(private readonly deps: LintSchedulerDeps<Doc>) {
    this.schedule();
  }

  docChanged(): void {
    this.held = null;
    this.schedule();
  }

  compositionEnded(): void {
    if (this.destroyed) return;
    const held = this.held;
    this.held = null;
    if (held && held.doc === this.deps.currentDoc()) this.show(held.list, held.doc);
    if (this.waitingForComposition) {
      this.waitingForComposition = false;
      this.schedule();
    }
  }

  destroy(): void {
    this.destroyed = true;
    if (this.timer !== null) this.deps.clearTimer(this.timer);
    this.timer = null;
  }

  private schedule(): void {
    if (this.destroyed) return;
    if (this.timer !== null) this.deps.clearTimer(this.timer);
    this.timer = this.deps.setTimer(() => this.fire(), this.deps.delayMs);
    this.deps.status?.("pending");
  }

  private show(list: Diagnostic[], doc: Doc): void {
    this.deps.apply(list, doc);
    this.deps.status?.("done");
  }

  private fire(): void {
    this.timer = null;
    if (this.deps.composing()) {
      this.waitingForComposition = true;
      this.deps.status?.("held");
      return;
    }
    const doc = this.deps.currentDoc();
    this.deps.status?.("checking");
    this.deps
      .check(doc)
      .catch(() => [] as Diagnostic[])
      .then((list) => {
        if (this.destroyed || doc !== this.deps.currentDoc()) return;
        if (this.deps.composing()) {
          this.held = { list, doc };
          this.deps.status?.("held");
        } else {
          this.show(list, doc);
        }
      });
  }
}

export interface LintOptions {
  check(text: string): Promise<Diagnostic[]>;
  onDiagnostics(list: Diagnostic[]): void;
  labels(): DiagnosticLabels;
  composition: CompositionTracker;
}

/** The linter as an editor extension; making it anew (reconfiguring) checks the document again. */
export function vexlorLinter(options: LintOptions) {
  return ViewPlugin.fromClass(
    class {
      readonly scheduler: LintScheduler<Text>;
      readonly stopListening: () => void;
      constructor(view: EditorView) {
        this.scheduler = new LintScheduler<Text>({
          delayMs: LINT_DELAY_MS,
          status: (status) => view.dom.setAttribute("data-lint", status),
          currentDoc: () => view.state.doc,
          check: (doc) => options.check(doc.toString()),
          apply: (list, doc) => {
            options.onDiagnostics(list);
            view.dispatch(setDiagnostics(view.state, editorDiagnostics(doc, list, options.labels)));
          },
          composing: () => options.composition.composing(),
          setTimer: (run, ms) => setTimeout(run, ms),
          clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
        });
        this.stopListening = options.composition.onEnd(() => this.scheduler.compositionEnded());
      }
      update(update: ViewUpdate) {
        if (update.docChanged) this.scheduler.docChanged();
      }
      destroy() {
        this.stopListening();
        this.scheduler.destroy();
      }
    },
  );
}
