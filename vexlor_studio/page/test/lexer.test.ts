// The page colours a program by the language's own lexer rules (src/editor/lexer.ts). These tests hold
// it to the real lexer (vexlor_lex_dump from the C++ build, given by VEXLOR_LEX_DUMP): the word tables
// the page carries, and every token of every sample, every golden program and a table of tricky lines.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, test } from "./support/limited.js";
import { lexProgram } from "../src/editor/lexer.js";
import { LEXICON } from "../src/editor/lexicon.js";

const tool = path.resolve(process.env.VEXLOR_LEX_DUMP ?? path.join(process.cwd(), "../../build/normal/vexlor_core/tests/vexlor_lex_dump"));
const skip = existsSync(tool) ? false : `no vexlor_lex_dump at ${tool} (build it, or set VEXLOR_LEX_DUMP)`;
const scratch = mkdtempSync(path.join(tmpdir(), "vexlor-lexer-"));
after(() => rmSync(scratch, { recursive: true, force: true }));

type Row = [number, number, number, string, Array<[number, number]>?];

/** The real lexer's tokens of each file. */
function realTokens(files: string[]): Map<string, Row[]> {
  const out = JSON.parse(execFileSync(tool, files, { encoding: "utf8", maxBuffer: 64 << 20 })) as { files: Array<{ path: string; tokens: Row[] }> };
  return new Map(out.files.map((f) => [f.path, f.tokens]));
}

/** The page's tokens of a program, in the real lexer's form. */
function pageTokens(source: string): Row[] {
  return lexProgram(source).map((t) => {
    const row: Row = [t.line, t.from, t.to, t.cls];
    if (t.cls === "text") row.push(t.embedded ?? []);
    return row;
  });
}

function programsUnder(folder: string): string[] {
  return readdirSync(folder, { recursive: true, encoding: "utf8" })
    .filter((f) => f.endsWith(".vx"))
    .map((f) => path.join(folder, f))
    .sort();
}

function assertSameTokens(files: string[]): void {
  const real = realTokens(files);
  for (const file of files) {
    assert.deepEqual(pageTokens(readFileSync(file, "utf8")), real.get(file), `tokens of ${file}`);
  }
}

test("the page's word tables are the lexer's (after a change: node tools/lexicon.mjs)", { skip }, () => {
  const tables = JSON.parse(execFileSync(tool, ["--words"], { encoding: "utf8" }));
  assert.deepEqual(JSON.parse(JSON.stringify(LEXICON)), tables);
});

test("every sample and every golden program is cut into the lexer's tokens", { skip }, () => {
  const files = [...programsUnder(path.resolve("src/samples")), ...programsUnder(path.resolve("../../tests/programs"))];
  assert.ok(files.length > 100, `only ${files.length} programs found`);
  assertSameTokens(files);
});

// Lines where the rules are easy to get wrong: names the program defines, verb endings, the split
// before a known verb, numbers, texts, comments, brace blocks, lists over several lines, a text left
// open whose closing quote is on the next line, and the symbols.
const TRICKY: Record<string, string> = {
  names: "点数 = 0\nもし 点数 >= 80 なら\n  点数を10増やす\nおわり\nカウント = 1\nかうんとを表示\n回数 = 3\n人数 = 回数\n",
  "loops and commands": "1から10まで i をくりかえす\n  i を表示\nおわり\nfor each item in list\nend\nto greet(name, times)\nend\nやること あいさつ(相手)\nおわり\nlet x = 1\n",
  "verbs and keywords": "表示して\n10回くりかえす\n結果表示\n走りたい\nずっとくりかえします\nおわります\n合計を表示\nリストの長さ\n",
  "english words": "If x Then SAY 1\nprint = 2\nPrint 3\nendless = 1\n10times\nx.y\n",
  numbers: "1,000,000\n[1,000]\n1,00\n3.14\n円3.5\nx1.5\n１２．５\n9999999999999999999\n",
  texts: "「合格 {名前}さん {{x}}」と表示\n\"a {x + \"b\"} c\"\n「abc\" と表示\n「a「b」c」\n'x' + ‘y’ + “z”\n『w』\n「{x」\n「\\」」\n",
  // A straight double quote closed by its full-width form (or by ”); a 」 or 』 kept by a backslash.
  "texts closed and kept": "\"abc＂を表示\n\"abc” と表示\n“abc\" と表示\n「a\\」b」を表示\n『a\\』b』を表示\n「a\\\"b」を表示\n",
  comments: "x = 1 # note\n※ 全角\n＃ 全角\n// slash\ny = 2 // after\n",
  "brace blocks": "もし x なら {\n  「a」と表示\n} else {\n  「b」と表示\n}\nx = {1: 2}\n",
  "open lists": "x = [1,\n  2,\n\n  3\n]\ny = (1,\n2)\nz = [1\n, 2]\nw = [1,\n  1,000]\nv = [1,\n\n2,000]\nu = [1\n]\n}\na = (1\nb = 1,000\n",
  "text over two lines": "「こんにちは\nせかい」と表示\nx = 1\n\"a\nb\"\n「a」」b\nc」と表示\n",
  symbols: "a && b || c\nx := 1\nx += 1 ** 2 != 3 <= 4 >= 5 <> 6 == 7\n× ÷ ≠ ≤ ≥ ≦ ≧\n! & | @ 😀\nーー\nーa\n",
  "full-width": "ｘ　＝　１\n「あ」、「い」。\n",
};

test("tricky lines are cut into the lexer's tokens", { skip }, () => {
  const files = Object.entries(TRICKY).map(([name, source]) => {
    const file = path.join(scratch, `${name.replaceAll(" ", "-")}.vx`);
    writeFileSync(file, source);
    return file;
  });
  assertSameTokens(files);
});

test("点数, 回数 and 人数 are names once the program assigns them, not 点 and the builtin 数", () => {
  const classes = (source: string) => lexProgram(source).map((t) => [Array.from(source.split("\n")[t.line - 1]!).slice(t.from, t.to).join(""), t.cls]);
  assert.deepEqual(classes("点数 = 75\nもし 点数 >= 80 なら"), [
    ["点数", "name"], ["=", "operator"], ["75", "number"],
    ["もし", "keyword"], ["点数", "name"], [">=", "operator"], ["80", "number"], ["なら", "keyword"],
  ]);
  assert.deepEqual(classes("回数を表示\n回数 = 2"), [["回数", "name"], ["を", "particle"], ["表示", "builtin"], ["回数", "name"], ["=", "operator"], ["2", "number"]]);
  assert.deepEqual(classes("人数を表示"), [["人数", "name"], ["を", "particle"], ["表示", "builtin"]]);
  // Without its assignment 回数 is the keyword 回 (times) and a name 数, for the lexer as for the page.
  assert.deepEqual(classes("回数を表示"), [["回", "keyword"], ["数", "name"], ["を", "particle"], ["表示", "builtin"]]);
});
