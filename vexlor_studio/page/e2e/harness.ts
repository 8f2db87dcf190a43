// The studio's page in Chromium with the real back end plugged in: this harness plays the desktop
// shell. It starts `vexlor-studio-bridge` (JSON lines over standard input and output), answers the
// page's shell requests through Playwright's exposeBinding, pushes the bridge's events into the page
// in order with their batch numbers, passes on which batches the page has taken (the bridge paces
// output as the window does), and stands in for the dialogs with answers the test gives beforehand.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import type { BrowserContext, Page } from "playwright-core";
import { SHELL_REASONS } from "../src/fileTexts.js";
import { invalidUtf8Line } from "../src/files.js";
import type { Settings } from "../src/settings.js";
import { SETTINGS_KEY } from "../src/settings.js";
import { CLOSE_REQUESTED, SHELL_EVENT } from "../src/shell.js";
import { watchProblems } from "../test/support/browser.js";

/** The bridge program; without it the tests that need the back end are skipped. */
export const BRIDGE = process.env.VEXLOR_STUDIO_BRIDGE ?? "";
/** Where the screenshots go. */
export const SCREENSHOTS = path.resolve(process.env.VEXLOR_SCREENSHOTS ?? ".build/screenshots");
/** The size of the studio's window. */
export const WINDOW = { width: 1280, height: 820 };

/** How long a test waits for commands of the page before it fails (as long as Playwright waits). */
const COMMAND_DEADLINE_MS = 30_000;
/**
 * How long a test waits for the page's requests to be answered, for the page to ask the window to
 * close, or for the page's start, before it fails naming what it waited for: many times what the
 * slowest step takes on a busy machine, and less than a test's own limit.
 */
export const WAIT_DEADLINE_MS = 180_000;

/**
 * Waits until the page has gone through its whole start (loaded or reloaded): before then it may still
 * open the last file or give the editor the focus, from under a key or a click. The start waits for
 * the back end's answers and may take up a program of millions of characters that a window left: on
 * a machine busy with other tests it has taken over 30 s (about 3 s on a quiet one).
 */
export async function started(page: Page): Promise<void> {
  await page.locator("html[data-started]").waitFor({ state: "attached", timeout: WAIT_DEADLINE_MS });
}

