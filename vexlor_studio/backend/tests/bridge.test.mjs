// The back end's cases through the real vexlor-studio-bridge program: JSON lines in, JSON lines out.
// VEXLOR_STUDIO_BRIDGE names the program; VEXLOR the vexlor command, whose `check --json` must agree
// with check_code.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import readline from "node:readline";

const BRIDGE = process.env.VEXLOR_STUDIO_BRIDGE;
const VEXLOR = process.env.VEXLOR;
// Reached only when an expected line never comes; not a measure of speed.
const PATIENCE_MS = 20000;

class Bridge {
  /**
   * `take(batch)` is called for every batch of events as it arrives; by default the reader says at
   * once that it took it, as a page that keeps up would.
   */
  constructor(args = [], take = (batch) => this.taken(batch)) {
    this.child = spawn(BRIDGE, args, { stdio: ["pipe", "pipe", "inherit"] });
    this.lines = [];
    this.waiters = new Set();
    this.nextId = 1;
    let lastBatch = 0;
    readline.createInterface({ input: this.child.stdout }).on("line", (text) => {
      const line = JSON.parse(text);
      this.lines.push(line);
      this.onLine?.(line);
      if (typeof line.batch === "number" && line.batch > lastBatch) {
        lastBatch = line.batch;
        take(line.batch);
      }
      for (const wake of this.waiters) wake();
    });
    this.exited = new Promise((resolve) => this.child.on("exit", (code) => resolve(code)));
  }

  /** The first line (from the start) that matches. */
  waitFor(match, what) {
    return new Promise((resolve, reject) => {
      const look = () => {
        const found = this.lines.find(match);
        if (!found) return false;
        this.waiters.delete(look);
        clearTimeout(timer);
        resolve(found);
        return true;
      };
      const timer = setTimeout(() => {
        this.waiters.delete(look);
        reject(new Error(`no ${what}; lines so far: ${JSON.stringify(this.lines)}`));
      }, PATIENCE_MS);
      this.waiters.add(look);
      look();
    });
  }

  send(text) {
    this.child.stdin.write(text + "\n");
  }

  /** Says that every batch up to `batch` was taken. */
  taken(batch, room) {
    this.send(JSON.stringify(room === undefined ? { taken: batch } : { taken: batch, room }));
  }

  async invoke(cmd, args = {}) {
    const id = this.nextId++;
    this.send(JSON.stringify({ id, cmd, args }));
    return this.waitFor((line) => line.id === id, `answer to ${cmd}`);
  }

  async ok(cmd, args) {
    const line = await this.invoke(cmd, args);
    assert.ok("ok" in line, `${cmd} was rejected: ${JSON.stringify(line)}`);
    return line.ok;
  }

  async error(cmd, args) {
    const line = await this.invoke(cmd, args);
    assert.ok("error" in line, `${cmd} was answered: ${JSON.stringify(line)}`);
    return line.error;
  }

  event(name, runId) {
    return this.waitFor((l) => l.event === name && l.payload.runId === runId, `${name} of run ${runId}`);
  }

  async finished(runId) {
    return (await this.event("vexlor://finished", runId)).payload;
  }

  /** The run's events, in order, as [name, payload]. */
  eventsOf(runId) {
    return this.lines.filter((l) => l.event && l.payload.runId === runId).map((l) => [l.event, l.payload]);
  }

  outputOf(runId) {
    return this.eventsOf(runId)
      .filter(([name]) => name === "vexlor://output")
      .map(([, payload]) => payload.text)
      .join("");
  }

  /** Ends the input; resolves with the exit status. */
  async close() {
    this.child.stdin.end();
    return this.exited;
  }
}

/** Runs `body` with a bridge, then ends its input and checks that it exits 0 with every run finished once, last. */
async function withBridge(body, args = [], take = undefined) {
  const bridge = new Bridge(args, take);
  try {
    await body(bridge);
  } finally {
    assert.equal(await bridge.close(), 0);
  }
  const runIds = new Set(bridge.lines.filter((l) => l.event).map((l) => l.payload.runId));
  for (const runId of runIds) {
    const names = bridge.eventsOf(runId).map(([name]) => name);
    assert.equal(names.filter((n) => n === "vexlor://finished").length, 1, `run ${runId}: ${names}`);
    assert.equal(names.at(-1), "vexlor://finished", `run ${runId}: ${names}`);
  }
  return bridge;
}

