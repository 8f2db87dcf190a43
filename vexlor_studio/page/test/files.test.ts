import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "./support/limited.js";
import { folderOf, invalidUtf8Line, nameOf, NEW_FILE_FORMAT, readProgramText, shellFileOps, utf8CopyName, utf8InvalidAt, writtenText, type TextFormat } from "../src/files.js";
import { SAMPLES, samplesFor } from "../src/samples.js";
import { makeShell } from "../src/shell.js";
import { SHELL_REASONS } from "../src/fileTexts.js";
import { TEXTS } from "../src/texts.js";

/** A shell whose requests answer from a table keyed by op, and which records them. */
function scriptedShell(answers: Record<string, unknown>) {
  const requests: Array<[string, Record<string, unknown>]> = [];
  const shell = makeShell(async (op, args) => {
    requests.push([op, args]);
    const answer = answers[op];
    if (answer instanceof Error) throw answer;
    return answer;
  }, new EventTarget());
  return { files: shellFileOps(shell), requests };
}

test("path rules: folder and name split at the last slash or backslash", () => {
  const cases: Array<[string, string, string]> = [
    ["C:\\work\\game.vx", "C:\\work", "game.vx"],
    ["/home/a/b.vx", "/home/a", "b.vx"],
    ["C:\\mixed/dir\\x.vx", "C:\\mixed/dir", "x.vx"],
    ["plain.vx", "", "plain.vx"],
  ];
  for (const [path, folder, name] of cases) assert.deepEqual([folderOf(path), nameOf(path)], [folder, name], path);
});

test("opening a program reads it as text without byte-order mark and with LF line ends, and the file's way is kept", async () => {
  const stamp = "22:abc";
  const { files, requests } = scriptedShell({ "dialog.open": "C:\\work\\game.vx", "file.read": { text: "\uFEFF1行目\r\n2行目\r\n", invalidLine: null, stamp } });
  assert.deepEqual(await files.openProgram("Vexlor のプログラム", "C:\\work"), {
    path: "C:\\work\\game.vx",
    name: "game.vx",
    content: "1行目\n2行目\n",
    format: { eol: "\r\n", bom: true },
    stamp,
    invalidLine: null,
  });
  assert.deepEqual(requests[0], ["dialog.open", { title: "Vexlor のプログラム", filters: [{ name: "Vexlor のプログラム", extensions: ["vx", "txt"] }], folder: "C:\\work" }]);
});

test("a file's line ends and byte-order mark: read as the editor shows them, written back as they were", () => {
  const crlf = { eol: "\r\n", bom: false } as const;
  const lf = { eol: "\n", bom: false } as const;
  // The file, what the editor shows, the way found, and what saving the unedited text writes (the file itself when left out).
  const cases: Array<[string, string, string, TextFormat, string?]> = [
    ["LF", "a\nb\n", "a\nb\n", lf],
    ["no line end at all", "say 1", "say 1", lf],
    ["CR LF with a mark", "\uFEFF1行目\r\n2行目\r\n", "1行目\n2行目\n", { eol: "\r\n", bom: true }],
    ["a mark alone", "\uFEFF", "", { eol: "\n", bom: true }],
    ["CR LF without a last line end", "a\r\nb", "a\nb", crlf],
    ["mostly CR LF, every line keeps its end", "a\r\nb\r\nc\n", "a\nb\nc\n", { ...crlf, others: [3] }],
    ["mostly LF", "a\nb\nc\r\n", "a\nb\nc\n", { ...lf, others: [3] }],
    ["as many of each, CR LF first", "a\r\nb\n", "a\nb\n", { ...crlf, others: [2] }],
    ["as many of each, LF first", "a\nb\r\n", "a\nb\n", { ...lf, others: [2] }],
    ["mixed, the last line without an end", "\uFEFFa\nb\r\nc\nd", "a\nb\nc\nd", { eol: "\n", bom: true, others: [2] }],
    ["a carriage return alone stays in its line", "a\rb\n", "a\rb\n", lf],
    ["one more before a CR LF", "a\r\r\nb\r\n", "a\r\nb\n", crlf],
    ["a mark inside stays", "a\uFEFF\n", "a\uFEFF\n", lf],
  ];
  for (const [name, file, content, format, written] of cases) {
    assert.deepEqual(readProgramText(file), { content, format }, name);
    assert.equal(writtenText(content, format), written ?? file, name);
  }
  // Each line with its end, the others with the usual one; a new file has LF and no mark.
  assert.equal(writtenText("a\nnew\nb\n", { eol: "\r\n", bom: true }), "\uFEFFa\r\nnew\r\nb\r\n");
  assert.equal(writtenText("a\nnew\nb\n", { eol: "\r\n", bom: false, others: [2] }), "a\r\nnew\nb\r\n");
  assert.equal(writtenText("a\nb\n", NEW_FILE_FORMAT), "a\nb\n");
});

