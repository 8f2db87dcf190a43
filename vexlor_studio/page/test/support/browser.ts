// The built page in headless Chromium: built once into a temporary folder, served from a loopback
// server under the policy the window enforces, with every script failure and policy violation of a
// page collected.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";

export const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
/** Why the browser tests cannot run here, or false when they can. */
export const noChromium: string | false = existsSync(CHROMIUM) ? false : `no Chromium at ${CHROMIUM}`;

/** What the window will enforce: nothing inline, no eval, nothing remote; CodeMirror injects styles. */
const CSP = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
const TYPES: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

export interface ServedPage {
  /** The page's address on the loopback server. */
  base: string;
  browser: Browser;
  close(): Promise<void>;
}

/** Builds the page (run from the page's folder), serves it and starts the browser. */
export async function serveBuiltPage(): Promise<ServedPage> {
  const dist = mkdtempSync(path.join(tmpdir(), "vexlor-page-"));
  execFileSync(process.execPath, ["tools/build.mjs", "--out", dist]);
  const server = http.createServer((req, res) => {
    const name = new URL(req.url ?? "/", "http://x").pathname.replace(/^\/$/, "/index.html");
    const file = path.join(dist, path.normalize(name));
    if (!file.startsWith(dist) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": `${TYPES[path.extname(file)] ?? "application/octet-stream"}; charset=utf-8`, "content-security-policy": CSP });
    res.end(readFileSync(file));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true });
  return {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}/`,
    browser,
    async close() {
      await browser.close();
      server.close();
      rmSync(dist, { recursive: true, force: true });
    },
  };
}

/** Collects what must never happen on a page: script errors, errors on the console, policy violations. */
export async function watchProblems(page: Page): Promise<string[]> {
  const problems: string[] = [];
  page.on("pageerror", (e) => problems.push(`error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => console.error(`csp: ${e.violatedDirective}`));
  });
  return problems;
}

/** The editor's text as shown, line by line. */
export const editorText = (page: Page) => page.locator(".cm-content").evaluate((el) => Array.from(el.querySelectorAll(".cm-line"), (l) => l.textContent).join("\n"));

/** Replaces the document as a user would: select all, then type the text in one input (or delete). */
export async function setEditorText(page: Page, text: string): Promise<void> {
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+A");
  // Inserting nothing does not reliably replace the selection; deleting it does.
  if (text === "") await page.keyboard.press("Delete");
  else await page.keyboard.insertText(text);
}

/**
 * Waits until completion has settled after the last key: no query due, an open list already taking
 * keys (CodeMirror leaves them to the text for a moment after the list opens), and no input method
 * that would take an Enter (it does for a moment after its composition ends). Says whether a list is open.
 */
export async function completionSettled(page: Page): Promise<boolean> {
  const settled = page.locator('.cm-editor[data-completion="open"], .cm-editor[data-completion="closed"]');
  await settled.waitFor();
  return (await settled.getAttribute("data-completion")) === "open";
}

/**
 * Lines that beginners end with Enter while a list is open, or might be: typed key by key, each
 * finished with Enter once completion has settled (a list open for as long as a slow typist leaves it),
 * Enter must start a new line and complete nothing. `lists` says, line by line, whether a list is open
 * before Enter (with the back end's word lists; `offlineLists`, where they differ, with the page's own).
 */
export const TYPED_LINES: Array<{ name: string; lines: string[]; lists: boolean[]; offlineLists?: boolean[]; expected: string }> = [
  { name: "a number", lines: ["n = 1"], lists: [false], expected: "n = 1\n" },
  { name: "numbers on names with digits", lines: ["n1 = 1", "n2 = 1", "n3 = 1"], lists: [false, false, false], expected: "n1 = 1\nn2 = 1\nn3 = 1\n" },
  { name: "a number after a text, then a loop", lines: ['x = "a" + 1', "repeat 3"], lists: [false, false], expected: 'x = "a" + 1\nrepeat 3\n  ' },
  { name: "a wait", lines: ["wait 1"], lists: [false], expected: "wait 1\n" },
  { name: "a name not typed in full", lines: ["b = a"], lists: [true], expected: "b = a\n" },
  { name: "a command's argument begun", lines: ["say b"], lists: [true], expected: "say b\n" },
  { name: "another argument begun", lines: ["say n"], lists: [true], expected: "say n\n" },
  { name: "a Japanese name begun", lines: ["き = か"], lists: [true], expected: "き = か\n" },
  { name: "a Japanese name given a number", lines: ["合計 = 1"], lists: [false], expected: "合計 = 1\n" },
  { name: "a word typed in full", lines: ["おわり"], lists: [true], expected: "おわり\n" },
  // A longer option holds the word typed: taking it swallowed the Enter, and the end went onto the body's line.
  {
    name: "a block's end after a word that a longer option holds",
    lines: ["for each item in items", "say item", "end"],
    lists: [false, true, true],
    // The offline word lists have no "remove item".
    offlineLists: [false, false, true],
    expected: "for each item in items\n  say item\nend\n",
  },
  // The text's closing mark came with its opening one: Enter goes before it.
  { name: "a word inside a text", lines: ['say "This is a line of'], lists: [false], expected: 'say "This is a line of\n"' },
];

/** Types `lines` key by key, each followed by Enter once completion has settled; the editor's text after, and whether a list was open before each Enter. */
export async function typeLines(page: Page, lines: readonly string[]): Promise<{ text: string; lists: boolean[] }> {
  const lists: boolean[] = [];
  for (const line of lines) {
    await page.keyboard.type(line);
    lists.push(await completionSettled(page));
    await page.keyboard.press("Enter");
  }
  return { text: await editorText(page), lists };
}