const FOREVER = "ずっと くりかえす\n  x = 1\nおわり\n";

test("unknown commands, also by letter case, are rejected with their name", () =>
  withBridge(async (b) => {
    assert.equal(await b.error("Run_Code", { source: "", lang: "ja" }), "Command Run_Code not found");
    assert.equal(await b.error("nope"), "Command nope not found");
  }));

test("argument errors name the key and the command", () =>
  withBridge(async (b) => {
    const cases = [
      ["send_input", { runId: -1, text: "x" }, "invalid args `runId` for command `send_input`: invalid value: integer `-1`, expected u32"],
      ["send_input", { runId: 1.5, text: "x" }, "invalid args `runId` for command `send_input`: invalid type: floating point `1.5`, expected u32"],
      ["send_input", { runId: "3", text: "x" }, 'invalid args `runId` for command `send_input`: invalid type: string "3", expected u32'],
      ["run_code", { source: "say 1" }, "invalid args `lang` for command `run_code`: command run_code missing required key lang"],
      ["check_code", { source: "" }, "invalid args `lang` for command `check_code`: command check_code missing required key lang"],
    ];
    for (const [cmd, args, text] of cases) assert.equal(await b.error(cmd, args), text);
    // Nothing ran: the first run is still run 1.
    assert.equal(await b.ok("run_code", { source: "", lang: "ja" }), 1);
    assert.equal(await b.ok("send_input", { runId: 99, text: "x" }), null);
    assert.equal(await b.ok("stop_code", { runId: 99 }), null);
  }));

test("a line that is no invocation gets an error under its id when it has one, and the bridge goes on", () =>
  withBridge(async (b) => {
    const cases = [
      ["not json", null, "the line is not JSON"],
      ["[1, 2]", null, 'each line must be a JSON object {"id": N, "cmd": NAME, "args": {...}} or {"taken": B}'],
      ['{"id": 101}', 101, 'the line needs a text "cmd"'],
      ['{"id": "x", "cmd": "builtins"}', null, 'the line needs a number "id"'],
      ['{"id": 102, "cmd": "builtins", "args": []}', 102, '"args" must be an object'],
      // A line that breaks off after its id is still answered under it.
      ['{"id": 103, "cmd": "check_code", "args": {"source": "say 1", "lang"', 103, "the line is not JSON"],
      ['{"cmd": "builtins", "id": 104, "args": {"x": [1, {"id": 9}]}} trailing', 104, "the line is not JSON"],
      // The reader's word on a batch names what is wrong with it.
      ['{"taken": -1}', null, '"taken" must be the number of a batch (a whole number, 0 or more)'],
      ['{"taken": 1e300}', null, '"taken" must be the number of a batch (a whole number, 0 or more)'],
      ['{"taken": "1"}', null, '"taken" must be the number of a batch (a whole number, 0 or more)'],
      ['{"taken": 1.5}', null, '"taken" must be the number of a batch (a whole number, 0 or more)'],
      ['{"taken": 1, "room": -5}', null, '"room" must be a number of bytes (a whole number, 0 or more)'],
    ];
    for (const [text] of cases) b.send(text);
    await b.waitFor(() => b.lines.length === cases.length, "an answer to every line");
    // Each line is answered in turn, with the reason it is no invocation (ids clear of the ones
    // b.invoke gives).
    assert.deepEqual(b.lines, cases.map(([, id, error]) => ({ id, error })));
    assert.equal((await b.ok("builtins")).length, 48);
  }));

