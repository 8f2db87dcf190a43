// Unsaved work of any length: a program of about four million characters is kept through a crash on
// the desktop (the back end keeps each window's draft in a file of its own), and in a browser, whose
// local storage holds a few million characters, a larger one is said not to be kept while the
// settings are stored as always.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "../test/support/limited.js";
import { started } from "./harness.js";
import { chooseMenu, done, draftKept, endWithoutAsking, pasteOverAll, skip, skipOffline, studio } from "./steps.js";

const toast = (s: Awaited<ReturnType<typeof studio>>, expected: string) =>
  s.page.waitForFunction((t) => document.getElementById("toast")?.textContent === t, expected);

test("a program of about four million characters is kept through a crash, to its last line", { skip }, async () => {
  const home = mkdtempSync(path.join(tmpdir(), "vexlor-e2e-home-"));
  try {
    let s = await studio({ home });
    await s.page.locator("#btn-new").click();
    const long = `${`# ${"x".repeat(77)}\n`.repeat(50_000)}# end of the long one\n`;
    await pasteOverAll(s.page, long);
    await draftKept(home, "# end of the long one");
    await endWithoutAsking(s);
    s = await studio({ home });
    await s.page.waitForFunction(() => document.title === "● 名前なし - Vexlor Studio");
    await s.page.keyboard.press("Control+End");
    await s.page.waitForFunction(() => document.getElementById("sb-cursor")?.textContent === "50002 行、1 文字目");
    await s.page.keyboard.press("ArrowUp");
    await s.page.locator(".cm-line", { hasText: "# end of the long one" }).waitFor();
    await done(s);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("in a browser, a draft too large for the page's storage is said, and the settings are still stored", { skip: skipOffline }, async () => {
  const s = await studio({ bridge: false });
  const { page } = s;
  // Six million characters: more than the page's storage holds (about five million).
  await pasteOverAll(page, `# ${"x".repeat(97)}\n`.repeat(60_000));
  await toast(s, "このプログラムの変更を、下書きとして残せませんでした。ファイルに保存してください");
  await chooseMenu(page, "#btn-settings", "#btn-font-up");
  await page.reload();
  await started(page);
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--code-size")), "20px");
  await done(s);
});

