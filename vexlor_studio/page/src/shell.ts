// The desktop shell as the page sees it: the window that hosts the page (GTK + WebKitGTK) or, in the
// end-to-end tests, a browser driven by a test that plugs the same back end in.
//
// What a host provides (all of it; nothing else is looked for):
//
// 1. One request function, present in the page's global scope before the page's script runs:
//      - `globalThis.vexlorShellRequest(op, args)` → Promise, for example through Playwright:
//          page.exposeBinding("vexlorShellRequest", (_source, op, args) => answer(op, args))
//      - or `globalThis.webkit.messageHandlers.vexlor.postMessage({op, args})` → Promise: a WebKit
//        script message handler named "vexlor", registered with reply.
//    `op` is one of the names below and `args` a JSON object. The promise resolves with the answer as
//    a JavaScript value (object, array, text, number, boolean or null; not its JSON text), or rejects
//    with the failure's text (an Error whose message is the text, or the text itself).
//
//      op                 args                                          answer
//      "invoke"           {command, args}                               the command's answer
//      "dialog.open"      {title, filters: [{name, extensions}],        the chosen path, or null when cancelled
//                          folder?}
//      "dialog.save"      {defaultPath, filters: [{name, extensions}],  the chosen path, or null when cancelled
//                          title}
//      "file.read"        {path}                                        {text, invalidLine, stamp}: the file's text,
//                                                                       every sequence that is not UTF-8 as U+FFFD,
//                                                                       the line (from 1) of the first such byte
//                                                                       (null when the file is UTF-8 throughout),
//                                                                       and a stamp of the bytes read
//      "file.stat"        {path}                                        {stamp}: the file's stamp now, null when
//                                                                       there is no file at the path
//      "file.write"       {path, text, expect?}                         {written, stamp}: writes the text as UTF-8
//                                                                       as it is, and answers the new stamp; with
//                                                                       `expect` (a stamp, or null for no file) only
//                                                                       while the file has that stamp, else written
//                                                                       false and the stamp it has (null: none)
//      "window.setTitle"  {title}                                       null
//      "window.close"     {}                                            null; closes the window for good
//      "window.tooltips"  {allowed}                                     null; false hides the window's tooltip
//                                                                       and shows none until true again
//      "events.taken"     {batch, room?}                                null; see 2.
//
//    "invoke" carries the back end's commands (check_code, run_code, …) with their arguments; a
//    rejected command rejects with the back end's text. `extensions` are written without the dot
//    ("vx", "txt"). The open dialog picks one file, never a folder. A dialog starts in `folder` (open)
//    or in the folder of `defaultPath` (save); without one, or when that folder is gone, it starts in
//    the folder where runs without a file work: the user's Documents folder's "Vexlor" (made when
//    missing). A "file.read", "file.stat" or "file.write" that fails rejects with the system's reason
//    as `vexlor run` words it ("No space left on device (os error 28)"), or with one of the window's
//    own reasons (fileTexts.ts, SHELL_REASONS), which the page says in the user's language.
//    Questions to the user are the page's own dialogs. A stamp is a text that stands for a
//    file's bytes: equal stamps, equal bytes (a file touched without a change keeps its stamp).
//
// 2. Events pushed into the page, in the order they happened, each as a DOM event on `window`:
//      window.dispatchEvent(new CustomEvent("vexlor-shell-event", {detail: {name, payload, batch}}))
//    `name` is the event's name ("vexlor://output", "vexlor://clear", "vexlor://input-request",
//    "vexlor://finished") and `payload` its value as an object (not its JSON text). Events come in
//    numbered batches (`batch`, counting from 1); once the page has drawn what a batch brought it
//    requests "events.taken" {batch}, and only then does the host send more of a program's output
//    (other events never wait for that). A host that does not pace its events leaves `batch` out.
//    With `room`, the page says how many bytes of output it would take in its next batch (see
//    outputRoom); without it, the host sends what it sends a page that says nothing.
//    One more event belongs to the window: "window://close-requested" (payload {}) when the user asks
//    to close it. The host keeps the window open; the page decides and requests "window.close" when it
//    may close (see onCloseRequested).

/** Name of the DOM event through which a host pushes its events into the page. */
export const SHELL_EVENT = "vexlor-shell-event";
/** Name of the event a host sends when the user asks to close the window. */
export const CLOSE_REQUESTED = "window://close-requested";
/**
 * A batch counts as taken after the next animation frame has been drawn. A page that draws no frames
 * (a hidden window) still takes one batch this often, so a program slows down but never stops.
 */
