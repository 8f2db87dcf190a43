import assert from "node:assert/strict";
import { test } from "node:test";
import { folderOf, nameOf, shellFileOps } from "../src/files.js";
import { SAMPLES } from "../src/samples.js";
import { makeShell } from "../src/shell.js";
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

test("opening a program reads it as text without byte-order mark and with LF line ends", async () => {
  const { files, requests } = scriptedShell({ "dialog.open": "C:\\work\\game.vx", "file.read": "\uFEFF1行目\r\n2行目\r\n" });
  assert.deepEqual(await files.openProgram("Vexlor のプログラム", "C:\\work"), { path: "C:\\work\\game.vx", name: "game.vx", content: "1行目\n2行目\n" });
  assert.deepEqual(requests[0], ["dialog.open", { title: "Vexlor のプログラム", filters: [{ name: "Vexlor のプログラム", extensions: ["vx", "txt"] }], folder: "C:\\work" }]);
});

test("a cancelled dialog or several chosen files give nothing, without reading", async () => {
  for (const answer of [null, ["/a.vx", "/b.vx"]]) {
    const { files, requests } = scriptedShell({ "dialog.open": answer });
    assert.equal(await files.openProgram("x", null), null);
    assert.deepEqual(requests.map(([op]) => op), ["dialog.open"]);
  }
});

test("save and exe paths get their extensions", async () => {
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
    const { files } = scriptedShell({ "dialog.save": chosen });
    const ask = op === "askSavePath" ? files.askSavePath : files.askExePath;
    assert.equal(await ask("f", "default"), expected, `${op} ${chosen}`);
  }
  const { files } = scriptedShell({ "dialog.save": null });
  assert.equal(await files.askExePath("f", "d.exe"), null);
});

test("a failing read passes the failure on", async () => {
  const { files } = scriptedShell({ "file.read": new Error("Permission denied") });
  await assert.rejects(files.readPath("/secret.vx"), { message: "Permission denied" });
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
    ["preRunMore", 2, "ほかに 2 個。左の黄色い波線にマウスを乗せると説明が出ます", "2 more. Hover the yellow wavy lines for details"],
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
