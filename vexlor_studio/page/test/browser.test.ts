// The built page in a real browser (Chromium, headless) under a strict Content-Security-Policy, with
// the offline back end: the editor as a user meets it, and input-method composition.
import assert from "node:assert/strict";
import { after, before, test } from "./support/limited.js";
import type { Page } from "playwright-core";
import {
  TYPED_LINES,
  completionSettled,
  editorText as doc,
  noChromium as skip,
  serveBuiltPage,
  setEditorText as setDoc,
  typeLines,
  watchProblems,
  type ServedPage,
} from "./support/browser.js";

let served: ServedPage;

before(async () => {
  if (!skip) served = await serveBuiltPage();
});

after(async () => {
  await served?.close();
});

/** A fresh page at its first start, past the welcome tour; failures of scripts and policy violations are collected. */
async function openPage(): Promise<{ page: Page; problems: string[] }> {
  const page = await served.browser.newPage();
  const problems = await watchProblems(page);
  await page.goto(served.base);
  await page.locator(".cm-content").waitFor();
  await page.locator("#welcome-skip").click();
  return { page, problems };
}

async function compose(page: Page, type: "compositionstart" | "compositionend"): Promise<void> {
  await page.locator(".cm-content").evaluate((el, eventType) => {
    el.dispatchEvent(new CompositionEvent(eventType, { data: "", bubbles: true }));
  }, type);
}

/** Waits until the marks are those of the current document. */
async function linted(page: Page): Promise<void> {
  await page.locator('.cm-editor[data-lint="done"]').waitFor();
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
  await linted(page);
  const marks = page.locator(".cm-lintRange-error");
  assert.deepEqual(await marks.allTextContents(), ["「"]);
  assert.match((await page.locator("#sb-diag").textContent()) ?? "", /間違いが 1 個あります/);
  assert.deepEqual(problems, []);
  await page.close();
});

test("while an input method composes, no marks are refreshed and Enter does not accept a completion", { skip }, async () => {
  const { page, problems } = await openPage();
  await setDoc(page, "x = 1");
  await linted(page);
  await compose(page, "compositionstart");
  await page.keyboard.insertText("\n「あ");
  await page.locator('.cm-editor[data-lint="held"]').waitFor();
  assert.equal(await page.locator(".cm-lintRange-error").count(), 0, "marked during composition");
  await compose(page, "compositionend");
  await linted(page);
  assert.equal(await page.locator(".cm-lintRange-error").count(), 1);

  // An option chosen in the list (the arrow keys choose; the list opens with none chosen): Enter
  // during composition still leaves it alone.
  await setDoc(page, "表");
  assert.ok(await completionSettled(page), "no list for 表");
  await page.keyboard.press("ArrowDown");
  await page.locator(".cm-tooltip-autocomplete li[aria-selected]").waitFor();
  await compose(page, "compositionstart");
  await page.locator(".cm-content").evaluate((el) => {
    const enter = new KeyboardEvent("keydown", { key: "Enter", code: "Enter", isComposing: true, bubbles: true, cancelable: true });
    Object.defineProperty(enter, "keyCode", { get: () => 229 });
    el.dispatchEvent(enter);
  });
  await compose(page, "compositionend");
  assert.ok(!(await doc(page)).includes("表示"), "the completion was accepted during composition");

  // Without composition Enter takes the chosen option.
  await setDoc(page, "表");
  assert.ok(await completionSettled(page), "no list for 表");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  assert.equal(await doc(page), "表示");
  assert.deepEqual(problems, []);
  await page.close();
});

test("Enter at the end of a line starts a new line and changes nothing typed, with or without a list", { skip }, async () => {
  const { page, problems } = await openPage();
  for (const c of TYPED_LINES) {
    await setDoc(page, "");
    const { text, lists } = await typeLines(page, c.lines);
    assert.equal(text, c.expected, c.name);
    assert.deepEqual(lists, c.offlineLists ?? c.lists, `${c.name}: lists open before Enter`);
  }
  // An option chosen with the arrow keys is what Enter takes.
  await setDoc(page, "");
  await page.keyboard.type("b = a");
  assert.ok(await completionSettled(page));
  await page.keyboard.press("ArrowDown");
  const chosen = await page.locator(".cm-tooltip-autocomplete li[aria-selected] .cm-completionLabel").textContent();
  await page.keyboard.press("Enter");
  assert.equal(await doc(page), `b = ${chosen}`);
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
