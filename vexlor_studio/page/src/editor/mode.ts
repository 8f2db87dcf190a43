// The highlighting mode "vexlor": a stream language that knows the Japanese and the English words.
// Token names are the stream parser's own: keyword, builtin, string, string-2 (an embedded
// expression), number, comment, variable (a name), operator; particles get no style.

import { StreamLanguage, type StreamParser, type StringStream } from "@codemirror/language";

export interface ModeState {
  /** The closing mark of the string the line starts in, or null outside strings. */
  closer: string | null;
  /** Inside an embedded expression {…} of that string. */
  embedded: boolean;
}

interface WordSets {
  asciiKeywords: Set<string>;
  asciiBuiltins: Set<string>;
  keywords: string[]; // non-ASCII, longest first
  builtins: string[]; // non-ASCII, longest first
}

const ASCII_WORD = /^[A-Za-z_][A-Za-z0-9_]*$/;
const WORD_CHAR = /[\p{L}\p{N}_]/u;
const STRING_CLOSERS: Record<string, string> = { "「": "」", '"': '"', "'": "'" };

function wordSets(keywords: readonly string[], builtins: readonly string[]): WordSets {
  const split = (list: readonly string[]) => {
    const unique = [...new Set(list.filter((w) => w !== ""))].sort((a, b) => b.length - a.length);
    return {
      ascii: new Set(unique.filter((w) => ASCII_WORD.test(w)).map((w) => w.toLowerCase())),
      other: unique.filter((w) => !ASCII_WORD.test(w)),
    };
  };
  const k = split(keywords);
  const b = split(builtins);
  return { asciiKeywords: k.ascii, asciiBuiltins: b.ascii, keywords: k.other, builtins: b.other };
}

/** The character (code point) at the stream's position, or "" at the end of the line. */
function peekChar(stream: StringStream): string {
  const cp = stream.string.codePointAt(stream.pos);
  return cp === undefined ? "" : String.fromCodePoint(cp);
}

function isHiragana(ch: string): boolean {
  const cp = ch.codePointAt(0) ?? 0;
  return cp >= 0x3041 && cp <= 0x309f;
}

function startsWithAny(stream: StringStream, words: string[]): string | null {
  for (const w of words) if (stream.string.startsWith(w, stream.pos)) return w;
  return null;
}

/** Continues a string at the stream's position; the state says which mark closes it. */
function continueString(stream: StringStream, state: ModeState): string {
  if (state.embedded) {
    const close = stream.string.indexOf("}", stream.pos);
    if (close < 0) {
      stream.skipToEnd();
    } else {
      stream.pos = close + 1;
      state.embedded = false;
    }
    return "string-2";
  }
  while (!stream.eol()) {
    if (stream.string.startsWith("{{", stream.pos)) {
      stream.pos += 2;
      continue;
    }
    const ch = peekChar(stream);
    if (ch === "{") {
      // String text (the opening mark included) before the brace ends this token there.
      if (stream.pos > stream.start) return "string";
      state.embedded = true;
      stream.pos++;
      return continueString(stream, state);
    }
    stream.pos += ch.length;
    if (ch === state.closer) {
      state.closer = null;
      return "string";
    }
  }
  return "string";
}

export function vexlorStreamParser(keywords: readonly string[], builtins: readonly string[]): StreamParser<ModeState> {
  const words = wordSets(keywords, builtins);
  const longKeywords = words.keywords.filter((w) => Array.from(w).length > 1);

  return {
    name: "vexlor",
    startState: () => ({ closer: null, embedded: false }),
    copyState: (s) => ({ ...s }),
    languageData: { commentTokens: { line: "#" } },
    token(stream, state) {
      if (state.closer !== null) return continueString(stream, state);
      if (stream.eatSpace()) return null;
      const ch = peekChar(stream);
      if (ch === "#" || ch === "＃" || ch === "※" || stream.match("//", false)) {
        stream.skipToEnd();
        return "comment";
      }
      if (ch in STRING_CLOSERS) {
        state.closer = STRING_CLOSERS[ch]!;
        stream.pos += ch.length;
        return continueString(stream, state);
      }
      if (/[0-9０-９]/.test(ch)) {
        stream.pos += ch.length;
        stream.eatWhile(/[0-9０-９_.．]/);
        return "number";
      }
      if (/[A-Za-z_]/.test(ch)) {
        const word = stream.match(/^[A-Za-z0-9_]+/) as RegExpMatchArray;
        const lower = word[0].toLowerCase();
        if (words.asciiKeywords.has(lower)) return "keyword";
        if (words.asciiBuiltins.has(lower)) return "builtin";
        return "variable";
      }
      const keyword = startsWithAny(stream, words.keywords);
      if (keyword) {
        stream.pos += keyword.length;
        return "keyword";
      }
      const builtin = startsWithAny(stream, words.builtins);
      if (builtin) {
        stream.pos += builtin.length;
        return "builtin";
      }
      if (WORD_CHAR.test(ch)) {
        stream.pos += ch.length;
        if (isHiragana(ch)) return null;
        for (let next = peekChar(stream); next !== "" && WORD_CHAR.test(next) && !isHiragana(next); next = peekChar(stream)) {
          if (startsWithAny(stream, words.builtins) || startsWithAny(stream, longKeywords)) break;
          stream.pos += next.length;
        }
        return "variable";
      }
      stream.pos += ch.length;
      return "operator";
    },
  };
}

/** The language for the editor, built from the current keyword and builtin-name lists. */
export function vexlorLanguage(keywords: readonly string[], builtins: readonly string[]): StreamLanguage<ModeState> {
  return StreamLanguage.define(vexlorStreamParser(keywords, builtins));
}
