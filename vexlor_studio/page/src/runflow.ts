// The run as a beginner sees it: Run checks the program and shows its warnings as a short note,
// streams the output (drawn at most once per animation frame), asks for input in the row under the
// output, and ends with an end line or an error block that marks the line in the editor.

import { failureText, isWarning, type Diagnostic, type RunEnd, type RunHandlers } from "./backend.js";
import { outside } from "./isolate.js";
import { isRunning, runStatus, transition, type RunAction, type RunEvent } from "./runState.js";
import { lookAtFile } from "./outside.js";
import { outputRoom, pacing } from "./shell.js";
import { editor, running, state, t } from "./state.js";
import { byId, nextFrame } from "./ui/dom.js";
import { removeCoach } from "./ui/dialogs.js";
import { appendErrorBlock, appendNotes, appendOutput, clearOutput, onlyWarnings, setRunStatus, showIdle } from "./ui/output.js";
import { showToast } from "./ui/toast.js";

/**
 * Every change of the run (and of the making of an exe) comes through here: the new state, shown at
 * once, and what the caller is to do about it.
 */
export function dispatch(event: RunEvent): RunAction {
  const { state: next, action } = transition(state.activity, event);
  state.activity = next;
  showActivity();
  return action;
}

// Run stays enabled during a run: pressing it stops the run and runs the program again.
function showActivity(): void {
  const now = state.activity;
  const stop = document.getElementById("btn-stop") as HTMLButtonElement | null;
  if (stop) stop.disabled = !isRunning(now);
  const build = document.getElementById("btn-build") as HTMLButtonElement | null;
  if (build) build.disabled = now.building;
  document.body.classList.toggle("is-running", isRunning(now));
  if (document.getElementById("run-status")) setRunStatus(runStatus(now));
}

/** Draws the output that waits for the next frame now; how long that took sets the room for the next. */
function drawBatch(): void {
  const text = state.batch;
  state.batch = "";
  if (!text) return;
  const started = performance.now();
  appendOutput(text);
  pacing.room = outputRoom(pacing.room, text.length, performance.now() - started);
}

function scheduleDraw(): void {
  if (state.drawScheduled) return;
  state.drawScheduled = true;
  nextFrame(() => {
    state.drawScheduled = false;
    drawBatch();
  });
}

function openInput(prompt: string): void {
  if (dispatch({ type: "inputRequested" }) !== "ask") return;
  byId("input-row").hidden = false;
  byId("input-prompt").textContent = prompt || t().waitingInput;
  const box = byId<HTMLInputElement>("input-box");
  box.value = "";
  if (prompt) appendOutput(`${prompt}\n`, "out-prompt");
  // Without scrolling: the row is still sliding in, and the pane must not scroll to meet it.
  nextFrame(() => box.focus({ preventScroll: true }));
}

function hideInput(): void {
  const row = document.getElementById("input-row");
  if (row) row.hidden = true;
}

/**
 * The run under way belongs to a document that another one replaced: it is being stopped, and nothing
 * more of it reaches the page (its output, its question, how it ended).
 */
let left = false;

/**
 * Another document takes the place of the program's: a run of it is stopped, what it still sends goes
 * nowhere, and its question goes away with it. The caller clears the output.
 */
export function leaveRun(): void {
  if (!running()) return;
  left = true;
  state.batch = "";
  hideInput();
  if (dispatch({ type: "documentLeft" }) === "stop") void askStop();
}

/** The run that was left has ended: the window knows it, and says nothing of it. */
function endLeftRun(action: RunAction): void {
  left = false;
  state.batch = "";
  dispatch({ type: "documentLoaded" });
  if (action === "restart") void run();
}

/**
 * The mistakes the check before the run found: the run then ends with the report of one of them, and
 * the program never started.
 */
let mistakesBeforeRun: Diagnostic[] = [];

/** Whether a run's error is a mistake the check found before the run (nothing ran). */
function foundBeforeRun(error: Diagnostic): boolean {
  return mistakesBeforeRun.some((d) => d.code === error.code && d.line === error.line && d.col_start === error.col_start);
}

function finish(end: RunEnd): void {
  if (left) return endLeftRun(dispatch({ type: "finished", ended: "stopped" }));
  // A stopped program's output not drawn yet is dropped, as the back end drops what it still held.
  if (end.stopped) state.batch = "";
  drawBatch();
  hideInput();
  const ended = end.error ? (foundBeforeRun(end.error) ? "mistake" : "failed") : end.stopped ? "stopped" : end.ok ? "done" : "failed";
  const action = dispatch({ type: "finished", ended });
  if (end.error) {
    appendErrorBlock(end.error);
    editor().markRuntimeError(end.error.line || null);
  } else if (end.stopped) {
    appendOutput(t().programStopped, "out-end is-stopped");
  } else {
    appendOutput(t().programEnded, "out-end");
  }
  editor().view.focus();
  if (action === "restart") void run();
}

const handlers: RunHandlers = {
  output(text) {
    if (left) return;
    state.batch += text;
    scheduleDraw();
  },
  clear() {
    if (left) return;
    state.batch = "";
    clearOutput();
  },
  inputRequest(prompt) {
    if (left) return;
    drawBatch();
    openInput(prompt);
  },
  finished: finish,
};

/** Runs the program; during a run, stops it and runs it again (a press while it starts does nothing). */
export async function run(): Promise<void> {
  const action = dispatch({ type: "run" });
  if (action === "stop") return askStop();
  if (action !== "start") return;
  left = false;
  const ed = editor();
  removeCoach();
  ed.markRuntimeError(null);
  clearOutput();
  state.batch = "";
  // An unedited file that another program changed is read again first: a run never runs an old copy.
  await lookAtFile(false);
  const source = ed.getDoc();
  const lang = state.settings.uiLang;
  mistakesBeforeRun = [];
  try {
    const list = await state.backend.check(source, lang);
    if (!left && onlyWarnings(list)) appendNotes(list);
    mistakesBeforeRun = list.filter((d) => !isWarning(d));
  } catch {
    // The run itself reports what matters.
  }
  // Another document came while the program was being checked: it is not started.
  if (left) return endLeftRun(dispatch({ type: "startFailed" }));
  try {
    await state.backend.run(source, state.file.path, lang, handlers);
  } catch (failure) {
    if (left) return endLeftRun(dispatch({ type: "startFailed" }));
    dispatch({ type: "startFailed" });
    hideInput();
    appendOutput(`${failureText(failure)}\n`, "out-system-error");
    return;
  }
  // Stop pressed while the run was being started: the back end knows the run only now.
  if (dispatch({ type: "started" }) === "stop") await askStop();
}

export async function stop(): Promise<void> {
  if (dispatch({ type: "stop" }) === "stop") await askStop();
}

/** Asks the back end to stop the run; a failure is said, and a restart waiting for the stop is off. */
async function askStop(): Promise<void> {
  try {
    await state.backend.stop();
  } catch (failure) {
    dispatch({ type: "stopFailed" });
    showToast([outside(failureText(failure))]);
  }
}

/** Sends the input box's text as the answer to the program's question. */
export function submitInput(): void {
  const text = byId<HTMLInputElement>("input-box").value;
  if (dispatch({ type: "inputSent" }) !== "send") return;
  appendOutput(`› ${text}\n`, "out-echo");
  hideInput();
  state.backend.sendInput(text).catch((failure) => showToast([outside(failureText(failure))]));
}

/** The Clear output button: empties the pane; without a run it shows the idle message again. */
export function clearOutputButton(): void {
  clearOutput();
  if (!running()) showIdle();
  dispatch({ type: "outputCleared" });
}
