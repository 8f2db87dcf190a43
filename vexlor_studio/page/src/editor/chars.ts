// Characters as the language's lexer reads them: folding of full-width and Japanese punctuation,
// the classes of word characters, and the quotes that open and close texts.

export const cp = (c: string) => c.codePointAt(0) ?? 0;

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

export const isDigit = (c: string) => c >= "0" && c <= "9" && c.length === 1;
export const isAsciiAlnum = (c: string) => c.length === 1 && /[A-Za-z0-9]/.test(c);
export const isHiragana = (c: string) => cp(c) >= 0x3041 && cp(c) <= 0x309f;
export const isKatakana = (c: string) => {
  const n = cp(c);
  return (n >= 0x30a0 && n <= 0x30ff) || (n >= 0x31f0 && n <= 0x31ff) || (n >= 0xff66 && n <= 0xff9f);
};
export const isKanji = (c: string) => {
  const n = cp(c);
  return (n >= 0x4e00 && n <= 0x9fff) || (n >= 0x3400 && n <= 0x4dbf) || (n >= 0xf900 && n <= 0xfaff) || n === 0x3005 || n === 0x3006;
};
const ALPHABETIC_OR_NUMERIC = /^[\p{Alphabetic}\p{N}]$/u;
const WHITE_SPACE = /^\p{White_Space}$/u;

export function isNameChar(c: string): boolean {
  return c === "_" || isAsciiAlnum(c) || isHiragana(c) || isKatakana(c) || isKanji(c) || ALPHABETIC_OR_NUMERIC.test(c);
}

export const isAscii = (s: string) => /^[\x00-\x7f]*$/.test(s);
export const asciiLower = (s: string) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());
export const fold = (chars: readonly string[], from = 0, to = chars.length) => chars.slice(from, to).map(normalizeChar);
export const isBlank = (c: string) => c === " " || c === "\r" || WHITE_SPACE.test(c);

export function trimChars(s: string[]): string[] {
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

export function closesQuote(expected: string, c: string): boolean {
  if (c === expected) return true;
  if (expected === '"') return c === "\u201d" || c === "\uff02";
  if (expected === "\u201d") return c === '"';
  return false;
}

export const joined = (s: readonly string[]) => s.join("");
