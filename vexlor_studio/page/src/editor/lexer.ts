// The language's lexer as far as colouring needs it: the same folding, word runs, dictionary cutting
// of Japanese words (with the program's own names found first), text literals with their embedded
// expressions, numbers and symbols, line by line, so that every word is coloured as the language
// reads it (点数 is one name, not 点 and the builtin 数). A test holds its tokens to the real lexer's
// over every sample and every golden program.
//
// Positions are character (code point) indices within a line; `to` is exclusive.

import { LEXICON } from "./lexicon.js";

export type TokenClass = "keyword" | "builtin" | "particle" | "name" | "noun" | "number" | "text" | "operator";
export type KeywordName = (typeof LEXICON.jaKeywords)[number][1] | (typeof LEXICON.enKeywords)[number][1];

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

// ---- characters ----------------------------------------------------------------------------------

const cp = (c: string) => c.codePointAt(0) ?? 0;

/** Full-width and Japanese punctuation folded to ASCII, tabs and the ideographic space to a blank. */
export function normalizeChar(c: string): string {
  const n = cp(c);
  if (n === 0x09 || n === 0x3000) return " ";
  if (n === 0x2010 || n === 0x2015 || n === 0x2212) return "-";
  if (n === 0x3001 || n === 0xff64) return ",";
  if (n === 0x3002 || n === 0xff61) return ";";
  if (n >= 0xff01 && n <= 0xff5e) return String.fromCharCode(n - 0xfee0);
  return c;
}

const isDigit = (c: string) => c >= "0" && c <= "9" && c.length === 1;
const isAsciiAlnum = (c: string) => c.length === 1 && /[A-Za-z0-9]/.test(c);
export const isHiragana = (c: string) => cp(c) >= 0x3041 && cp(c) <= 0x309f;
const isKatakana = (c: string) => {
  const n = cp(c);
  return (n >= 0x30a0 && n <= 0x30ff) || (n >= 0x31f0 && n <= 0x31ff) || (n >= 0xff66 && n <= 0xff9f);
};
const isKanji = (c: string) => {
  const n = cp(c);
  return (n >= 0x4e00 && n <= 0x9fff) || (n >= 0x3400 && n <= 0x4dbf) || (n >= 0xf900 && n <= 0xfaff) || n === 0x3005 || n === 0x3006;
};
const ALPHABETIC_OR_NUMERIC = /^[\p{Alphabetic}\p{N}]$/u;
const WHITE_SPACE = /^\p{White_Space}$/u;

export function isNameChar(c: string): boolean {
  return c === "_" || isAsciiAlnum(c) || isHiragana(c) || isKatakana(c) || isKanji(c) || ALPHABETIC_OR_NUMERIC.test(c);
}

const isAscii = (s: string) => /^[\x00-\x7f]*$/.test(s);
const asciiLower = (s: string) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());
const fold = (chars: readonly string[], from = 0, to = chars.length) => chars.slice(from, to).map(normalizeChar);
const isBlank = (c: string) => c === " " || c === "\r" || WHITE_SPACE.test(c);

function trimChars(s: string[]): string[] {
  let a = 0;
  let b = s.length;
  while (a < b && isBlank(s[a]!)) a++;
  while (b > a && isBlank(s[b - 1]!)) b--;
  return s.slice(a, b);
}

const QUOTES: Record<string, string> = {
  '"': '"',
  "\uff02": '"',
  "'": "'",
  "\uff07": "'",
  "\u2018": "\u2019",
  "\u201c": "\u201d",
  "「": "」",
  "『": "』",
};

/** The quote that closes a text opened by `c` (the raw character), or undefined. */
export const closingQuote = (c: string): string | undefined => QUOTES[c];

function closesQuote(expected: string, c: string): boolean {
  if (c === expected) return true;
  if (expected === '"') return c === "\u201d" || c === "\uff02";
  if (expected === "\u201d") return c === '"';
  return false;
}

// ---- the dictionary --------------------------------------------------------------------------------

type WordKind = "keyword" | "particle" | "verb" | "noun" | "user";
const PRIORITY: Record<WordKind, number> = { keyword: 5, particle: 1, verb: 2, noun: 1, user: 3 };

interface Entry {
  kind: WordKind;
  kw?: KeywordName;
}

