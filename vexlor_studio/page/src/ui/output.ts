// The output pane and the run status in its head. Everything a program or the back end produced goes
// in as text (textContent), never as markup.

import { isWarning, type Diagnostic } from "../backend.js";
import { icon } from "../icons.js";
import { state, t, type RunStatus } from "../state.js";
import { byId, el } from "./dom.js";
import { planCut, tailOf } from "./outputCut.js";
import { linkToProblem } from "./problems.js";

/** The pane counts as at its bottom when less than this is left to scroll. */
const BOTTOM_SLACK_PX = 40;
/** The pre-run notes list this many warnings; the rest are summed up in one line. */
const NOTES_SHOWN = 3;

const pane = () => byId("output");

function atBottom(out: HTMLElement): boolean {
  return out.scrollHeight - out.scrollTop - out.clientHeight < BOTTOM_SLACK_PX;
}

/** Keeps the pane within its size limit (see planCut). */
function cut(out: HTMLElement): void {
  const children = Array.from(out.children);
  const plan = planCut(children.map((c) => c.textContent?.length ?? 0));
  for (let i = 0; i < plan.remove; i++) children[i]!.remove();
  const next = children[plan.remove];
  if (plan.keepOfNext !== null && next) next.textContent = tailOf(next.textContent ?? "", plan.keepOfNext);
}

/** Adds an element at the end; the view follows only when the user had not scrolled up. */
function add(node: HTMLElement, scroll: "follow" | "always"): void {
  const out = pane();
  const follow = scroll === "always" || atBottom(out);
  if (state.outputIdle) {
    out.replaceChildren();
    state.outputIdle = false;
  }
  out.append(node);
  cut(out);
  if (follow) out.scrollTop = out.scrollHeight;
}

/**
 * Appends text. Without a class it is plain output and joins the last plain span; with a class it
 * gets a span of its own.
 */
export function appendOutput(text: string, className?: string): void {
  const out = pane();
  if (className === undefined) {
    const last = out.lastElementChild;
    if (!state.outputIdle && last instanceof HTMLElement && last.className === "out-text") {
      const follow = atBottom(out);
      const node = last.firstChild;
      if (node instanceof Text) node.appendData(text);
      else last.append(text);
      cut(out);
      if (follow) out.scrollTop = out.scrollHeight;
      return;
    }
    add(el("span", { className: "out-text", textContent: text }), "follow");
    return;
  }
  add(el("span", { className, textContent: text }), "follow");
}

/** Empties the pane (it no longer shows the idle message). */
export function clearOutput(): void {
  pane().replaceChildren();
  state.outputIdle = false;
}

/** The play icon and the idle text, centred. */
export function showIdle(): void {
  pane().replaceChildren(el("div", { className: "output-idle" }, icon("play"), el("span", { textContent: t().idle })));
  state.outputIdle = true;
}

/** The report of a failed run: its rendered text (its message when that is empty). */
export function appendErrorBlock(d: Diagnostic): void {
  const head = el("div", { className: "out-error-head" }, icon("alert"));
  const body = el("pre", { className: "out-error-body", textContent: d.rendered || d.message });
  const block = el("div", { className: "out-error" }, head, body);
  linkToProblem(block, d);
  add(block, "always");
}

/** The warnings found before a run: a head with their count, the first few, and how many more. */
export function appendNotes(list: Diagnostic[]): void {
  const texts = t();
  const block = el("div", { className: "out-notes" }, el("div", { className: "out-notes-head", textContent: texts.preRunWarnings(list.length) }));
  for (const d of list.slice(0, NOTES_SHOWN)) {
    const note = el("div", { className: "out-note", textContent: texts.lineNote(d.line, d.message), title: d.rendered || d.message });
    linkToProblem(note, d);
    block.append(note);
  }
  if (list.length > NOTES_SHOWN) block.append(el("div", { className: "out-note is-more", textContent: texts.preRunMore(list.length - NOTES_SHOWN) }));
  add(block, "follow");
}

/** True when a check answer holds warnings only (and at least one). */
export function onlyWarnings(list: Diagnostic[]): boolean {
  return list.length > 0 && list.every(isWarning);
}

const STATUS_TEXT: Record<RunStatus, () => string> = {
  idle: () => "",
  running: () => t().running,
  input: () => t().waitingInput,
  done: () => t().done,
  stopped: () => t().stopped,
  failed: () => t().failed,
  refused: () => t().buildFailed,
};

export function setRunStatus(status: RunStatus): void {
  const node = byId("run-status");
  node.className = `run-status is-${status}`;
  node.textContent = STATUS_TEXT[status]();
}
