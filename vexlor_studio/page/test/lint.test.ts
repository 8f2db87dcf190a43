import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import { Text } from "@codemirror/state";
import type { Diagnostic } from "../src/backend.js";
import { acceptUnlessComposing, completionOptions, programNames } from "../src/editor/complete.js";
import { ENTER_AFTER_COMPOSITION_MS, trackComposition } from "../src/editor/composition.js";
import { LintScheduler, diagnosticRange } from "../src/editor/lint.js";
import { BUILTIN_BUILTINS, BUILTIN_KEYWORDS } from "../src/offline/words.js";

const doc = Text.of([
  "「こんにちは」と表示", // 1: Japanese only
  "𠮷田 = 「😀です」", // 2: astral characters (two UTF-16 units each)
  "", // 3: empty
  "say x", // 4: ASCII
  "名前😀", // 5: ends with an astral character
]);

/** The marked text of a diagnostic, read back from the document. */
function marked(line: number, colStart: number, colEnd: number): string {
  const { from, to } = diagnosticRange(doc, { line, col_start: colStart, col_end: colEnd });
  return doc.sliceString(from, to);
}

const ranges: Array<[string, number, number, number, string]> = [
  ["columns of a Japanese line are characters", 1, 2, 7, "こんにちは"],
  ["a range after astral characters counts each once", 2, 7, 9, "😀で"],
  ["an astral character at the start is one column", 2, 1, 2, "𠮷"],
  ["start equal to end on a non-empty line marks one character", 1, 8, 8, "と"],
  ["start equal to end on an astral character marks the whole character", 2, 7, 7, "😀"],
  ["start equal to end on an empty line marks nothing", 3, 1, 1, ""],
  ["a start past the line's end marks its last character", 4, 20, 20, "x"],
  ["a start past the end of a line ending in an astral character marks that character", 5, 9, 9, "😀"],
  ["an end past the line's end is cut to it", 1, 9, 99, "表示"],
  ["line 0 is shown on line 1", 0, 1, 2, "「"],
  ["a line past the last is the last", 99, 1, 3, "名前"],
  ["column 0 counts as 1", 4, 0, 4, "say"],
];

for (const [name, line, colStart, colEnd, expected] of ranges) {
  test(`diagnostic range: ${name}`, () => assert.equal(marked(line, colStart, colEnd), expected));
}

test("diagnostic range: missing numbers count as 1", () => {
  const r = diagnosticRange(doc, { line: undefined as unknown as number, col_start: undefined as unknown as number, col_end: undefined as unknown as number });
  assert.equal(doc.sliceString(r.from, r.to), "「");
});

/** A scheduler on fake timers, with checks that the test answers. */
function lintFixture() {
  let docText = "a";
  let composing = false;
  let timer: (() => void) | null = null;
  const checks: Array<{ doc: string; answer: (list: Diagnostic[]) => void; fail: () => void }> = [];
  const applied: Array<{ doc: string; count: number }> = [];
  const statuses: string[] = [];
  const scheduler = new LintScheduler<string>({
    delayMs: 600,
    currentDoc: () => docText,
    check: (d) => new Promise((answer, fail) => checks.push({ doc: d, answer, fail: () => fail(new Error("x")) })),
    apply: (list, d) => applied.push({ doc: d, count: list.length }),
    status: (s) => statuses.push(s),
    composing: () => composing,
    setTimer: (run) => (timer = run),
    clearTimer: () => (timer = null),
  });
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    scheduler,
    checks,
    applied,
    statuses,
    flush,
    edit(text: string) {
      docText = text;
      scheduler.docChanged();
    },
    setComposing(value: boolean) {
      composing = value;
    },
    fire() {
      const run = timer;
      timer = null;
      assert.ok(run, "a check should be due");
      run();
    },
    due: () => timer !== null,
  };
}

const oneProblem: Diagnostic[] = [{ code: "E0001", severity: "Error", line: 1, col_start: 1, col_end: 2, message: "m", hint: null, suggestion: null, rendered: "" }];

test("lint: an answer for an older document is dropped; the newer one is shown", async () => {
  const f = lintFixture();
  f.fire();
  f.edit("ab");
  f.fire();
  f.checks[1]!.answer(oneProblem);
  f.checks[0]!.answer([]);
  await f.flush();
  assert.deepEqual(f.applied, [{ doc: "ab", count: 1 }]);
});

test("lint: an answer that arrives after the text changed again produces no marks", async () => {
  const f = lintFixture();
  f.fire();
  f.edit("changed");
  f.checks[0]!.answer(oneProblem);
  await f.flush();
  assert.deepEqual(f.applied, []);
  assert.ok(f.due());
});

test("lint: a failed check counts as no problems", async () => {
  const f = lintFixture();
  f.fire();
  f.checks[0]!.fail();
  await f.flush();
  assert.deepEqual(f.applied, [{ doc: "a", count: 0 }]);
});

test("lint: while composing nothing is checked or marked; the check runs after the composition", async () => {
  const f = lintFixture();
  f.setComposing(true);
  f.fire();
  assert.equal(f.checks.length, 0);
  f.setComposing(false);
  f.scheduler.compositionEnded();
  f.fire();
  assert.equal(f.checks.length, 1);
});

test("lint: an answer arriving during composition is held, and shown at its end only if the text stayed", async () => {
  const f = lintFixture();
  f.fire();
  f.setComposing(true);
  f.checks[0]!.answer(oneProblem);
  await f.flush();
  assert.deepEqual(f.applied, []);
  f.setComposing(false);
  f.scheduler.compositionEnded();
  assert.deepEqual(f.applied, [{ doc: "a", count: 1 }]);
  assert.deepEqual(f.statuses, ["pending", "checking", "held", "done"]);

  const g = lintFixture();
  g.fire();
  g.setComposing(true);
  g.checks[0]!.answer(oneProblem);
  await g.flush();
  g.edit("aか"); // the input method's text entered the document
  g.setComposing(false);
  g.scheduler.compositionEnded();
  assert.deepEqual(g.applied, []);
});

