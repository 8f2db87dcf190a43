// The window's rules that need no page: the output pane's cut, the settings record, the recent list,
// the keyboard shortcuts, the exe's default path and the size shown after a build.
import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import { defaultExePath } from "../src/files.js";
import { keyAction, type KeyAction } from "../src/keys.js";
import { loadSettings, saveSettings, SETTINGS_KEY, withRecent, type Settings, type SettingsStorage } from "../src/settings.js";
import { BATCH_LEAST_BYTES, BATCH_MOST_BYTES, outputRoom } from "../src/shell.js";
import { sizeInKb } from "../src/ui/dialogs.js";
import type { UiLang } from "../src/backend.js";
import { textsFor } from "../src/texts.js";
import { charCount, hiddenAfter, OUTPUT_LIMIT, planCut, type CutBlock } from "../src/ui/outputCut.js";

/** A block of lines of these lengths, each ending with a line feed; a negative number is an element of its own of that many characters. */
type BlockSpec = number[] | number;

function blockOf(spec: BlockSpec): CutBlock {
  if (typeof spec === "number") return { chars: -spec, lines: 1, text: null };
  const text = spec.map((n) => `${"x".repeat(n - 1)}\n`).join("");
  return { chars: text.length, lines: spec.length, text: () => text };
}

/** Applies a cut to blocks as the pane does: what is left (as line lengths), and the lines and characters it hides. */
function afterCut(specs: BlockSpec[]): { rest: BlockSpec[]; lines: number; headChars: number } {
  const plan = planCut(specs.map(blockOf));
  if (!plan) return { rest: specs, lines: 0, headChars: 0 };
  const rest = specs.slice(plan.remove);
  if (plan.rest !== null && plan.remove < specs.length) {
    const lines = plan.rest.split("\n").slice(0, -1).map((line) => line.length + 1);
    if (lines.length > 0) rest[0] = lines;
    else rest.shift();
  }
  return { rest, lines: plan.lines, headChars: plan.headChars };
}

const sum = (list: number[]) => list.reduce((a, b) => a + b, 0);
const total = (specs: BlockSpec[]) => sum(specs.map((b) => (typeof b === "number" ? -b : sum(b))));
const tens = (n: number) => Array.from({ length: n }, () => 10_000);

test("the output pane's cut: whole lines from the start, a long line shortened, and what is hidden", () => {
  const cases: Array<[string, BlockSpec[], BlockSpec[], number, number]> = [
    ["at the limit nothing goes", [[200_000, 200_000]], [[200_000, 200_000]], 0, 0],
    ["one line of 500,000 keeps its last 200,000", [[500_000]], [[200_000]], 0, 300_000],
    ["old short lines go until 280,000 are left", [[100_000, 100_000, 100_000, 100_001]], [[100_000, 100_001]], 2, 0],
    ["a long first line among others is shortened just enough", [[150_000, 10, 130_000, 121_000]], [[28_990, 10, 130_000, 121_000]], 0, 121_010],
    // A first line between 120,001 and 200,000 characters must not stop the cut.
    ["a first line of 150,000 before 300,000 more", [[150_000, 1, 1, 300_000]], [[200_000]], 3, 100_000],
    ["a first line of 200,000 before 250,000 more", [[200_000, 250_000]], [[30_000, 250_000]], 0, 170_000],
    ["several long lines", [[190_000, 190_000, 190_000]], [[90_000, 190_000]], 1, 100_000],
    ["whole blocks go, then lines of the block where the cut falls", [tens(12), tens(15), [150_000]], [tens(13), [150_000]], 14, 0],
    ["a long line in a later block", [tens(12), [150_000], [150_000]], [[130_000], [150_000]], 12, 20_000],
    ["an element of its own goes whole", [-300_000, [150_000]], [[150_000]], 1, 0],
  ];
  for (const [name, specs, expected, lines, headChars] of cases) {
    const cut = afterCut(specs);
    assert.deepEqual(cut.rest, expected, name);
    assert.equal(cut.lines, lines, `${name}: lines hidden`);
    assert.equal(cut.headChars, headChars, `${name}: characters hidden`);
    assert.ok(total(cut.rest) <= OUTPUT_LIMIT, `${name}: within the limit`);
  }
});

