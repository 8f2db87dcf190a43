// Executes a parsed offline program as asynchronous steps on the page's event loop.

import type { RunEnd, RunHandlers } from "../backend.js";
import { Evaluator, displayText, evaluateCondition, type Value } from "./expr.js";
import { parseProgram, type Statement } from "./program.js";
import { OfflineError, offlineDiagnostic } from "./source.js";

/** Steps (statements and loop rounds) between two yields to the page, so that it stays responsive. */
export const STEPS_PER_YIELD = 200;
/** Longest pause between two looks at the clock and the stop request while waiting. */
const WAIT_SLICE_MS = 50;

/** What the interpreter needs from its surroundings. */
export interface RunControl {
  stopRequested(): boolean;
  /** Resolves with the answer, or with null when the run was stopped while asking. */
  ask(prompt: string): Promise<string | null>;
  /** Gives the page one turn of its event loop. */
  yieldTurn(): Promise<void>;
  sleep(ms: number): Promise<void>;
  now(): number;
}

class Stopped {}
class LeaveLoop {}

/** Full-width digits and the full-width full stop become ASCII before a number is read. */
function readNumber(answer: string): number {
  const ascii = answer.replace(/[０-９．]/g, (ch) => (ch === "．" ? "." : String.fromCharCode(ch.charCodeAt(0) - 0xfee0))).trim();
  const n = ascii === "" ? NaN : Number(ascii);
  return Number.isFinite(n) ? n : 0;
}

class Execution {
  private steps = 0;
  private readonly variables = new Map<string, Value>();
  private readonly evaluator = new Evaluator(this.variables);

  constructor(
    private readonly handlers: RunHandlers,
    private readonly control: RunControl,
  ) {}

  /** Counts one step, yields at every STEPS_PER_YIELD-th, and ends the run when a stop was asked. */
  private async step(): Promise<void> {
    if (++this.steps % STEPS_PER_YIELD === 0) await this.control.yieldTurn();
    if (this.control.stopRequested()) throw new Stopped();
  }

  async block(body: Statement[]): Promise<void> {
    for (const statement of body) {
      await this.step();
      await this.statement(statement);
    }
  }

  private async statement(s: Statement): Promise<void> {
    switch (s.kind) {
      case "say":
        this.handlers.output(displayText(this.evaluator.evaluate(s.expr, s.line)) + "\n");
        return;
      case "assign":
        this.variables.set(s.name, this.evaluator.evaluate(s.expr, s.line));
        return;
      case "ask": {
        const prompt = displayText(this.evaluator.evaluate(s.prompt, s.line));
        const answer = await this.control.ask(prompt);
        if (answer === null) throw new Stopped();
        this.variables.set(s.name, s.number ? readNumber(answer) : answer);
        return;
      }
      case "clear":
        this.handlers.clear();
        return;
      case "break":
        throw new LeaveLoop();
      case "wait": {
        const seconds = this.evaluator.evaluate(s.seconds, s.line);
        const until = this.control.now() + (typeof seconds === "number" && seconds > 0 ? seconds * 1000 : 0);
        for (let left = until - this.control.now(); left > 0; left = until - this.control.now()) {
          if (this.control.stopRequested()) throw new Stopped();
          await this.control.sleep(Math.min(left, WAIT_SLICE_MS));
        }
        return;
      }
      case "if":
        await this.block(evaluateCondition(s.condition, s.line, this.evaluator) ? s.then : s.otherwise);
        return;
      case "repeat": {
        let count = Infinity;
        if (s.count !== null) {
          const value = this.evaluator.evaluate(s.count, s.line);
          count = typeof value === "number" ? value : 0;
        }
        try {
          for (let round = 0; round < count; round++) {
            await this.step();
            await this.block(s.body);
          }
        } catch (e) {
          if (!(e instanceof LeaveLoop)) throw e;
        }
        return;
      }
    }
  }
}

/** Parses and runs a program; never rejects: every ending becomes the RunEnd that `finished` gets. */
export async function runOffline(source: string, handlers: RunHandlers, control: RunControl): Promise<RunEnd> {
  try {
    await new Execution(handlers, control).block(parseProgram(source));
    return { ok: true, stopped: false };
  } catch (e) {
    if (e instanceof Stopped) return { ok: true, stopped: true };
    if (e instanceof LeaveLoop) return { ok: true, stopped: false };
    if (e instanceof OfflineError) return { ok: false, stopped: false, error: offlineDiagnostic(e, source) };
    const failure = new OfflineError(1, e instanceof Error ? e.message : String(e), "もう一度ためしてください。");
    return { ok: false, stopped: false, error: offlineDiagnostic(failure, source) };
  }
}

/** The check of the offline back end: one diagnostic for a parse error, else none. */
export function checkOffline(source: string) {
  try {
    parseProgram(source);
    return [];
  } catch (e) {
    return e instanceof OfflineError ? [offlineDiagnostic(e, source)] : [];
  }
}
