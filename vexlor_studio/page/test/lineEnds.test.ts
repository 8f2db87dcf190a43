// Every line keeps its own end through the edits a user makes: a save of a file with mixed line ends
// changes the bytes of the edited lines only.
import assert from "node:assert/strict";
import { history, redo, undo } from "@codemirror/commands";
import { EditorState, Text, type ChangeSpec, type TransactionSpec } from "@codemirror/state";
import { test } from "./support/limited.js";
import { lineChanges, lineEnds, lineEndsOf, lineEndsOfText, setLineEnds, withLineEnds } from "../src/editor/lineEnds.js";

const MIXED = 'say "one"\r\nsay "two"\r\nsay "three"\nsay "four"\r\n';

/** An editor's state of the file `file`, as the studio opens it. */
function opened(file: string): EditorState {
  const { content, ends } = lineEndsOfText(file);
  const doc = Text.of(content.split("\n"));
  return EditorState.create({ doc, extensions: [EditorState.lineSeparator.of("\n"), history(), lineEnds(doc, ends)] });
}

/** What a save of `state` writes. */
const saved = (state: EditorState) => withLineEnds(state.doc.toString(), lineEndsOf(state));

type Step = ((s: EditorState) => TransactionSpec) | "undo" | "redo";

function apply(state: EditorState, steps: Step[]): EditorState {
  for (const step of steps) {
    if (step === "undo" || step === "redo") {
      (step === "undo" ? undo : redo)({ state, dispatch: (tr) => (state = tr.state) });
      continue;
    }
    state = state.update(step(state)).state;
  }
  return state;
}

/** Typing or pasting `insert` over `from`–`to` (positions of line `line`'s start or end, or offsets in it). */
const edit = (changes: (s: EditorState) => ChangeSpec): Step => (s) => ({ changes: changes(s), userEvent: "input" });
const endOf = (s: EditorState, n: number) => s.doc.line(n).to;
const startOf = (s: EditorState, n: number) => s.doc.line(n).from;

test("a file of mixed line ends: an edit changes the bytes of the lines it touches, and of no other", () => {
  const cases: Array<[string, Step[], string]> = [
    ["nothing edited", [], MIXED],
    ["! at the end of line 2", [edit((s) => ({ from: endOf(s, 2), insert: "!" }))], 'say "one"\r\nsay "two"!\r\nsay "three"\nsay "four"\r\n'],
    ["! at the start of line 3", [edit((s) => ({ from: startOf(s, 3), insert: "!" }))], 'say "one"\r\nsay "two"\r\n!say "three"\nsay "four"\r\n'],
    ["Enter inside line 3: both halves end as it did", [edit((s) => ({ from: startOf(s, 3) + 3, insert: "\n" }))], 'say "one"\r\nsay "two"\r\nsay\n "three"\nsay "four"\r\n'],
    ["Enter at the end of line 2", [edit((s) => ({ from: endOf(s, 2), insert: "\n" }))], 'say "one"\r\nsay "two"\r\n\r\nsay "three"\nsay "four"\r\n'],
    ["Enter at the start of line 3", [edit((s) => ({ from: startOf(s, 3), insert: "\n" }))], 'say "one"\r\nsay "two"\r\n\nsay "three"\nsay "four"\r\n'],
    ["lines 2 and 3 joined: the end of line 3", [edit((s) => ({ from: endOf(s, 2), to: startOf(s, 3) }))], 'say "one"\r\nsay "two"say "three"\nsay "four"\r\n'],
    ["a text of lines pasted into line 3: its lines end as line 3", [edit((s) => ({ from: startOf(s, 3), insert: "a\nb\n" }))], 'say "one"\r\nsay "two"\r\na\nb\nsay "three"\nsay "four"\r\n'],
    ["lines typed after the last end: the end of the line above", [edit((s) => ({ from: s.doc.length, insert: "five\nsix" }))], 'say "one"\r\nsay "two"\r\nsay "three"\nsay "four"\r\nfive\r\nsix'],
    ["line 3 deleted with its end", [edit((s) => ({ from: startOf(s, 3), to: startOf(s, 4) }))], 'say "one"\r\nsay "two"\r\nsay "four"\r\n'],
    // Undo and redo give back the ends the lines had, whatever the rule for new lines would give.
    ["joined, then undone", [edit((s) => ({ from: endOf(s, 2), to: startOf(s, 3) })), "undo"], MIXED],
    ["joined, undone and redone", [edit((s) => ({ from: endOf(s, 2), to: startOf(s, 3) })), "undo", "redo"], 'say "one"\r\nsay "two"say "three"\nsay "four"\r\n'],
    ["everything deleted, then undone", [edit((s) => ({ from: 0, to: s.doc.length })), "undo"], MIXED],
    ["everything replaced by a paste, then undone", [edit((s) => ({ from: 0, to: s.doc.length, insert: "x\ny\n" })), "undo"], MIXED],
    ["line 3 deleted, then undone", [edit((s) => ({ from: startOf(s, 3), to: startOf(s, 4) })), "undo"], MIXED],
    // A program rewritten (translated, re-indented) with as many lines: each line keeps its end.
    ["rewritten line by line", [(s) => ({ changes: lineChanges(s.doc, ["「one」と表示", "「two」と表示", "「three」と表示", "「four」と表示", ""]) })], "「one」と表示\r\n「two」と表示\r\n「three」と表示\n「four」と表示\r\n"],
    // Read again from the file another program changed: the file's ends; Undo gives back the ones before.
    ["read again", [(s) => ({ changes: { from: 0, to: s.doc.length, insert: "a\nb\n" }, effects: setLineEnds.of({ usual: "\n", others: [1] }) })], "a\r\nb\n"],
    ["read again, then undone", [(s) => ({ changes: { from: 0, to: s.doc.length, insert: "a\nb\n" }, effects: setLineEnds.of({ usual: "\n", others: [1] }) }), "undo"], MIXED],
  ];
  for (const [name, steps, expected] of cases) assert.equal(saved(apply(opened(MIXED), steps)), expected, name);
});

