import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import type { RunEnd, RunHandlers } from "../src/backend.js";
import { makeBridge } from "../src/bridge.js";
import { CLOSE_REQUESTED, SHELL_EVENT, findShell, makeShell } from "../src/shell.js";

/** A host whose commands wait until the test answers them, and which pushes events like a real one. */
function fakeHost() {
  const calls: Array<{ op: string; args: Record<string, unknown>; answer: (v: unknown) => void; fail: (e: unknown) => void }> = [];
  const events = new EventTarget();
  const shell = makeShell(
    (op, args) => new Promise((answer, fail) => calls.push({ op, args, answer, fail })),
    events,
  );
  return {
    shell,
    calls,
    commands: () => calls.filter((c) => c.op === "invoke").map((c) => c.args as { command: string; args: Record<string, unknown> }),
    emit: (name: string, payload: unknown) => events.dispatchEvent(new CustomEvent(SHELL_EVENT, { detail: { name, payload } })),
    last: () => calls[calls.length - 1]!,
  };
}

function recorder() {
  const seen: string[] = [];
  const handlers: RunHandlers = {
    output: (text) => seen.push(`output ${text}`),
    clear: () => seen.push("clear"),
    inputRequest: (prompt) => seen.push(`input ${prompt}`),
    finished: (end: RunEnd) => seen.push(`finished ${JSON.stringify(end)}`),
  };
  return { seen, handlers };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

test("events before run_code answers are queued and delivered after it in arrival order; an older run's are dropped", async () => {
  const host = fakeHost();
  const bridge = makeBridge(host.shell);
  const rec = recorder();
  const started = bridge.run("say 1", null, "ja", rec.handlers);
  assert.deepEqual(host.commands(), [{ command: "run_code", args: { source: "say 1", lang: "ja" } }]);
  host.emit("vexlor://output", { runId: 7, text: "old" });
  host.emit("vexlor://output", { runId: 8, text: "a" });
  host.emit("vexlor://input-request", { runId: 8, prompt: "?" });
  host.emit("vexlor://clear", { runId: 8 });
  assert.deepEqual(rec.seen, []);
  assert.equal(bridge.state().queued, 4);
  host.last().answer(8);
  await started;
  assert.deepEqual(rec.seen, ["output a", "input ?", "clear"]);
  host.emit("vexlor://output", { runId: 7, text: "late old" });
  host.emit("vexlor://output", { runId: 8, text: "b" });
  assert.deepEqual(rec.seen, ["output a", "input ?", "clear", "output b"]);
});

test("finished ends the handlers: a late output of the same run is dropped", async () => {
  const host = fakeHost();
  const bridge = makeBridge(host.shell);
  const rec = recorder();
  const started = bridge.run("x", "/p/a.vx", "en", rec.handlers);
  assert.deepEqual(host.commands()[0]!.args, { source: "x", path: "/p/a.vx", lang: "en" });
  host.last().answer(3);
  await started;
  const error = { code: "E0101", severity: "Error", line: 1, col_start: 1, col_end: 2, message: "m", hint: null, suggestion: null, rendered: "r" };
  host.emit("vexlor://finished", { runId: 3, ok: false, stopped: false, error });
  host.emit("vexlor://output", { runId: 3, text: "late" });
  host.emit("vexlor://finished", { runId: 3, ok: true, stopped: true });
  assert.deepEqual(rec.seen, [`finished ${JSON.stringify({ ok: false, stopped: false, error })}`]);
  assert.equal(bridge.state().hasHandlers, false);
});

test("a finished event that arrived while the start was pending ends the run once it is known", async () => {
  const host = fakeHost();
  const bridge = makeBridge(host.shell);
  const rec = recorder();
  const started = bridge.run("x", null, "ja", rec.handlers);
  host.emit("vexlor://output", { runId: 4, text: "all" });
  host.emit("vexlor://finished", { runId: 4, ok: true, stopped: false });
  host.emit("vexlor://output", { runId: 4, text: "after" });
  host.last().answer(4);
  await started;
  assert.deepEqual(rec.seen, ["output all", `finished {"ok":true,"stopped":false}`]);
});

test("stop and input send nothing while run_code is pending, and use the run id once it answered", async () => {
  const host = fakeHost();
  const bridge = makeBridge(host.shell);
  await bridge.stop();
  await bridge.sendInput("too early");
  assert.deepEqual(host.commands(), []);
  const started = bridge.run("x", null, "ja", recorder().handlers);
  await bridge.stop();
  await bridge.sendInput("still pending");
  assert.deepEqual(host.commands().map((c) => c.command), ["run_code"]);
  host.last().answer(12);
  await started;
  const stopped = bridge.stop();
  host.last().answer(null);
  await stopped;
  const sent = bridge.sendInput("42");
  host.last().answer(null);
  await sent;
  assert.deepEqual(host.commands().slice(1), [
    { command: "stop_code", args: { runId: 12 } },
    { command: "send_input", args: { runId: 12, text: "42" } },
  ]);
});

test("a failed run_code passes the failure on, drops the handlers and blocks input and stop", async () => {
  const host = fakeHost();
  const bridge = makeBridge(host.shell);
  const rec = recorder();
  const started = bridge.run("x", null, "ja", rec.handlers);
  host.emit("vexlor://output", { runId: 1, text: "queued" });
  host.last().fail(new Error("invalid args `lang` for command `run_code`: missing"));
  await assert.rejects(started, { message: "invalid args `lang` for command `run_code`: missing" });
  assert.deepEqual(bridge.state(), { runId: -1, hasHandlers: false, queued: 0 });
  await bridge.stop();
  assert.deepEqual(host.commands().map((c) => c.command), ["run_code"]);
  host.emit("vexlor://output", { runId: 1, text: "x" });
  assert.deepEqual(rec.seen, []);
});

test("the answer of a start that a newer run replaced changes nothing", async () => {
  const host = fakeHost();
  const bridge = makeBridge(host.shell);
  const first = recorder();
  const second = recorder();
  const startedFirst = bridge.run("a", null, "ja", first.handlers);
  const firstCall = host.last();
  const startedSecond = bridge.run("b", null, "ja", second.handlers);
  const secondCall = host.last();
  host.emit("vexlor://output", { runId: 2, text: "from b" });
  firstCall.answer(1);
  await startedFirst;
  assert.equal(bridge.state().runId, null);
  secondCall.answer(2);
  await startedSecond;
  assert.deepEqual(first.seen, []);
  assert.deepEqual(second.seen, ["output from b"]);
});

test("rejections of any shape become an Error with the back end's text", async () => {
  const host = fakeHost();
  const bridge = makeBridge(host.shell);
  const cases: Array<[Promise<unknown>, unknown, string]> = [
    [bridge.translate("x", "en"), "translate failed", "translate failed"],
    [bridge.buildExe("x", "C:\\a.exe", "ja"), new Error("cannot write"), "cannot write"],
    [bridge.showInFolder("/nowhere"), { message: "No such file" }, "No such file"],
  ];
  cases.forEach(([, rejection], i) => host.calls[i]!.fail(rejection));
  for (const [promise, , text] of cases) {
    await assert.rejects(promise, (e: Error) => e instanceof Error && e.message === text);
  }
});

test("commands carry the argument keys the back end reads", async () => {
  const host = fakeHost();
  const bridge = makeBridge(host.shell);
  const calls: Array<Promise<unknown>> = [
    bridge.check("s", "en"),
    bridge.translate("s", "ja"),
    bridge.format("s"),
    bridge.builtins(),
    bridge.keywords(),
    bridge.buildExe("s", "/o.exe", "en"),
    bridge.showInFolder("/o.exe"),
  ];
  for (const c of host.calls) c.answer(null);
  await Promise.all(calls);
  assert.deepEqual(host.commands(), [
    { command: "check_code", args: { source: "s", lang: "en" } },
    { command: "translate_code", args: { source: "s", to: "ja" } },
    { command: "format_code", args: { source: "s" } },
    { command: "builtins", args: {} },
    { command: "keywords", args: {} },
    { command: "build_exe", args: { source: "s", outPath: "/o.exe", lang: "en" } },
    { command: "show_in_folder", args: { path: "/o.exe" } },
  ]);
});

test("a shell is found through either host global, and not in a plain browser", async () => {
  const seen: unknown[] = [];
  const viaBinding = findShell({ vexlorShellRequest: async (op: string, args: unknown) => (seen.push([op, args]), 5) }, new EventTarget());
  assert.equal(await viaBinding!.invoke("run_code", { source: "" }), 5);
  const handler = { postMessage(this: unknown, message: unknown) { seen.push(this === handler, message); return Promise.resolve({ text: "t", invalidLine: null }); } };
  const viaWebKit = findShell({ webkit: { messageHandlers: { vexlor: handler } } }, new EventTarget());
  assert.deepEqual(await viaWebKit!.readTextFile("/a.vx"), { text: "t", invalidLine: null, stamp: null });
  assert.equal(findShell({}, new EventTarget()), null);
  assert.deepEqual(seen, [["invoke", { command: "run_code", args: { source: "" } }], true, { op: "file.read", args: { path: "/a.vx" } }]);
});

test("a close request asks the page's guard and closes only when it agrees", async () => {
  const host = fakeHost();
  const answers = [false, true];
  host.shell.onCloseRequested(async () => answers.shift()!);
  host.emit(CLOSE_REQUESTED, {});
  await tick();
  assert.deepEqual(host.calls.map((c) => c.op), []);
  host.emit(CLOSE_REQUESTED, {});
  await tick();
  assert.deepEqual(host.calls.map((c) => c.op), ["window.close"]);
  host.shell.onCloseRequested(() => {
    throw new Error("broken guard");
  });
  host.emit(CLOSE_REQUESTED, {});
  await tick();
  assert.equal(host.calls.length, 1);
});
