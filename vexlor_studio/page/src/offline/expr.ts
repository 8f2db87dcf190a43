// Values, expressions and conditions of the offline interpreter. Expressions are read when they are
// executed: tokens, then sums of products of primaries.

import { OfflineError, unclosedQuoteError, type SourceLine } from "./source.js";

export type Value = number | string | boolean | null;

/** The text a value shows as. Numbers use the shortest form that reads back as the same number. */
export function displayText(value: Value): string {
  if (value === null) return "なし";
  if (value === true) return "はい";
  if (value === false) return "いいえ";
  return String(value);
}

type Token =
  | { kind: "number"; text: string; value: number }
  | { kind: "text"; text: string; value: string }
  | { kind: "op"; text: string }
  | { kind: "name"; text: string };

const OPERATORS = ["==", "!=", ">=", "<=", "+", "-", "*", "/", "%", "(", ")", "<", ">", "=", "^", ","];
const OPERATOR_ALIASES: Record<string, string> = { "≠": "!=", "≦": "<=", "≧": ">=" };
const TEXT_CLOSERS: Record<string, string> = { "「": "」", '"': '"', "'": "'" };
const WORD_CHAR = /[\p{L}\p{N}_]/u;

function tokenize(expr: string, line: SourceLine): Token[] {
  const chars = Array.from(expr);
  const tokens: Token[] = [];
  let i = 0;
  while (i < chars.length) {
    const ch = chars[i]!;
    if (/\s/u.test(ch)) {
      i++;
    } else if (ch in TEXT_CLOSERS) {
      const close = chars.indexOf(TEXT_CLOSERS[ch]!, i + 1);
      if (close < 0) throw unclosedQuoteError(line, ch);
      const value = chars.slice(i + 1, close).join("");
      tokens.push({ kind: "text", text: chars.slice(i, close + 1).join(""), value });
      i = close + 1;
    } else if (/[0-9]/.test(ch)) {
      let j = i + 1;
      while (j < chars.length && /[0-9._]/.test(chars[j]!)) j++;
      const text = chars.slice(i, j).join("");
      tokens.push({ kind: "number", text, value: parseFloat(text.replace(/_/g, "")) });
      i = j;
    } else if (OPERATOR_ALIASES[ch]) {
      tokens.push({ kind: "op", text: OPERATOR_ALIASES[ch]! });
      i++;
    } else if (WORD_CHAR.test(ch)) {
      let j = i + 1;
      while (j < chars.length && WORD_CHAR.test(chars[j]!)) j++;
      tokens.push({ kind: "name", text: chars.slice(i, j).join("") });
      i = j;
    } else {
      const two = ch + (chars[i + 1] ?? "");
      const op = OPERATORS.includes(two) ? two : OPERATORS.includes(ch) ? ch : null;
      if (op === null) {
        throw new OfflineError(line.number, `「${ch}」は使えない記号です。`, "記号を消すか、文字なら「」で囲んでください。");
      }
      tokens.push({ kind: "op", text: op });
      i += op.length;
    }
  }
  return tokens;
}

const YES = new Set(["はい", "yes", "true"]);
const NO = new Set(["いいえ", "no", "false"]);
const NOTHING = new Set(["なし", "nothing", "none"]);

/** Reads and evaluates expressions of one line against the run's variables. */
export class Evaluator {
  constructor(private readonly variables: Map<string, Value>) {}

  evaluate(expr: string, line: SourceLine): Value {
    const reader = new Reader(tokenize(expr, line), line, this);
    const value = reader.sum();
    const left = reader.peek();
    if (left) {
      throw new OfflineError(line.number, `「${left.text}」の書き方がわかりませんでした。`, "（これはブラウザ用の簡易版です。アプリ版ではもっと多くの書き方が使えます）");
    }
    return value;
  }

  lookup(name: string, line: SourceLine): Value {
    if (!this.variables.has(name)) {
      throw new OfflineError(line.number, `「${name}」という名前はまだ作られていません。`, `使う前に「${name} = …」のように作ってください。`);
    }
    return this.variables.get(name)!;
  }

  /** A text with every {expression} replaced by its value's text; {{ and }} stand for single braces. */
  interpolate(text: string, line: SourceLine): string {
    let out = "";
    let i = 0;
    while (i < text.length) {
      if (text.startsWith("{{", i) || text.startsWith("}}", i)) {
        out += text[i];
        i += 2;
      } else if (text[i] === "{") {
        const close = text.indexOf("}", i + 1);
        if (close < 0) {
          out += text.slice(i);
          break;
        }
        out += displayText(this.evaluate(text.slice(i + 1, close), line));
        i = close + 1;
      } else {
        out += text[i];
        i++;
      }
    }
    return out;
  }
}

function notNumbers(line: SourceLine): OfflineError {
  return new OfflineError(line.number, "数でないものを計算しようとしました。", "計算できるのは数だけです。");
}

class Reader {
  private at = 0;
  constructor(
    private readonly tokens: Token[],
    private readonly line: SourceLine,
    private readonly evaluator: Evaluator,
  ) {}

  peek(): Token | undefined {
    return this.tokens[this.at];
  }

  private takeOp(...ops: string[]): string | null {
    const t = this.peek();
    if (t && t.kind === "op" && ops.includes(t.text)) {
      this.at++;
      return t.text;
    }
    return null;
  }