test("the pane stays within its limit whatever is appended, one line after another", () => {
  const lines = [150_000, 7, 160_000, 3, 199_999, 120_001, 1, 400_000, 90_000, 250_000, 5];
  let blocks: BlockSpec[] = [];
  for (const line of lines) {
    blocks = afterCut([...blocks, [line]]).rest;
    assert.ok(total(blocks) <= OUTPUT_LIMIT, `after ${line}: ${total(blocks)}`);
  }
});

test("the notice of a cut pane counts lines hidden so far and the start of a shortened first line", () => {
  const cut = (lines: number, headChars: number) => ({ remove: 0, rest: null, lines, headChars });
  let hidden = { lines: 0, headChars: 0 };
  hidden = hiddenAfter(hidden, cut(3, 0));
  assert.deepEqual(hidden, { lines: 3, headChars: 0 });
  hidden = hiddenAfter(hidden, cut(0, 500));
  assert.deepEqual(hidden, { lines: 3, headChars: 500 }, "the first line loses its start");
  hidden = hiddenAfter(hidden, cut(0, 200));
  assert.deepEqual(hidden, { lines: 3, headChars: 700 }, "and more of it");
  hidden = hiddenAfter(hidden, cut(2, 0));
  assert.deepEqual(hidden, { lines: 5, headChars: 0 }, "the shortened line went; the next one is whole");
  const cases: Array<[UiLang, number, number, string]> = [
    ["ja", 72_000, 0, "― ここより前の 72,000 行は表示していません ―"],
    ["ja", 0, 300_000, "― 次の行の最初の 300,000 文字は表示していません ―"],
    ["ja", 3, 300_000, "― ここより前の 3 行と、次の行の最初の 300,000 文字は表示していません ―"],
    ["en", 72_000, 0, "— 72,000 earlier lines are not shown —"],
    ["en", 1, 0, "— 1 earlier line is not shown —"],
    ["en", 0, 300_000, "— the first 300,000 characters of the next line are not shown —"],
    ["en", 1, 1, "— 1 earlier line and the first 1 character of the next line are not shown —"],
  ];
  for (const [lang, lines, chars, text] of cases) assert.equal(textsFor(lang).outputHidden(lines, chars), text);
});

/** What is left of `text`, held in blocks of `size` units (a line cut at a block's end going on in the next), after a cut. */
function cutInBlocks(text: string, size: number): { rest: string; lines: number; headChars: number } {
  // Cut between characters, as the pane cuts a long line.
  const pieces: string[] = [];
  for (let at = 0, end = 0; at < text.length; at = end) {
    end = Math.min(text.length, at + size);
    if (/[\ud800-\udbff]/.test(text[end - 1]!) && end < text.length) end--;
    pieces.push(text.slice(at, end));
  }
  const blocks: CutBlock[] = pieces.map((piece, i) => ({
    chars: piece.length,
    lines: piece.split("\n").length - (piece.endsWith("\n") ? 1 : 0),
    text: () => piece,
    continues: i > 0 && !pieces[i - 1]!.endsWith("\n"),
  }));
  const plan = planCut(blocks);
  if (!plan) return { rest: text, lines: 0, headChars: 0 };
  return { rest: (plan.rest ?? "") + pieces.slice(plan.remove + (plan.rest === null ? 0 : 1)).join(""), lines: plan.lines, headChars: plan.headChars };
}

test("a cut does the same whether the pane holds a line in one block or in many", () => {
  const line = (n: number, c = "x") => `${c.repeat(n - 1)}\n`;
  const texts: Array<[string, string]> = [
    ["one line of 3,000,000", "y".repeat(3_000_000)],
    ["one ended line of 500,000", line(500_000)],
    ["short lines", Array.from({ length: 50_000 }, (_, i) => `${i} line\n`).join("")],
    ["a long line among short ones", `${line(100).repeat(1000)}${line(300_000)}${line(100).repeat(1000)}z`],
    ["long lines after one another", line(190_000) + line(190_000) + line(190_000)],
    ["a long first line before 300,000 more", line(150_000) + "\n\n" + line(300_000)],
  ];
  for (const [name, text] of texts) {
    const whole = cutInBlocks(text, text.length);
    assert.ok(whole.rest.length <= OUTPUT_LIMIT, `${name}: within the limit`);
    assert.ok(text.endsWith(whole.rest), `${name}: the end kept`);
    for (const size of [8192, 4099, 100_003]) {
      assert.deepEqual(cutInBlocks(text, size), whole, `${name}, in blocks of ${size}`);
    }
  }
});

