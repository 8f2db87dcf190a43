// What must never lose a beginner's work, with the real back end: every way to replace the document or
// close the window asks about unsaved changes first, and keeps them unless they were saved or let go; a
// file that is not UTF-8 text is said to be so and is never written over without a question; and the
// questions are never lost under another dialog.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { editorText, setEditorText } from "../test/support/browser.js";
import { started, type Studio } from "./harness.js";
import { chooseMenu, done, openThroughDialog, screenshot, skip, skipOffline, studio, text } from "./steps.js";

/** 「こんにちは」と表示 saved in Shift_JIS: the bytes of a program written with an older editor. */
const SJIS_HELLO = [0x81, 0x75, 0x82, 0xb1, 0x82, 0xf1, 0x82, 0xc9, 0x82, 0xbf, 0x82, 0xcd, 0x81, 0x76, 0x82, 0xc6, 0x95, 0x5c, 0x8e, 0xa6, 0x0a];
/** The same file with an English comment line first: its first byte that is not UTF-8 is on line 2. */
const SJIS_PROGRAM = new Uint8Array([...new TextEncoder().encode("# greeting\n"), ...SJIS_HELLO]);

const DRAFT = "「まだ保存していない」と表示\n";

const title = (page: Page) => page.evaluate(() => document.title);

/** The unsaved-changes question is shown (a flow that replaces the document without asking fails here). */
async function asked(page: Page): Promise<void> {
  await page.locator(".unsaved-dialog").waitFor();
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

test("a file that is not UTF-8 is said to be so on opening, and the first save over it asks; nothing is replaced silently", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const file = s.writeBytes("sjis.vx", SJIS_PROGRAM);
  const original = Buffer.from(SJIS_PROGRAM);
  await openThroughDialog(s, file);
  await page.locator(".not-utf8-notice").waitFor();
  assert.equal(
    await text(page, ".not-utf8-notice .question-text"),
    "「sjis.vx」は UTF-8 のテキストではありません（2 行目から、読めない文字があります）。" +
      "Shift_JIS など、ほかの文字コードで保存されたファイルのようです。読めない文字は � で表示しています。このファイルに上書き保存する前に、確認します。",
  );
  await screenshot(page, "studio-ja-light-not-utf8");
  await page.locator("#not-utf8-ok").click();
  assert.match(await editorText(page), /^# greeting\n\uFFFDu/);
  assert.equal(await text(page, ".file-badge.is-not-utf8"), "UTF-8 ではありません");

  // An edit and Ctrl+S: the question; Cancel writes nothing.
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" ");
  await page.keyboard.press("Control+S");
  await page.locator(".not-utf8-dialog").waitFor();
  assert.equal(
    await text(page, ".not-utf8-question"),
    "「sjis.vx」は UTF-8 のテキストではありません。上書きすると UTF-8 で保存され、読めなかった文字（�）の元の中身は、もう元にもどせません。",
  );
  assert.deepEqual(await page.locator(".not-utf8-dialog button").allTextContents(), ["別のファイルに保存…", "UTF-8 で上書き保存", "キャンセル"]);
  await screenshot(page, "studio-ja-light-not-utf8-save");
  await page.locator("#not-utf8-cancel").click();
  await s.settle();
  assert.deepEqual(s.readBytes(file), original, "Cancel wrote nothing");
  assert.equal(await title(page), "● sjis.vx - Vexlor Studio");

  // Closing the window and answering Save asks the same; Escape there keeps the window and the file.
  await s.requestClose();
  await page.locator("#unsaved-save").click();
  await page.locator(".not-utf8-dialog").waitFor();
  await page.keyboard.press("Escape");
  await s.settle();
  assert.equal(s.windowClosed, false);
  assert.deepEqual(s.readBytes(file), original, "closing wrote nothing");

  // A new file: the save dialog offers another name beside it; the old file stays as it was.
  const copy = path.join(s.dir, "sjis-utf8.vx");
  s.answer("dialog.save", copy);
  await page.keyboard.press("Control+S");
  await page.locator("#not-utf8-new").click();
  await page.waitForFunction(() => document.title === "sjis-utf8.vx - Vexlor Studio");
  assert.equal(s.requests.filter((r) => r.op === "dialog.save").at(-1)?.args.defaultPath, copy);
  assert.match(s.readFile(copy), /^# greeting\n\uFFFDu/);
  assert.deepEqual(s.readBytes(file), original, "the old file stays as it was");
  assert.equal(await page.locator(".file-badge.is-not-utf8").count(), 0);

  // Opened again (from the recent files), and the window restarted with it: the question still comes.
  await chooseMenu(page, "#btn-open-menu", "#menu-recent .recent-item >> nth=1");
  await page.locator("#not-utf8-ok").click();
  await page.waitForFunction(() => document.title === "sjis.vx - Vexlor Studio");
  await s.settle();
  await page.reload();
  await started(page);
  assert.equal(await text(page, ".file-badge.is-not-utf8"), "UTF-8 ではありません");
  await page.keyboard.press("Control+S");
  await page.locator("#not-utf8-overwrite").click();
  await page.waitForFunction(() => document.getElementById("toast")?.textContent === "保存しました：sjis.vx");
  assert.match(s.readFile(file), /^# greeting\n\uFFFDu/);
  assert.equal(await page.locator(".file-badge.is-not-utf8").count(), 0);
  // Now UTF-8: the next save asks nothing.
  await page.locator(".cm-content").click();
  await page.keyboard.type("x");
  await page.keyboard.press("Control+S");
  await page.waitForFunction(() => document.title === "sjis.vx - Vexlor Studio");
  assert.equal(await page.locator(".not-utf8-dialog").count(), 0);
  await done(s);
});

test("in English: the file that is not UTF-8 and the question before saving over it", { skip }, async () => {
  const s = await studio({ settings: { uiLang: "en" } });
  const { page } = s;
  const file = s.writeBytes("old.vx", new Uint8Array(SJIS_HELLO));
  await openThroughDialog(s, file);
  assert.equal(
    await text(page, ".not-utf8-notice .question-text"),
    '"old.vx" is not UTF-8 text (there are unreadable characters from line 1 on). ' +
      "It was probably saved in another encoding, such as Shift_JIS. Unreadable characters are shown as �. You will be asked before this file is saved over.",
  );
  await page.keyboard.press("Escape");
  assert.equal(await text(page, ".file-badge.is-not-utf8"), "Not UTF-8");
  await page.locator(".cm-content").click();
  await page.keyboard.type(" ");
  await page.keyboard.press("Control+S");
  await page.locator(".not-utf8-dialog").waitFor();
  assert.deepEqual(await page.locator(".not-utf8-dialog button").allTextContents(), ["Save as a new file…", "Save over as UTF-8", "Cancel"]);
  await screenshot(page, "studio-en-light-not-utf8-save");
  await page.locator("#not-utf8-cancel").click();
  await s.settle();
  assert.deepEqual(s.readBytes(file), Buffer.from(SJIS_HELLO));
  await done(s);
});

test("in a plain browser, a file that is not UTF-8 is said to be so on opening", { skip: skipOffline }, async () => {
  const s = await studio({ bridge: false });
  const { page } = s;
  const chooser = page.waitForEvent("filechooser");
  await page.locator("#btn-open").click();
  await (await chooser).setFiles({ name: "sjis.vx", mimeType: "text/plain", buffer: Buffer.from(SJIS_PROGRAM) });
  await page.locator(".not-utf8-notice").waitFor();
  assert.match((await text(page, ".not-utf8-notice .question-text")) ?? "", /^「sjis\.vx」は UTF-8 のテキストではありません（2 行目から/);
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
