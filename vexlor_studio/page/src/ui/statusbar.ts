// The status bar: the summary of the last check and the cursor position.

import { isWarning, type Diagnostic } from "../backend.js";
import { icon } from "../icons.js";
import { state, t } from "../state.js";
import { byId } from "./dom.js";
import { problemAfter } from "./problems.js";

/** The status bar's summary goes to the next problem after the cursor's line, one after another. */
function goToNextProblem(): void {
  const ed = state.editor;
  if (!ed) return;
  const line = ed.view.state.doc.lineAt(ed.view.state.selection.main.head).number;
  const next = problemAfter(state.diagnostics, line);
  if (next) ed.goTo(next.line || 1, next.col_start);
}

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
    node.onclick = null;
    return;
  }
  const parts = [...(errors > 0 ? [texts.errors(errors)] : []), ...(warnings > 0 ? [texts.warnings(warnings)] : [])];
  node.className = `sb-diag ${errors > 0 ? "is-bad" : "is-warn"} is-link`;
  node.replaceChildren(icon("alert"), texts.joined(parts));
  node.title = list.map((d) => `${d.line}: ${d.message}`).join("\n");
  node.onclick = goToNextProblem;
}

export function showCursor(line: number, column: number): void {
  byId("sb-cursor").textContent = t().cursorAt(line, column);
}