test("a file that is not UTF-8 says so, with the line where it stops being UTF-8", async () => {
  const cases: Array<[string, unknown, number | null]> = [
    ["UTF-8", { text: "a", invalidLine: null }, null],
    ["Shift_JIS from line 2", { text: "a\n\uFFFDu", invalidLine: 2 }, 2],
    ["a window that does not say", { text: "a" }, null],
    ["a line that is no line", { text: "a", invalidLine: 0 }, null],
  ];
  for (const [name, answer, line] of cases) {
    const { files } = scriptedShell({ "file.read": answer });
    assert.equal((await files.readPath("/p.vx")).invalidLine, line, name);
  }
  const { files } = scriptedShell({ "file.read": "an answer of the old shape" });
  await assert.rejects(files.readPath("/p.vx"), { message: "file.read answered without a text" });
});

test("the bytes a browser reads: where they stop being UTF-8", () => {
  const bytes = (...parts: Array<string | number[]>) => new Uint8Array(parts.flatMap((p) => (typeof p === "string" ? [...new TextEncoder().encode(p)] : p)));
  const cases: Array<[string, Uint8Array, number, number | null]> = [
    ["empty", bytes(), -1, null],
    ["Japanese and astral", bytes("「こんにちは」と表示\n🎉"), -1, null],
    ["U+FFFD written as such", bytes("a\uFFFD"), -1, null],
    ["Shift_JIS on line 1", bytes([0x81, 0x75, 0x82, 0xb1]), 0, 1],
    ["a stray byte on line 3", bytes("a\n\nbc", [0xff]), 5, 3],
    ["overlong", bytes([0xc0, 0xaf]), 0, 1],
    ["surrogate", bytes("\n", [0xed, 0xa0, 0x80]), 1, 2],
    ["above U+10FFFF", bytes([0xf4, 0x90, 0x80, 0x80]), 0, 1],
    ["cut short at the end", bytes("ab", [0xe3, 0x81]), 2, 1],
    ["a continuation byte missing", bytes([0xe3, 0x41, 0x81]), 0, 1],
  ];
  for (const [name, input, at, line] of cases) {
    assert.equal(utf8InvalidAt(input), at, name);
    assert.equal(invalidUtf8Line(input), line, name);
  }
});

test("a UTF-8 copy of a file that is not UTF-8 is offered under a name of its own", () => {
  const cases: Array<[string, string]> = [
    ["game.vx", "game-utf8.vx"],
    ["日記.txt", "日記-utf8.txt"],
    ["noext", "noext-utf8"],
    [".hidden", ".hidden-utf8"],
  ];
  for (const [name, copy] of cases) assert.equal(utf8CopyName(name), copy, name);
});

test("a cancelled dialog or several chosen files give nothing, without reading", async () => {
  for (const answer of [null, ["/a.vx", "/b.vx"]]) {
    const { files, requests } = scriptedShell({ "dialog.open": answer });
    assert.equal(await files.openProgram("x", null), null);
    assert.deepEqual(requests.map(([op]) => op), ["dialog.open"]);
  }
});

test("save and exe paths get their extensions; each dialog has the title it is given", async () => {
  const cases: Array<[string, string, string]> = [
    ["askSavePath", "/home/a/prog", "/home/a/prog.vx"],
    ["askSavePath", "/home/a/prog.txt", "/home/a/prog.txt"],
    ["askSavePath", "/home/a.d/prog", "/home/a.d/prog.vx"],
    ["askExePath", "C:\\w\\game.EXE", "C:\\w\\game.EXE"],
    ["askExePath", "C:\\w\\game.Vx", "C:\\w\\game.exe"],
    ["askExePath", "C:\\w\\game", "C:\\w\\game.exe"],
    ["askExePath", "C:\\w\\game.txt", "C:\\w\\game.txt.exe"],
  ];
  for (const [op, chosen, expected] of cases) {
    const { files, requests } = scriptedShell({ "dialog.save": chosen });
    const ask = op === "askSavePath" ? files.askSavePath : files.askExePath;
    assert.equal(await ask("f", "default", "Save As"), expected, `${op} ${chosen}`);
    assert.deepEqual(requests, [["dialog.save", { defaultPath: "default", filters: [{ name: "f", extensions: [op === "askSavePath" ? "vx" : "exe"] }], title: "Save As" }]]);
  }
  const { files } = scriptedShell({ "dialog.save": null });
  assert.equal(await files.askExePath("f", "d.exe", "Make exe"), null);
});

test("a failing read passes the failure on", async () => {
  const { files } = scriptedShell({ "file.read": new Error("Permission denied") });
  await assert.rejects(files.readPath("/secret.vx"), { message: "Permission denied" });
});

