// The words of the language and of the program: the dictionary of keywords, particles, builtin verbs
// and nouns with the names the program makes (found line by line before any line is read), and the
// cutting of a run of Japanese word characters into words by the longest dictionary word.

import { asciiLower, closingQuote, fold, isAsciiAlnum, isDigit, isHiragana, isKanji, isKatakana, isNameChar, joined, normalizeChar, trimChars, cp } from "./chars.js";
import { LEXICON } from "./lexicon.js";

export type KeywordName = (typeof LEXICON.jaKeywords)[number][1] | (typeof LEXICON.enKeywords)[number][1];

export type WordKind = "keyword" | "particle" | "verb" | "noun" | "user";
const PRIORITY: Record<WordKind, number> = { keyword: 5, particle: 1, verb: 2, noun: 1, user: 3 };

export interface Entry {
  kind: WordKind;
  kw?: KeywordName;
}

export interface Words {
  dict: Map<string, Entry>;
  maxLen: number;
  byLength: boolean[];
  userNames: ReadonlySet<string>;
}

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

export type SegmentKind = WordKind | "unlisted" | "number" | "longVowel";

interface Segment {
  start: number;
  end: number;
  kind: SegmentKind;
  kw?: KeywordName;
}

export function segmentWord(words: Words, chars: readonly string[], s: number, e: number): Segment[] {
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
