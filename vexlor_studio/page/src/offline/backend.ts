// The offline back end: the page's own stand-in when no desktop shell is there. It checks and runs a
// small subset of the language itself; translating, building and showing files are not possible.

import type { Backend } from "../backend.js";
import { checkOffline, runOffline, type RunControl } from "./interpreter.js";
import { builtinWordLists } from "./words.js";

/** The failure text of every operation the offline back end cannot do. */
export const OFFLINE_UNAVAILABLE = "mock";

/** Timers the offline back end uses; tests may pass their own. */
export interface OfflineClock {
  yieldTurn(): Promise<void>;
  sleep(ms: number): Promise<void>;
  now(): number;
}

const pageClock: OfflineClock = {
  yieldTurn: () => new Promise((resolve) => setTimeout(resolve, 0)),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now: () => Date.now(),
};

export interface OfflineBackend extends Backend {
  /** True while a run is going on. */
  running(): boolean;
}

export function makeOfflineBackend(clock: OfflineClock = pageClock): OfflineBackend {
  let running = false;
  let stopRequested = false;
  let pendingAnswer: ((answer: string | null) => void) | null = null;

  const unavailable = () => Promise.reject(new Error(OFFLINE_UNAVAILABLE));

  function answer(text: string | null): void {
    const take = pendingAnswer;
    pendingAnswer = null;
    take?.(text);
  }

  return {
    kind: "mock",
    running: () => running,
    check: async (source) => checkOffline(source),
    async run(source, _path, _lang, handlers) {
      if (running) return;
      running = true;
      stopRequested = false;
      const control: RunControl = {
        stopRequested: () => stopRequested,
        ask(prompt) {
          return new Promise((resolve) => {
            pendingAnswer = resolve;
            handlers.inputRequest(prompt);
          });
        },
        ...clock,
      };
      setTimeout(() => {
        void runOffline(source, handlers, control).then((end) => {
          running = false;
          pendingAnswer = null;
          handlers.finished(end);
        });
      }, 0);
    },
    async sendInput(text) {
      answer(text);
    },
    async stop() {
      stopRequested = true;
      answer(null);
    },
    translate: unavailable,
    format: async (source) => ({ text: source, unreadable: [], unmatched: [] }),
    builtins: async () => builtinWordLists().builtins,
    keywords: async () => builtinWordLists().keywords,
    buildExe: unavailable,
    showInFolder: unavailable,
  };
}
