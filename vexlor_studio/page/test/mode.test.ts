// The colouring mode: the lexer's tokens as editor styles (the tokens themselves are held to the real
// lexer in lexer.test.ts), and the indentation of the line after one that opens a block.
import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import { ensureSyntaxTree, getIndentation } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { highlightTree } from "@lezer/highlight";
import { userNamesOf } from "../src/editor/lexer.js";
import { dedentPattern, vexlorLanguage } from "../src/editor/mode.js";
import { namedHighlighter } from "../src/editor/theme.js";

const stateOf = (doc: string) => EditorState.create({ doc, extensions: [vexlorLanguage(userNamesOf(doc.split("\n")))] });

/** The styled pieces of a document, as [text, style] pairs in order; unstyled text is left out. */
function styles(doc: string): Array<[string, string]> {
  const state = stateOf(doc);
  const tree = ensureSyntaxTree(state, doc.length, 5000)!;
  const out: Array<[string, string]> = [];
  highlightTree(tree, namedHighlighter, (from, to, cls) => out.push([doc.slice(from, to), cls.replace(/^hl-/, "")]));
  return out;
}

const lines: Array<{ name: string; doc: string; expected: Array<[string, string]> }> = [
  {
    name: "a Japanese line: keyword, name, operator, number, string with an embedded expression, particle, builtin, comment",
    doc: "点数 = 75\nもし 点数 >= 80 なら「合格 {名前}さん {{x}}」と表示 # ほめる",
    expected: [
      ["点数", "name"], ["=", "operator"], ["75", "number"], ["もし", "keyword"], ["点数", "name"], [">=", "operator"], ["80", "number"], ["なら", "keyword"],
      ["「合格 ", "string"], ["{名前}", "interp"], ["さん {{x}}」", "string"], ["表示", "builtin"], ["# ほめる", "comment"],
    ],
  },
  {
    name: "an English line: words in any letter case",
    doc: 'If count > 2 Then SAY "hi {name}!"',
    expected: [
      ["If", "keyword"], ["count", "name"], [">", "operator"], ["2", "number"], ["Then", "keyword"], ["SAY", "builtin"],
      ['"hi ', "string"], ["{name}", "interp"], ['!"', "string"],
    ],
  },
  {
    name: "repeat in a mixture of letter cases is a keyword",
    doc: "rEpEaT 3",
    expected: [["rEpEaT", "keyword"], ["3", "number"]],
  },
  {
    name: "a name stops before a particle and before a builtin; particles are unstyled; a builtin's noun is a builtin",
    doc: "名前を表示\n合計表示\nリストの長さ",
    expected: [["名前", "name"], ["表示", "builtin"], ["合計表示", "builtin"], ["リスト", "name"], ["長さ", "builtin"]],
  },
  {
    name: "a string that opens with an embedded expression, full-width digits and comments",
    doc: "「{x}円」を表示 ※ 値段\n１２．５ // half\n＃ 全角",
    expected: [["「", "string"], ["{x}", "interp"], ["円」", "string"], ["表示", "builtin"], ["※ 値段", "comment"], ["１２．５", "number"], ["// half", "comment"], ["＃ 全角", "comment"]],
  },
  {
    name: "an unclosed string ends with its line; a next line holding its closing quote is not code",
    doc: "「ab\ncd」と表示\nx\n「{x\ny",
    expected: [["「ab", "string"], ["x", "name"], ["「{x", "string"], ["y", "name"]],
  },
  {
    name: "a character the language cannot use is no token; an astral character counts as one",
    doc: "x = 😀 + 𠮷田",
    expected: [["x", "name"], ["=", "operator"], ["+", "operator"], ["𠮷田", "name"]],
  },
];

for (const l of lines) {
  test(`mode: ${l.name}`, () => {
    // Adjacent pieces of one style are drawn as one; merge them the same way before comparing.
    const merged = styles(l.doc).reduce<Array<[string, string]>>((acc, [text, cls]) => {
      const last = acc[acc.length - 1];
      if (last && last[1] === cls && l.doc.includes(last[0] + text)) last[0] += text;
      else acc.push([text, cls]);
      return acc;
    }, []);
    assert.deepEqual(merged, l.expected);
  });
}

