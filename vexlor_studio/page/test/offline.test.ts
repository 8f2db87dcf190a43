import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import type { RunEnd, RunHandlers } from "../src/backend.js";
import { makeOfflineBackend, type OfflineClock } from "../src/offline/backend.js";

interface Recorded {
  output: string;
  prompts: string[];
  clears: number;
  end: Promise<RunEnd>;
  handlers: RunHandlers;
}

function recorder(onPrompt?: (prompt: string) => void): Recorded {
  let finish!: (end: RunEnd) => void;
  const rec: Recorded = {
    output: "",
    prompts: [],
    clears: 0,
    end: new Promise((resolve) => (finish = resolve)),
    handlers: {
      output: (text) => (rec.output += text),
      clear: () => {
        rec.clears++;
        rec.output = "";
      },
      inputRequest: (prompt) => {
        rec.prompts.push(prompt);
        onPrompt?.(prompt);
      },
      finished: (end) => finish(end),
    },
  };
  return rec;
}

async function run(source: string, answers: string[] = []): Promise<Recorded & { result: RunEnd }> {
  const backend = makeOfflineBackend();
  const rec = recorder(() => void backend.sendInput(answers.shift() ?? ""));
  await backend.run(source, null, "ja", rec.handlers);
  const result = await rec.end;
  return { ...rec, result };
}

const programs: Array<{ name: string; source: string; answers?: string[]; output: string; ok: boolean }> = [
  { name: "adding 1 to the text a joins them", source: "「a」 + 1 を表示", output: "a1\n", ok: true },
  { name: "full-width digits answer a number question", source: "x = 「数は？」と数で聞く\nx + 1 を表示", answers: ["４２"], output: "43\n", ok: true },
  { name: "a non-number answer to a number question is 0", source: "x = ask number \"n?\"\nsay x + 1", answers: ["abc"], output: "1\n", ok: true },
  { name: "a text question keeps the answer as text", source: "名前 = 「名前は？」と聞く\n「こんにちは {名前} さん {{名前}}」と表示", answers: ["太郎"], output: "こんにちは 太郎 さん {名前}\n", ok: true },
  { name: "break outside any loop ends the program normally", source: "「前」と表示\nぬける\n「後」と表示", output: "前\n", ok: true },
  { name: "break leaves only the innermost loop", source: "2回くりかえす\n  ずっと\n    「a」と表示\n    ぬける\n  おわり\n  「b」と表示\nおわり", output: "a\nb\na\nb\n", ok: true },
  { name: "counted repetition in both word sets", source: "i = 0\n3回くりかえす\n  i = i + 1\nおわり\nrepeat 2 times\n  i = i * 10\nend\nsay i", output: "300\n", ok: true },
  { name: "if, else and the comparisons", source: "x = 5\nもし x >= 5 なら\n  「大」と表示\nそうでなければ\n  「小」と表示\nおわり\nif x is \"5\" then\nsay \"same text\"\nend\nもし x が 6 と同じ なら\n「6」と表示\nelse\n「not 6」と表示\nend", output: "大\nsame text\nnot 6\n", ok: true },
  { name: "full-width operators, comments and the closing 。", source: "ｘ　＝　３ × ４ ÷ ２。 # 計算\nｘ を表示 // 表示する", output: "6\n", ok: true },
  { name: "yes, no and nothing show in Japanese", source: "say yes\nsay いいえ\nsay none\nsay 0.1 + 0.2", output: "はい\nいいえ\nなし\n0.30000000000000004\n", ok: true },
];

for (const p of programs) {
  test(`offline run: ${p.name}`, async () => {
    const r = await run(p.source, p.answers);
    assert.equal(r.output, p.output);
    assert.deepEqual(r.result, { ok: p.ok, stopped: false });
  });
}

