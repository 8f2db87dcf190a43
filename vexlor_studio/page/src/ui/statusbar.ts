// The status bar: the summary of the last check and the cursor position.

import { isWarning, type Diagnostic } from "../backend.js";
import { icon } from "../icons.js";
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
  node.className = `sb-diag ${errors > 0 ? "is-bad" : "is-warn"}`;
  node.replaceChildren(icon("alert"), parts.join("、"));
  node.title = list.map((d) => `${d.line}: ${d.message}`).join("\n");
}

export function showCursor(line: number, column: number): void {
  const texts = t();
  byId("sb-cursor").textContent = `${line} ${texts.line}、${column} ${texts.col}`;
}