// The indentation Enter gives the next line, and the one a block's end or else gets when typed.
const indents: Array<{ name: string; before: string; line: string; expected: number }> = [
  { name: "after an if", before: "もし x なら", line: "", expected: 2 },
  { name: "after a counted loop", before: "10回くりかえす", line: "", expected: 2 },
  { name: "after a loop over a range", before: "1から10まで i をくりかえす", line: "", expected: 2 },
  { name: "after a command definition", before: "やること あいさつ", line: "", expected: 2 },
  { name: "after else", before: "もし x なら\n  a = 1\nでなければ", line: "", expected: 2 },
  { name: "after an English if", before: "if x > 1", line: "", expected: 2 },
  { name: "after an English loop", before: "  for each item in list", line: "", expected: 4 },
  { name: "after an English command", before: "to greet name", line: "", expected: 2 },
  { name: "after forever", before: "forever", line: "", expected: 2 },
  { name: "after while", before: "while x < 3", line: "", expected: 2 },
  { name: "after a one-line if", before: "もし x なら 「a」と表示", line: "", expected: 0 },
  { name: "after a statement inside a block", before: "もし x なら\n  「a」と表示", line: "", expected: 2 },
  { name: "after a blank line inside a block", before: "repeat 3\n  say 1\n", line: "", expected: 2 },
  { name: "after a brace block's opening", before: "もし x なら {", line: "", expected: 2 },
  { name: "a comment does not end the line's meaning", before: "もし x なら # 大事", line: "", expected: 2 },
  { name: "おわり goes back to its block's opening", before: "  もし x なら\n      「a」と表示", line: "おわり", expected: 2 },
  { name: "end right after the opening", before: "repeat 3", line: "end", expected: 0 },
  { name: "else goes back to the if", before: "if x\n  say 1", line: "else", expected: 0 },
  { name: "でなければ goes back to the if", before: "もし x なら\n  「a」と表示", line: "でなければ", expected: 0 },
  { name: "the end of an inner block", before: "repeat 3\n  if x\n    say 1", line: "end", expected: 2 },
  { name: "the end of an outer block", before: "repeat 3\n  if x\n    say 1\n  end", line: "end", expected: 0 },
  { name: "a name that begins like end is no end", before: "repeat 3\n  say 1", line: "ending = 1", expected: 2 },
  { name: "after a Japanese for-each", before: "k を [1] から ひとつずつ", line: "", expected: 2 },
  { name: "after a for-each with それぞれ", before: "  果物 を リスト の それぞれ", line: "", expected: 4 },
  { name: "after a Japanese while", before: "x < 10 の間", line: "", expected: 2 },
  { name: "after a count alone", before: "5回", line: "", expected: 2 },
  { name: "the end of a Japanese for-each inside a loop", before: "repeat 2\n  もの を 買うもの から ひとつずつ\n    「{もの}」と表示", line: "おわり", expected: 2 },
  { name: "after a statement that takes from a list", before: "買うもの から 2 を消す", line: "", expected: 0 },
  { name: "after an assignment to a name that begins with 回", before: "回数 = 0", line: "", expected: 0 },
];

for (const c of indents) {
  test(`indentation: ${c.name}`, () => {
    const doc = `${c.before}\n${c.line}`;
    const state = stateOf(doc);
    assert.equal(getIndentation(state, doc.length - c.line.length), c.expected);
  });
}

test("typing a block's end or else at the start of a line re-indents it; other words do not", () => {
  const pattern = dedentPattern();
  for (const typed of ["おわり", "  end", "END", "でなければ", "そうでなければ", "    else", "elif", "}"]) assert.ok(pattern.test(typed), typed);
  for (const typed of ["おわりに", "ending", "x = end", "  もし"]) assert.ok(!pattern.test(typed), typed);
});