export interface Words {
  dict: Map<string, Entry>;
  maxLen: number;
  byLength: boolean[];
  userNames: ReadonlySet<string>;
}

const EN_KEYWORDS = new Map<string, KeywordName>();
for (const [word, kw] of LEXICON.enKeywords) if (!EN_KEYWORDS.has(word)) EN_KEYWORDS.set(word, kw);
const EN_BUILTINS = new Set<string>(LEXICON.enBuiltins);
const VERB_ENDINGS = LEXICON.verbEndings.map((e) => Array.from(e));
// Keywords after which a verb ending may follow (おわる → おわります).
const VERB_LIKE_KEYWORDS = new Set<KeywordName>(["KwEnd", "KwRepeat", "KwForever", "KwFunction", "KwReturn", "KwExists"]);

function dictInsert(words: Words, word: string, entry: Entry): void {
  const key = fold(Array.from(word));
  const text = key.join("");
  const old = words.dict.get(text);
  if (old && PRIORITY[old.kind] >= PRIORITY[entry.kind]) return;
  words.dict.set(text, entry);
  words.maxLen = Math.max(words.maxLen, key.length);
  words.byLength[key.length] = true;
}

const atLeastTwo = (w: string) => Array.from(w).length >= 2;

/** The dictionary of the language's words and of the program's own names. */
export function makeWords(userNames: ReadonlySet<string>): Words {
  const words: Words = { dict: new Map(), maxLen: 1, byLength: [], userNames };
  for (const [word, kw] of LEXICON.jaKeywords) dictInsert(words, word, { kind: "keyword", kw });
  for (const word of LEXICON.particles) dictInsert(words, word, { kind: "particle" });
  for (const word of LEXICON.verbs) dictInsert(words, word, { kind: "verb" });
  for (const word of LEXICON.nouns) if (atLeastTwo(word)) dictInsert(words, word, { kind: "noun" });
  for (const word of LEXICON.propNouns) if (atLeastTwo(word)) dictInsert(words, word, { kind: "noun" });
  for (const name of userNames) dictInsert(words, name, { kind: "user" });
  // A name written in katakana is found in its hiragana spelling too (カウント and かうんと).
  for (const name of userNames) {
    const chars = Array.from(name);
    if (!chars.some(isKatakana)) continue;
    const hira = chars.map((c) => (cp(c) >= 0x30a1 && cp(c) <= 0x30f6 ? String.fromCodePoint(cp(c) - 0x60) : c)).join("");
    if (hira !== name && !words.dict.has(fold(Array.from(hira)).join(""))) dictInsert(words, hira, { kind: "user" });
  }
  return words;
}

interface Match {
  len: number;
  entry: Entry;
}

function longestMatch(words: Words, chars: readonly string[], p: number, e: number): Match | null {
  if (p >= e) return null;
  const longest = Math.min(e - p, words.maxLen, words.byLength.length - 1);
  for (let len = longest; len >= 1; len--) {
    if (!words.byLength[len]) continue;
    const word = fold(chars, p, p + len);
    const entry = words.dict.get(word.join(""));
    if (!entry) continue;
    // "end" must not match the start of "endless".
    if (isAsciiAlnum(word[len - 1]!) && p + len < e && isAsciiAlnum(normalizeChar(chars[p + len]!))) continue;
    return { len, entry };
  }
  return null;
}

// ---- the program's own names -----------------------------------------------------------------------

const BASE_WORDS = makeWords(new Set());

function collectName(names: Set<string>, candidate: readonly string[]): void {
  const name = trimChars([...candidate]);
  if (name.length === 0 || isDigit(normalizeChar(name[0]!)) || !name.every(isNameChar)) return;
  names.add(name.join(""));
}

/** One line as the search for names reads it: folded, texts as "", comments cut off, trimmed. */
function codeText(line: readonly string[]): string[] {
  const code: string[] = [];
  for (let i = 0; i < line.length; i++) {
    const raw = line[i]!;
    const close = closingQuote(raw);
    if (close !== undefined) {
      code.push('"', '"');
      let j = i + 1;
      while (j < line.length) {
        const c = line[j]!;
        if (c === "\\") {
          j += 2;
          continue;
        }
        if (c === close || (close === '"' && c === "\u201d")) break;
        j++;
      }
      i = j;
      continue;
    }
    const w = normalizeChar(raw);
    if (raw === "※" || w === "#") break;
    if (w === "/" && i + 1 < line.length && normalizeChar(line[i + 1]!) === "/") break;
    code.push(w);
  }
  return trimChars(code);
}