export const TAKEN_WITHOUT_FRAME_MS = 1000;

/** The output of one batch, in bytes, that a page asks for: at the least, and at the most. */
export const BATCH_LEAST_BYTES = 32 * 1024;
export const BATCH_MOST_BYTES = 256 * 1024;
/** The time the drawing of one batch of output may take: a frame at 60 frames a second. */
const DRAW_BUDGET_MS = 16;
/** A drawing of fewer units than this says too little of the page's pace to go by. */
const DRAWN_ENOUGH_UNITS = 4096;

/**
 * The room the page asks for in its next batch, after it drew `units` of output in `ms`: as much as it
 * draws in DRAW_BUDGET_MS (a unit is at least one byte), at most twice the room before (or the least),
 * within the least and the most. A page that draws fast takes large batches, and a long print ends in
 * fewer frames; a slow one takes small ones, and Stop does not wait for it to draw much. `room` 0: none
 * asked for yet.
 */
export function outputRoom(room: number, units: number, ms: number): number {
  if (units < DRAWN_ENOUGH_UNITS) return room;
  const paced = (units / Math.max(ms, 0.1)) * DRAW_BUDGET_MS;
  const most = Math.min(BATCH_MOST_BYTES, 2 * Math.max(room, BATCH_LEAST_BYTES));
  return Math.round(Math.max(BATCH_LEAST_BYTES, Math.min(most, paced)));
}

/** What the page says of its pace with each batch it took (kept by whoever draws the output). */
export const pacing = { room: 0 };

/** The raw request function a host provides. */
export type ShellRequest = (op: string, args: Record<string, unknown>) => Promise<unknown>;

/** A file filter of a dialog: its shown name and the extensions without the dot. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

/** A text file as the shell reads it. */
export interface TextFile {
  /** The text, every sequence that is not UTF-8 as U+FFFD. */
  text: string;
  /** The line (from 1) of the first byte that is not UTF-8; null when the file is UTF-8 throughout. */
  invalidLine: number | null;
  /** What the file held when read: compared with statFile's answer later. */
  stamp: string | null;
}

/** What the page uses of the shell. */
export interface Shell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Calls `handler` with the payload of every event of that name, for the page's whole life. */
  listen(name: string, handler: (payload: unknown) => void): void;
  /** The path chosen in the open dialog; null when cancelled. An answer of several paths counts as none. */
  openDialog(title: string, filters: FileFilter[], folder: string | null): Promise<string | null>;
  /** The path chosen in the save dialog titled `title`; null when cancelled. */
  saveDialog(defaultPath: string, filters: FileFilter[], title: string): Promise<string | null>;
  readTextFile(path: string): Promise<TextFile>;
  /** The file's stamp now; null when there is no file at `path`. */
  statFile(path: string): Promise<string | null>;
  /** Writes `text` as it is; with `expect` (a stamp, or null for no file) only while the file has it. */
  writeTextFile(path: string, text: string, expect?: string | null): Promise<{ written: boolean; stamp: string | null }>;
  setTitle(title: string): Promise<void>;
  /** Whether the window may show tooltips (of elements' `title`); false also hides the one it shows. */
  setTooltips(allowed: boolean): Promise<void>;
  /**
   * When the user asks to close the window, `guard` decides: true closes it, false keeps it open.
   * A guard that fails keeps the window open. The last guard given is the one asked.
   */
  onCloseRequested(guard: () => Promise<boolean> | boolean): void;
}

interface ShellEventDetail {
  name?: unknown;
  payload?: unknown;
  batch?: unknown;
}