test("a file with one kind of line end gets it on every new line", () => {
  const cases: Array<[string, string, Step[], string]> = [
    ["CR LF, a line put in", "a\r\nb\r\n", [edit((s) => ({ from: endOf(s, 1), insert: "\nx" }))], "a\r\nx\r\nb\r\n"],
    ["CR LF, lines after the last end", "a\r\n", [edit((s) => ({ from: s.doc.length, insert: "b\nc" }))], "a\r\nb\r\nc"],
    ["no line end at all: Enter gives LF", "a", [edit(() => ({ from: 1, insert: "\n" }))], "a\n"],
    ["LF, everything replaced and undone", "a\nb\n", [edit((s) => ({ from: 0, to: s.doc.length, insert: "x\r\ny" })), "undo"], "a\nb\n"],
  ];
  for (const [name, file, steps, expected] of cases) assert.equal(saved(apply(opened(file), steps)), expected, name);
});

test("the changes of a rewrite: only the lines that differ, inside their lines while the number of lines stays", () => {
  const doc = Text.of(["a", "b", "c", "d"]);
  const cases: Array<[string, string[], string]> = [
    ["the same", ["a", "b", "c", "d"], "a\nb\nc\nd"],
    ["one line", ["a", "B", "c", "d"], "a\nB\nc\nd"],
    ["lines put in", ["a", "b", "x", "y", "c", "d"], "a\nb\nx\ny\nc\nd"],
    ["lines at the end", ["a", "b", "c", "d", "e"], "a\nb\nc\nd\ne"],
    ["lines taken out", ["a", "d"], "a\nd"],
    ["the last lines taken out", ["a", "b"], "a\nb"],
    ["fewer, changed", ["x", "d"], "x\nd"],
    ["more, changed", ["a", "x", "y", "z", "w", "d"], "a\nx\ny\nz\nw\nd"],
    ["all gone", [""], ""],
  ];
  for (const [name, lines, expected] of cases) {
    const changes = lineChanges(doc, lines);
    assert.equal(EditorState.create({ doc }).update({ changes }).state.doc.toString(), expected, name);
    if (name === "the same") assert.deepEqual(changes, [], name);
  }
});

test("the changes of a rewrite with repeated, empty and moved lines: the text of the rewrite, the lines around it untouched", () => {
  /** Applies the changes that make `before` the text `after`; what they touched must lie between the lines both share at their start and end. */
  const rewritten = (before: string, after: string): string => {
    const doc = Text.of(before.split("\n"));
    const lines = after.split("\n");
    const changes = EditorState.create({ doc }).changes(lineChanges(doc, lines));
    // The lines both texts start and end with (the end's count not reaching into the start's).
    const most = Math.min(doc.lines, lines.length);
    let head = 0;
    while (head < most && doc.line(head + 1).text === lines[head]) head++;
    let tail = 0;
    while (head + tail < most && doc.line(doc.lines - tail).text === lines[lines.length - 1 - tail]) tail++;
    const kept = { from: head > 0 ? doc.line(head).to : 0, to: tail > 0 ? doc.line(doc.lines - tail + 1).from : doc.length };
    changes.iterChangedRanges((fromA, toA) => {
      assert.ok(fromA >= kept.from && toA <= kept.to, `${JSON.stringify(before)} → ${JSON.stringify(after)}: changed ${fromA}–${toA}, not within ${kept.from}–${kept.to}`);
    });
    return changes.apply(doc).toString();
  };
  const cases: Array<[string, string, string]> = [
    ["a line repeated", "a\nb\nc", "a\nb\nb\nc"],
    ["one of two repeated lines taken out", "a\nb\nb\nc", "a\nb\nc"],
    ["a third of a repeated line", "a\nb\nb\nc", "a\nb\nb\nb\nc"],
    ["repeated lines at the start", "a\na\nb", "a\na\na\nb"],
    ["repeated lines at the end, one taken out", "a\nb\nb", "a\nb"],
    ["every line the same, one more", "x\nx\nx", "x\nx\nx\nx"],
    ["every line the same, one fewer", "x\nx\nx", "x\nx"],
    ["an empty line put in", "a\nb", "a\n\nb"],
    ["an empty line among empty lines", "a\n\n\nb", "a\n\n\n\nb"],
    ["an empty line taken out of empty lines", "a\n\n\nb", "a\n\nb"],
    ["empty lines only", "\n\n", "\n"],
    ["the last empty line taken out", "a\nb\n", "a\nb"],
    ["an empty line at the end", "a\nb", "a\nb\n"],
    ["a line moved down", "a\nb\nc\nd", "a\nc\nb\nd"],
    ["the last line moved first", "a\nb\nc", "c\na\nb"],
    ["the first line moved last", "a\nb\nc", "b\nc\na"],
    ["a repeated line moved", "b\na\nb\nc", "a\nb\nb\nc"],
  ];
  for (const [name, before, after] of cases) assert.equal(rewritten(before, after), after, name);
  // Every text of up to four lines of "", "a" and "b" rewritten into every other.
  const texts: string[] = [];
  const grow = (lines: string[]) => {
    if (lines.length > 0) texts.push(lines.join("\n"));
    if (lines.length < 4) for (const line of ["", "a", "b"]) grow([...lines, line]);
  };
  grow([]);
  for (const before of texts) for (const after of texts) assert.equal(rewritten(before, after), after, `${JSON.stringify(before)} → ${JSON.stringify(after)}`);
});

