// The run's states and every change of them: what each event does in each phase, and what the window
// is told to do about it. A wrong transition here is a window that shows one thing and does another.
import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import { idleActivity, isRunning, isWaiting, runStatus, transition, type Activity, type Run, type RunAction, type RunEvent } from "../src/runState.js";

const at = (run: Run, building = false): Activity => ({ run, building });
const none = (status: "idle" | "done" | "stopped" | "failed" | "mistake" | "refused" = "idle") => at({ phase: "none", status });
const starting = (waiting = false, stopWanted = false) => at({ phase: "starting", waiting, stopWanted });
const running = (waiting = false, restartWanted = false) => at({ phase: "running", waiting, restartWanted });

test("each event in each phase: the state after it and what the window does", () => {
  const cases: Array<[string, Activity, RunEvent, Activity, RunAction]> = [
    ["Run with nothing running starts a run", none("done"), { type: "run" }, starting(), "start"],
    ["Run while it starts does nothing more", starting(false, true), { type: "run" }, starting(false, true), null],
    ["Run during a run stops it to run it again", running(true), { type: "run" }, running(true, true), "stop"],
    ["Run again while that restart waits does nothing more", running(false, true), { type: "run" }, running(false, true), null],
    ["the back end has the run", starting(), { type: "started" }, running(), null],
    ["a question that came before the answer still waits", starting(true), { type: "started" }, running(true), null],
    ["Stop pressed while it started is sent now", starting(false, true), { type: "started" }, running(), "stop"],
    ["a run that ended before the answer stays ended", none("done"), { type: "started" }, none("done"), null],
    ["the run could not start", starting(true, true), { type: "startFailed" }, none("failed"), null],
    ["Stop with nothing running does nothing", none("stopped"), { type: "stop" }, none("stopped"), null],
    ["Stop while it starts is asked and wanted again", starting(), { type: "stop" }, starting(false, true), "stop"],
    ["Stop during a run", running(true), { type: "stop" }, running(true), "stop"],
    ["a stop that failed takes the restart back", running(false, true), { type: "stopFailed" }, running(), null],
    ["a question opens the input row", running(), { type: "inputRequested" }, running(true), "ask"],
    ["a question while it starts", starting(), { type: "inputRequested" }, starting(true), "ask"],
    ["no question without a run", none("done"), { type: "inputRequested" }, none("done"), null],
    ["the answer is sent", running(true), { type: "inputSent" }, running(), "send"],
    ["no answer is sent when nothing was asked", running(), { type: "inputSent" }, running(), null],
    ["the run ended", running(true), { type: "finished", ended: "done" }, none("done"), null],
    ["it was stopped to run again", running(false, true), { type: "finished", ended: "stopped" }, none("stopped"), "restart"],
    ["it failed before the back end answered", starting(true, true), { type: "finished", ended: "failed" }, none("failed"), null],
    ["Clear output after a run says nothing more of it", none("failed"), { type: "outputCleared" }, none(), null],
    ["Clear output during a run leaves the run as it is", running(true), { type: "outputCleared" }, running(true), null],
    ["a page written anew says nothing of the last run", none("done"), { type: "pageBuilt", outputKept: false }, none(), null],
    ["a page written anew with the output says what it said of it", none("mistake"), { type: "pageBuilt", outputKept: true }, none("mistake"), null],
    ["another document stops the run and forgets its question and its restart", running(true, true), { type: "documentLeft" }, running(), "stop"],
    ["another document stops a run while it starts", starting(true), { type: "documentLeft" }, starting(false, true), "stop"],
    ["another document with nothing running stops nothing", none("done"), { type: "documentLeft" }, none("done"), null],
    ["another document says nothing of the last program's run", none("mistake"), { type: "documentLoaded" }, none(), null],
    ["another document leaves a run going on as it is", running(true), { type: "documentLoaded" }, running(true), null],
    ["a mistake found before the run is said so", running(), { type: "finished", ended: "mistake" }, none("mistake"), null],
    ["Make exe", running(true), { type: "buildAsked" }, at({ phase: "running", waiting: true, restartWanted: false }, true), "build"],
    ["Make exe while one is made does nothing", at({ phase: "none", status: "idle" }, true), { type: "buildAsked" }, at({ phase: "none", status: "idle" }, true), null],
    ["a refused build is said when nothing runs", at({ phase: "none", status: "done" }, true), { type: "buildRefused" }, at({ phase: "none", status: "refused" }, true), null],
    ["a refused build leaves a run as it is", at({ phase: "running", waiting: false, restartWanted: false }, true), { type: "buildRefused" }, at({ phase: "running", waiting: false, restartWanted: false }, true), null],
    ["the build is over, the run goes on", at({ phase: "starting", waiting: false, stopWanted: true }, true), { type: "buildEnded" }, starting(false, true), null],
  ];
  for (const [name, from, event, expected, action] of cases) {
    const before = structuredClone(from);
    const after = transition(from, event);
    assert.deepEqual(after.state, expected, `${name}: state`);
    assert.equal(after.action, action, `${name}: action`);
    assert.deepEqual(from, before, `${name}: the state before is left as it was`);
  }
});

test("what the status says and what the window shows, in each phase", () => {
  const cases: Array<[Activity, string, boolean, boolean]> = [
    [idleActivity(), "idle", false, false],
    [none("refused"), "refused", false, false],
    [starting(), "running", true, false],
    [starting(true), "input", true, true],
    [running(), "running", true, false],
    [running(true, true), "input", true, true],
  ];
  for (const [state, status, runs, waits] of cases) {
    assert.deepEqual([runStatus(state), isRunning(state), isWaiting(state)], [status, runs, waits], JSON.stringify(state));
  }
});

test("a run as the user goes through it: a question, Run pressed again, a stop before the start was known", () => {
  const walk = (events: RunEvent[]) => {
    let state = idleActivity();
    const seen: Array<[string, RunAction]> = [];
    for (const event of events) {
      const after = transition(state, event);
      state = after.state;
      seen.push([runStatus(state), after.action]);
    }
    return seen;
  };
  assert.deepEqual(
    walk([{ type: "run" }, { type: "started" }, { type: "inputRequested" }, { type: "run" }, { type: "finished", ended: "stopped" }, { type: "run" }, { type: "started" }, { type: "finished", ended: "done" }]),
    [
      ["running", "start"],
      ["running", null],
      ["input", "ask"],
      ["input", "stop"],
      ["stopped", "restart"],
      ["running", "start"],
      ["running", null],
      ["done", null],
    ],
  );
  assert.deepEqual(
    walk([{ type: "run" }, { type: "stop" }, { type: "stop" }, { type: "started" }, { type: "finished", ended: "stopped" }, { type: "stop" }]),
    [
      ["running", "start"],
      ["running", "stop"],
      ["running", "stop"],
      ["running", "stop"],
      ["stopped", null],
      ["stopped", null],
    ],
  );
});
