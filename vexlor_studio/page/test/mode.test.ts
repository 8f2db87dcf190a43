import assert from "node:assert/strict";
import { test } from "node:test";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { highlightTree } from "@lezer/highlight";
import { vexlorLanguage } from "../src/editor/mode.js";
import { namedHighlighter } from "../src/editor/theme.js";
import { BUILTIN_BUILTINS, BUILTIN_KEYWORDS } from "../src/offline/words.js";

const builtinNames = BUILTIN_BUILTINS.flatMap((b) => [...b.ja, ...b.en]);

/** The styled pieces of a document, as [text, style] pairs in order; unstyled text is left out. */
function styles(doc: string, keywords = BUILTIN_KEYWORDS, builtins = builtinNames): Array<[string, string]> {
  const state = EditorState.create({ doc, extensions: [vexlorLanguage(keywords, builtins)] });
  const tree = ensureSyntaxTree(state, doc.length, 5000)!;
  const out: Array<[string, string]> = [];
  highlightTree(tree, namedHighlighter, (from, to, cls) => out.push([doc.slice(from, to), cls.replace(/^hl-/, "")]));
  return out;
}

const lines: Array<{ name: string; doc: string; expected: Array<[string, string]> }> = [
  {
    name: "a Japanese line: keyword, name, operator, number, string with an embedded expression, particle, builtin, comment",
    doc: "もし 点数 >= 80 なら「合格 {名前}さん {{x}}」と表示 # ほめる",
    expected: [
      ["もし", "keyword"], ["点数", "name"], [">=", "operator"], ["80", "number"], ["なら", "keyword"],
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
    name: "a name stops before a particle and before a builtin; a lone hiragana is an unstyled particle",
    doc: "名前を表示\n合計表示",
    expected: [["名前", "name"], ["表示", "builtin"], ["合計表示", "builtin"]],
  },
  {
    name: "a string that opens with an embedded expression, full-width digits and comments",
    doc: "「{x}円」を表示 ※ 値段\n１２．５ // half\n＃ 全角",
    expected: [["「", "string"], ["{x}", "interp"], ["円」", "string"], ["表示", "builtin"], ["※ 値段", "comment"], ["１２．５", "number"], ["// half", "comment"], ["＃ 全角", "comment"]],
  },
  {
    name: "an unclosed string and an unclosed embedded expression go on at the next line",
    doc: "「ab\ncd」と表示\n「{x\n+1}y」",
    expected: [["「ab", "string"], ["cd」", "string"], ["表示", "builtin"], ["「", "string"], ["{x", "interp"], ["+1}", "interp"], ["y」", "string"]],
  },
  {
    name: "an astral character is one operator, never half of one",
    doc: "x = 😀",
    expected: [["x", "name"], ["=", "operator"], ["😀", "operator"]],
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

test("mode: the word lists decide; empty entries and duplicates do no harm", () => {
  assert.deepEqual(styles("つぎへ foo", ["", "foo", "foo", "つぎへ"], []), [["つぎへ", "keyword"], ["foo", "keyword"]]);
  assert.deepEqual(styles("つぎへ foo", [], ["FOO"]), [["foo", "builtin"]]);
});
