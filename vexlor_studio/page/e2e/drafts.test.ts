// Unsaved work of any length: a program of about four million characters is kept through a crash on
// the desktop (the back end keeps each window's draft in a file of its own), each draft after the
// first giving the back end only what changed; and in a browser, whose local storage holds a few
// million characters, a larger one is said not to be kept while the settings are stored as always.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "../test/support/limited.js";
import { draftsHome, started } from "./harness.js";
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

test("a large file's drafts after the first give only what was typed, and a kill once the draft holds it keeps it", { skip }, async () => {
  const home = mkdtempSync(path.join(tmpdir(), "vexlor-e2e-home-"));
  try {
    // About four million characters, in lines of a program.
    const program = Array.from({ length: 100_000 }, (_, i) => `say "line ${i} of a long program"\n`).join("");
    const file = path.join(home, "long.vx");
    writeFileSync(file, program);
    let s = await studio({ home, startupFile: file });
    await s.page.waitForFunction(() => document.title === "long.vx - Vexlor Studio");
    // The window's document crosses to the back end once, as it opens.
    await s.untilCommands("draft_save", 1);
    await s.settle();
    const before = s.commands.filter((c) => c.command === "draft_save").length;
    await s.page.locator(".cm-content").click();
    await s.page.keyboard.press("Control+End");
    // As a person types: a key every 100 ms.
    await s.page.keyboard.type("# kept through a kill", { delay: 100 });
    await draftKept(home, "# kept through a kill");
    const sent = s.commands.filter((c) => c.command === "draft_save").slice(before);
    const sizes = sent.map((c) => JSON.stringify(c.args).length);
    assert.ok(sent.length > 0 && sizes.every((size) => size < 4096), `the drafts after the first carry ${sizes.join(", ")} characters`);
    // What the back end wrote is the whole program with the line typed.
    const folder = path.join(draftsHome(home), "vexlor-studio", "drafts");
    const records = readdirSync(folder).filter((f) => f.endsWith(".json")).map((f) => JSON.parse(readFileSync(path.join(folder, f), "utf8")));
    assert.deepEqual(records.map((r) => r.text === `${program}# kept through a kill`), [true]);
    await endWithoutAsking(s);

    // Started again with the file: the line is offered, and shows at the program's end.
    s = await studio({ home, startupFile: file });
    await s.page.locator(".kept-draft-dialog").waitFor();
    await s.page.locator("#kept-draft-restore").click();
    await s.page.waitForFunction(() => document.title === "● long.vx - Vexlor Studio");
    await s.page.locator(".cm-content").click();
    await s.page.keyboard.press("Control+End");
    await s.page.locator(".cm-line", { hasText: "# kept through a kill" }).waitFor();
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

