// The output pane under a flood, in the built page in Chromium with a stand-in desktop shell: the
// shell's printer hands out output in numbered batches, each after the page said it took the one
// before, as the window does. A program of 100,000 lines leaves whole lines and a notice of how many
// are not shown; and the time of an append to a full pane and the frames drawn while a fast printer
// runs are measured (printed, not judged: they depend on the machine).
import assert from "node:assert/strict";
import { after, before, test } from "./support/limited.js";
import type { Page } from "playwright-core";
import { SETTINGS_KEY } from "../src/settings.js";
import { noChromium as skip, serveBuiltPage, setEditorText, watchProblems, type ServedPage } from "./support/browser.js";

let served: ServedPage;

before(async () => {
  if (!skip) served = await serveBuiltPage();
});

after(async () => {
  await served?.close();
});

/**
 * What the stand-in printer prints: `count` lines, numbered ("1 行目…"), all "むげん", of `long` times
 * the line's letter ("aaa…", "bbb…"), or each `given`.
 */
interface Printer {
  lines: "numbered" | "same" | "long" | "given";
  count: number;
  long?: number;
  given?: string;
  /** Characters per output event, cut anywhere as a long write is; by default 16 KiB of whole lines. */
  eventChars?: number;
}

/**
 * Runs in the page before its script: a desktop shell whose back end prints as the printer says, in
 * batches of at most 32 KiB (16 KiB per output event), the next one once the page took the last;
 * and a timer of every animation-frame callback, so that the cost of drawing can be read.
 */
function standIn([settingsKey, settings]: readonly [string, string]): void {
  localStorage.setItem(settingsKey, settings);
  const w = window as unknown as Record<string, unknown>;
  const timings: Array<{ at: number; took: number }> = [];
  w.__frames = timings;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    raf((at) => {
      const start = performance.now();
      callback(at);
      timings.push({ at, took: performance.now() - start });
    });
  const utf8 = (text: string) => {
    let bytes = 0;
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      bytes += unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xd800 && unit < 0xe000) ? 2 : 3;
    }
    return bytes;
  };
  // Elements made for output: once the pane is full, its new chunks are the ones the cut took out.
  w.__spans = 0;
  const create = Document.prototype.createElement;
  Document.prototype.createElement = function (this: Document, tag: string, options?: ElementCreationOptions) {
    if (tag.toLowerCase() === "span") (w.__spans as number)++;
    return create.call(this, tag, options);
  } as typeof Document.prototype.createElement;
  let batch = 0;
  let run: { next: number; waitingFor: number; stopped: boolean } | null = null;
  w.__printed = 0;
  const send = (events: Array<[string, unknown]>) => {
    const number = ++batch;
    setTimeout(() => {
      for (const [name, payload] of events) window.dispatchEvent(new CustomEvent("vexlor-shell-event", { detail: { name, payload, batch: number } }));
    }, 0);
    return number;
  };
  const lineOf = (printer: Printer, i: number) =>
    printer.lines === "numbered"
      ? `${i} 行目…\n`
      : printer.lines === "same"
        ? "むげん\n"
        : printer.lines === "given"
          ? printer.given!
          : `${String.fromCharCode(96 + i).repeat(printer.long ?? 1)}\n`;
  let pending = "";
  const nextEvent = (printer: Printer): string => {
    if (!run) return "";
    if (printer.eventChars) {
      while (pending.length < printer.eventChars && run.next <= printer.count) pending += lineOf(printer, run.next++);
      const text = pending.slice(0, printer.eventChars);
      pending = pending.slice(text.length);
      return text;
    }
    let text = "";
    for (let bytes = 0; bytes < 16384 && run.next <= printer.count; run.next++) {
      const line = lineOf(printer, run.next);
      text += line;
      bytes += utf8(line);
    }
    return text;
  };
  const printMore = () => {
    const printer = w.__printer as Printer;
    if (!run || run.stopped) return;
    const events: Array<[string, unknown]> = [];
    for (let bytes = 0; bytes < 32768; ) {
      const text = nextEvent(printer);
      if (!text) break;
      events.push(["vexlor://output", { runId: 1, text }]);
      bytes += utf8(text);
      (w.__printed as number) += utf8(text);
    }
    if (run.next > printer.count && !pending) {
      events.push(["vexlor://finished", { runId: 1, ok: true, stopped: false }]);
      run = null;
    }
    const number = send(events);
    if (run) run.waitingFor = number;
  };
  w.vexlorShellRequest = async (op: string, args: Record<string, unknown>) => {
    if (op === "events.taken") {
      if (run && typeof args.batch === "number" && args.batch >= run.waitingFor) setTimeout(printMore, 0);
      return null;
    }
    if (op !== "invoke") return null;
    switch (args.command) {
      case "check_code":
      case "builtins":
      case "keywords":
        return [];
      case "run_code":
        run = { next: 1, waitingFor: 0, stopped: false };
        setTimeout(printMore, 0);
        return 1;
      case "stop_code":
        if (run) {
          run.stopped = true;
          run = null;
          send([["vexlor://finished", { runId: 1, ok: true, stopped: true }]]);
        }
        return null;
      default:
        return null;
    }
  };
}