/** A shell over a request function and the target on which the host dispatches its events. */
export function makeShell(request: ShellRequest, events: EventTarget): Shell {
  const listeners = new Map<string, Array<(payload: unknown) => void>>();
  let closeGuard: (() => Promise<boolean> | boolean) | null = null;
  // The last batch received, and whether telling the host that it was taken is on its way.
  let received = 0;
  let takenScheduled = false;

  /**
   * Tells the host, after the next frame, which batches were taken. Output handlers draw in the next
   * animation frame too, in callbacks asked for while the events were handled, that is before this
   * one: what was received by then has been drawn, and the timer set from it runs once that frame is
   * done.
   */
  function scheduleTaken(): void {
    if (takenScheduled) return;
    takenScheduled = true;
    let upTo = received;
    const send = () => {
      if (!takenScheduled) return;
      takenScheduled = false;
      clearTimeout(fallback);
      void request("events.taken", pacing.room > 0 ? { batch: upTo, room: pacing.room } : { batch: upTo }).catch(() => undefined);
      if (received > upTo) scheduleTaken();
    };
    const fallback = setTimeout(() => {
      upTo = received;
      send();
    }, TAKEN_WITHOUT_FRAME_MS);
    requestAnimationFrame(() => {
      upTo = received;
      setTimeout(send, 0);
    });
  }

  events.addEventListener(SHELL_EVENT, (event) => {
    const detail = (event as CustomEvent<ShellEventDetail>).detail;
    if (!detail || typeof detail.name !== "string") return;
    for (const handler of listeners.get(detail.name) ?? []) handler(detail.payload);
    if (typeof detail.batch === "number" && detail.batch > received) {
      received = detail.batch;
      scheduleTaken();
    }
  });

  const shell: Shell = {
    invoke: (command, args = {}) => request("invoke", { command, args }),
    listen(name, handler) {
      const list = listeners.get(name) ?? [];
      list.push(handler);
      listeners.set(name, list);
    },
    async openDialog(title, filters, folder) {
      const answer = await request("dialog.open", folder ? { title, filters, folder } : { title, filters });
      return typeof answer === "string" ? answer : null;
    },
    async saveDialog(defaultPath, filters, title) {
      const answer = await request("dialog.save", { defaultPath, filters, title });
      return typeof answer === "string" ? answer : null;
    },
    async readTextFile(path) {
      const answer = (await request("file.read", { path })) as { text?: unknown; invalidLine?: unknown; stamp?: unknown } | null;
      if (typeof answer?.text !== "string") throw new Error("file.read answered without a text");
      const line = answer.invalidLine;
      return {
        text: answer.text,
        invalidLine: typeof line === "number" && Number.isInteger(line) && line >= 1 ? line : null,
        stamp: typeof answer.stamp === "string" ? answer.stamp : null,
      };
    },
    async statFile(path) {
      const answer = (await request("file.stat", { path })) as { stamp?: unknown } | null;
      return typeof answer?.stamp === "string" ? answer.stamp : null;
    },
    async writeTextFile(path, text, expect) {
      const answer = (await request("file.write", expect === undefined ? { path, text } : { path, text, expect })) as { written?: unknown; stamp?: unknown } | null;
      return { written: answer?.written !== false, stamp: typeof answer?.stamp === "string" ? answer.stamp : null };
    },
    async setTitle(title) {
      await request("window.setTitle", { title });
    },
    async setTooltips(allowed) {
      await request("window.tooltips", { allowed });
    },
    onCloseRequested(guard) {
      closeGuard = guard;
    },
  };

  shell.listen(CLOSE_REQUESTED, () => {
    void (async () => {
      let mayClose = true;
      if (closeGuard) {
        try {
          mayClose = (await closeGuard()) === true;
        } catch {
          mayClose = false;
        }
      }
      if (mayClose) await request("window.close", {}).catch(() => undefined);
    })();
  });
  return shell;
}

interface ShellGlobals {
  vexlorShellRequest?: unknown;
  webkit?: { messageHandlers?: { vexlor?: { postMessage?: unknown } } };
}

/** The host's request function, when the page runs inside a shell; null in a plain browser. */
export function findShellRequest(scope: object = globalThis): ShellRequest | null {
  const g = scope as ShellGlobals;
  if (typeof g.vexlorShellRequest === "function") {
    const request = g.vexlorShellRequest as (op: string, args: Record<string, unknown>) => unknown;
    return (op, args) => Promise.resolve(request(op, args));
  }
  const handler = g.webkit?.messageHandlers?.vexlor;
  if (handler && typeof handler.postMessage === "function") {
    const post = handler.postMessage as (message: unknown) => unknown;
    return (op, args) => Promise.resolve(post.call(handler, { op, args }));
  }
  return null;
}

/** The shell when the page runs inside one, else null. */
export function findShell(scope: object = globalThis, events: EventTarget = globalThis as unknown as EventTarget): Shell | null {
  const request = findShellRequest(scope);
  return request ? makeShell(request, events) : null;
}