const startsWith = (s: readonly string[], prefix: string) => s.slice(0, Array.from(prefix).length).join("") === prefix;
const joined = (s: readonly string[]) => s.join("");

function scanAssignment(names: Set<string>, code: string[]): void {
  const eq = code.indexOf("=");
  if (eq < 0) return;
  if (code[eq + 1] === "=") return;
  if (eq > 0 && "!<=>".includes(code[eq - 1]!)) return;
  let left = code.slice(0, eq);
  while (left.length > 0 && "+-*/:".includes(left[left.length - 1]!)) left.pop();
  left = trimChars(left);
  const blank = left.indexOf(" ");
  if (blank >= 0) {
    const first = asciiLower(joined(left.slice(0, blank)));
    const rest = trimChars(left.slice(blank + 1));
    if ((LEXICON.declWords as readonly string[]).includes(first) && !rest.includes(" ")) left = rest;
  }
  const lower = asciiLower(joined(left));
  if (startsWith(left, "もし") || lower.startsWith("if") || lower.startsWith("while")) return;
  if (left.includes(" ")) return;
  collectName(names, left);
}

function scanDefinition(names: Set<string>, code: string[]): void {
  const text = joined(code);
  const lower = asciiLower(text);
  const opener =
    LEXICON.jaFunctionOpeners.find((o) => text.startsWith(o)) ?? LEXICON.enFunctionOpeners.find((o) => lower.startsWith(o));
  if (opener === undefined) return;
  const rest = trimChars(code.slice(Array.from(opener).length));
  let n = 0;
  while (n < rest.length && isNameChar(rest[n]!)) n++;
  collectName(names, rest.slice(0, n));
  const open = rest.indexOf("(");
  const close = rest.lastIndexOf(")");
  if (open < 0 || close < 0 || close < open) return;
  let inner = rest.slice(open + 1, close);
  for (;;) {
    const comma = inner.indexOf(",");
    collectName(names, comma < 0 ? inner : inner.slice(0, comma));
    if (comma < 0) break;
    inner = inner.slice(comma + 1);
  }
}

function blankPieces(code: readonly string[]): string[][] {
  const pieces: string[][] = [];
  let i = 0;
  while (i < code.length) {
    while (i < code.length && code[i] === " ") i++;
    let j = i;
    while (j < code.length && code[j] !== " ") j++;
    if (j > i) pieces.push(code.slice(i, j));
    i = j;
  }
  return pieces;
}

function scanEnglishLoop(names: Set<string>, code: string[]): void {
  if (!asciiLower(joined(code)).startsWith("for ")) return;
  const words = blankPieces(code.slice(4));
  if (words.length === 0) return;
  if (asciiLower(joined(words[0]!)) === "each") {
    if (words.length > 1) collectName(names, words[1]!);
    return;
  }
  collectName(names, words[0]!);
}

function scanJapaneseLoop(names: Set<string>, code: string[]): void {
  const text = joined(code);
  if (!text.includes("から")) return;
  if (!["まで", "ずつ", "づつ", "それぞれ"].some((w) => text.includes(w))) return;
  const found: string[] = [];
  for (let i = 0; i < code.length; ) {
    if (!isNameChar(code[i]!)) {
      i++;
      continue;
    }
    let j = i;
    while (j < code.length && isNameChar(code[j]!)) j++;
    for (const s of segmentWord(BASE_WORDS, code, i, j)) found.push(joined(fold(code, s.start, s.end)));
    i = j;
  }
  for (let k = 0; k + 1 < found.length; k++) {
    const word = Array.from(found[k]!);
    if (found[k + 1] === "を" && word.every(isNameChar) && !word.every(isHiragana)) collectName(names, word);
  }
  const pieces = blankPieces(code);
  for (let k = 0; k + 1 < pieces.length; k++) {
    if (joined(pieces[k + 1]!) !== "を") continue;
    const entry = BASE_WORDS.dict.get(joined(pieces[k]!));
    if (entry && (entry.kind === "keyword" || entry.kind === "particle" || entry.kind === "verb")) continue;
    collectName(names, pieces[k]!);
  }
}

