// The status bar: the summary of the last check (a button that opens the list of problems), what F8
// found (read out by screen readers) and the cursor position.

import { isWarning, type Diagnostic } from "../backend.js";
import type { ProblemAt } from "../editor/editor.js";
import { icon } from "../icons.js";
import { plainMarked } from "../isolate.js";
import { state, t } from "../state.js";
import { byId } from "./dom.js";

export function showDiagnostics(list: Diagnostic[]): void {
  state.diagnostics = list;
  const node = byId("sb-diag");
  const texts = t();
  const errors = list.filter((d) => !isWarning(d)).length;
  const warnings = list.length - errors;
  if (list.length === 0) {
    node.className = "sb-diag is-ok";
    node.replaceChildren(icon("check"), texts.errorsNone);
    node.title = "";
    return;
  }
  const parts = [...(errors > 0 ? [texts.errors(errors)] : []), ...(warnings > 0 ? [texts.warnings(warnings)] : [])];
  node.className = `sb-diag ${errors > 0 ? "is-bad" : "is-warn"} is-link`;
  node.replaceChildren(icon("alert"), texts.joined(parts));
  node.title = plainMarked(list.map((d) => `${d.line}: ${d.message}`).join("\n"));
}

/** What is read out about a problem: its line, its kind, the message, the suggestion and the hint. */
export function problemSpoken(found: ProblemAt): string {
  const texts = t();
  const d = found.diagnostic;
  const sentences = [isWarning(d) ? texts.diagWarning : texts.diagError, d.message];
  if (d.suggestion) sentences.push(texts.labelled(texts.suggestion, d.suggestion));
  if (d.hint) sentences.push(texts.labelled(texts.hint, d.hint));
  return plainMarked(texts.lineNote(found.line, texts.sentences(sentences)));
}

/**
 * Says what F8 found (or that there is nothing to find) in the status bar's live region. The same
 * words again get a space that cannot be seen, so that a screen reader reads them again.
 */
export function announceProblem(found: ProblemAt | null): void {
  const note = byId("problem-note");
  const text = found ? problemSpoken(found) : t().errorsNone;
  note.textContent = note.textContent === text ? `${text}\u00a0` : text;
}

export function showCursor(line: number, column: number): void {
  byId("sb-cursor").textContent = t().cursorAt(line, column);
}
