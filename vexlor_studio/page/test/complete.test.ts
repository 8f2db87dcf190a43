// Where completion offers a list at all: never for a number or a word that only a number begins, never
// inside a text or a comment (an embedded {expression} is code). What Enter does with an open list is
// held in the browser (browser.test.ts) and in the studio (e2e).
import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import { CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import { completionSource } from "../src/editor/complete.js";
import { userNamesOf } from "../src/editor/lexer.js";
import { vexlorLanguage } from "../src/editor/mode.js";
import { BUILTIN_BUILTINS, BUILTIN_KEYWORDS } from "../src/offline/words.js";

// 1つずつ and かえす among the words, as the back end's lists have them: a digit or a word half typed
// finds them by their start.
const words = {
  builtins: () => [...BUILTIN_BUILTINS],
  keywords: () => [...BUILTIN_KEYWORDS, "1つずつ", "かえす", "abs", "now", "break", "of"],
  isJapanese: () => false,
};

/** The completion source's answer with the cursor at "|" of `doc` (typed, or asked for with Ctrl+Space). */
function complete(doc: string, explicit = false): CompletionResult | null {
  const at = doc.indexOf("|");
  const text = doc.slice(0, at) + doc.slice(at + 1);
  const state = EditorState.create({ doc: text, selection: { anchor: at }, extensions: [vexlorLanguage(userNamesOf(text.split("\n")))] });
  return completionSource(words)(new CompletionContext(state, at, explicit)) as CompletionResult | null;
}

const cases: Array<{ name: string; doc: string; explicit?: boolean; offered: boolean }> = [
  { name: "a number", doc: "n = 1|", offered: false },
  { name: "a number of several digits after a name with a digit", doc: "n1 = 12|", offered: false },
  { name: "a full-width number", doc: "合計 = １|", offered: false },
  { name: "a number at the start of a line", doc: "x = 0\n1|", offered: false },
  { name: "a word that starts with a digit", doc: "k を [1] から 1つ|", offered: false },
  { name: "a number asked for explicitly", doc: "wait 1|", explicit: true, offered: false },
  { name: "a word inside an English text", doc: 'say "This is a line of|', offered: false },
  { name: "a word inside a closed text", doc: 'say "This is a line of| text"', offered: false },
  { name: "a word inside a Japanese text", doc: "「こんにちは か|", offered: false },
  { name: "a word inside a text in single quotes", doc: "say 'a b|", offered: false },
  { name: "a word inside a text on the second line", doc: 'x = 1\nsay "total: n|', offered: false },
  { name: "a word in a comment", doc: "# say n|", offered: false },
  { name: "a word in a comment after code", doc: "x = 1 // n|", offered: false },
  { name: "a word in a Japanese comment", doc: "※ か|", offered: false },
  { name: "asked for explicitly inside a text", doc: 'say "a |', explicit: true, offered: false },
  { name: "a name", doc: "b = a|", offered: true },
  { name: "a word with a digit after its first letter", doc: "say n|", offered: true },
  { name: "a Japanese word", doc: "き = か|", offered: true },
  { name: "a word inside an embedded expression", doc: 'say "Hi {n|}"', offered: true },
  { name: "a word after an embedded expression, inside the text", doc: 'say "Hi {n} an|', offered: false },
  { name: "asked for explicitly inside a text after an embedded expression", doc: 'say "Hi {n} |', explicit: true, offered: false },
  { name: "asked for explicitly right after a text that ends with an embedded expression", doc: 'say "Hi {n}"|', explicit: true, offered: true },
  { name: "asked for explicitly right after a text's closing mark", doc: "「あ」|", explicit: true, offered: true },
  { name: "asked for explicitly right after a text's opening mark", doc: 'say "|', explicit: true, offered: false },
  { name: "a word after a closed text", doc: 'say "a" + n|', offered: true },
  { name: "asked for explicitly after a closed text", doc: 'say "a" |', explicit: true, offered: true },
  { name: "a word after a Japanese text", doc: "「こんにちは」と表|", offered: true },
];

for (const c of cases) {
  test(`completion: ${c.offered ? "a list" : "no list"} for ${c.name}`, () => {
    const result = complete(c.doc, c.explicit);
    assert.equal(result !== null && result.options.length > 0, c.offered);
  });
}