/** Looks every `everyMs` until `holds()`; fails after WAIT_DEADLINE_MS with what `failure()` says then. */
export async function until(holds: () => boolean, failure: () => string, everyMs = 10): Promise<void> {
  const deadline = Date.now() + WAIT_DEADLINE_MS;
  while (!holds()) {
    if (Date.now() > deadline) throw new Error(failure());
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

/** One `vexlor-studio-bridge` process: commands in, answers and events out. */
export class BridgeProcess {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;
  private readonly exited: Promise<number | null>;
  /** Every line the bridge wrote that was neither an answer nor an event (there should be none). */
  readonly strayLines: string[] = [];
  /** Whether the test ended the bridge as a crash would (kill). */
  private killed = false;

  constructor(program: string, home: string, args: string[], onEvent: (name: string, payload: unknown, batch: unknown) => void) {
    // A home of its own: runs without a file make their Documents/Vexlor folder there, and the windows'
    // drafts are kept there.
    const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"), XDG_DATA_HOME: draftsHome(home) };
    this.child = spawn(program, args, { env, stdio: ["pipe", "pipe", "pipe"] });
    // A bridge that could not start or already ended is reported through "error" and "exit" instead.
    this.child.stdin.on("error", () => undefined);
    this.child.stderr.on("data", (chunk: Buffer) => this.strayLines.push(`stderr: ${chunk.toString()}`));
    // A bridge that ends fails every command still waiting for its answer: nobody waits in vain.
    const failPending = (error: Error) => {
      for (const waiting of this.pending.values()) waiting.reject(error);
      this.pending.clear();
    };
    // Once its output is closed too, so that every answer it wrote has been read.
    this.child.on("close", (code, signal) => {
      if (this.pending.size === 0) return;
      const ended = `the bridge ended (${signal ?? `status ${code}`}) before it answered`;
      if (!this.killed) this.strayLines.push(ended);
      failPending(new Error(ended));
    });
    this.exited = new Promise((resolve) => {
      this.child.on("exit", (code) => resolve(code));
      this.child.on("error", (error) => {
        this.strayLines.push(`cannot run ${program}: ${error.message}`);
        failPending(error);
        resolve(null);
      });
    });
    createInterface({ input: this.child.stdout }).on("line", (line) => {
      let message: { id?: unknown; ok?: unknown; error?: unknown; event?: unknown; payload?: unknown; batch?: unknown };
      try {
        message = JSON.parse(line);
      } catch {
        this.strayLines.push(line);
        return;
      }
      if (typeof message.event === "string") {
        onEvent(message.event, message.payload, message.batch);
        return;
      }
      const waiting = typeof message.id === "number" ? this.pending.get(message.id) : undefined;
      if (!waiting) {
        this.strayLines.push(line);
        return;
      }
      this.pending.delete(message.id as number);
      if ("error" in message) waiting.reject(new Error(String(message.error)));
      else waiting.resolve(message.ok);
    });
  }

  invoke(command: string, args: unknown): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.child.stdin.write(`${JSON.stringify({ id, cmd: command, args: args ?? {} })}\n`);
    });
  }

  /** The page has taken every batch of events up to `batch`, and would take `room` bytes of output in the next. */
  taken(batch: unknown, room?: unknown): void {
    if (typeof batch !== "number") return;
    this.child.stdin.write(`${JSON.stringify(typeof room === "number" ? { taken: batch, room } : { taken: batch })}\n`);
  }

  /** The bridge's process id (for measuring it). */
  get pid(): number | undefined {
    return this.child.pid;
  }

  /** Ends the bridge at once, as a crash ends a process (SIGKILL). */
  async kill(): Promise<void> {
    this.killed = true;
    this.child.kill("SIGKILL");
    await this.exited;
  }

  /** Ends its input: the bridge stops every run and exits once the last finished event is out. */
  async close(): Promise<number | null> {
    this.child.stdin.end();
    return this.exited;
  }
}

type DialogOp = "dialog.open" | "dialog.save";

/** What a file held, as the window's stamps say it: equal bytes, equal stamps. */
function stampOf(bytes: Uint8Array): string {
  return `${bytes.length}:${createHash("sha256").update(bytes).digest("hex")}`;
}

/** As the window refuses what is not a regular file (a folder, a device), in its own words. */
function refuseNotRegular(file: string): void {
  if (existsSync(file) && !statSync(file).isFile()) throw new Error(SHELL_REASONS.notRegularFile);
}

/** The stamp of the file at `file` now; null when there is none. */
function stampAt(file: string): string | null {
  refuseNotRegular(file);
  return existsSync(file) ? stampOf(readFileSync(file)) : null;
}

/**
 * Runs `step`; a failure of the system rejects as the window's does, with the system's reason and its
 * number: "No space left on device (os error 28)".
 */
function asTheWindowFails<T>(step: () => T): T {
  try {
    return step();
  } catch (failure) {
    const e = failure as NodeJS.ErrnoException;
    if (typeof e.errno !== "number" || typeof e.code !== "string") throw failure;
    // Node words it "ENOSPC: no space left on device, open '…'"; the system, "No space left on device".
    const said = e.message.slice(e.code.length + 2).replace(/, \w+( '.*')?$/s, "");
    throw new Error(`${said.charAt(0).toUpperCase()}${said.slice(1)} (os error ${Math.abs(e.errno)})`);
  }
}

/** Where the back end of a studio with this home keeps its data (its drafts in "vexlor-studio/drafts"). */
export function draftsHome(home: string): string {
  return path.join(home, ".local", "share");
}

