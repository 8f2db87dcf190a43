// Lines of a program for the offline interpreter: the preparation of each line (full-width forms,
// comments, the closing 。), the offline error, and the diagnostic made from it. Every message is
// Japanese: the offline interpreter has no English texts.

import type { Diagnostic } from "../backend.js";

/** Columns an error has when it has none of its own; its diagnostic then covers the whole line. */
const NO_COLUMNS = { start: 1, end: 2 };

export class OfflineError extends Error {
  constructor(
    readonly line: number,
    message: string,
    readonly hint: string,
    readonly colStart: number = NO_COLUMNS.start,
    readonly colEnd: number = NO_COLUMNS.end,
  ) {
    super(message);
  }
}

/** One line of the program: its number, the text as written, and the prepared text. */
export interface SourceLine {
  number: number;
  written: string;
  text: string;
}

const QUOTE_CLOSERS: Record<string, string> = { "「": "」", '"': '"', "'": "'" };

/** Folds one character that stands outside quotes. */
function fold(ch: string): string {
  const cp = ch.codePointAt(0)!;
  if (cp >= 0xff01 && cp <= 0xff5e) return String.fromCodePoint(cp - 65248);
  if (cp === 0x3000) return " ";
  if (ch === "、") return ",";
  if (ch === "×") return "*";
  if (ch === "÷") return "/";
  return ch;
}

/** Folds full-width forms outside quotes and cuts a comment that starts outside quotes. */
function foldAndCutComment(written: string): string {
  const chars = Array.from(written);
  let out = "";
  let closer: string | null = null;
  for (let i = 0; i < chars.length; i++) {
    const ch = chars[i]!;
    if (closer !== null) {
      out += ch;
      if (ch === closer) closer = null;
      continue;
    }
    const f = fold(ch);
    if (f === "#" || f === "※") break;
    if (f === "/" && i + 1 < chars.length && fold(chars[i + 1]!) === "/") break;
    if (f in QUOTE_CLOSERS) closer = QUOTE_CLOSERS[f]!;
    out += f;
  }
  return out;
}

/** The quote error for an unclosed `mark` on a line, pointing at the last such mark as written. */
export function unclosedQuoteError(line: SourceLine, mark: string): OfflineError {
  const chars = Array.from(line.written);
  const fullWidth = mark === '"' ? "＂" : mark === "'" ? "＇" : mark;
  let at = -1;
  for (let i = chars.length - 1; i >= 0; i--) {
    if (chars[i] === mark || chars[i] === fullWidth) {
      at = i;
      break;
    }
  }
  const close = QUOTE_CLOSERS[mark] ?? mark;
  const message = `かぎかっこ「${mark}」が閉じていません。`;
  const hint = `文字の終わりに「${close}」を書いてください。`;
  return at < 0 ? new OfflineError(line.number, message, hint) : new OfflineError(line.number, message, hint, at + 1, at + 2);
}

/** Splits a program into its non-empty prepared lines; raises the quote error of the first bad line. */
export function prepareLines(source: string): SourceLine[] {
  const lines: SourceLine[] = [];
  source.split(/\r?\n/).forEach((written, index) => {
    let text = foldAndCutComment(written).trim();
    if (text.endsWith(";") || text.endsWith("。")) text = text.slice(0, -1).trim();
    const line = { number: index + 1, written, text };
    const open = text.lastIndexOf("「");
    if (open >= 0 && text.indexOf("」", open) < 0) throw unclosedQuoteError(line, "「");
    if ((text.match(/"/g) ?? []).length % 2 === 1) throw unclosedQuoteError(line, '"');
    if (text !== "") lines.push(line);
  });
  return lines;
}

/** Columns a character takes on screen: one for Latin-1 and half-width forms, two for the rest. */
function displayWidth(text: string): number {
  let width = 0;
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    width += (cp >= 0x20 && cp <= 0xff) || (cp >= 0xff61 && cp <= 0xff9f) ? 1 : 2;
  }
  return width;
}

/** The diagnostic of an offline error, the only kind of diagnostic the offline back end makes. */
export function offlineDiagnostic(error: OfflineError, source: string): Diagnostic {
  const written = source.split(/\r?\n/)[error.line - 1] ?? "";
  const chars = Array.from(written);
  const wholeLine = error.colStart === NO_COLUMNS.start && error.colEnd === NO_COLUMNS.end;
  const colStart = error.colStart;
  const colEnd = wholeLine ? Math.max(chars.length + 1, 2) : error.colEnd;
  const gutter = `  ${error.line} | `;
  const before = chars.slice(0, Math.max(colStart - 1, 0)).join("");
  const marked = chars.slice(Math.max(colStart - 1, 0), Math.max(colEnd - 1, 0)).join("");
  const caret = " ".repeat(gutter.length + displayWidth(before)) + "^".repeat(Math.max(displayWidth(marked), 1));
  return {
    code: "E9999",
    severity: "Error",
    line: error.line,
    col_start: colStart,
    col_end: colEnd,
    message: error.message,
    hint: error.hint,
    suggestion: null,
    rendered: [`${error.line} 行目でつまずきました`, gutter + written, caret, error.message, `ヒント：${error.hint}`].join("\n"),
  };
}
