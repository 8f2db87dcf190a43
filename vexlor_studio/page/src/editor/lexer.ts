// The language's lexer as far as colouring needs it: the same folding, word runs, dictionary cutting
// of Japanese words (with the program's own names found first), text literals with their embedded
// expressions, numbers and symbols, line by line, so that every word is coloured as the language
// reads it (点数 is one name, not 点 and the builtin 数). A test holds its tokens to the real lexer's
// over every sample and every golden program.
//
// Positions are character (code point) indices within a line; `to` is exclusive.

import { asciiLower, closesQuote, closingQuote, cp, fold, isAscii, isDigit, isNameChar, joined, normalizeChar, trimChars } from "./chars.js";
import { LEXICON } from "./lexicon.js";
import { makeWords, namesOfLine, segmentWord, type KeywordName, type SegmentKind, type Words } from "./words.js";

export type { KeywordName, Words } from "./words.js";
export { makeWords, namesOfLine } from "./words.js";

// English words: the first keyword row of a word wins; builtins by any of their English names.
const EN_KEYWORDS = new Map<string, KeywordName>();
for (const [word, kw] of LEXICON.enKeywords) if (!EN_KEYWORDS.has(word)) EN_KEYWORDS.set(word, kw);
const EN_BUILTINS = new Set<string>(LEXICON.enBuiltins);

export type TokenClass = "keyword" | "builtin" | "particle" | "name" | "noun" | "number" | "text" | "operator";

export interface LexToken {
  from: number;
  to: number;
  cls: TokenClass;
  /** The keyword, for keyword tokens. */
  kw?: KeywordName;
  /** The folded character of a one-character symbol ("[", "{", ","…). */
  sym?: string;
  /** Embedded expressions of a text, braces included. */
  embedded?: Array<[number, number]>;
}

/** What one line hands to the next. */
export interface LineState {
  /** Open brackets (folded) carried from the lines before. */
  brackets: string[];
  /** The last token so far is "[", "{" or ",": an open list goes on on the next line. */
  lastOpen: boolean;
  /** The line before ended with open brackets: whether they stay open depends on this line. */
  decide: boolean;
  /** The line before left a text open whose closing quote, when this line holds it, skips this line. */
  pendingQuote: string | null;
}

export interface LexedLine {
  tokens: LexToken[];
  /** Where a comment starts, or null. */
  comment: number | null;
  /** The line belongs to the text left open on the line before and is not read as code. */
  skipped: boolean;
}

export const startLineState = (): LineState => ({ brackets: [], lastOpen: false, decide: false, pendingQuote: null });

export const copyLineState = (s: LineState): LineState => ({ ...s, brackets: [...s.brackets] });


interface LineContext {
  words: Words;
  /** The unclosed-text reports of the line so far: the quote each expects and whether it has a hint. */
  openTexts: Array<{ expected: string; hinted: boolean }>;
  textDepth: number;
  braceBudget: number;
}

// Literals nested deeper than this in embedded expressions do not read "{" as an expression.
const MAX_TEXT_NESTING = 32;
// Room for the search for the ends of embedded expressions on one line (see the lexer).
const BRACE_SEARCH_PER_CHAR = 64;
const BRACE_SEARCH_BASE = 100000;

function nameToken(words: Words, from: number, to: number, text: string): LexToken {
  return { from, to, cls: words.dict.get(text)?.kind === "noun" ? "noun" : "name" };
}

function englishWord(words: Words, from: number, to: number, word: string): LexToken {
  const kw = EN_KEYWORDS.get(asciiLower(word));
  if (kw) return { from, to, cls: "keyword", kw };
  if (words.userNames.has(word)) return nameToken(words, from, to, word);
  if (EN_BUILTINS.has(asciiLower(word))) return { from, to, cls: "builtin" };
  return nameToken(words, from, to, word);
}

