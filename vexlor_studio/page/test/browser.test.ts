// The built page in a real browser (Chromium, headless) under a strict Content-Security-Policy, with
// the offline back end: the editor as a user meets it, and input-method composition.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { chromium, type Browser, type Page } from "playwright-core";

const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
const skip = existsSync(CHROMIUM) ? false : `no Chromium at ${CHROMIUM}`;
/** What the window will enforce: nothing inline, no eval, nothing remote; CodeMirror injects styles. */
const CSP = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
const TYPES: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

let dist = "";
let server: http.Server;
let browser: Browser;
let base = "";

before(async () => {
  if (skip) return;
  dist = mkdtempSync(path.join(tmpdir(), "vexlor-page-"));
  execFileSync(process.execPath, ["tools/build.mjs", "--out", dist]);
  server = http.createServer((req, res) => {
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
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (dist) rmSync(dist, { recursive: true, force: true });
});

/** A fresh page; failures of scripts and policy violations are collected. */
async function openPage(): Promise<{ page: Page; problems: string[] }> {
  const page = await browser.newPage();
  const problems: string[] = [];
  page.on("pageerror", (e) => problems.push(`error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => console.error(`csp: ${e.violatedDirective}`));
  });
  await page.goto(base);
  await page.locator(".cm-content").waitFor();
  return { page, problems };
}

/** Replaces the document as a user would: select all, then type the text in one input. */
async function setDoc(page: Page, text: string): Promise<void> {
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+A");
  await page.keyboard.insertText(text);
}

const doc = (page: Page) => page.locator(".cm-content").evaluate((el) => Array.from(el.querySelectorAll(".cm-line"), (l) => l.textContent).join("\n"));

async function compose(page: Page, type: "compositionstart" | "compositionend"): Promise<void> {
  await page.locator(".cm-content").dispatchEvent(type, { data: "" });
}

test("the page runs under a strict policy: highlighted first program, offline notice, a run with output", { skip }, async () => {
  const { page, problems } = await openPage();
  assert.equal(await doc(page), "「こんにちは！」と表示\n");
  assert.equal(await page.locator(".cm-content span", { hasText: "表示" }).count(), 1);
  assert.equal(await page.locator("#sb-mode").textContent(), "ブラウザ用の簡易版で動いています（表示・聞く・くりかえす などだけ）");
  await page.locator("#btn-run").click();
  await page.locator("#output .out-end").waitFor();
  assert.equal(await page.locator("#output").textContent(), "こんにちは！\n― おわり ―");
  assert.deepEqual(problems, []);
  await page.close();
});

test("typing 「 closes it; a diagnostic on a line with Japanese and astral characters marks its mark", { skip }, async () => {
  const { page, problems } = await openPage();
  await setDoc(page, "");
  await page.keyboard.type("「");
  assert.equal(await doc(page), "「」");
  await setDoc(page, "x = 1\n𠮷田 = 「こんにちは");
  const mark = page.locator(".cm-lintRange-error");
  await mark.waitFor();
  assert.equal(await mark.textContent(), "「");
  assert.match((await page.locator("#sb-diag").textContent()) ?? "", /間違いが 1 個あります/);
  assert.deepEqual(problems, []);
  await page.close();
});

test("while an input method composes, no marks are refreshed and Enter does not accept a completion", { skip }, async () => {
  const { page, problems } = await openPage();
  await setDoc(page, "x = 1");
  await page.waitForTimeout(800);
  await compose(page, "compositionstart");
  await page.keyboard.insertText("\n「あ");
  await page.waitForTimeout(1200);
  assert.equal(await page.locator(".cm-lintRange-error").count(), 0, "marked during composition");
  await compose(page, "compositionend");
  await page.locator(".cm-lintRange-error").waitFor({ timeout: 3000 });

  await setDoc(page, "表");
  await page.locator(".cm-tooltip-autocomplete").waitFor();
  await compose(page, "compositionstart");
  await page.locator(".cm-content").evaluate((el) => {
    const enter = new KeyboardEvent("keydown", { key: "Enter", code: "Enter", isComposing: true, bubbles: true, cancelable: true });
    Object.defineProperty(enter, "keyCode", { get: () => 229 });
    el.dispatchEvent(enter);
  });
  await compose(page, "compositionend");
  assert.ok(!(await doc(page)).includes("表示"), "the completion was accepted during composition");

  // Without composition the same Enter accepts it.
  await page.waitForTimeout(150);
  await setDoc(page, "表");
  await page.locator(".cm-tooltip-autocomplete").waitFor();
  await page.keyboard.press("Enter");
  assert.equal(await doc(page), "表示");
  assert.deepEqual(problems, []);
  await page.close();
});

test("a run-time error marks its line in the editor, and an edit removes the mark", { skip }, async () => {
  const { page, problems } = await openPage();
  await setDoc(page, "「前」と表示\nx = 1 / 0");
  await page.locator("#btn-run").click();
  const marked = page.locator(".cm-runtime-error-line");
  await marked.waitFor();
  assert.equal(await marked.textContent(), "x = 1 / 0");
  assert.match((await page.locator("#output .out-error").textContent()) ?? "", /0 で割ることはできません。/);
  await page.keyboard.type("1");
  assert.equal(await marked.count(), 0);
  assert.deepEqual(problems, []);
  await page.close();
});