test("a lone surrogate, or bytes that are not UTF-8, are read as U+FFFD and the request is answered under its id", () =>
  withBridge(async (b) => {
    // As JSON.stringify writes a text that holds half a surrogate pair.
    b.send('{"id": 7, "cmd": "format_code", "args": {"source": "say \\"a\\ud800b\\"\\n"}}');
    const formatted = await b.waitFor((line) => line.id === 7, "the answer under id 7");
    assert.deepEqual(formatted.ok.text, 'say "a\ufffdb"\n');
    // A pair stays a pair; an escaped backslash before "u" is no escape of a surrogate.
    b.send('{"id": 8, "cmd": "format_code", "args": {"source": "say \\"\\ud83d\\ude00 \\\\udc00 \\udc00\\"\\n"}}');
    const pair = await b.waitFor((line) => line.id === 8, "the answer under id 8");
    assert.deepEqual(pair.ok.text, 'say "\u{1f600} \\udc00 \ufffd"\n');
    b.child.stdin.write(Buffer.concat([Buffer.from('{"id": 9, "cmd": "format_code", "args": {"source": "say \\"'), Buffer.from([0xff]), Buffer.from('\\"\\n"}}\n')]));
    const bytes = await b.waitFor((line) => line.id === 9, "the answer under id 9");
    assert.deepEqual(bytes.ok.text, 'say "\ufffd"\n');
  }));

test("check_code with a language it does not know answers in Japanese, as the page's other commands do", () =>
  withBridge(async (b) => {
    const [report] = await b.ok("check_code", { source: "say zz\n", lang: "xx" });
    assert.equal(report.message, "「zz」という名前はまだ作られていません。");
  }));

test("one long print comes in output events of at most 32 KiB, and batches of output alone hold at most 64 KiB", () =>
  withBridge(async (b) => {
    const id = await b.ok("run_code", { source: `say "${"あ".repeat(100000)}"\n`, lang: "en" });
    await b.finished(id);
    const output = b.lines.filter((l) => l.event === "vexlor://output" && l.payload.runId === id);
    assert.ok(output.length > 1, `${output.length} output events`);
    const perBatch = new Map();
    for (const line of output) {
      const bytes = Buffer.byteLength(line.payload.text);
      assert.ok(bytes <= 32768, `an output event of ${bytes} bytes`);
      perBatch.set(line.batch, (perBatch.get(line.batch) ?? 0) + bytes);
    }
    // Another event (here the end of the run) never waits, and takes the output queued before it along.
    const withOthers = new Set(b.lines.filter((l) => l.event && l.event !== "vexlor://output").map((l) => l.batch));
    for (const [batch, bytes] of perBatch)
      if (!withOthers.has(batch)) assert.ok(bytes <= 65536, `batch ${batch} carries ${bytes} bytes`);
    assert.equal(b.outputOf(id), "あ".repeat(100000) + "\n");
  }));

test("runs 1 and 2: the second stops the first", () =>
  withBridge(async (b) => {
    assert.equal(await b.ok("run_code", { source: FOREVER, lang: "ja" }), 1);
    assert.equal(await b.ok("run_code", { source: FOREVER, lang: "ja", path: null }), 2);
    assert.deepEqual(await b.finished(1), { runId: 1, ok: true, stopped: true });
    assert.equal(await b.ok("stop_code", { runId: 2 }), null);
    assert.deepEqual(await b.finished(2), { runId: 2, ok: true, stopped: true });
  }));

test("a check error after warnings: no output, finished with the first error", () =>
  withBridge(async (b) => {
    const id = await b.ok("run_code", { source: 'say "hello」\nsay totl\nsay 1\n', lang: "en" });
    const finished = await b.finished(id);
    assert.deepEqual(Object.keys(finished), ["runId", "ok", "stopped", "error"]);
    assert.equal(finished.ok, false);
    assert.equal(finished.stopped, false);
    assert.equal(finished.error.code, "E0101");
    assert.equal(finished.error.message, 'The name "totl" has not been made yet.');
    assert.deepEqual(b.eventsOf(id).map(([name]) => name), ["vexlor://finished"]);
  }));