test("a cut never starts inside a character made of two units", () => {
  // Lines of 𠮷 (two units each) kept from an odd unit: the end kept is one unit shorter.
  for (const [head, size] of [["", 7], ["a", 7], ["", 4096]] as const) {
    const text = `${head}${"𠮷".repeat(250_001)}`;
    const cut = cutInBlocks(text, size);
    assert.ok(!/^[\udc00-\udfff]/.test(cut.rest), `after ${JSON.stringify(head)}, blocks of ${size}: the end kept starts inside a character`);
    assert.equal(cut.headChars + charCount(cut.rest), charCount(text), `after ${JSON.stringify(head)}, blocks of ${size}: hidden and kept make the line`);
  }
});

test("the room the page asks for follows how fast it drew the last batch, within the least and the most", () => {
  const cases: Array<[string, number, number, number, number]> = [
    ["a fast page, nothing asked yet: twice the least", 0, 200_000, 5, 2 * BATCH_LEAST_BYTES],
    ["a fast page grows on, at most twice at a time", 100_000, 200_000, 5, 200_000],
    ["up to the most", 200_000, 1_000_000, 5, BATCH_MOST_BYTES],
    ["a slow page: what it draws in a frame", 200_000, 100_000, 32, 50_000],
    ["a very slow page: the least", 200_000, 6_000, 30, BATCH_LEAST_BYTES],
    ["a drawing too small to tell leaves the room", 100_000, 100, 50, 100_000],
  ];
  for (const [name, room, units, ms, expected] of cases) assert.equal(outputRoom(room, units, ms), expected, name);
});

/** A storage that holds one record in memory. */
function memoryStorage(text: string | null): SettingsStorage & { text: string | null } {
  return {
    text,
    getItem(key) {
      return key === SETTINGS_KEY ? this.text : null;
    },
    setItem(key, value) {
      if (key === SETTINGS_KEY) this.text = value;
    },
  };
}

test("settings: the stored record is laid over the defaults", () => {
  const defaults = loadSettings(memoryStorage(null), false);
  assert.deepEqual(defaults, {
    fontSize: 18,
    theme: "light",
    uiLang: "ja",
    recent: [],
    welcomed: false,
    draft: null,
    draftPath: null,
    draftName: null,
    draftDirty: false,
    draftNotUtf8: false,
    split: 0.58,
  });
  assert.equal(loadSettings(memoryStorage(null), true).theme, "dark");
  const cases: Array<[string, string | null, Partial<Settings>]> = [
    ["unreadable JSON gives the defaults", "{not json", {}],
    ["a list gives the defaults", "[1,2]", {}],
    ["missing members take their defaults", '{"uiLang":"en","welcomed":true}', { uiLang: "en", welcomed: true }],
    [
      "a saved draft comes back",
      '{"draft":"「a」と表示","draftPath":"/w/a.vx","draftName":"a.vx","draftDirty":true,"draftNotUtf8":true}',
      { draft: "「a」と表示", draftPath: "/w/a.vx", draftName: "a.vx", draftDirty: true, draftNotUtf8: true },
    ],
    ["members of the wrong kind are ignored", '{"fontSize":"big","theme":"blue","recent":"x","split":null,"draftNotUtf8":1}', {}],
    ["sizes are clamped", '{"fontSize":100,"split":0.1}', { fontSize: 40, split: 0.25 }],
    ["sizes are clamped from below", '{"fontSize":11,"split":0.9}', { fontSize: 12, split: 0.8 }],
    ["the smallest and largest sizes stay", '{"fontSize":12,"split":0.8}', { fontSize: 12, split: 0.8 }],
    ["a negative size is the smallest", '{"fontSize":-30}', { fontSize: 12 }],
  ];
  for (const [name, stored, changes] of cases) {
    assert.deepEqual(loadSettings(memoryStorage(stored), false), { ...defaults, ...changes }, name);
  }
});