test("composition: events drive the tracker, and Enter goes to the input method while it composes", () => {
  let clock = 1000;
  const target = new EventTarget();
  const tracker = trackComposition(target, () => clock);
  let accepted = 0;
  const enter = acceptUnlessComposing(tracker, () => (accepted++, true));
  const view = {} as Parameters<typeof enter>[0];
  const keydown = (init: { isComposing?: boolean; keyCode?: number }) => target.dispatchEvent(Object.assign(new Event("keydown"), init));

  assert.equal(enter(view), true);
  assert.equal(tracker.enterBelongsToInputMethod(), false);
  target.dispatchEvent(new Event("compositionstart"));
  assert.equal(tracker.composing(), true);
  assert.equal(tracker.enterBelongsToInputMethod(), true);
  keydown({ isComposing: true, keyCode: 229 });
  assert.equal(enter(view), false);
  let ends = 0;
  const stop = tracker.onEnd(() => ends++);
  target.dispatchEvent(new Event("compositionend"));
  assert.equal(tracker.composing(), false);
  assert.equal(ends, 1);
  // WebKit sends the confirming Enter just after compositionend, without isComposing.
  keydown({ isComposing: false, keyCode: 13 });
  assert.equal(enter(view), false);
  assert.equal(tracker.enterBelongsToInputMethod(), true);
  clock += ENTER_AFTER_COMPOSITION_MS;
  assert.equal(enter(view), true);
  assert.equal(tracker.enterBelongsToInputMethod(), false);
  keydown({ keyCode: 229 });
  assert.equal(enter(view), false);
  // What the next Enter would be does not hang on the last key's.
  assert.equal(tracker.enterBelongsToInputMethod(), false);
  keydown({ keyCode: 13 });
  assert.equal(enter(view), true);
  assert.equal(accepted, 3);
  stop();
  target.dispatchEvent(new Event("compositionstart"));
  target.dispatchEvent(new Event("compositionend"));
  assert.equal(ends, 1);
  tracker.destroy();
  target.dispatchEvent(new Event("compositionstart"));
  assert.equal(tracker.composing(), false);
});

test("composition: Enter belongs to the input method until a moment after the editor itself saw the end", () => {
  // The host's listeners in the capture phase, the editor's own handler inside it, then the host's
  // listeners in the bubble phase, as a compositionend from the editor's text passes them.
  let clock = 1000;
  const listeners: Array<{ type: string; capture: boolean; run: (e: Event) => void }> = [];
  const host = {
    addEventListener(type: string, run: (e: Event) => void, options?: boolean | AddEventListenerOptions) {
      listeners.push({ type, capture: typeof options === "boolean" ? options : options?.capture === true, run });
    },
    removeEventListener() {},
    dispatchEvent: () => true,
  } as unknown as EventTarget;
  const tracker = trackComposition(host, () => clock);
  const fire = (type: string, editorTakes: number) => {
    const event = new Event(type);
    for (const l of listeners) if (l.type === type && l.capture) l.run(event);
    clock += editorTakes;
    for (const l of listeners) if (l.type === type && !l.capture) l.run(event);
  };
  for (const editorTakes of [0, 40, 250]) {
    fire("compositionstart", 0);
    fire("compositionend", editorTakes);
    const editorSawEnd = clock;
    assert.equal(tracker.composing(), false);
    clock = editorSawEnd + ENTER_AFTER_COMPOSITION_MS - 1;
    assert.equal(tracker.enterBelongsToInputMethod(), true, `the editor took ${editorTakes} ms`);
    clock = editorSawEnd + ENTER_AFTER_COMPOSITION_MS;
    assert.equal(tracker.enterBelongsToInputMethod(), false, `the editor took ${editorTakes} ms`);
    clock += 1000;
  }
  tracker.destroy();
});

test("completion: names and commands of the document first, then builtins both ways, then keywords, each once", () => {
  const lines = ["点数 = 80", "  合計＝0", "x == 1", "やること あいさつ(名前)", "to greet name", "y = 2"];
  const words = { builtins: () => [...BUILTIN_BUILTINS], keywords: () => [...BUILTIN_KEYWORDS, "表示"], isJapanese: () => true };
  const options = completionOptions(programNames(lines), lines[5]!, words, () => undefined);
  const find = (label: string) => options.filter((o) => o.label === label).map((o) => [o.detail, o.boost]);
  assert.deepEqual(find("点数"), [["名前", 2]]);
  assert.deepEqual(find("合計"), [["名前", 2]]); // the name wins over the builtin 合計
  assert.deepEqual(find("x"), []); // == is a comparison, not an assignment
  assert.deepEqual(find("y"), []); // the assignment the cursor stands on
  assert.deepEqual(find("あいさつ"), [["やること", 2]]);
  assert.deepEqual(find("greet"), [["やること", 2]]);
  assert.deepEqual(find("表示"), [["say", undefined]]);
  assert.deepEqual(find("print"), [["表示", undefined]]);
  assert.deepEqual(find("repeat"), [[undefined, -1]]);
  const english = completionOptions(programNames(lines), lines[0]!, { ...words, isJapanese: () => false }, () => undefined);
  assert.deepEqual(english.filter((o) => o.label === "greet").map((o) => o.detail), ["function"]);
  assert.deepEqual(english.filter((o) => o.label === "y").map((o) => o.detail), ["name"]);
});