function pushAsciiRun(ctx: LineContext, folded: string[], start: number, out: LexToken[]): void {
  const text = joined(folded);
  const end = start + folded.length;
  if (!isDigit(folded[0]!)) {
    out.push(englishWord(ctx.words, start, end, text));
    return;
  }
  if (ctx.words.userNames.has(text)) {
    out.push(nameToken(ctx.words, start, end, text));
    return;
  }
  let n = 0;
  while (n < folded.length && (isDigit(folded[n]!) || folded[n] === "." || folded[n] === "_")) n++;
  out.push({ from: start, to: start + n, cls: "number" });
  if (n < folded.length) out.push(englishWord(ctx.words, start + n, end, joined(folded.slice(n))));
}

// The token class of the segments whose class their kind alone decides.
const SEGMENT_CLASS: Partial<Record<SegmentKind, TokenClass>> = {
  keyword: "keyword",
  particle: "particle",
  verb: "builtin",
  number: "number",
  longVowel: "operator",
};

function pushSegments(ctx: LineContext, chars: readonly string[], start: number, end: number, out: LexToken[]): void {
  const { words } = ctx;
  for (const s of segmentWord(words, chars, start, end)) {
    const cls = SEGMENT_CLASS[s.kind];
    if (cls) {
      out.push(s.kw ? { from: s.start, to: s.end, cls, kw: s.kw } : { from: s.start, to: s.end, cls });
      continue;
    }
    // Names: a word of ASCII letters is read as English unless the program made it as a name.
    const text = joined(fold(chars, s.start, s.end));
    const english = isAscii(text) && (s.kind === "unlisted" || !words.userNames.has(text));
    out.push(english ? englishWord(words, s.start, s.end, text) : nameToken(words, s.start, s.end, text));
  }
}

function readWord(ctx: LineContext, chars: readonly string[], i: number, end: number, out: LexToken[], brackets: string[]): number {
  const w = (k: number) => normalizeChar(chars[k]!);
  let j = i;
  let plainSoFar = true; // digits, "_" and non-ASCII characters only: a "." may join a number
  while (j < end) {
    const c = w(j);
    if (isNameChar(c)) {
      if (!(isDigit(c) || c === "_" || cp(c) >= 0x80)) plainSoFar = false;
      j++;
      continue;
    }
    if (c === "." && plainSoFar && j > i && isDigit(w(j - 1)) && j + 1 < end && isDigit(w(j + 1))) {
      plainSoFar = false;
      j++;
      continue;
    }
    break;
  }
  // 1,000,000 outside brackets is one number (with an error).
  let allDigits = true;
  for (let k = i; k < j; k++) if (!isDigit(w(k))) allDigits = false;
  if (brackets.length === 0 && allDigits) {
    let k = j;
    while (k < end && (chars[k] === "," || chars[k] === "\uff0c")) {
      if (k + 3 >= end) break;
      if (!isDigit(w(k + 1)) || !isDigit(w(k + 2)) || !isDigit(w(k + 3))) break;
      if (k + 4 < end && isNameChar(w(k + 4))) break;
      k += 4;
    }
    if (k > j) {
      out.push({ from: i, to: k, cls: "number" });
      return k;
    }
  }
  const folded = fold(chars, i, j);
  if (isAscii(joined(folded))) pushAsciiRun(ctx, folded, i, out);
  else pushSegments(ctx, chars, i, j, out);
  return j;
}

const OPENING_OF: Record<string, string> = { ")": "(", "]": "[", "}": "{" };

function closeBracket(closing: string, brackets: string[]): void {
  const opening = OPENING_OF[closing]!;
  if (brackets.length === 0) return;
  if (brackets[brackets.length - 1] === opening) {
    brackets.pop();
    return;
  }
  brackets.pop();
  if (brackets.length > 0 && brackets[brackets.length - 1] === opening) brackets.pop();
}