/** The names one line defines: assignments, command definitions and loop variables. */
export function namesOfLine(line: string): string[] {
  const code = codeText(Array.from(line));
  if (code.length === 0) return [];
  const names = new Set<string>();
  scanAssignment(names, code);
  scanDefinition(names, code);
  scanEnglishLoop(names, code);
  scanJapaneseLoop(names, code);
  return [...names];
}

// ---- cutting Japanese words ------------------------------------------------------------------------

type SegmentKind = WordKind | "unlisted" | "number" | "longVowel";

interface Segment {
  start: number;
  end: number;
  kind: SegmentKind;
  kw?: KeywordName;
}

function segmentWord(words: Words, chars: readonly string[], s: number, e: number): Segment[] {
  const segs: Segment[] = [];
  if (s >= e) return segs;
  if (chars.slice(s, e).every((c) => c === "ー")) return [{ start: s, end: e, kind: "longVowel" }];
  const hiraAt = (i: number) => isHiragana(normalizeChar(chars[i]!));
  const w = (i: number) => normalizeChar(chars[i]!);
  let p = s;
  while (p < e) {
    const c = w(p);
    const m = longestMatch(words, chars, p, e);
    if (m) {
      let q = p + m.len;
      if (m.entry.kind === "verb" || (m.entry.kind === "keyword" && VERB_LIKE_KEYWORDS.has(m.entry.kw!))) {
        for (const ending of VERB_ENDINGS) {
          const n = ending.length;
          if (q + n > e) continue;
          if (!ending.every((ch, k) => w(q + k) === ch)) continue;
          if (q + n === e || !hiraAt(q + n) || longestMatch(words, chars, q + n, e)) {
            q += n;
            break;
          }
        }
      }
      segs.push({ start: p, end: q, kind: m.entry.kind, kw: m.entry.kw });
      p = q;
    } else if (isDigit(c)) {
      const digitOrSep = (i: number) => isDigit(w(i)) || w(i) === "_";
      let q = p;
      while (q < e && digitOrSep(q)) q++;
      if (q + 1 < e && w(q) === "." && isDigit(w(q + 1))) {
        q++;
        while (q < e && digitOrSep(q)) q++;
      }
      segs.push({ start: p, end: q, kind: "number" });
      p = q;
    } else if (c === ".") {
      p++;
    } else {
      const beganHiragana = isHiragana(c);
      let q = p + 1;
      while (q < e) {
        const d = w(q);
        if (d === "." || !isNameChar(d)) break;
        if (isHiragana(d)) {
          if (longestMatch(words, chars, q, e)) break;
          if (beganHiragana || hiraAt(q - 1)) {
            q++;
            continue;
          }
          // Okurigana after a kanji stem (走り…) belong to the word; they end it.
          q++;
          while (q < e && hiraAt(q) && !longestMatch(words, chars, q, e)) q++;
          break;
        }
        if (beganHiragana) break;
        q++;
      }
      const last = segs[segs.length - 1];
      if (beganHiragana && last && last.kind === "unlisted" && last.end === p) {
        last.end = q;
      } else {
        let tail: Segment | null = null;
        if (!beganHiragana && q - p >= 2) {
          // A word glued to a known verb or keyword (結果表示) is cut before it.
          for (let i = p + 1; i < q && !tail; i++) {
            if (q - i > words.maxLen || !words.byLength[q - i]) continue;
            const first = w(i);
            if (!isKanji(first) && !isKatakana(first)) continue;
            const entry = words.dict.get(joined(fold(chars, i, q)));
            if (entry && (entry.kind === "keyword" || entry.kind === "verb")) tail = { start: i, end: q, kind: entry.kind, kw: entry.kw };
          }
        }
        if (tail) {
          segs.push({ start: p, end: tail.start, kind: "unlisted" }, tail);
        } else {
          segs.push({ start: p, end: q, kind: "unlisted" });
        }
      }
      p = q;
    }
  }
  return segs;
}

// ---- tokens ----------------------------------------------------------------------------------------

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
const BRACE_FIRST = new Set<KeywordName>(["KwIf", "KwElif", "KwElse", "KwRepeat", "KwFor", "KwWhile", "KwForever", "KwFunction"]);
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