test("settings: saving writes the whole record, and a storage that fails is ignored", () => {
  const storage = memoryStorage(null);
  const settings = { ...loadSettings(storage, false), recent: ["/a.vx"], fontSize: 22 };
  saveSettings(storage, settings);
  assert.deepEqual(loadSettings(storage, false), settings);
  const full: SettingsStorage = {
    getItem: () => null,
    setItem: () => {
      throw new Error("QuotaExceededError");
    },
  };
  assert.doesNotThrow(() => saveSettings(full, settings));
  assert.doesNotThrow(() => saveSettings(null, settings));
});

test("recent files: newest first, no duplicates, at most eight", () => {
  const eight = ["/8", "/7", "/6", "/5", "/4", "/3", "/2", "/1"];
  assert.deepEqual(withRecent(eight, "/9"), ["/9", "/8", "/7", "/6", "/5", "/4", "/3", "/2"]);
  assert.deepEqual(withRecent(eight, "/3"), ["/3", "/8", "/7", "/6", "/5", "/4", "/2", "/1"]);
  assert.deepEqual(withRecent([], "/a"), ["/a"]);
});

test("keyboard shortcuts", () => {
  const key = (k: string, mods: Partial<{ ctrl: boolean; meta: boolean; shift: boolean }> = {}) => ({
    key: k,
    ctrlKey: mods.ctrl ?? false,
    metaKey: mods.meta ?? false,
    shiftKey: mods.shift ?? false,
  });
  const cases: Array<[string, ReturnType<typeof key>, boolean, KeyAction | null]> = [
    ["F5", key("F5"), false, "run"],
    ["Ctrl+Enter", key("Enter", { ctrl: true }), false, "run"],
    ["Cmd+Enter on a Mac", key("Enter", { meta: true }), true, "run"],
    ["Cmd+Enter elsewhere", key("Enter", { meta: true }), false, null],
    ["Enter alone", key("Enter"), false, null],
    ["Ctrl+S", key("s", { ctrl: true }), false, "save"],
    ["Ctrl+Shift+S", key("S", { ctrl: true, shift: true }), false, "saveAs"],
    ["Ctrl+O in capitals", key("O", { ctrl: true }), false, "open"],
    ["Ctrl+N", key("n", { ctrl: true }), false, "new"],
    ["Ctrl+=", key("=", { ctrl: true }), false, "bigger"],
    ["Ctrl++", key("+", { ctrl: true, shift: true }), false, "bigger"],
    ["Ctrl+;", key(";", { ctrl: true }), false, "bigger"],
    ["Ctrl+-", key("-", { ctrl: true }), false, "smaller"],
    ["Escape", key("Escape"), false, "escape"],
    ["Shift+F5", key("F5", { shift: true }), false, "stop"],
    ["F8", key("F8"), false, "nextProblem"],
    ["Shift+F8", key("F8", { shift: true }), false, "previousProblem"],
    ["Ctrl+Shift+M", key("M", { ctrl: true, shift: true }), false, "problems"],
    ["Ctrl+M stays the editor's", key("m", { ctrl: true }), false, null],
    ["S alone", key("s"), false, null],
    ["Ctrl+Z stays the editor's", key("z", { ctrl: true }), false, null],
  ];
  for (const [name, event, mac, expected] of cases) assert.equal(keyAction(event, mac), expected, name);
});

test("the exe's default path", () => {
  const cases: Array<[string | null, string | null, string]> = [
    ["C:\\work\\game.vx", "game.vx", "C:\\work\\game.exe"],
    ["/home/a/game.VX", "game.VX", "/home/a/game.exe"],
    [null, null, "プログラム.exe"],
    [null, "あいさつ", "あいさつ.exe"],
    [null, ".vx", "プログラム.exe"],
    ["/w/notes.txt", "notes.txt", "/w/notes.txt.exe"],
  ];
  for (const [path, name, expected] of cases) assert.equal(defaultExePath(path, name, "プログラム"), expected, `${path} ${name}`);
});

test("the size of a built file in KB: rounded up, at least 1, grouped", () => {
  assert.equal(sizeInKb(1, "ja"), "（1 KB）");
  assert.equal(sizeInKb(1025, "en"), " (2 KB)");
  assert.equal(sizeInKb(0, "en"), " (1 KB)");
  assert.equal(sizeInKb(5_000_000, "en"), " (4,883 KB)");
});