// Symbols of two characters, by their first (folded) character: the second characters that join it.
const PAIRS: Record<string, string> = { "+": "=", "-": "=", "*": "*=", "\u00d7": "=", "/": "=", "\u00f7": "=", "=": "=<>", "<": "=>", ">": "=", "!": "=", ":": "=", "&": "&", "|": "|" };
const SINGLES = new Set(["+", "-", "*", "\u00d7", "/", "\u00f7", "%", "^", "=", "<", ">", "\u2260", "\u2264", "\u2266", "\u2265", "\u2267", ":", ",", ".", ";", "(", "[", "{", ")", "]", "}"]);

function readSymbol(chars: readonly string[], i: number, end: number, out: LexToken[], brackets: string[]): number {
  const w = normalizeChar(chars[i]!);
  const n = i + 1 < end ? normalizeChar(chars[i + 1]!) : null;
  if (n !== null && PAIRS[w]?.includes(n)) {
    if (w === "&") out.push({ from: i, to: i + 2, cls: "keyword", kw: "KwAnd" });
    else if (w === "|") out.push({ from: i, to: i + 2, cls: "keyword", kw: "KwOr" });
    else out.push({ from: i, to: i + 2, cls: "operator" });
    return i + 2;
  }
  if (!SINGLES.has(w)) return i + 1; // an unusable character: no token
  if (w === "(" || w === "[" || w === "{") brackets.push(w);
  if (w === ")" || w === "]" || w === "}") closeBracket(w, brackets);
  out.push({ from: i, to: i + 1, cls: "operator", sym: w });
  return i + 1;
}

/** Where the embedded expression that starts with the "{" at p ends (its "}"), or null. */
function embeddedEnd(ctx: LineContext, chars: readonly string[], p: number, end: number, expected: string, japanese: boolean): number | null {
  let depth = 0;
  let k = p;
  while (k < end) {
    if (ctx.braceBudget === 0) return null;
    ctx.braceBudget--;
    const c = chars[k]!;
    if (c === "\\") {
      k += 2;
      continue;
    }
    if (closesQuote(expected, c) && depth < 2) {
      const doubled = japanese && k + 1 < end && chars[k + 1] === expected;
      if (!doubled) return null;
    }
    if (k > p) {
      const own = closingQuote(c);
      if (own !== undefined && !closesQuote(expected, c)) {
        let m = k + 1;
        while (m < end && chars[m] !== own) m++;
        ctx.braceBudget -= Math.min(ctx.braceBudget, m - k);
        k = m + 1;
        continue;
      }
    }
    if (c === "{" || c === "\uff5b") {
      depth++;
    } else if (c === "}" || c === "\uff5d") {
      depth--;
      if (depth === 0) return k;
    }
    k++;
  }
  return null;
}

const isBraceOpen = (c: string) => c === "{" || c === "\uff5b";
const isBraceClose = (c: string) => c === "}" || c === "\uff5d";
const isStrayQuote = (c: string) => c === '"' || c === "\u201d" || c === "」" || c === "』";

