// The desktop bridge: the back-end object inside the shell. Each operation is one command of the
// studio's back end; run events are routed to the handlers of the current run.
//
// Routing rule (the one rule that ties events to runs):
// - while a start is pending (runId null) every event is queued, whatever its runId;
// - otherwise an event is handled only when its runId is the current one and handlers are present;
//   "finished" takes the handlers away before calling them, so later events of that run are dropped;
// - once run_code answers, the queue is fed through the same rule in order of arrival, which drops
//   the events of earlier runs because their runId differs.

import { failureText, type Backend, type BuiltExe, type BuiltinInfo, type Diagnostic, type Formatting, type RunEnd, type RunHandlers, type Translation } from "./backend.js";
import type { Shell } from "./shell.js";

/** The names of the run events, as the back end sends them. */
export const RUN_EVENTS = {
  output: "vexlor://output",
  clear: "vexlor://clear",
  input: "vexlor://input-request",
  finished: "vexlor://finished",
} as const;

type RunEventKind = keyof typeof RUN_EVENTS;

interface RunEventRecord {
  kind: RunEventKind;
  payload: Record<string, unknown>;
}

/** The run state of a bridge, visible for tests and for nothing else. */
export interface BridgeState {
  runId: number | null; // null while a start is pending, -1 after a failed start
  hasHandlers: boolean;
  queued: number;
}

export interface Bridge extends Backend {
  state(): BridgeState;
}

/** Rejects with an Error carrying the back end's text, whatever shape the shell's rejection had. */
async function call<T>(shell: Shell, command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return (await shell.invoke(command, args)) as T;
  } catch (failure) {
    throw new Error(failureText(failure));
  }
}

function asText(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Makes the bridge and listens to the run events at once, before any run. */
export function makeBridge(shell: Shell): Bridge {
  let runId: number | null = -1;
  let handlers: RunHandlers | null = null;
  let queue: RunEventRecord[] = [];
  // Counts starts, so that the answer of a start that a newer one replaced changes nothing.
  let starts = 0;

  function route(record: RunEventRecord): void {
    if (runId === null) {
      queue.push(record);
      return;
    }
    if (record.payload.runId !== runId || !handlers) return;
    const current = handlers;
    const p = record.payload;
    switch (record.kind) {
      case "output":
        current.output(asText(p.text));
        break;
      case "clear":
        current.clear();
        break;
      case "input":
        current.inputRequest(asText(p.prompt));
        break;
      case "finished": {
        handlers = null;
        const end: RunEnd = { ok: p.ok === true, stopped: p.stopped === true };
        if (p.error && typeof p.error === "object") end.error = p.error as Diagnostic;
        current.finished(end);
        break;
      }
    }
  }

  for (const kind of Object.keys(RUN_EVENTS) as RunEventKind[]) {
    shell.listen(RUN_EVENTS[kind], (payload) => {
      if (payload && typeof payload === "object") route({ kind, payload: payload as Record<string, unknown> });
    });
  }

  /** The id of the current run, or null when input and stop requests must not be sent. */
  function activeRun(): number | null {
    return runId !== null && runId >= 0 ? runId : null;
  }

  return {
    kind: "desktop",
    state: () => ({ runId, hasHandlers: handlers !== null, queued: queue.length }),
    check: (source, lang) => call<Diagnostic[]>(shell, "check_code", { source, lang }),
    async run(source, path, lang, runHandlers) {
      const start = ++starts;
      handlers = runHandlers;
      runId = null;
      queue = [];
      const args: Record<string, unknown> = { source, lang };
      if (path !== null) args.path = path;
      let answer: unknown;
      try {
        answer = await call<unknown>(shell, "run_code", args);
      } catch (failure) {
        if (start === starts) {
          handlers = null;
          runId = -1;
          queue = [];
        }
        throw failure;
      }
      if (start !== starts) return;
      runId = typeof answer === "number" ? answer : Number(answer);
      const pending = queue;
      queue = [];
      for (const record of pending) route(record);
    },
    async sendInput(text) {
      const id = activeRun();
      if (id !== null) await call(shell, "send_input", { runId: id, text });
    },
    async stop() {
      const id = activeRun();
      if (id !== null) await call(shell, "stop_code", { runId: id });
    },
    translate: (source, to) => call<Translation>(shell, "translate_code", { source, to }),
    format: (source) => call<Formatting>(shell, "format_code", { source }),
    builtins: () => call<BuiltinInfo[]>(shell, "builtins"),
    keywords: () => call<string[]>(shell, "keywords"),
    buildExe: (source, outPath, lang) => call<BuiltExe>(shell, "build_exe", { source, outPath, lang }),
    async showInFolder(path) {
      await call(shell, "show_in_folder", { path });
    },
  };
}

/** Asks the back end for its startup file (a path or null). Used once at start-up. */
export async function startupFile(shell: Shell): Promise<string | null> {
  const answer = await call<unknown>(shell, "startup_file");
  return typeof answer === "string" ? answer : null;
}