const failures: Array<{ name: string; source: string; line: number; message: string; hint: string; output?: string }> = [
  { name: "division by zero", source: "「前」と表示\nx = 1 / 0", line: 2, message: "0 で割ることはできません。", hint: "割る数が 0 にならないようにしてください。", output: "前\n" },
  { name: "remainder by zero", source: "say 5 % (2 - 2)", line: 1, message: "0 で割ることはできません。", hint: "割る数が 0 にならないようにしてください。" },
  { name: "calculating with a text", source: "say 「a」 * 2", line: 1, message: "数でないものを計算しようとしました。", hint: "計算できるのは数だけです。" },
  { name: "a name not made yet", source: "say 点数", line: 1, message: "「点数」という名前はまだ作られていません。", hint: "使う前に「点数 = …」のように作ってください。" },
  { name: "an unknown sign", source: "say 1 $ 2", line: 1, message: "「$」は使えない記号です。", hint: "記号を消すか、文字なら「」で囲んでください。" },
  { name: "an unclosed parenthesis", source: "say (1 + 2", line: 1, message: "かっこ「(」が閉じていません。", hint: "「)」を書いてください。" },
  { name: "an expression that stops early", source: "say 1 +", line: 1, message: "式が途中で終わっています。", hint: "書きかけのところを見直してください。" },
  { name: "a token in the wrong place", source: "say * 2", line: 1, message: "「*」がここにあるのはおかしいです。", hint: "書き方を見直してください。" },
  { name: "tokens left over", source: "say 1 2", line: 1, message: "「2」の書き方がわかりませんでした。", hint: "（これはブラウザ用の簡易版です。アプリ版ではもっと多くの書き方が使えます）" },
];

for (const f of failures) {
  test(`offline run fails: ${f.name}`, async () => {
    const r = await run(f.source);
    assert.equal(r.result.ok, false);
    assert.equal(r.result.stopped, false);
    const e = r.result.error!;
    assert.equal(e.code, "E9999");
    assert.equal(e.severity, "Error");
    assert.equal(e.line, f.line);
    assert.equal(e.message, f.message);
    assert.equal(e.hint, f.hint);
    assert.equal(e.suggestion, null);
    assert.equal(r.output, f.output ?? "");
  });
}

test("a run-time error without columns covers its whole line, and its report marks it", async () => {
  const r = await run("「前」と表示\nx = 1 / 0");
  const e = r.result.error!;
  assert.equal(e.col_start, 1);
  assert.equal(e.col_end, 10);
  assert.equal(
    e.rendered,
    ["2 行目でつまずきました", "  2 | x = 1 / 0", "      ^^^^^^^^^", "0 で割ることはできません。", "ヒント：割る数が 0 にならないようにしてください。"].join("\n"),
  );
});

const checks: Array<{ name: string; source: string; line: number; colStart: number; colEnd: number; message: string; hint: string; rendered?: string }> = [
  {
    name: "an unclosed 「 points at the mark, the caret under it by display width",
    source: "x = 1\n  a = 「こんにちは",
    line: 2, colStart: 7, colEnd: 8,
    message: "かぎかっこ「「」が閉じていません。",
    hint: "文字の終わりに「」」を書いてください。",
    rendered: ["2 行目でつまずきました", "  2 | " + "  a = 「こんにちは", " ".repeat(6 + 6) + "^^", "かぎかっこ「「」が閉じていません。", "ヒント：文字の終わりに「」」を書いてください。"].join("\n"),
  },
  {
    name: "the columns of an unclosed 「 count an astral character once",
    source: "𠮷 = 「あ", line: 1, colStart: 5, colEnd: 6,
    message: "かぎかっこ「「」が閉じていません。", hint: "文字の終わりに「」」を書いてください。",
  },
  {
    name: "an odd number of double quotation marks",
    source: 'say "a" + "b', line: 1, colStart: 11, colEnd: 12,
    message: "かぎかっこ「\"」が閉じていません。", hint: "文字の終わりに「\"」を書いてください。",
  },
  {
    name: "a block without its closing line is reported where it opened",
    source: "「a」と表示\nもし 1 > 0 なら\n  「b」と表示", line: 2, colStart: 1, colEnd: 12,
    message: "このブロックに「おわり」がありません。", hint: "ブロックの終わりに「おわり」を書いてください。",
  },
  {
    name: "a surplus おわり",
    source: "3回くりかえす\n「a」と表示\nおわり\nおわり", line: 4, colStart: 1, colEnd: 4,
    message: "「おわり」が多すぎます。", hint: "対応する「もし」や「くりかえす」がない「おわり」を消してください。",
  },
  {
    name: "a line the offline interpreter cannot read",
    source: "それを作る", line: 1, colStart: 1, colEnd: 6,
    message: "この行の書き方がわかりませんでした。",
    hint: "（ブラウザ用の簡易版では、表示・聞く・代入・くりかえす・もし・待つ だけが使えます。アプリ版ではすべて使えます）",
  },
];

