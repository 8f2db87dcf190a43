// The window's rules that need no page: the output pane's cut, the settings record, the recent list,
// the keyboard shortcuts, the exe's default path and the size shown after a build.
import assert from "node:assert/strict";
import { test } from "node:test";
import { defaultExePath } from "../src/files.js";
import { keyAction, type KeyAction } from "../src/keys.js";
import { loadSettings, saveSettings, SETTINGS_KEY, withRecent, type Settings, type SettingsStorage } from "../src/settings.js";
import { sizeInKb } from "../src/ui/dialogs.js";
import { OUTPUT_LIMIT, planCut, tailOf } from "../src/ui/outputCut.js";

/** Applies a cut plan to element lengths, as the pane does to its elements. */
function afterCut(lengths: number[]): number[] {
  const plan = planCut(lengths);
  const rest = lengths.slice(plan.remove);
  if (plan.keepOfNext !== null) rest[0] = plan.keepOfNext;
  return rest;
}

const sum = (list: number[]) => list.reduce((a, b) => a + b, 0);

test("the output pane's cut", () => {
  const cases: Array<[string, number[], number[]]> = [
    ["at the limit nothing goes", [200_000, 200_000], [200_000, 200_000]],
    ["one line of 500,000 keeps its last 200,000", [500_000], [200_000]],
    ["old short elements go until 280,000 are left", [100_000, 100_000, 100_000, 100_001], [100_000, 100_001]],
    ["a long first element among others is shortened just enough", [150_000, 10, 130_000, 121_000], [28_990, 10, 130_000, 121_000]],
    // The first element between 120,001 and 200,000 characters must not stop the cut.
    ["a first element of 150,000 before 300,000 more", [150_000, 1, 1, 300_000], [200_000]],
    ["a first element of 200,000 before 250,000 more", [200_000, 250_000], [30_000, 250_000]],
    ["several long elements", [190_000, 190_000, 190_000], [90_000, 190_000]],
  ];
  for (const [name, lengths, expected] of cases) {
    const rest = afterCut(lengths);
    assert.deepEqual(rest, expected, name);
    assert.ok(sum(rest) <= OUTPUT_LIMIT, `${name}: within the limit`);
  }
});

test("the pane stays within its limit whatever is appended, one piece after another", () => {
  const pieces = [150_000, 7, 160_000, 3, 199_999, 120_001, 1, 400_000, 90_000, 250_000, 5];
  let lengths: number[] = [];
  for (const piece of pieces) {
    lengths = afterCut([...lengths, piece]);
    assert.ok(sum(lengths) <= OUTPUT_LIMIT, `after ${piece}: ${sum(lengths)}`);
  }
});

test("a cut never starts inside a character made of two units", () => {
  assert.equal(tailOf("ab𠮷cd", 4), "𠮷cd");
  assert.equal(tailOf("ab𠮷cd", 3), "cd");
  assert.equal(tailOf("abc", 10), "abc");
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
    split: 0.58,
  });
  assert.equal(loadSettings(memoryStorage(null), true).theme, "dark");
  const cases: Array<[string, string | null, Partial<Settings>]> = [
    ["unreadable JSON gives the defaults", "{not json", {}],
    ["a list gives the defaults", "[1,2]", {}],
    ["missing members take their defaults", '{"uiLang":"en","welcomed":true}', { uiLang: "en", welcomed: true }],
    [
      "a saved draft comes back",
      '{"draft":"「a」と表示","draftPath":"/w/a.vx","draftName":"a.vx","draftDirty":true}',
      { draft: "「a」と表示", draftPath: "/w/a.vx", draftName: "a.vx", draftDirty: true },
    ],
    ["members of the wrong kind are ignored", '{"fontSize":"big","theme":"blue","recent":"x","split":null}', {}],
    ["sizes are clamped", '{"fontSize":100,"split":0.1}', { fontSize: 40, split: 0.25 }],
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