export interface StudioOptions {
  /** Plug the real back end in (default); false opens the page as a plain browser would. */
  bridge?: boolean;
  /**
   * The home of the back end (by default one of its own): studios opened one after another with the
   * same home are starts of the studio on one machine, and the later ones find what the earlier left.
   */
  home?: string;
  /** The file the studio is started with (`vexlor-studio FILE`). */
  startupFile?: string;
  /** Settings stored before the page first loads (by default: the welcome tour was seen, light theme). */
  settings?: Partial<Settings> | null;
}

/** A studio page in its own browser context, with the harness as its shell. */
export class Studio {
  page!: Page;
  problems: string[] = [];
  /** Every shell request but "invoke", in order. */
  readonly requests: Array<{ op: string; args: Record<string, unknown> }> = [];
  /** Every command the page sent to the back end, in order, with the back end's rejection when there was one. */
  readonly commands: Array<{ command: string; args: Record<string, unknown>; rejection?: string }> = [];
  closeRequested = 0;
  windowClosed = false;
  /** Bytes of program output pushed into the page that it has not said it took; the most there were at once. */
  untakenOutput = 0;
  mostUntakenOutput = 0;
  /** Bytes of program output pushed into the page in all. */
  outputPushed = 0;
  private readonly outputOfBatch = new Map<number, number>();
  /** A folder of its own for files and the bridge's home. */
  readonly dir = mkdtempSync(path.join(tmpdir(), "vexlor-e2e-"));
  private readonly answers = new Map<DialogOp, unknown[]>();
  /** Back-end commands that the harness fails with a text of its own instead of passing them on. */
  private readonly failing = new Map<string, string>();
  private bridge: BridgeProcess | null = null;
  private events: Promise<unknown> = Promise.resolve();
  /** Requests of the page not answered yet (a command by its name). */
  private readonly unanswered = new Map<number, string>();
  private nextRequest = 0;
  /** Commands whose next answer waits for the test (see hold). */
  private readonly holds = new Map<string, { reached(): void; released: Promise<void> }>();
  /** Who waits for a number of commands of a name to have been sent. */
  private commandWaiters: Array<{ command: string; count: number; resolve(): void }> = [];

  private constructor(readonly context: BrowserContext) {}

  static async open(context: BrowserContext, base: string, options: StudioOptions = {}): Promise<Studio> {
    const studio = new Studio(context);
    const settings = options.settings === null ? null : { welcomed: true, theme: "light", ...options.settings };
    if (settings) {
      await context.addInitScript(
        ([key, value]) => {
          if (localStorage.getItem(key) === null) localStorage.setItem(key, value);
        },
        [SETTINGS_KEY, JSON.stringify(settings)] as const,
      );
    }
    if (options.bridge !== false) {
      if (!existsSync(BRIDGE)) throw new Error(`no bridge program at "${BRIDGE}" (VEXLOR_STUDIO_BRIDGE)`);
      const home = options.home ?? path.join(studio.dir, "home");
      mkdirSync(home, { recursive: true });
      const args = options.startupFile ? [options.startupFile] : [];
      studio.bridge = new BridgeProcess(BRIDGE, home, args, (name, payload, batch) => studio.push(name, payload, batch));
      await context.exposeBinding("vexlorShellRequest", (_source, op: string, args: Record<string, unknown>) => studio.request(op, args ?? {}));
    }
    await studio.load(base);
    return studio;
  }

  /** Opens a new page of the same context (the same local storage), as a restarted window would. */
  async load(base: string): Promise<void> {
    this.page = await this.context.newPage();
    this.problems = await watchProblems(this.page);
    this.page.on("dialog", (d) => {
      this.problems.push(`browser dialog: ${d.message()}`);
      void d.dismiss();
    });
    await this.page.goto(base, { timeout: WAIT_DEADLINE_MS });
    await started(this.page);
  }

  /** Resolves once the page has sent `command` `count` times in all; fails after Playwright's usual 30 s. */
  untilCommands(command: string, count: number): Promise<void> {
    return new Promise((resolve, reject) => {
      const deadline = setTimeout(() => reject(new Error(`the page sent ${command} fewer than ${count} times`)), COMMAND_DEADLINE_MS);
      this.commandWaiters.push({ command, count, resolve: () => (clearTimeout(deadline), resolve()) });
      this.wakeCommandWaiters();
    });
  }

