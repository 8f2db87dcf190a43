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