async function openPage(uiLang: "ja" | "en"): Promise<{ page: Page; problems: string[] }> {
  const page = await served.browser.newPage({ viewport: { width: 1280, height: 820 } });
  const problems = await watchProblems(page);
  await page.addInitScript(standIn, [SETTINGS_KEY, JSON.stringify({ welcomed: true, uiLang })] as const);
  await page.goto(served.base);
  await page.locator(".cm-content").waitFor();
  return { page, problems };
}

async function startPrinter(page: Page, printer: Printer): Promise<void> {
  await page.evaluate((p) => {
    (window as unknown as Record<string, unknown>).__printer = p;
  }, printer);
  await setEditorText(page, "ずっと くりかえす\n  「むげん」と表示\nおわり\n");
  await page.locator("#btn-run").click();
}

test("100,000 printed lines: the pane shows whole lines after a notice of how many it does not show", { skip }, async () => {
  const ja = { lang: "ja", notice: /^― ここより前の ([\d,]+) 行は表示していません ―$/, end: "― おわり ―" } as const;
  const en = { lang: "en", notice: /^— ([\d,]+) earlier lines are not shown —$/, end: "— end —" } as const;
  // Output events of whole lines, and events cut inside lines (as a long write is): a line that goes on
  // in the next event is still one line.
  const cases = [
    { ...ja, eventChars: undefined },
    { ...en, eventChars: 10_007 },
  ];
  for (const c of cases) {
    const { page, problems } = await openPage(c.lang);
    await startPrinter(page, { lines: "numbered", count: 100_000, eventChars: c.eventChars });
    await page.locator("#output .out-end").waitFor({ timeout: 60_000 });
    const notice = (await page.locator("#output > :first-child.out-cut").textContent()) ?? "";
    const hidden = Number(c.notice.exec(notice)?.[1]?.replaceAll(",", ""));
    assert.ok(hidden > 0, `${c.lang}, events of ${c.eventChars ?? "whole lines"}: notice ${JSON.stringify(notice)}`);
    const shown = await page.locator("#output").evaluate((o) => Array.from(o.children, (e) => (e.classList.contains("out-cut") ? "" : e.textContent)).join(""));
    assert.ok(shown.length <= 400_000, `${c.lang}, events of ${c.eventChars ?? "whole lines"}: the pane holds ${shown.length} characters`);
    const lines = shown.split("\n");
    assert.equal(lines.pop(), c.end);
    assert.equal(hidden + lines.length, 100_000, `${c.lang}, events of ${c.eventChars ?? "whole lines"}: ${hidden} hidden and ${lines.length} shown`);
    lines.forEach((line, i) => {
      if (line !== `${hidden + i + 1} 行目…`) assert.fail(`${c.lang}, events of ${c.eventChars ?? "whole lines"}: line ${i} of the pane is ${JSON.stringify(line)}`);
    });
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("lines longer than the pane: it keeps the end of the last one and says how much of it is not shown", { skip }, async () => {
  // Output events as a long write sends them (cut anywhere) and as a long print of whole lines does.
  for (const eventChars of [16_384, 500_000]) {
    const { page, problems } = await openPage("ja");
    await startPrinter(page, { lines: "long", count: 3, long: 1_000_000, eventChars });
    await page.locator("#output .out-end").waitFor({ timeout: 60_000 });
    const notice = (await page.locator("#output > :first-child.out-cut").textContent()) ?? "";
    const match = /^― ここより前の 2 行と、次の行の最初の ([\d,]+) 文字は表示していません ―$/.exec(notice);
    assert.ok(match, `${eventChars}: notice ${JSON.stringify(notice)}`);
    const shown = await page.locator("#output").evaluate((o) => Array.from(o.children, (e) => (e.classList.contains("out-cut") ? "" : e.textContent)).join(""));
    const kept = shown.length - "\n― おわり ―".length;
    assert.equal(shown, `${"c".repeat(kept)}\n― おわり ―`, `${eventChars}: the end of the last line`);
    assert.equal(Number(match[1]!.replaceAll(",", "")) + kept, 1_000_000, `${eventChars}: hidden and shown make the line`);
    assert.ok(kept >= 200_000 && shown.length <= 400_000, `${eventChars}: ${kept} characters kept`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("one line of 3,000,000 characters is laid out in pieces, so that an append lays out no more than the last", { skip }, async () => {
  // Joined with every piece that came, the open line was laid out again whole at each frame: a line
  // of 3,000,000 characters took minutes in the window, where as many in short lines took seconds.
  for (const eventChars of [16_384, 500_000]) {
    const { page, problems } = await openPage("en");
    await startPrinter(page, { lines: "long", count: 1, long: 3_000_000, eventChars });
    const longest = await page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          let most = 0;
          const look = () => {
            for (const chunk of document.querySelectorAll("#output > .out-text")) most = Math.max(most, chunk.textContent!.length);
            if (document.querySelector("#output .out-end")) resolve(most);
            else requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        }),
    );
    assert.ok(longest <= 8192, `events of ${eventChars}: a block of ${longest} characters`);
    const notice = (await page.locator("#output > :first-child.out-cut").textContent()) ?? "";
    const hidden = Number(/^— the first ([\d,]+) characters of the next line are not shown —$/.exec(notice)?.[1]?.replaceAll(",", ""));
    const shown = await page.locator("#output").evaluate((o) => Array.from(o.querySelectorAll(".out-text"), (e) => e.textContent).join(""));
    assert.equal(shown, `${"a".repeat(shown.length - 1)}\n`, `events of ${eventChars}: the end of the line`);
    assert.equal(hidden + shown.length - 1, 3_000_000, `events of ${eventChars}: ${notice} and ${shown.length - 1} shown make the line`);
    assert.ok(shown.length - 1 >= 200_000 && shown.length <= 400_000, `events of ${eventChars}: ${shown.length - 1} characters kept`);
    // Copied, the pieces make one line again, as printed.
    const copied = await page.evaluate(() => {
      const chunks = document.querySelectorAll("#output > .out-text");
      const range = document.createRange();
      range.setStartBefore(chunks[0]!);
      range.setEndAfter(chunks[chunks.length - 1]!);
      document.getSelection()!.removeAllRanges();
      document.getSelection()!.addRange(range);
      const copy = new ClipboardEvent("copy", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
      document.getElementById("output")!.dispatchEvent(copy);
      return copy.clipboardData!.getData("text/plain");
    });
    assert.equal(copied, shown, `events of ${eventChars}: what is copied`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("a line whose emoji falls on the edge of a piece is cut before the emoji, never inside its two units", { skip }, async () => {
  // 8,192 units make a piece of a long line: the emoji (U+1F600, two units) takes its 8,192nd and
  // 8,193rd. The line comes whole, in events that end inside it, and in events that end right before
  // and right after the emoji (the back end never cuts an event inside a character).
  const line = `${"a".repeat(8191)}😀${"b".repeat(20)}\n`;
  for (const eventChars of [undefined, 5000, 8191, 8193]) {
    const { page, problems } = await openPage("en");
    await startPrinter(page, { lines: "given", given: line, count: 3, eventChars });
    await page.locator("#output .out-end").waitFor();
    const chunks = await page.locator("#output > .out-text").evaluateAll((list) => list.map((e) => e.textContent ?? ""));
    const split = chunks.filter((c) => /[\ud800-\udbff]$|^[\udc00-\udfff]/.test(c));
    assert.deepEqual(split.map((c) => JSON.stringify(c.slice(-2)) + "…" + JSON.stringify(c.slice(0, 2))), [], `events of ${eventChars ?? "whole lines"}: pieces cut inside the emoji`);
    assert.equal(chunks.join(""), line.repeat(3), `events of ${eventChars ?? "whole lines"}: the lines as printed`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("a line longer than a piece shows as one line, wrapped as the pane wraps it, and Select all copies it as printed", { skip }, async () => {
  // Pieces of 8,192 units: "MA" ends the first piece and "RK" starts the second, "PO" ends the second
  // and "ST" starts the third; the second is Japanese (wider characters). The pane's rows must run on
  // over each edge as over any other place of the line: the character after an edge stands right after
  // the one before it on the same row, or starts the next row where that row is full.
  const line = `${"x".repeat(8190)}MARK${"日本語".repeat(2729)}日POST${"y".repeat(3000)}`;
  /**
   * The character at `at` units into the line, and the one before it, as the screen shows them
   * (`scroll`: once the first is scrolled into the middle of the pane).
   */
  const shown = (at: number, scroll: boolean) =>
    page.evaluate(
      ([at, scroll]) => {
        const chunks = Array.from(document.querySelectorAll<HTMLElement>("#output > .out-text"));
        const boxOf = (unit: number) => {
          let rest = unit;
          for (const chunk of chunks) {
            const text = chunk.firstChild as Text;
            if (rest < text.length) {
              const range = document.createRange();
              range.setStart(text, rest);
              range.setEnd(text, rest + 1);
              return range.getBoundingClientRect();
            }
            rest -= text.length;
          }
          throw new Error(`no unit ${unit}`);
        };
        const out = document.getElementById("output")!;
        if (scroll) out.scrollTop += boxOf(at).top - out.getBoundingClientRect().top - out.clientHeight / 2;
        const before = boxOf(at - 1);
        const after = boxOf(at);
        const style = getComputedStyle(out);
        const left = out.getBoundingClientRect().left + parseFloat(style.paddingLeft);
        const right = left + out.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return { before: { top: before.top, right: before.right }, after: { top: after.top, left: after.left, width: after.width }, left, right, pieces: chunks.length };
      },
      [at, scroll] as const,
    );
  const runsOn = (box: Awaited<ReturnType<typeof shown>>) => {
    const sameRow = Math.abs(box.after.top - box.before.top) < 1 && Math.abs(box.after.left - box.before.right) < 1;
    const rowFull = box.after.top > box.before.top && Math.abs(box.after.left - box.left) < 1 && box.before.right + box.after.width > box.right - 1;
    return sameRow || rowFull;
  };
  const { page, problems } = await openPage("en");
  await startPrinter(page, { lines: "given", given: `${line}\n`, count: 1 });
  await page.locator("#output .out-end").waitFor();
  // The pane as printed: the start of the line in view too (each piece is laid out once it is seen).
  for (const [edge, pair] of [
    [8192, "MA|RK"],
    [16384, "PO|ST"],
  ] as const) {
    // Placed once the piece before has been laid out in view, a frame or two after the scroll.
    let box = await shown(edge, true);
    for (let frame = 0; frame < 100 && !runsOn(box); frame++) {
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      box = await shown(edge, false);
    }
    assert.ok(runsOn(box), `${pair} at unit ${edge} (${box.pieces} pieces): ${JSON.stringify(box)}`);
  }
  // Select all in the pane, then copy, with the keys: what the program printed, and nothing else.
  await page.evaluate(() => {
    const w = window as unknown as { __copied: string | null };
    w.__copied = null;
    window.addEventListener("copy", (e) => (w.__copied = e.clipboardData?.getData("text/plain") ?? null));
  });
  await page.locator("#output").focus();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Control+C");
  const copied = await page.evaluate(() => (window as unknown as { __copied: string | null }).__copied);
  assert.equal(copied, `${line}\n`, "what Select all and Copy give");
  assert.deepEqual(problems, []);
  await page.close();
});

test("while a fast printer runs, the lines in view at the pane's end are drawn at once, not once the engine has seen them", { skip }, async () => {
  // A chunk that is laid out only once the engine has seen it in view (content-visibility: auto) is
  // blank in WebKit for the frame in which it came: a pane following a flood would never show a line.
  const { page, problems } = await openPage("ja");
  await startPrinter(page, { lines: "numbered", count: Infinity });
  await page.locator("#output > .out-cut").waitFor({ timeout: 60_000 });
  for (let frame = 0; frame < 20; frame++) {
    const unseen = await page.evaluate(
      () =>
        new Promise<string[]>((resolve) =>
          // After a frame's drawing and the scroll to the end that follows its layout.
          requestAnimationFrame(() =>
            setTimeout(() => {
              const out = document.getElementById("output")!;
              const view = out.getBoundingClientRect();
              const inView = Array.from(out.querySelectorAll<HTMLElement>(".out-text")).filter((chunk) => {
                const box = chunk.getBoundingClientRect();
                return box.bottom > view.top && box.top < view.bottom;
              });
              resolve(inView.filter((chunk) => getComputedStyle(chunk).contentVisibility !== "visible").map((chunk) => chunk.textContent!.split("\n")[0]!));
            }, 0),
          ),
        ),
    );
    assert.deepEqual(unseen, [], `frame ${frame}: chunks in view that wait to be seen`);
  }
  await page.locator("#btn-stop").click();
  await page.locator("#output .out-end.is-stopped").waitFor();
  assert.deepEqual(problems, []);
  await page.close();
});

test("a full pane puts new output into the chunks it cut, not into new elements", { skip }, async () => {
  // Every chunk a flood made and the cut took out stayed in WebKit's memory for long: 75 MB a minute
  // of numbered lines, more of short ones (a chunk holds at most 200 lines).
  for (const lines of ["numbered", "same"] as const) {
    const { page, problems } = await openPage("ja");
    await startPrinter(page, { lines, count: Infinity });
    await page.locator("#output > .out-cut").waitFor({ timeout: 60_000 });
    const counts = () =>
      page.evaluate(() => {
        const w = window as unknown as { __spans: number; __printed: number };
        return { spans: w.__spans, printed: w.__printed, chunks: document.querySelectorAll("#output > .out-text").length };
      });
    const before = await counts();
    // Some cuts' worth: each takes out 120,000 characters or more.
    await page.waitForFunction((from) => (window as unknown as { __printed: number }).__printed > from + 1_000_000, before.printed, { timeout: 60_000 });
    const after = await counts();
    const made = after.spans - before.spans;
    assert.ok(made < before.chunks / 10, `${lines}: ${made} new elements, the pane holding ${before.chunks} chunks`);
    await page.locator("#btn-stop").click();
    await page.locator("#output .out-end.is-stopped").waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("measured: one append to a full pane and the frames drawn while a fast printer runs", { skip }, async () => {
  const { page, problems } = await openPage("ja");
  await startPrinter(page, { lines: "same", count: Infinity });
  // Full: the pane has been cut at least once.
  await page.locator("#output > .out-cut").waitFor({ timeout: 60_000 });
  const measured = await page.evaluate(async () => {
    const w = window as unknown as { __frames: Array<{ at: number; took: number }>; __printed: number };
    w.__frames.length = 0;
    const printedBefore = w.__printed;
    const start = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const seconds = (performance.now() - start) / 1000;
    // The callbacks of one frame share its time stamp; a frame's script is their sum.
    const frames = new Map<number, number>();
    for (const { at, took } of w.__frames) frames.set(at, (frames.get(at) ?? 0) + took);
    const scripts = [...frames.values()].sort((a, b) => a - b);
    const pick = (q: number) => scripts[Math.min(scripts.length - 1, Math.floor(q * scripts.length))] ?? 0;
    return { fps: frames.size / seconds, median: pick(0.5), p95: pick(0.95), bytesPerSecond: (w.__printed - printedBefore) / seconds, chars: document.getElementById("output")?.textContent?.length ?? 0 };
  });
  console.log(
    `full pane (${measured.chars} characters): one append (a frame's drawing) takes ${measured.median.toFixed(1)} ms, ` +
      `${measured.p95.toFixed(1)} ms at the 95th percentile (goal < 16 ms); ${measured.fps.toFixed(1)} frames/s (goal >= 20); ` +
      `${(measured.bytesPerSecond / 1024).toFixed(0)} KiB/s of output drawn`,
  );
  assert.ok(measured.fps > 0);
  await page.locator("#btn-stop").click();
  await page.locator("#output .out-end.is-stopped").waitFor();
  assert.deepEqual(problems, []);
  await page.close();
});