  private wakeCommandWaiters(): void {
    this.commandWaiters = this.commandWaiters.filter((w) => {
      const reached = this.commands.filter((c) => c.command === w.command).length >= w.count;
      if (reached) w.resolve();
      return !reached;
    });
  }

  /** From now on `command` fails with `text`, as the back end would when the system refuses it. */
  failCommand(command: string, text: string): void {
    this.failing.set(command, text);
  }

  /** The answer the next request of `op` gets (a path, or null for cancel). */
  answer(op: DialogOp, value: unknown): void {
    const list = this.answers.get(op) ?? [];
    list.push(value);
    this.answers.set(op, list);
  }

  /** A file in the test's folder with this text; its path. */
  writeFile(name: string, text: string): string {
    const file = path.join(this.dir, name);
    writeFileSync(file, text);
    return file;
  }

  readFile(file: string): string {
    return readFileSync(file, "utf8");
  }

  /** A file in the test's folder with these bytes; its path. */
  writeBytes(name: string, bytes: Uint8Array): string {
    const file = path.join(this.dir, name);
    writeFileSync(file, bytes);
    return file;
  }

  readBytes(file: string): Buffer {
    return readFileSync(file);
  }

  /**
   * Waits until the page has nothing left to hear from its shell: every request answered, every event
   * delivered, and a turn of the page after that, in which it asked for nothing new.
   */
  async settle(): Promise<void> {
    for (;;) {
      await until(
        () => this.unanswered.size === 0,
        () => `still unanswered after ${WAIT_DEADLINE_MS / 1000} s: ${[...this.unanswered.values()].join(", ")}`,
      );
      await this.events;
      await this.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      if (this.unanswered.size === 0) return;
    }
  }

  /**
   * Holds the next answer to the page's `command` (a back-end command, or a request of the shell such
   * as "file.read") until `release` is called, as a slow start or a slow disk would: `reached` resolves
   * once the answer is there and waits. While an answer is held, settle() does not return.
   */
  hold(command: string): { reached: Promise<void>; release(): void } {
    let release!: () => void;
    let reached!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    const reachedPromise = new Promise<void>((resolve) => (reached = resolve));
    this.holds.set(command, { reached, released });
    return { reached: reachedPromise, release };
  }

  /**
   * Waits until the page has asked the window to close: its last steps (the draft written, the settings
   * kept) can end after settle() saw nothing outstanding.
   */
  async untilClosed(): Promise<void> {
    await until(
      () => this.windowClosed,
      () => `the page did not ask the window to close within ${WAIT_DEADLINE_MS / 1000} s`,
    );
  }

  /** The user asks to close the window; resolves once the page has answered or decided to stay. */
  async requestClose(): Promise<void> {
    this.closeRequested++;
    await this.page.evaluate(([eventName, name]) => window.dispatchEvent(new CustomEvent(eventName, { detail: { name, payload: {} } })), [SHELL_EVENT, CLOSE_REQUESTED] as const);
  }

  async close(): Promise<number | null> {
    await this.context.close();
    const status = (await this.bridge?.close()) ?? null;
    rmSync(this.dir, { recursive: true, force: true });
    return status;
  }

  /** The studio ends as a crash ends it: the page hears nothing, the back end is killed. */
  async crash(): Promise<void> {
    await this.bridge?.kill();
    await this.context.close();
    rmSync(this.dir, { recursive: true, force: true });
  }

  get withBridge(): boolean {
    return this.bridge !== null;
  }

