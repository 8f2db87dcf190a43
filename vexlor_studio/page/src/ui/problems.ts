// Problems the user can click: an error or a warning in the output pane or in the status bar puts the
// editor's cursor on its line.

import type { Diagnostic } from "../backend.js";
import { state } from "../state.js";

/** Makes `node` a link to the problem's place in the editor (nothing for a problem without a line). */
export function linkToProblem(node: HTMLElement, d: Pick<Diagnostic, "line" | "col_start">): void {
  if (!(d.line > 0)) return;
  node.classList.add("is-link");
  node.addEventListener("click", (event) => {
    // Selecting text in the report is not a click on it.
    if (node.ownerDocument.getSelection()?.toString()) return;
    event.stopPropagation();
    state.editor?.goTo(d.line, d.col_start);
  });
}
