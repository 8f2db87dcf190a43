// What must never lose a beginner's work, with the real back end: every way to replace the document or
// close the window asks about unsaved changes first, and keeps them unless they were saved or let go;
// and the questions are never lost under another dialog.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { editorText, setEditorText } from "../test/support/browser.js";
import type { Studio } from "./harness.js";
import { chooseMenu, done, openThroughDialog, skip, studio } from "./steps.js";

const DRAFT = "「まだ保存していない」と表示\n";

const title = (page: Page) => page.evaluate(() => document.title);

/** The unsaved-changes question is shown (a flow that replaces the document without asking fails here). */
async function asked(page: Page): Promise<void> {
  await page.locator(".unsaved-dialog").waitFor({ timeout: 10_000 });
}

/** A new, untitled document with unsaved changes: saving it asks for a path. */
async function unsavedDraft(s: Studio): Promise<void> {
  await s.page.locator("#btn-new").click();
  if (await s.page.locator(".unsaved-dialog").count()) await s.page.locator("#unsaved-discard").click();
  await s.page.waitForFunction(() => document.title === "名前なし - Vexlor Studio");
  await setEditorText(s.page, DRAFT);
  await s.page.waitForFunction(() => document.title === "● 名前なし - Vexlor Studio");
}

test("every way to another document, and closing the window, asks about unsaved changes first; Cancel and a cancelled save keep them", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const file = s.writeFile("ほか.vx", "「ほか」と表示\n");
  // Once opened, the file is in the recent list.
  await openThroughDialog(s, file);
  const opened = async () => page.waitForFunction(() => document.title === "ほか.vx - Vexlor Studio");
  const ways: Array<{ name: string; go(): Promise<void>; before?(): void; after(): Promise<void> }> = [
    { name: "New", go: () => page.locator("#btn-new").click(), after: () => page.waitForFunction(() => document.title === "名前なし - Vexlor Studio").then(() => undefined) },
    { name: "Ctrl+N", go: () => page.keyboard.press("Control+N"), after: () => page.waitForFunction(() => document.title === "名前なし - Vexlor Studio").then(() => undefined) },
    { name: "Open", go: () => page.locator("#btn-open").click(), before: () => s.answer("dialog.open", file), after: () => opened().then(() => undefined) },
    { name: "Ctrl+O", go: () => page.keyboard.press("Control+O"), before: () => s.answer("dialog.open", file), after: () => opened().then(() => undefined) },
    { name: "Open Recent", go: () => chooseMenu(page, "#btn-open-menu", "#menu-recent .recent-item >> nth=0"), after: () => opened().then(() => undefined) },
    { name: "a sample", go: () => chooseMenu(page, "#btn-samples", ".sample-item >> nth=0"), after: () => page.waitForFunction(() => document.title === "あいさつ - Vexlor Studio").then(() => undefined) },
    { name: "closing the window", go: () => s.requestClose(), after: async () => assert.equal(s.windowClosed, true) },
  ];
  for (const way of ways) {
    await unsavedDraft(s);
    const requestsBefore = s.requests.filter((r) => r.op === "dialog.open" || r.op === "file.read").length;
    const stays = async (what: string) => {
      await s.settle();
      assert.equal(await editorText(page), DRAFT, `${way.name}, ${what}: the changes are kept`);
      assert.equal(await title(page), "● 名前なし - Vexlor Studio", `${way.name}, ${what}: still unsaved`);
      assert.equal(s.requests.filter((r) => r.op === "dialog.open" || r.op === "file.read").length, requestsBefore, `${way.name}, ${what}: nothing was opened`);
      assert.equal(s.windowClosed, false, `${way.name}, ${what}: the window stays`);
    };

    await way.go();
    await asked(page);
    await page.locator("#unsaved-cancel").click();
    await stays("Cancel");

    // Save, then the save dialog is cancelled: nothing was saved, so nothing may go on.
    s.answer("dialog.save", null);
    const saveDialogs = s.requests.filter((r) => r.op === "dialog.save").length;
    await way.go();
    await asked(page);
    await page.locator("#unsaved-save").click();
    await stays("a cancelled save");
    assert.equal(s.requests.filter((r) => r.op === "dialog.save").length, saveDialogs + 1, `${way.name}: Save asked where to save`);

    way.before?.();
    await way.go();
    await asked(page);
    await page.locator("#unsaved-discard").click();
    await way.after();
    await s.settle();
  }
  await done(s);
});

test("a question is never lost under another dialog: a build that ends while it is asked shows its result after it", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await openThroughDialog(s, s.writeFile("game.vx", 'say "hi"\n'));
  s.answer("dialog.save", path.join(s.dir, "game.exe"));
  const build = s.hold("build_exe");
  await page.locator("#btn-build").click();
  await build.reached;
  await setEditorText(page, 'say "changed"\n');
  await page.locator("#btn-new").click();
  await asked(page);
  build.release();
  await s.settle();
  assert.equal(await page.locator(".unsaved-dialog").count(), 1, "the question is still there");
  assert.equal(await page.locator(".result-dialog").count(), 0, "the result waits for the answer");
  await page.locator("#unsaved-cancel").click();
  await page.locator(".result-dialog").waitFor();
  await page.locator("#btn-result-close").click();
  // The next click on New is answered.
  await page.locator("#btn-new").click();
  await asked(page);
  await page.locator("#unsaved-discard").click();
  await page.waitForFunction(() => document.title === "名前なし - Vexlor Studio");

  // Asked while the welcome tour shows, the question comes first and the tour comes back where it was.
  await setEditorText(page, 'say "again"\n');
  await page.locator("#btn-help").click();
  await page.locator("#welcome-next").click();
  await s.requestClose();
  await asked(page);
  await page.locator("#unsaved-cancel").click();
  await page.locator(".welcome-dialog").waitFor();
  assert.equal(await page.locator(".welcome-dots .dot").nth(1).evaluate((d) => d.classList.contains("is-on")), true, "the tour is on its second step");
  await done(s);
});
