// What must never lose a beginner's work, with the real back end: every way to replace the document or
// close the window asks about unsaved changes first, and keeps them unless they were saved or let go; a
// file that is not UTF-8 text is said to be so and is never written over without a question; and the
// questions are never lost under another dialog.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "../test/support/limited.js";
import type { Page } from "playwright-core";
import { editorText, setEditorText } from "../test/support/browser.js";
import { started, type Studio } from "./harness.js";
import { answerable, chooseMenu, done, openThroughDialog, screenshot, skip, skipOffline, studio, text } from "./steps.js";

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
    {
      name: "closing the window",
      go: () => s.requestClose(),
      // The window closes once its draft says what is left (the document as last saved).
      after: async () => {
        await s.untilClosed();
      },
    },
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
  await answerable(page, ".not-utf8-dialog");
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

/** Where each character of `word` is drawn, at its first place in a text of the element `selector`. */
function drawnAt(page: Page, selector: string, word: string) {
  return page.locator(selector).evaluate((root, w) => {
    const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode() as Text | null; node; node = walk.nextNode() as Text | null) {
      const at = node.data.indexOf(w);
      if (at < 0) continue;
      return Array.from(w, (_, i) => {
        const range = document.createRange();
        range.setStart(node!, at + i);
        range.setEnd(node!, at + i + 1);
        const box = range.getBoundingClientRect();
        return { top: Math.round(box.top), left: box.left };
      });
    }
    return [];
  }, word);
}

/** The characters of `word` (in one text of the element) stand on one row, left to right, as a reader reads them. */
async function readsForward(page: Page, selector: string, word: string): Promise<void> {
  const places = await drawnAt(page, selector, word);
  assert.equal(places.length, word.length, `${selector}: ${word} not found`);
  for (let i = 1; i < places.length; i++) {
    const [a, b] = [places[i - 1]!, places[i]!];
    assert.ok(a.top === b.top && a.left < b.left, `${selector}: ${word} drawn as ${JSON.stringify(places)}`);
  }
}

test("a name with a control that turns the direction stands apart from the studio's sentences and shows the control as a mark", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  // Obeyed, U+202E shows this name as "xv.jpg", and every sentence it stands in backwards.
  const name = "\u202egpj.vx";
  const shown = "\u2022gpj.vx";
  const file = s.writeBytes(name, SJIS_PROGRAM);
  s.answer("dialog.open", file);
  await page.locator("#btn-open").click();
  await page.locator(".not-utf8-notice").waitFor();
  const notice = ".not-utf8-notice .question-text";
  assert.match((await text(page, notice)) ?? "", /^「\u2022gpj\.vx」は UTF-8 のテキストではありません（2 行目から/);
  assert.equal(await text(page, `${notice} bdi.outside`), shown);
  assert.equal(await page.locator(`${notice} bdi .control-mark`).getAttribute("title"), "U+202E");
  await readsForward(page, notice, "UTF-8");
  await readsForward(page, `${notice} bdi`, "gpj.vx");
  await page.keyboard.press("Escape");
  assert.equal(await text(page, "#file-title .file-name bdi.outside"), shown);
  assert.equal(await title(page), `${shown} - Vexlor Studio`);

  // The question before the save over it; then a new file named in a language written right to left.
  await page.locator(".cm-content").click();
  await page.keyboard.type(" ");
  await page.keyboard.press("Control+S");
  await page.locator(".not-utf8-dialog").waitFor();
  assert.equal(await text(page, ".not-utf8-question bdi.outside"), shown);
  await readsForward(page, ".not-utf8-question", "UTF-8");
  const hebrew = "\u05e9\u05dc\u05d5\u05dd.vx";
  s.answer("dialog.save", path.join(s.dir, hebrew));
  await page.locator("#not-utf8-new").click();
  await page.waitForFunction(() => document.getElementById("toast")?.querySelector("bdi"));
  assert.equal(await text(page, "#toast"), `保存しました：${hebrew}`);
  assert.equal(await text(page, "#toast bdi.outside"), hebrew);
  // In the window's title (plain text), isolated by the marks that do so.
  assert.equal(await title(page), `\u2068${hebrew}\u2069 - Vexlor Studio`);
  await page.locator("#btn-open-menu").click();
  assert.deepEqual(await page.locator("#menu-recent .recent-item .menu-item-main").evaluateAll((items) => items.map((i) => i.querySelector("bdi")?.textContent)), [hebrew, shown]);
  await page.keyboard.press("Escape");
  await done(s);
});

test("the result of making an exe shows a name with a control that turns the direction apart, the control as a mark", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await setEditorText(page, 'say "hi"\n');
  s.answer("dialog.save", path.join(s.dir, "\u202etxt.exe"));
  await page.locator("#btn-build").click();
  await page.locator(".result-dialog").waitFor();
  assert.equal(await text(page, ".result-body b bdi.outside"), "\u2022txt.exe");
  assert.equal(await text(page, ".result-path code bdi.outside"), path.join(s.dir, "\u2022txt.exe"));
  await readsForward(page, ".result-body", "Vexlor");
  await readsForward(page, ".result-body b bdi", "txt.exe");
  await page.keyboard.press("Escape");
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
