// The words a document's lines give, kept up to date by each change from the lines it touches: after
// every kind of edit the tally is the one counted afresh over the whole document.
import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import { EditorState, Text, type TransactionSpec } from "@codemirror/state";
import { namesOfLine } from "../src/editor/lexer.js";
import { lineTally } from "../src/editor/lineTally.js";

const names = lineTally(namesOfLine);
const start = "a = 1\nb = 2\nsay a\nto greet x\nend\nb = 3\n";

const cases: Array<{ name: string; edits: (doc: Text) => TransactionSpec[] }> = [
  { name: "a letter typed into a name", edits: () => [{ changes: { from: 1, insert: "a" } }] },
  { name: "a line added", edits: (d) => [{ changes: { from: d.length, insert: "c = 4\n" } }] },
  { name: "the only line of a name removed", edits: (d) => [{ changes: { from: 0, to: d.line(2).from } }] },
  { name: "one of the two lines of a name removed", edits: (d) => [{ changes: { from: d.line(6).from, to: d.line(6).to + 1 } }] },
  { name: "two lines joined into one", edits: (d) => [{ changes: { from: d.line(1).to, to: d.line(2).from, insert: " + " } }] },
  { name: "a line split in two", edits: () => [{ changes: { from: 3, insert: "0\nq =" } }] },
  {
    name: "two changes on one line",
    edits: (d) => [{ changes: [{ from: d.line(4).from + 3, insert: "x" }, { from: d.line(4).to, insert: "y" }] }],
  },
  {
    name: "changes on lines far apart, in one transaction",
    edits: (d) => [{ changes: [{ from: 0, to: 1, insert: "z" }, { from: d.line(6).from, to: d.line(6).from + 1, insert: "w" }] }],
  },
  { name: "everything replaced", edits: (d) => [{ changes: { from: 0, to: d.length, insert: "k = 1\nk = 2\n" } }] },
  { name: "everything deleted", edits: (d) => [{ changes: { from: 0, to: d.length } }] },
  {
    name: "a name added, then taken out again",
    edits: (d) => [{ changes: { from: d.length, insert: "n = 1" } }, { changes: { from: d.length, to: d.length + 5 } }],
  },
];

for (const c of cases) {
  test(`the names of a program after ${c.name} are those counted afresh`, () => {
    let state = EditorState.create({ doc: start, extensions: [names.field] });
    for (const spec of c.edits(state.doc)) {
      const tr = state.update(spec);
      const predicted = names.after(tr);
      state = tr.state;
      const fresh = names.ofDoc(Text.of(state.doc.toString().split("\n")));
      assert.deepEqual(new Map([...names.of(state).counts].sort()), new Map([...fresh.counts].sort()));
      assert.deepEqual([...names.of(state).words].sort(), [...fresh.words].sort());
      assert.equal(predicted, names.of(state), "the tally a transaction is extended with is the one its state keeps");
    }
  });
}

test("the set of names stays the same object while no name comes or goes, and is another once one does", () => {
  let state = EditorState.create({ doc: start, extensions: [names.field] });
  const before = names.of(state).words;
  state = state.update({ changes: { from: state.doc.line(3).to, insert: " + 1" } }).state;
  assert.equal(names.of(state).words, before);
  state = state.update({ changes: { from: state.doc.length, insert: "fresh = 1\n" } }).state;
  assert.notEqual(names.of(state).words, before);
  assert.ok(names.of(state).words.has("fresh"));
});