for (const c of checks) {
  test(`offline check: ${c.name}`, async () => {
    const list = await makeOfflineBackend().check(c.source, "ja");
    assert.equal(list.length, 1);
    const d = list[0]!;
    assert.deepEqual(
      { code: d.code, line: d.line, col_start: d.col_start, col_end: d.col_end, message: d.message, hint: d.hint },
      { code: "E9999", line: c.line, col_start: c.colStart, col_end: c.colEnd, message: c.message, hint: c.hint },
    );
    if (c.rendered) assert.equal(d.rendered, c.rendered);
  });
}

test("offline check: a program it can read has no diagnostics; a quote inside a comment is no error", async () => {
  assert.deepEqual(await makeOfflineBackend().check("# 「メモ\nx = 1 // 「\nx を表示\n", "ja"), []);
});

test("an endless loop keeps the page responsive and ends on stop as stopped", async () => {
  const backend = makeOfflineBackend();
  const rec = recorder();
  await backend.run("ずっと くりかえす\n  「まだ」と表示\nおわり", null, "ja", rec.handlers);
  // This timer can only fire when the interpreter yields to the event loop.
  await new Promise((resolve) => setTimeout(resolve, 30));
  assert.ok(rec.output.length > 0);
  await backend.stop();
  assert.deepEqual(await rec.end, { ok: true, stopped: true });
  assert.equal(backend.running(), false);
});

test("the interpreter yields after every 200 steps (statements and loop rounds)", async () => {
  const rec = recorder();
  const linesAtYield: number[] = [];
  const clock: OfflineClock = {
    yieldTurn: async () => {
      linesAtYield.push(rec.output.length / 2);
      if (linesAtYield.length === 3) await backend.stop();
    },
    sleep: async () => undefined,
    now: () => 0,
  };
  const backend = makeOfflineBackend(clock);
  await backend.run("ずっと\n  「a」と表示\nおわり", null, "ja", rec.handlers);
  assert.deepEqual(await rec.end, { ok: true, stopped: true });
  // Step 1 is the loop statement; each round is two more (the round and its statement).
  assert.deepEqual(linesAtYield, [99, 199, 299]);
});

test("after a stop the same back end runs the next program to its end", async () => {
  const backend = makeOfflineBackend();
  const endless = recorder();
  await backend.run("ずっと くりかえす\n  「まだ」と表示\nおわり", null, "ja", endless.handlers);
  await backend.stop();
  assert.deepEqual(await endless.end, { ok: true, stopped: true });
  for (const source of ["「次」と表示\n2回くりかえす\n  「回」と表示\nおわり", "x = 「？」と聞く\nx と表示"]) {
    const next = recorder(() => void backend.sendInput("答え"));
    await backend.run(source, null, "ja", next.handlers);
    assert.deepEqual(await next.end, { ok: true, stopped: false }, source);
    assert.ok(next.output.endsWith("回\n") || next.output === "答え\n", next.output);
  }
});

test("stop answers a pending question with nothing and the run ends as stopped", async () => {
  const backend = makeOfflineBackend();
  const rec = recorder(() => void backend.stop());
  await backend.run("x = 「？」と聞く\n「後」と表示", null, "ja", rec.handlers);
  assert.deepEqual(await rec.end, { ok: true, stopped: true });
  assert.deepEqual(rec.prompts, ["？"]);
  assert.equal(rec.output, "");
});