/** Reads one text literal opened at `open`; returns the index after it. */
function scanText(ctx: LineContext, chars: readonly string[], open: number, endIn: number, expected: string, out: LexToken[], nested: boolean): number {
  const end = Math.min(endIn, chars.length);
  if (open >= end) return open + 1;
  const opening = chars[open]!;
  const japanese = opening === "「" || opening === "『";
  const mark = ctx.openTexts.length;
  const embedded: Array<[number, number]> = [];
  let depth = 0;
  let doubled = false;
  let stray: number | null = null;
  let closedAt: number | null = null;
  let i = open + 1;
  while (i < end) {
    const c = chars[i]!;
    if (japanese) {
      if (c === opening) {
        depth++;
        i++;
        continue;
      }
      if (c === expected && depth > 0) {
        depth--;
        i++;
        continue;
      }
    }
    if (closesQuote(expected, c)) {
      if (japanese && i + 1 < end && chars[i + 1] === expected) {
        doubled = true;
        i += 2;
        continue;
      }
      closedAt = i;
      break;
    }
    if (c === "\\") {
      if (i + 1 >= end) {
        i++;
        continue;
      }
      i += `"'\\{}」』nt`.includes(chars[i + 1]!) ? 2 : 1;
      continue;
    }
    if (isBraceOpen(c)) {
      if (i + 1 < end && isBraceOpen(chars[i + 1]!)) {
        i += 2;
        continue;
      }
      const close = ctx.textDepth < MAX_TEXT_NESTING ? embeddedEnd(ctx, chars, i, end, expected, japanese) : null;
      if (close === null) {
        i++;
        continue;
      }
      ctx.textDepth++;
      tokenizeLine(ctx, chars, i + 1, close, [], []);
      ctx.textDepth--;
      embedded.push([i, close + 1]);
      i = close + 1;
      continue;
    }
    if (isBraceClose(c)) {
      i += i + 1 < end && isBraceClose(chars[i + 1]!) ? 2 : 1;
      continue;
    }
    if (depth === 0 && stray === null && isStrayQuote(c)) stray = i;
    i++;
  }
  let stop = end;
  if (closedAt !== null) {
    stop = closedAt + 1;
  } else if (!nested && stray !== null) {
    // 「abc" …: most likely closed with the wrong quote; the literal is read up to it.
    ctx.openTexts.length = mark;
    scanText(ctx, chars, open, stray, expected, out, true);
    return stray + 1;
  } else if (!nested) {
    ctx.openTexts.push({ expected, hinted: doubled });
  }
  out.push({ from: open, to: Math.max(stop, open + 1), cls: "text", embedded });
  return stop;
}

/** The tokens of chars[start, end); returns where a comment starts, or null. */
function tokenizeLine(ctx: LineContext, chars: readonly string[], start: number, endIn: number, out: LexToken[], brackets: string[]): number | null {
  const end = Math.min(endIn, chars.length);
  let i = start;
  while (i < end) {
    const c = chars[i]!;
    const w = normalizeChar(c);
    if (w === " " || w === "\r" || w === "\ufeff") {
      i++;
      continue;
    }
    if (c === "※" || w === "#") return i;
    if (w === "/" && i + 1 < end && normalizeChar(chars[i + 1]!) === "/") return i;
    const expected = closingQuote(c);
    if (expected !== undefined) {
      i = scanText(ctx, chars, i, end, expected, out, false);
      continue;
    }
    if (isNameChar(w)) {
      i = readWord(ctx, chars, i, end, out, brackets);
      continue;
    }
    i = readSymbol(chars, i, end, out, brackets);
  }
  return null;
}

// Keywords that, first on a line or anywhere in it, make a "{" at its end the opening of a block.
const BRACE_FIRST = new Set<KeywordName>(["KwIf", "KwElif", "KwElse", "KwRepeat", "KwFor", "KwWhile", "KwForever", "KwFunction", "KwTo"]);
const BRACE_ANY = new Set<KeywordName>(["KwThen", "KwRepeat", "KwTimes", "KwOneByOne"]);

/** What follows a "}" that starts a line: folded, without its comment, trimmed. */
function restAfterBrace(line: readonly string[], brace: number): string[] {
  const rest: string[] = [];
  for (let k = brace + 1; k < line.length; k++) {
    const c = normalizeChar(line[k]!);
    if (c === "#" || c === "※") break;
    if (c === "/" && k + 1 < line.length && normalizeChar(line[k + 1]!) === "/") break;
    rest.push(c);
  }
  return trimChars(rest);
}

function commentStart(line: readonly string[], from: number): number | null {
  for (let k = from; k < line.length; k++) {
    const c = normalizeChar(line[k]!);
    if (line[k] === "※" || c === "#") return k;
    if (c === "/" && k + 1 < line.length && normalizeChar(line[k + 1]!) === "/") return k;
  }
  return null;
}

const firstNonBlank = (chars: readonly string[]) => chars.find((c) => normalizeChar(c) !== " ");

/**
 * Reads one line of a program (its characters) after the lines before it, whose state `state` holds;
 * `state` becomes the state after this line.
 */