test("check_code answers what `vexlor check --json` writes; empty source is []; EN  is English, fr Japanese", () =>
  withBridge(async (b) => {
    assert.deepEqual(await b.ok("check_code", { source: "", lang: "ja" }), []);
    const source = 'say "hello」\nsay totl\n';
    const dir = mkdtempSync(join(tmpdir(), "vexlor-bridge-"));
    try {
      writeFileSync(join(dir, "p.vx"), source);
      for (const [lang, cli] of [["EN ", "en"], ["fr", "ja"], ["英語", "en"]]) {
        // Exits 1 for a program with errors; what it writes is the answer all the same.
        const expected = spawnSync(VEXLOR, ["check", join(dir, "p.vx"), "--json", "--lang", cli], { encoding: "utf8" }).stdout;
        const line = await b.invoke("check_code", { source, lang });
        assert.equal(JSON.stringify(line.ok), expected, lang);
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }));

test("builtins: 48 rows, the phrases spelled as the page completes them", () =>
  withBridge(async (b) => {
    const rows = await b.ok("builtins", { ignored: true });
    assert.equal(rows.length, 48);
    assert.deepEqual(Object.keys(rows[0]), ["ja", "en", "example_ja", "example_en", "doc_ja", "doc_en"]);
    assert.deepEqual([rows[2].ja, rows[2].en], [["数で聞く"], ["ask number"]]);
    assert.deepEqual(rows[11].en, ["make folder", "mkdir"]);
    assert.deepEqual(rows[41].en, ["remove item"]);
    const words = await b.ok("keywords");
    assert.equal(words.length, 190);
    assert.deepEqual(words.slice(-2), ["more than", "less than"]);
  }));

test("a Japanese program with output, a question and an answer", () =>
  withBridge(async (b) => {
    const source = "「ようこそ」を表示\n名前 = 「名前は？」と聞く\n「こんにちは、」 + 名前 + 「さん」を表示\n";
    const id = await b.ok("run_code", { source, lang: "ja" });
    await b.event("vexlor://input-request", id);
    assert.equal(await b.ok("send_input", { runId: id, text: "太郎" }), null);
    await b.finished(id);
    assert.deepEqual(b.eventsOf(id), [
      ["vexlor://output", { runId: id, text: "ようこそ\n" }],
      ["vexlor://input-request", { runId: id, prompt: "名前は？" }],
      ["vexlor://output", { runId: id, text: "こんにちは、太郎さん\n" }],
      ["vexlor://finished", { runId: id, ok: true, stopped: false }],
    ]);
  }));

test("input typed before the question is dropped", () =>
  withBridge(async (b) => {
    const id = await b.ok("run_code", { source: "0.3秒 待つ\n名前 = 「名前は？」と聞く\n名前 を表示\n", lang: "ja" });
    await b.ok("send_input", { runId: id, text: "早すぎた" });
    await b.event("vexlor://input-request", id);
    await b.ok("send_input", { runId: id, text: "間に合った" });
    assert.deepEqual(await b.finished(id), { runId: id, ok: true, stopped: false });
    assert.equal(b.outputOf(id), "間に合った\n");
  }));

test("stop ends a question and a sleep", () =>
  withBridge(async (b) => {
    for (const [source, waitsAfter] of [
      ["名前 = 「名前は？」と聞く\n「答えた」を表示\n", "vexlor://input-request"],
      ["「寝ます」を表示\n100秒 待つ\n「起きた」を表示\n", "vexlor://output"],
    ]) {
      const id = await b.ok("run_code", { source, lang: "ja" });
      await b.event(waitsAfter, id);
      await b.ok("stop_code", { runId: id });
      assert.deepEqual(await b.finished(id), { runId: id, ok: true, stopped: true });
      assert.ok(!b.outputOf(id).includes("答えた") && !b.outputOf(id).includes("起きた"));
    }
  }));

test("print then clear: the clear comes after any output taken before it", () =>
  withBridge(async (b) => {
    const id = await b.ok("run_code", { source: 'say "a"\nclear\nsay "b"\n', lang: "en" });
    await b.finished(id);
    const seen = b.eventsOf(id).map(([name, p]) => (name === "vexlor://output" ? p.text : name));
    if (seen[0] === "a\n") seen.shift();
    assert.deepEqual(seen, ["vexlor://clear", "b\n", "vexlor://finished"]);
  }));

test("the end of input stops every run; the bridge exits 0 after its finished event", async () => {
  const b = new Bridge();
  const id = await b.ok("run_code", { source: FOREVER, lang: "ja" });
  assert.equal(await b.close(), 0);
  const { event, payload } = b.lines.at(-1);
  assert.deepEqual({ event, payload }, { event: "vexlor://finished", payload: { runId: id, ok: true, stopped: true } });
});

const FLOOD = "ずっと くりかえす\n  「むげん」と表示\nおわり\n";
const BATCH_OUTPUT_BYTES = 32 * 1024;
// A batch ends with the output event that crosses its mark; an event is what the buffer held, at most
// 16,383 bytes and one print.
const LARGEST_BATCH = BATCH_OUTPUT_BYTES + 16384 + 16;

test("a reader that never says it took its output gets one batch of it; Stop still ends the run", () =>
  withBridge(
    async (b) => {
      const id = await b.ok("run_code", { source: FLOOD, lang: "ja" });
      await b.event("vexlor://output", id);
      await b.ok("stop_code", { runId: id });
      assert.deepEqual(await b.finished(id), { runId: id, ok: true, stopped: true });
      const batches = new Set(b.lines.filter((l) => l.event === "vexlor://output").map((l) => l.batch));
      assert.equal(batches.size, 1, `output came in batches ${[...batches]}`);
      assert.ok(b.outputOf(id).length <= LARGEST_BATCH);
    },
    [],
    () => undefined,
  ));

test("a reader that says it has room for more gets batches of up to that much, at most 256 KiB", async () => {
  const perBatch = new Map();
  let bridge;
  // Takes each batch a while after it came, so that the program has printed more than the room meanwhile.
  const take = (batch) => setTimeout(() => bridge.taken(batch, 200_000), 100);
  await withBridge(
    async (b) => {
      bridge = b;
      b.onLine = (line) => {
        if (line.event === "vexlor://output") perBatch.set(line.batch, (perBatch.get(line.batch) ?? 0) + Buffer.byteLength(line.payload.text));
      };
      const id = await b.ok("run_code", { source: FLOOD, lang: "ja" });
      await b.waitFor(() => perBatch.size >= 6, "six batches");
      await b.ok("stop_code", { runId: id });
      await b.finished(id);
    },
    [],
    take,
  );
  // The first batch, before the reader said anything, is of the usual size; later ones grow past it
  // (as far as the program printed meanwhile: on a busy machine less than the room), never past the room.
  const sizes = [...perBatch.values()];
  assert.ok(sizes[0] <= LARGEST_BATCH, `the first batch carried ${sizes[0]} bytes`);
  assert.ok(sizes.slice(1, -1).some((bytes) => bytes > LARGEST_BATCH), `batches of ${sizes}`);
  assert.ok(sizes.every((bytes) => bytes <= 200_000 + 16384 + 16), `batches of ${sizes}`);
});

test("a slow reader gets output one batch at a time, each after it took the one before", async () => {
  // The bytes of each batch the reader has not said it took, counted as they come: a line of a batch
  // taken already (read late on a busy machine) was sent before the word, and is no longer held.
  const untaken = new Map();
  let taken = -1;
  let most = 0;
  let batches = 0;
  let bridge;
  // Takes 50 ms over every batch, as a slow page would.
  const take = (batch) =>
    setTimeout(() => {
      taken = Math.max(taken, batch);
      for (const b of [...untaken.keys()]) if (b <= taken) untaken.delete(b);
      batches += 1;
      bridge.taken(batch);
    }, 50);
  await withBridge(
    async (b) => {
      bridge = b;
      b.onLine = (line) => {
        if (line.event !== "vexlor://output" || line.batch <= taken) return;
        untaken.set(line.batch, (untaken.get(line.batch) ?? 0) + Buffer.byteLength(line.payload.text));
        most = Math.max(most, [...untaken.values()].reduce((sum, bytes) => sum + bytes, 0));
      };
      const id = await b.ok("run_code", { source: FLOOD, lang: "ja" });
      await b.waitFor(() => batches >= 10, "ten batches taken");
      await b.ok("stop_code", { runId: id });
      assert.deepEqual(await b.finished(id), { runId: id, ok: true, stopped: true });
    },
    [],
    take,
  );
  assert.ok(most <= LARGEST_BATCH, `the reader held ${most} bytes it had not taken`);
});