  /** The bridge's resident memory in bytes (0 when it cannot be read). */
  bridgeResidentBytes(): number {
    try {
      const status = readFileSync(`/proc/${this.bridge?.pid}/status`, "utf8");
      return Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? 0) * 1024;
    } catch {
      return 0;
    }
  }

  /** Lines of the bridge that were not protocol (none expected). */
  strayBridgeLines(): string[] {
    return this.bridge?.strayLines ?? [];
  }

  /** Events reach the page one after another, in the order the bridge wrote them. */
  private push(name: string, payload: unknown, batch: unknown): void {
    const page = this.page;
    const text = (payload as { text?: unknown } | null)?.text;
    if (name === "vexlor://output" && typeof text === "string" && typeof batch === "number") {
      const bytes = Buffer.byteLength(text);
      this.outputOfBatch.set(batch, (this.outputOfBatch.get(batch) ?? 0) + bytes);
      this.untakenOutput += bytes;
      this.outputPushed += bytes;
      this.mostUntakenOutput = Math.max(this.mostUntakenOutput, this.untakenOutput);
    }
    this.events = this.events
      .then(() => page.evaluate(([eventName, detail]) => window.dispatchEvent(new CustomEvent(eventName, { detail })), [SHELL_EVENT, { name, payload, batch }] as const))
      .catch(() => undefined);
  }

  private async request(op: string, args: Record<string, unknown>): Promise<unknown> {
    const request = this.nextRequest++;
    this.unanswered.set(request, op === "invoke" ? String(args.command) : op);
    try {
      const answer = await this.answerRequest(op, args);
      const held = this.holds.get(op === "invoke" ? String(args.command) : op);
      if (held) {
        this.holds.delete(op === "invoke" ? String(args.command) : op);
        held.reached();
        await held.released;
      }
      return answer;
    } finally {
      this.unanswered.delete(request);
    }
  }

  private async answerRequest(op: string, args: Record<string, unknown>): Promise<unknown> {
    if (op === "invoke") {
      const command = String(args.command);
      const commandArgs = (args.args ?? {}) as Record<string, unknown>;
      const record: (typeof this.commands)[number] = { command, args: commandArgs };
      this.commands.push(record);
      this.wakeCommandWaiters();
      const failure = this.failing.get(command);
      if (failure !== undefined) {
        record.rejection = failure;
        throw new Error(failure);
      }
      try {
        return await this.bridge!.invoke(command, commandArgs);
      } catch (failure) {
        record.rejection = (failure as Error).message;
        throw failure;
      }
    }
    if (op === "events.taken") {
      for (const [batch, bytes] of this.outputOfBatch) {
        if (typeof args.batch !== "number" || batch > args.batch) continue;
        this.untakenOutput -= bytes;
        this.outputOfBatch.delete(batch);
      }
      this.bridge?.taken(args.batch, args.room);
      return null;
    }
    this.requests.push({ op, args });
    switch (op) {
      case "dialog.open":
      case "dialog.save": {
        const queued = this.answers.get(op) ?? [];
        return queued.length === 0 ? null : queued.shift();
      }
      case "file.read": {
        // As the window reads a file: bytes that are not UTF-8 become U+FFFD, and the answer says where the first was.
        refuseNotRegular(String(args.path));
        const bytes = asTheWindowFails(() => readFileSync(String(args.path)));
        return { text: new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes), invalidLine: invalidUtf8Line(bytes), stamp: stampOf(bytes) };
      }
      case "file.stat":
        return { stamp: stampAt(String(args.path)) };
      case "file.write": {
        // As the window writes: only while the file holds what `expect` says, when it says anything;
        // into a new file beside it that takes its place once whole.
        const file = String(args.path);
        refuseNotRegular(file);
        if ("expect" in args && stampAt(file) !== args.expect) return { written: false, stamp: stampAt(file) };
        const bytes = Buffer.from(String(args.text));
        const beside = path.join(path.dirname(file), `.${path.basename(file)}.${process.pid}.new`);
        asTheWindowFails(() => {
          try {
            writeFileSync(beside, bytes);
            renameSync(beside, file);
          } catch (failure) {
            rmSync(beside, { force: true });
            throw failure;
          }
        });
        return { written: true, stamp: stampOf(bytes) };
      }
      case "window.setTitle":
      case "window.tooltips":
        return null;
      case "window.close":
        this.windowClosed = true;
        return null;
      default:
        throw new Error(`unknown op ${op}`);
    }
  }
}
