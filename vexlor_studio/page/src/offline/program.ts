// Statements of the offline interpreter: which line forms it knows and how blocks nest. Expressions
// stay text here; they are read when executed (expr.ts).

import { OfflineError, prepareLines, type SourceLine } from "./source.js";

export type Statement =
  | { kind: "repeat"; line: SourceLine; count: string | null; body: Statement[] }
  | { kind: "if"; line: SourceLine; condition: string; then: Statement[]; otherwise: Statement[] }
  | { kind: "clear"; line: SourceLine }
  | { kind: "break"; line: SourceLine }
  | { kind: "wait"; line: SourceLine; seconds: string }
  | { kind: "ask"; line: SourceLine; name: string; prompt: string; number: boolean }
  | { kind: "assign"; line: SourceLine; name: string; expr: string }
  | { kind: "say"; line: SourceLine; expr: string };

const END = /^(おわり|end)$/i;
const ELSE = /^(そうでなければ|それ以外|else)$/i;

// Line forms, tried in this order. English words match in any letter case.
const FOREVER = /^(ずっと\s*(くりかえす|繰り返す)?|forever)$/i;
const REPEAT_JA = /^(.+?)\s*回\s*(くりかえす|繰り返す)?$/;
const REPEAT_EN = /^repeat\s+(.+?)(\s+times)?$/i;
const IF_JA = /^もし\s*(.+?)\s*(なら)?$/;
const IF_EN = /^if\s+(.+?)(\s+then)?$/i;
const CLEAR = /^(画面を消す|clear)$/i;
const BREAK = /^(ぬける|break)$/i;
const WAIT_JA = /^(.+?)\s*秒\s*(待つ|待って|まつ)$/;
const WAIT_EN = /^wait\s+(.+?)(\s+seconds?)?$/i;
const ASSIGN = /^([\p{L}\p{N}_]+)\s*=(?!=)\s*(.+)$/u;
const ASK_JA = /^(.+?)\s*と\s*(数で)?\s*(聞く|聞いて|きく)$/;
const ASK_EN = /^ask\s+(number\s+)?(.+)$/i;
const SAY_JA = /^(.+?)\s*(と|を)\s*表示$/;
const SAY_PREFIX = /^(表示|(say|print)(?![\p{L}\p{N}_]))\s*(.+)$/iu;

class Parser {
  private at = 0;
  constructor(private readonly lines: SourceLine[]) {}

  /** Reads statements up to a line matching `stop`; at the end of the program the block is unclosed. */
  block(opener: SourceLine | null, stop: RegExp): { body: Statement[]; end: SourceLine | null } {
    const body: Statement[] = [];
    while (this.at < this.lines.length) {
      const line = this.lines[this.at]!;
      if (opener && stop.test(line.text)) {
        this.at++;
        return { body, end: line };
      }
      this.at++;
      body.push(this.statement(line));
    }
    if (opener) {
      throw new OfflineError(opener.number, "このブロックに「おわり」がありません。", "ブロックの終わりに「おわり」を書いてください。");
    }
    return { body, end: null };
  }

  private statement(line: SourceLine): Statement {
    const t = line.text;
    let m: RegExpExecArray | null;
    if (FOREVER.test(t)) return { kind: "repeat", line, count: null, body: this.block(line, END).body };
    if ((m = REPEAT_JA.exec(t) ?? REPEAT_EN.exec(t))) {
      return { kind: "repeat", line, count: m[1]!, body: this.block(line, END).body };
    }
    if ((m = IF_JA.exec(t) ?? IF_EN.exec(t))) {
      const then = this.block(line, new RegExp(`${END.source}|${ELSE.source}`, "i"));
      const otherwise = ELSE.test(then.end!.text) ? this.block(line, END).body : [];
      return { kind: "if", line, condition: m[1]!, then: then.body, otherwise };
    }
    if (END.test(t)) {
      throw new OfflineError(line.number, "「おわり」が多すぎます。", "対応する「もし」や「くりかえす」がない「おわり」を消してください。");
    }
    if (CLEAR.test(t)) return { kind: "clear", line };
    if (BREAK.test(t)) return { kind: "break", line };
    if ((m = WAIT_JA.exec(t) ?? WAIT_EN.exec(t))) return { kind: "wait", line, seconds: m[1]! };
    if ((m = ASSIGN.exec(t))) {
      const [, name, expr] = m as unknown as [string, string, string];
      const ja = ASK_JA.exec(expr);
      if (ja) return { kind: "ask", line, name, prompt: ja[1]!, number: ja[2] !== undefined };
      const en = ASK_EN.exec(expr);
      if (en) return { kind: "ask", line, name, prompt: en[2]!, number: en[1] !== undefined };
      return { kind: "assign", line, name, expr };
    }
    if ((m = SAY_JA.exec(t))) return { kind: "say", line, expr: m[1]! };
    if ((m = SAY_PREFIX.exec(t))) return { kind: "say", line, expr: m[3]! };
    throw new OfflineError(
      line.number,
      "この行の書き方がわかりませんでした。",
      "（ブラウザ用の簡易版では、表示・聞く・代入・くりかえす・もし・待つ だけが使えます。アプリ版ではすべて使えます）",
    );
  }
}

/** Parses a whole program; raises the first offline error. */
export function parseProgram(source: string): Statement[] {
  return new Parser(prepareLines(source)).block(null, END).body;
}