test("the window's own reasons of a failure are the ones the page says in both languages", () => {
  // As the window words them (text_files.h): a reason the page does not know would show in English alone.
  const header = readFileSync(path.join(process.cwd(), "../app/src/text_files.h"), "utf8");
  const own = Array.from(header.matchAll(/inline constexpr const char\* k\w+Text = "([^"]*)";/g), (m) => m[1]!);
  assert.deepEqual(own.sort(), Object.values(SHELL_REASONS).sort());
  for (const lang of ["ja", "en"] as const) assert.deepEqual(Object.keys(TEXTS[lang].shellReasons).sort(), own, lang);
  assert.equal(TEXTS.ja.saveFailedWhy("/a/b.vx", "No space left on device (os error 28)"), "「/a/b.vx」を保存することができませんでした。（No space left on device (os error 28)）");
  assert.equal(TEXTS.en.readFailedWhy("/a/b.vx", "Permission denied (os error 13)"), 'Could not read "/a/b.vx". (Permission denied (os error 13))');
});

test("both languages have the same text keys, and every text is present", () => {
  const ja = Object.keys(TEXTS.ja).sort();
  assert.deepEqual(Object.keys(TEXTS.en).sort(), ja);
  for (const lang of ["ja", "en"] as const) {
    for (const [key, value] of Object.entries(TEXTS[lang])) assert.ok(typeof value !== "string" || value !== "", `${lang}.${key}`);
    assert.equal(TEXTS[lang].welcomeSteps.length, 3);
  }
});

test("texts of a count", () => {
  const cases: Array<[string, number, string, string]> = [
    ["errors", 1, "間違いが 1 個あります", "1 mistake"],
    ["warnings", 2, "注意が 2 個あります", "2 warnings"],
    ["preRunWarnings", 5, "注意が 5 個あります（このまま動かします）", "5 notes (running anyway)"],
    ["preRunWarnings", 1, "注意が 1 個あります（このまま動かします）", "1 note (running anyway)"],
    ["preRunMore", 2, "ほかに 2 個。左の黄色い波線にマウスを乗せるか、F8 キーを押すと説明が出ます", "2 more. Hover the yellow wavy lines or press F8 for details"],
  ];
  for (const [key, n, ja, en] of cases) {
    const k = key as "errors";
    assert.deepEqual([TEXTS.ja[k](n), TEXTS.en[k](n)], [ja, en]);
  }
});

test("samples are sorted by file name, titled by their first comment, with LF line ends", () => {
  assert.deepEqual(SAMPLES.map((s) => s.file), [...SAMPLES.map((s) => s.file)].sort());
  assert.deepEqual(
    SAMPLES.map((s) => [s.file, s.title]),
    [
      ["01_aisatsu.vx", "あいさつ"],
      ["02_keisan.vx", "計算"],
      ["03_kujibiki.vx", "くじ引き"],
      ["04_kazuate.vx", "数当てゲーム"],
      ["05_kuku.vx", "九九"],
      ["06_kaimono.vx", "買い物リスト"],
      ["07_web_daimei.vx", "Web から題名を取ってくる"],
      ["08_csv_goukei.vx", "CSV の合計"],
      ["09_nikki.vx", "ファイルに日記を追記"],
      ["10_timer.vx", "タイマー"],
      ["11_folder.vx", "フォルダの中を調べる"],
      ["12_yarukoto.vx", "自分の命令を作る（やること）"],
      ["13_hello_en.vx", "Hello (English)"],
      ["14_guess_en.vx", "Number guessing game (English)"],
      ["15_shopping_en.vx", "Shopping list (English)"],
      ["hello.vx", "こんにちは / Hello"],
    ],
  );
  assert.equal(SAMPLES.find((s) => s.file === "hello.vx")!.firstLine, "「こんにちは」と表示");
  for (const s of SAMPLES) assert.ok(!s.source.includes("\r"), s.file);
});

test("the Samples menu lists the samples of the UI language first, then those in both forms, then the others", () => {
  const order = (lang: "ja" | "en") => samplesFor(lang).map((s) => s.file);
  assert.deepEqual(order("en").slice(0, 4), ["13_hello_en.vx", "14_guess_en.vx", "15_shopping_en.vx", "hello.vx"]);
  assert.equal(order("en")[4], "01_aisatsu.vx");
  assert.deepEqual(order("ja").slice(-4), ["hello.vx", "13_hello_en.vx", "14_guess_en.vx", "15_shopping_en.vx"]);
  assert.equal(order("ja")[0], "01_aisatsu.vx");
  for (const lang of ["ja", "en"] as const) assert.deepEqual([...order(lang)].sort(), SAMPLES.map((s) => s.file), `${lang}: every sample, once`);
  // The form each sample is said to be in is the form its code is written in (texts and comments aside).
  const japaneseCode = /[\u3041-\u30ff\u4e00-\u9fff]/;
  for (const s of SAMPLES) {
    const code = s.source
      .split("\n")
      .filter((l) => !/^\s*(#|＃|\/\/|※)/.test(l))
      .map((l) => l.replace(/「[^」]*」|"[^"]*"/g, "").replace(/#.*$/, ""));
    const ja = code.some((l) => japaneseCode.test(l));
    const en = code.some((l) => /\b(say|ask|repeat|if|for|forever|end)\b/.test(l));
    assert.equal(ja && en ? "both" : ja ? "ja" : "en", s.lang, s.file);
  }
});