  sum(): Value {
    let left = this.product();
    for (let op = this.takeOp("+", "-"); op !== null; op = this.takeOp("+", "-")) {
      const right = this.product();
      if (op === "+" && (typeof left === "string" || typeof right === "string")) {
        left = displayText(left) + displayText(right);
      } else {
        left = this.arithmetic(op, left, right);
      }
    }
    return left;
  }

  private product(): Value {
    let left = this.primary();
    for (let op = this.takeOp("*", "/", "%"); op !== null; op = this.takeOp("*", "/", "%")) {
      left = this.arithmetic(op, left, this.primary());
    }
    return left;
  }

  private arithmetic(op: string, left: Value, right: Value): number {
    if (typeof left !== "number" || typeof right !== "number") throw notNumbers(this.line);
    if ((op === "/" || op === "%") && right === 0) {
      throw new OfflineError(this.line.number, "0 で割ることはできません。", "割る数が 0 にならないようにしてください。");
    }
    switch (op) {
      case "+":
        return left + right;
      case "-":
        return left - right;
      case "*":
        return left * right;
      case "/":
        return left / right;
      default:
        return left % right;
    }
  }

  private primary(): Value {
    const t = this.peek();
    if (!t) throw new OfflineError(this.line.number, "式が途中で終わっています。", "書きかけのところを見直してください。");
    this.at++;
    if (t.kind === "number") return t.value;
    if (t.kind === "text") return this.evaluator.interpolate(t.value, this.line);
    if (t.kind === "op" && t.text === "(") {
      const value = this.sum();
      if (!this.takeOp(")")) throw new OfflineError(this.line.number, "かっこ「(」が閉じていません。", "「)」を書いてください。");
      return value;
    }
    if (t.kind === "op" && t.text === "-") {
      const value = this.primary();
      if (typeof value !== "number") throw notNumbers(this.line);
      return -value;
    }
    if (t.kind === "name") {
      const word = t.text.toLowerCase();
      if (YES.has(word)) return true;
      if (NO.has(word)) return false;
      if (NOTHING.has(word)) return null;
      return this.evaluator.lookup(t.text, this.line);
    }
    throw new OfflineError(this.line.number, `「${t.text}」がここにあるのはおかしいです。`, "書き方を見直してください。");
  }
}

/** Where `needle` first occurs in `text` outside quotes, or -1. */
function indexOutsideQuotes(text: string, needle: string | RegExp): { at: number; length: number } | null {
  let closer: string | null = null;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    if (closer !== null) {
      if (ch === closer) closer = null;
      continue;
    }
    if (ch in TEXT_CLOSERS) {
      closer = TEXT_CLOSERS[ch]!;
      continue;
    }
    if (typeof needle === "string") {
      if (text.startsWith(needle, i)) return { at: i, length: needle.length };
    } else {
      const m = needle.exec(text.slice(i));
      if (m && m.index === 0) return { at: i, length: m[0].length };
    }
  }
  return null;
}

const COMPARISON = /^(==|!=|>=|<=|≠|≦|≧|>|<|=)/;

/** Splits a condition into its two sides and operator, in the order the forms are tried. */
function splitCondition(cond: string): { left: string; op: string; right: string } | null {
  const cut = (found: { at: number; length: number }, op: string) => ({
    left: cond.slice(0, found.at),
    op,
    right: cond.slice(found.at + found.length),
  });
  const comparison = indexOutsideQuotes(cond, COMPARISON);
  if (comparison) {
    const written = cond.slice(comparison.at, comparison.at + comparison.length);
    return cut(comparison, OPERATOR_ALIASES[written] ?? written);
  }
  const isNot = indexOutsideQuotes(cond, /^\s+is\s+not\s+/i);
  if (isNot) return cut(isNot, "!=");
  const is = indexOutsideQuotes(cond, /^\s+is\s+/i);
  if (is) return cut(is, "==");
  // A が between spaces is the particle; without spaces take the first one.
  const ga = indexOutsideQuotes(cond, /^\s+が\s+/) ?? indexOutsideQuotes(cond, "が");
  if (ga) {
    const parts = cut(ga, "==");
    parts.right = parts.right.trim().replace(/と同じ$/, "");
    return parts;
  }
  return null;
}

function asNumber(value: Value): number {
  if (typeof value === "number") return value;
  if (typeof value === "boolean") return value ? 1 : 0;
  if (typeof value === "string" && /^\s*[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?\s*$/i.test(value)) return Number(value);
  return NaN;
}

function truth(value: Value): boolean {
  if (typeof value === "boolean") return value;
  if (typeof value === "number") return value !== 0;
  if (typeof value === "string") return value !== "";
  return false;
}

/** Evaluates the condition of an if statement. */
export function evaluateCondition(cond: string, line: SourceLine, evaluator: Evaluator): boolean {
  const parts = splitCondition(cond);
  if (!parts) return truth(evaluator.evaluate(cond, line));
  const left = evaluator.evaluate(parts.left, line);
  const right = evaluator.evaluate(parts.right, line);
  switch (parts.op) {
    case "!=":
      return left !== right;
    case ">=":
      return asNumber(left) >= asNumber(right);
    case "<=":
      return asNumber(left) <= asNumber(right);
    case ">":
      return asNumber(left) > asNumber(right);
    case "<":
      return asNumber(left) < asNumber(right);
    default:
      return left === right || (typeof left !== typeof right && displayText(left) === displayText(right));
  }
}
