// The run as a beginner sees it: Run checks the program and shows its warnings as a short note,
// streams the output (drawn at most once per animation frame), asks for input in the row under the
// output, and ends with an end line or an error block that marks the line in the editor.

import { failureText, type RunEnd, type RunHandlers } from "./backend.js";
import { editor, state, t } from "./state.js";
import { byId, nextFrame } from "./ui/dom.js";
import { removeCoach } from "./ui/dialogs.js";
import { appendErrorBlock, appendNotes, appendOutput, clearOutput, onlyWarnings, setRunStatus, showIdle } from "./ui/output.js";
import { showToast } from "./ui/toast.js";

// Run stays enabled during a run: pressing it stops the run and runs the program again.
function setRunning(running: boolean): void {
  state.running = running;
  byId<HTMLButtonElement>("btn-stop").disabled = !running;
  document.body.classList.toggle("is-running", running);
}

/** Draws the output that waits for the next frame now. */
function drawBatch(): void {
  const text = state.batch;
  state.batch = "";
  if (text) appendOutput(text);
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
  state.waiting = true;
  byId("input-row").hidden = false;
  byId("input-prompt").textContent = prompt || t().waitingInput;
  const box = byId<HTMLInputElement>("input-box");
  box.value = "";
  setRunStatus("input");
  if (prompt) appendOutput(`${prompt}\n`, "out-prompt");
  // Without scrolling: the row is still sliding in, and the pane must not scroll to meet it.
  nextFrame(() => box.focus({ preventScroll: true }));
}

function closeInput(): void {
  state.waiting = false;
  const row = document.getElementById("input-row");
  if (row) row.hidden = true;
}

function finish(end: RunEnd): void {
  // A stopped program's output not drawn yet is dropped, as the back end drops what it still held.
  if (end.stopped) state.batch = "";
  drawBatch();
  closeInput();
  setRunning(false);
  state.stopWanted = false;
  if (end.error) {
    appendErrorBlock(end.error);
    editor().markRuntimeError(end.error.line || null);
    setRunStatus("failed");
  } else if (end.stopped) {
    appendOutput(t().programStopped, "out-end is-stopped");
    setRunStatus("stopped");
  } else {
    appendOutput(t().programEnded, "out-end");
    setRunStatus(end.ok ? "done" : "failed");
  }
  editor().view.focus();
  if (state.restartWanted) {
    state.restartWanted = false;
    void run();
  }
}

const handlers: RunHandlers = {
  output(text) {
    state.batch += text;
    scheduleDraw();
  },
  clear() {
    state.batch = "";
    clearOutput();
  },
  inputRequest(prompt) {
    drawBatch();
    openInput(prompt);
  },
  finished: finish,
};

/** Runs the program; during a run, stops it and runs it again (a press while it starts does nothing). */
export async function run(): Promise<void> {
  if (state.running) {
    if (state.starting || state.restartWanted) return;
    state.restartWanted = true;
    await stop();
    return;
  }
  const ed = editor();
  removeCoach();
  ed.markRuntimeError(null);
  clearOutput();
  state.batch = "";
  state.stopWanted = false;
  setRunning(true);
  state.starting = true;
  setRunStatus("running");
  const source = ed.getDoc();
  const lang = state.settings.uiLang;
  try {
    const list = await state.backend.check(source, lang);
    if (onlyWarnings(list)) appendNotes(list);
  } catch {
    // The run itself reports what matters.
  }
  try {
    await state.backend.run(source, state.file.path, lang, handlers);
  } catch (failure) {
    state.starting = false;
    setRunning(false);
    closeInput();
    appendOutput(`${failureText(failure)}\n`, "out-system-error");
    setRunStatus("failed");
    return;
  } finally {
    state.starting = false;
  }
  // Stop pressed while the run was being started: the back end knows the run only now.
  if (state.stopWanted && state.running) await stop();
}

export async function stop(): Promise<void> {
  if (!state.running) return;
  state.stopWanted = true;
  try {
    await state.backend.stop();
  } catch (failure) {
    state.restartWanted = false;
    showToast(failureText(failure));
  }
}

/** Sends the input box's text as the answer to the program's question. */
export function submitInput(): void {
  if (!state.waiting) return;
  const text = byId<HTMLInputElement>("input-box").value;
  appendOutput(`› ${text}\n`, "out-echo");
  closeInput();
  setRunStatus("running");
  state.backend.sendInput(text).catch((failure) => showToast(failureText(failure)));
}

/** The Clear output button: empties the pane; without a run it shows the idle message again. */
export function clearOutputButton(): void {
  clearOutput();
  if (!state.running) {
    showIdle();
    setRunStatus("idle");
  }
}