export function lexLine(words: Words, state: LineState, line: string): LexedLine {
  const chars = Array.from(line);
  // Brackets left open by the line before stay open when this line goes on with them.
  if (state.decide) {
    const next = firstNonBlank(chars);
    const onlyLists = state.brackets.every((b) => b === "[" || b === "{");
    const goesOn = onlyLists && (state.lastOpen || (next !== undefined && "]}".includes(normalizeChar(next))));
    if (!goesOn) {
      state.brackets = [];
      state.lastOpen = false;
    }
    state.decide = false;
  }
  const quote = state.pendingQuote;
  state.pendingQuote = null;
  if (quote !== null && chars.some((c) => c === quote || (quote === '"' && c === "\u201d"))) {
    state.lastOpen = false;
    return { tokens: [], comment: null, skipped: true };
  }

  const tokens: LexToken[] = [];
  let start = 0;
  if (state.brackets.length === 0) {
    let k = 0;
    while (k < chars.length && (normalizeChar(chars[k]!) === " " || chars[k] === "\r")) k++;
    if (k < chars.length && normalizeChar(chars[k]!) === "}") {
      const rest = restAfterBrace(chars, k);
      const restText = joined(rest);
      const lower = asciiLower(restText);
      if (rest.length === 0 || restText === ";") {
        state.lastOpen = false;
        return { tokens: [{ from: k, to: k + 1, cls: "keyword", kw: "KwEnd" }], comment: commentStart(chars, k + 1), skipped: false };
      }
      if (lower.startsWith("else") || lower.startsWith("elif") || restText.startsWith("そうでなければ") || restText.startsWith("それ以外")) start = k + 1;
    }
  }

  const ctx: LineContext = { words, openTexts: [], textDepth: 0, braceBudget: BRACE_SEARCH_PER_CHAR * chars.length + BRACE_SEARCH_BASE };
  const comment = tokenizeLine(ctx, chars, start, chars.length, tokens, state.brackets);

  // もし x なら { … }: the "{" plays the part of the block's opening and is no token.
  const last = tokens[tokens.length - 1];
  const opensBraceBlock = () => BRACE_FIRST.has(tokens[0]!.kw!) || tokens.some((t) => t.kw !== undefined && BRACE_ANY.has(t.kw));
  if (tokens.length >= 2 && last!.sym === "{" && state.brackets[state.brackets.length - 1] === "{" && opensBraceBlock()) {
    tokens.pop();
    state.brackets.pop();
  }

  const open = ctx.openTexts[ctx.openTexts.length - 1];
  if (open && !open.hinted) state.pendingQuote = open.expected;

  const end = tokens[tokens.length - 1];
  if (end) state.lastOpen = end.sym === "[" || end.sym === "{" || end.sym === ",";
  if (state.brackets.length > 0) state.decide = true;
  else state.lastOpen = false;
  return { tokens, comment, skipped: false };
}

// ---- whole programs ------------------------------------------------------------------------------

/** The lines of a source text as the lexer splits them: at "\n", a "\r" before it dropped. */
export function sourceLines(source: string): string[] {
  if (source === "") return [];
  const lines = source.split("\n").map((l) => (l.endsWith("\r") ? l.slice(0, -1) : l));
  if (source.endsWith("\n")) lines.pop();
  return lines;
}

/** The names a whole program defines. */
export function userNamesOf(lines: Iterable<string>): Set<string> {
  const names = new Set<string>();
  for (const line of lines) for (const name of namesOfLine(line)) names.add(name);
  return names;
}

/** Every token of a program, with its line (from 1). */
export function lexProgram(source: string): Array<LexToken & { line: number }> {
  const lines = sourceLines(source);
  const words = makeWords(userNamesOf(lines));
  const state = startLineState();
  const out: Array<LexToken & { line: number }> = [];
  lines.forEach((text, i) => {
    for (const t of lexLine(words, state, text).tokens) out.push({ ...t, line: i + 1 });
  });
  return out;
}
