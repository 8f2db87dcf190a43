// The word lists the page starts with: used for highlighting and completion until the back end sends
// its own, and for ever when the page runs offline.

import type { BuiltinInfo } from "../backend.js";

export const BUILTIN_KEYWORDS: readonly string[] = [
  "もし", "なら", "そうでなくもし", "でなければもし", "そうでなければ", "それ以外", "おわり", "くりかえす", "回",
  "から", "まで", "ひとつずつ", "の間", "ずっと", "ぬける", "つぎへ", "やること", "返す", "かつ", "または", "ではない",
  "はい", "いいえ", "なし",
  "if", "then", "else", "elif", "end", "repeat", "for", "each", "in", "from", "to", "while", "forever", "break",
  "continue", "function", "def", "return", "and", "or", "not", "is", "yes", "no", "true", "false", "nothing", "none",
];

// One row per builtin: Japanese names, English names, descriptions, examples (empty when none).
type Row = [string[], string[], string, string, string, string];

const ROWS: Row[] = [
  [["表示"], ["say", "print"], "文字や数を出力欄に出します", "Show text in the output", "「こんにちは」と表示", 'say "hello"'],
  [["聞く"], ["ask"], "答えを入力してもらいます", "Ask the user for input", "名前 = 「お名前は？」と聞く", 'name = ask "Your name?"'],
  [["待つ"], ["wait"], "決めた秒数だけ待ちます", "Wait for some seconds", "1秒 待つ", "wait 1 seconds"],
  [["画面を消す"], ["clear"], "出力欄を消します", "Clear the output", "", ""],
  [["保存"], ["save"], "ファイルに保存します", "Save to a file", "「メモ」を「a.txt」に保存", 'save "memo" to "a.txt"'],
  [["追記"], ["append"], "ファイルの最後に足します", "Append to a file", "", ""],
  [["読む"], ["read"], "ファイルを読みます", "Read a file", "", ""],
  [["取ってくる"], ["fetch"], "Web のページを取ってきます", "Fetch a web page", "", ""],
  [["乱数"], ["random"], "でたらめな数を作ります", "Random number", "1 から 6 の 乱数", "random 1 to 6"],
  [["長さ"], ["length"], "文字の長さ", "Length of text", "", ""],
  [["合計"], ["sum"], "リストの合計", "Sum of a list", "", ""],
  [["平均"], ["average"], "リストの平均", "Average of a list", "", ""],
  [["追加"], ["add"], "リストに足します", "Add to a list", "", ""],
  [["並べ替え"], ["sort"], "並べ替えます", "Sort a list", "", ""],
  [["四捨五入"], ["round"], "四捨五入します", "Round a number", "", ""],
  [["今日"], ["today"], "今日の日付", "Today's date", "", ""],
  [["今"], ["now"], "今の時刻", "Current time", "", ""],
];

export const BUILTIN_BUILTINS: readonly BuiltinInfo[] = ROWS.map(([ja, en, docJa, docEn, exJa, exEn]) => ({
  ja,
  en,
  doc_ja: docJa,
  doc_en: docEn,
  example_ja: exJa,
  example_en: exEn,
}));

/** Fresh copies, so that a caller may change what it got. */
export function builtinWordLists(): { builtins: BuiltinInfo[]; keywords: string[] } {
  return {
    builtins: BUILTIN_BUILTINS.map((b) => ({ ...b, ja: [...b.ja], en: [...b.en] })),
    keywords: [...BUILTIN_KEYWORDS],
  };
}
