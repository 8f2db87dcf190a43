// The run as one state, with every change of it in one place. A program is being started, runs (and
// may wait for an answer), or none does, and then the status tells how the last one ended; beside it,
// whether an exe is being made, which goes on independently. What was asked meanwhile belongs to the
// phase it was asked in (Stop pressed before the back end knew the run; Run pressed during a run), so
// that no combination can come about that means nothing: an answer awaited while nothing runs, a
// restart wanted while nothing runs, a stop to send again once a run that ended is known.

/** What the output pane's head says of the run. */
export type RunStatus = "idle" | "running" | "input" | "done" | "stopped" | "failed" | "mistake" | "refused";

/** What it says while no program runs: nothing yet, how the last run ended, or that Make exe turned the program down. */
export type RestStatus = Exclude<RunStatus, "running" | "input">;

/**
 * How a run ended, as its status says it: "mistake" when the check found a mistake before anything
 * ran (the program never started), "failed" when it went wrong while it ran.
 */
export type RunEnded = "done" | "stopped" | "failed" | "mistake";

export type Run =
  | { phase: "none"; status: RestStatus }
  /**
   * Checked and asked for; the back end does not know the run yet, so a Stop pressed now is sent
   * again once it does. Its events may already come (the back end's answer and its first events can
   * cross), a question among them.
   */
  | { phase: "starting"; waiting: boolean; stopWanted: boolean }
  /** Under way. Run pressed now stops it, and the program runs again once it has ended. */
  | { phase: "running"; waiting: boolean; restartWanted: boolean };

/** What the window is doing: a run (or none) and, independently, the making of an exe. */
export interface Activity {
  run: Run;
  building: boolean;
}

export type RunEvent =
  /** Run pressed (also F5, Ctrl+Enter). */
  | { type: "run" }
  /** The back end answered that the run has started. */
  | { type: "started" }
  /** The back end could not start the run. */
  | { type: "startFailed" }
  /** Stop pressed (also Escape, Shift+F5). */
  | { type: "stop" }
  /** The back end could not be asked to stop. */
  | { type: "stopFailed" }
  /** The program asks a question. */
  | { type: "inputRequested" }
  /** The user answered (Enter or Send in the input row). */
  | { type: "inputSent" }
  /** The program ended so. */
  | { type: "finished"; ended: RunEnded }
  /** The Clear output button. */
  | { type: "outputCleared" }
  /**
   * Another document is about to take the place of the program that runs: it is stopped, no restart
   * waits for it, and its question is no longer asked.
   */
  | { type: "documentLeft" }
  /** Another document (a file, a sample, a new one) took the place of the last one. */
  | { type: "documentLoaded" }
  /** The window was written anew (at start-up, in another language), keeping the output or not. */
  | { type: "pageBuilt"; outputKept: boolean }
  /** Make exe pressed. */
  | { type: "buildAsked" }
  /** Make exe turned the program down for its mistakes. */
  | { type: "buildRefused" }
  /** The making of the exe is over, made or not. */
  | { type: "buildEnded" };

/**
 * What the caller does after a change: start a run, ask the back end to stop, open the input row for
 * the question, send the answer, run the program again (the run it stopped has ended), make the exe;
 * null: nothing (the event changed nothing that needs doing, or was not for this state).
 */
export type RunAction = "start" | "stop" | "ask" | "send" | "restart" | "build" | null;

export const idleActivity = (): Activity => ({ run: { phase: "none", status: "idle" }, building: false });

/** The state after `event`, and what to do. */
export function transition(state: Activity, event: RunEvent): { state: Activity; action: RunAction } {
  const run = state.run;
  const next = (to: Run, action: RunAction = null) => ({ state: { ...state, run: to }, action });
  const same = (action: RunAction = null) => ({ state, action });
  switch (event.type) {
    case "run":
      if (run.phase === "none") return next({ phase: "starting", waiting: false, stopWanted: false }, "start");
      // Pressed again while it starts, or while a restart is on its way: once is enough.
      if (run.phase === "starting" || run.restartWanted) return same();
      return next({ ...run, restartWanted: true }, "stop");
    case "started":
      // A run that ended before the answer came stays ended.
      if (run.phase !== "starting") return same();
      return next({ phase: "running", waiting: run.waiting, restartWanted: false }, run.stopWanted ? "stop" : null);
    case "startFailed":
      return next({ phase: "none", status: "failed" });
    case "stop":
      if (run.phase === "none") return same();
      if (run.phase === "starting") return next({ ...run, stopWanted: true }, "stop");
      return same("stop");
    case "documentLeft":
      if (run.phase === "none") return same();
      if (run.phase === "starting") return next({ ...run, waiting: false, stopWanted: true }, "stop");
      return next({ ...run, waiting: false, restartWanted: false }, "stop");
    case "stopFailed":
      return run.phase === "running" ? next({ ...run, restartWanted: false }) : same();
    case "inputRequested":
      // Only a run under way asks (the back end drops the events of runs that ended).
      return run.phase === "none" ? same() : next({ ...run, waiting: true }, "ask");
    case "inputSent":
      return run.phase !== "none" && run.waiting ? next({ ...run, waiting: false }, "send") : same();
    case "finished":
      return next({ phase: "none", status: event.ended }, run.phase === "running" && run.restartWanted ? "restart" : null);
    case "outputCleared":
    case "documentLoaded":
    case "pageBuilt":
      // A page written anew with the output says what it said of it.
      if (event.type === "pageBuilt" && event.outputKept) return same();
      return run.phase === "none" ? next({ phase: "none", status: "idle" }) : same();
    case "buildAsked":
      return state.building ? same() : { state: { ...state, building: true }, action: "build" };
    case "buildRefused":
      return run.phase === "none" ? next({ phase: "none", status: "refused" }) : same();
    case "buildEnded":
      return { state: { ...state, building: false }, action: null };
  }
}

export function isRunning(state: Activity): boolean {
  return state.run.phase !== "none";
}

export function isWaiting(state: Activity): boolean {
  return state.run.phase !== "none" && state.run.waiting;
}

export function runStatus(state: Activity): RunStatus {
  const run = state.run;
  if (run.phase === "none") return run.status;
  return run.waiting ? "input" : "running";
}