test("a wait ends early when stopped: it looks at the stop between short sleeps", async () => {
  // A clock that never moves: the 10 s wait would last for ever unless the stop ends it.
  let sleeps = 0;
  const clock: OfflineClock = {
    yieldTurn: async () => undefined,
    sleep: async () => {
      sleeps++;
      if (sleeps === 1) await backend.stop();
      if (sleeps > 100) throw new Error("the wait goes on after the stop");
    },
    now: () => 0,
  };
  const backend = makeOfflineBackend(clock);
  const rec = recorder();
  await backend.run("10秒 待つ\n「後」と表示", null, "ja", rec.handlers);
  assert.deepEqual(await rec.end, { ok: true, stopped: true });
  assert.equal(sleeps, 1);
  assert.equal(rec.output, "");
});

test("a second run while one is going on is ignored", async () => {
  const backend = makeOfflineBackend();
  let asked!: () => void;
  const question = new Promise<void>((resolve) => (asked = resolve));
  const first = recorder(() => asked());
  const second = recorder();
  await backend.run("x = 「？」と聞く\nx を表示", null, "ja", first.handlers);
  await question;
  await backend.run("「二つ目」と表示", null, "ja", second.handlers);
  await backend.sendInput("答え");
  assert.deepEqual(await first.end, { ok: true, stopped: false });
  assert.equal(first.output, "答え\n");
  // The second run was never started: a third one starts now and ends, and the second saw nothing.
  const third = recorder();
  await backend.run("「三つ目」と表示", null, "ja", third.handlers);
  assert.deepEqual(await third.end, { ok: true, stopped: false });
  assert.equal(second.output, "");
});

test("clear empties the output", async () => {
  const r = await run("「a」と表示\n画面を消す\n「b」と表示");
  assert.equal(r.clears, 1);
  assert.equal(r.output, "b\n");
});

test("what the offline back end cannot do fails with the text mock; format returns its input", async () => {
  const backend = makeOfflineBackend();
  for (const attempt of [backend.translate("x", "en"), backend.buildExe("x", "a.exe", "ja"), backend.showInFolder("a")]) {
    await assert.rejects(attempt, (e: Error) => e.message === "mock");
  }
  assert.deepEqual(await backend.format("  x = 1"), { text: "  x = 1", unreadable: [], unmatched: [] });
  const builtins = await backend.builtins();
  assert.deepEqual(builtins[0], { ja: ["表示"], en: ["say", "print"], doc_ja: "文字や数を出力欄に出します", doc_en: "Show text in the output", example_ja: "「こんにちは」と表示", example_en: 'say "hello"' });
  assert.deepEqual(
    builtins.map((b) => [b.ja.join("/"), b.en.join("/")]),
    [
      ["表示", "say/print"], ["聞く", "ask"], ["待つ", "wait"], ["画面を消す", "clear"], ["保存", "save"], ["追記", "append"],
      ["読む", "read"], ["取ってくる", "fetch"], ["乱数", "random"], ["長さ", "length"], ["合計", "sum"], ["平均", "average"],
      ["追加", "add"], ["並べ替え", "sort"], ["四捨五入", "round"], ["今日", "today"], ["今", "now"],
    ],
  );
  assert.deepEqual(await backend.keywords(), [
    "もし", "なら", "そうでなくもし", "でなければもし", "そうでなければ", "それ以外", "おわり", "くりかえす", "回",
    "から", "まで", "ひとつずつ", "の間", "ずっと", "ぬける", "つぎへ", "やること", "返す", "かつ", "または", "ではない",
    "はい", "いいえ", "なし",
    "if", "then", "else", "elif", "end", "repeat", "for", "each", "in", "from", "to", "while", "forever", "break",
    "continue", "function", "def", "return", "and", "or", "not", "is", "yes", "no", "true", "false", "nothing", "none",
  ]);
});
