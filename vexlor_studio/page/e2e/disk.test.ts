// The studio and the files on disk, with the real back end: a change another program makes to the
// open file is read again (unedited) or asked about (edited), never written over unasked, never left
// to run as an old copy; a file keeps its line ends and byte-order mark; and unsaved work outlives a
// window that ends without asking, whatever file the next start opens (drafts.test.ts: of any length).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "../test/support/limited.js";
import type { Page } from "playwright-core";
import { editorText, setEditorText } from "../test/support/browser.js";
import { writtenText, type TextFormat } from "../src/files.js";
import { draftsHome, type Studio } from "./harness.js";
import { answerable, chooseMenu, done, draftKept, ended, endWithoutAsking, openThroughDialog, screenshot, skip, studio, text, withHome } from "./steps.js";

const BOM = "\uFEFF";
const title = (page: Page) => page.evaluate(() => document.title);
const toast = (page: Page, expected: string) => page.waitForFunction((t) => document.getElementById("toast")?.textContent === t, expected);

/** The window takes the focus back from another program, as the desktop tells a page. */
async function focusBack(s: Studio): Promise<void> {
  await s.page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
  await s.settle();
}

/** Types `line` at the end of the program, as a user does. */
async function typeAtEnd(page: Page, line: string): Promise<void> {
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(line);
}

test("a change made outside: unedited it is read again and said, edited it is asked on focus and on save; CR LF and the mark stay", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const file = s.writeFile("a.vx", `${BOM}say "one"\r\nsay "two"\r\n`);
  await openThroughDialog(s, file);
  assert.equal(await editorText(page), 'say "one"\nsay "two"\n');

  // Unedited: read again when the window takes the focus, and said.
  writeFileSync(file, `${BOM}say "one"\r\nsay "two"\r\nsay "external"\r\n`);
  await focusBack(s);
  await toast(page, "「a.vx」がほかのプログラムで変更されたので、読み直しました");
  assert.equal(await editorText(page), 'say "one"\nsay "two"\nsay "external"\n');
  assert.equal(await title(page), "a.vx - Vexlor Studio");

  // Edited: asked, once for one change; Cancel keeps the user's text and writes nothing.
  await typeAtEnd(page, 'say "mine"\n');
  writeFileSync(file, `${BOM}say "one"\r\nsay "two"\r\nsay "external"\r\nsay "external 2"\r\n`);
  await focusBack(s);
  await answerable(page, ".outside-dialog");
  assert.equal(await text(page, ".outside-question"), "「a.vx」は、ほかのプログラムで変更されました。ここでの変更は、まだ保存していません。どうしますか？");
  assert.deepEqual(await page.locator(".outside-dialog button").allTextContents(), [
    "ファイルを読み直す（ここでの変更はやめる）",
    "ここでの変更で上書き保存",
    "別のファイルに保存…",
    "キャンセル",
  ]);
  await screenshot(page, "studio-ja-light-outside");
  await page.keyboard.press("Escape");
  await focusBack(s);
  assert.equal(await page.locator(".outside-dialog").count(), 0, "the same change is not asked about twice");
  assert.equal(await editorText(page), 'say "one"\nsay "two"\nsay "external"\nsay "mine"\n');

  // Ctrl+S asks again; the user's choice writes theirs over it, every line with CR LF, the mark first.
  await page.keyboard.press("Control+S");
  await page.locator(".outside-dialog").waitFor();
  await page.locator("#outside-overwrite").click();
  await toast(page, "保存しました：a.vx");
  assert.equal(s.readFile(file), `${BOM}say "one"\r\nsay "two"\r\nsay "external"\r\nsay "mine"\r\n`);

  // Read again on the user's word: the file's text; Undo brings theirs back.
  await typeAtEnd(page, 'say "lost?"\n');
  writeFileSync(file, `${BOM}say "theirs"\r\n`);
  await page.keyboard.press("Control+S");
  await page.locator("#outside-reload").click();
  await page.waitForFunction(() => document.title === "a.vx - Vexlor Studio");
  assert.equal(await editorText(page), 'say "theirs"\n');
  await page.keyboard.press("Control+Z");
  assert.match(await editorText(page), /say "lost\?"/);
  assert.equal(await title(page), "● a.vx - Vexlor Studio");
  assert.equal(s.readFile(file), `${BOM}say "theirs"\r\n`, "nothing written");
  await page.keyboard.press("Control+Y");
  await page.waitForFunction(() => document.title === "a.vx - Vexlor Studio");

  // Unedited and changed outside, Run runs the file as it is now (no focus needed).
  writeFileSync(file, 'say "ran new"\n');
  await page.locator("#btn-run").click();
  await ended(page);
  assert.match((await text(page, "#output")) ?? "", /ran new/);
  assert.equal(await editorText(page), 'say "ran new"\n');

  // Deleted outside: said, the text counts as unsaved, and Save writes the file again.
  unlinkSync(file);
  await focusBack(s);
  await toast(page, "「a.vx」が見つかりません。ほかのプログラムで削除されたか、移動されたようです。保存すると、もう一度作ります");
  assert.equal(await title(page), "● a.vx - Vexlor Studio");
  await page.keyboard.press("Control+S");
  await toast(page, "保存しました：a.vx");
  assert.equal(s.readFile(file), 'say "ran new"\n');
  await done(s);
});

test("a key typed while the changed file is read again is kept: the document is edited then, and that is asked", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const file = s.writeFile("slow.vx", 'say "one"\n');
  await openThroughDialog(s, file);
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+End");
  writeFileSync(file, 'say "one"\nsay "theirs"\n');
  // The window takes the focus back; the file is read, and its text waits while a key is typed.
  const read = s.hold("file.read");
  await page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
  await read.reached;
  await page.keyboard.type("x");
  await page.waitForFunction(() => document.title === "● slow.vx - Vexlor Studio");
  read.release();
  await answerable(page, ".outside-dialog");
  assert.equal(await text(page, ".outside-question"), "「slow.vx」は、ほかのプログラムで変更されました。ここでの変更は、まだ保存していません。どうしますか？");
  assert.equal(await editorText(page), 'say "one"\nx');
  assert.equal(await page.locator("#toast").isVisible(), false, "nothing is said to be read again");
  // Cancel: the key stays, unsaved; the same change is not asked about again on the next focus.
  await page.keyboard.press("Escape");
  await focusBack(s);
  assert.equal(await page.locator(".outside-dialog").count(), 0);
  assert.equal(await editorText(page), 'say "one"\nx');
  assert.equal(await title(page), "● slow.vx - Vexlor Studio");
  assert.equal(s.readFile(file), 'say "one"\nsay "theirs"\n');
  await done(s);
});

/** A folder on a file system of its own, of `bytes` (a tmpfs, mounted for the test: only root may). */
function smallDisk(bytes: number): { folder: string; readOnly(): void; unmount(): void } {
  const folder = mkdtempSync(path.join(tmpdir(), "vexlor-e2e-disk-"));
  execFileSync("mount", ["-t", "tmpfs", "-o", `size=${bytes},mode=0755`, "tmpfs", folder]);
  return {
    folder,
    readOnly: () => execFileSync("mount", ["-o", "remount,ro", folder]),
    unmount() {
      execFileSync("umount", [folder]);
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

const mayMount = process.getuid?.() === 0 ? false : "only root may mount the small disks of this test";

test("a save that fails says why, in the user's language, as vexlor run does: a full disk, a read-only disk, a folder gone", { skip: skip || mayMount }, async () => {
  const why = {
    full: "No space left on device (os error 28)",
    readOnly: "Read-only file system (os error 30)",
    gone: "No such file or directory (os error 2)",
  };
  const said = {
    ja: (file: string, reason: string) => `「${file}」を保存することができませんでした。（${reason}）`,
    en: (file: string, reason: string) => `Could not save "${file}". (${reason})`,
  };
  for (const lang of ["ja", "en"] as const) {
    const s = await studio({ settings: { uiLang: lang } });
    const { page } = s;
    const disk = smallDisk(64 * 1024);
    try {
      const file = path.join(disk.folder, "a.vx");
      writeFileSync(file, 'say "kept"\n');
      // The rest of the disk taken up, as by other files.
      assert.throws(() => writeFileSync(path.join(disk.folder, "filler"), Buffer.alloc(1 << 20)), /ENOSPC/);
      await openThroughDialog(s, file);
      await typeAtEnd(page, 'say "more"\n');
      await page.keyboard.press("Control+S");
      await toast(page, said[lang](file, why.full));
      assert.equal(await page.locator("#toast.is-error").count(), 1);
      if (lang === "ja") await screenshot(page, "studio-ja-light-save-failed");
      disk.readOnly();
      await page.keyboard.press("Control+S");
      await toast(page, said[lang](file, why.readOnly));
      assert.equal(readFileSync(file, "utf8"), 'say "kept"\n', "the file as it was");
      assert.equal(await title(page), `● a.vx - Vexlor Studio`);
    } finally {
      disk.unmount();
    }
    // The file's folder deleted meanwhile: the save writes it again, where there is no folder now.
    const folder = path.join(s.dir, "gone");
    mkdirSync(folder);
    const file = path.join(folder, "b.vx");
    writeFileSync(file, 'say "b"\n');
    s.answer("dialog.open", file);
    await page.keyboard.press("Control+O");
    // The work on the full disk is let go.
    await page.locator("#unsaved-discard").click();
    await page.waitForFunction(() => document.title === "b.vx - Vexlor Studio");
    await typeAtEnd(page, 'say "more"\n');
    rmSync(folder, { recursive: true });
    await page.keyboard.press("Control+S");
    await toast(page, said[lang](file, why.gone));
    await done(s);
  }
});

test("one file in two windows: the later save asks, in English too, and Save as keeps both", { skip }, async () => {
  const one = await studio();
  const two = await studio({ settings: { uiLang: "en" } });
  const file = one.writeFile("shared.vx", 'say "start"\n');
  await openThroughDialog(one, file);
  await openThroughDialog(two, file);
  await typeAtEnd(one.page, 'say "one"\n');
  await typeAtEnd(two.page, 'say "two"\n');
  await one.page.keyboard.press("Control+S");
  await toast(one.page, "保存しました：shared.vx");
  await two.page.keyboard.press("Control+S");
  await two.page.locator(".outside-dialog").waitFor();
  assert.equal(
    await text(two.page, ".outside-question"),
    '"shared.vx" was changed by another program, and your changes here are not saved yet. What do you want to do?',
  );
  assert.deepEqual(await two.page.locator(".outside-dialog button").allTextContents(), ["Reload the file (drop my changes)", "Save mine over it", "Save as a new file…", "Cancel"]);
  await screenshot(two.page, "studio-en-light-outside");
  const copy = path.join(one.dir, "shared-two.vx");
  two.answer("dialog.save", copy);
  await two.page.locator("#outside-save-as").click();
  await toast(two.page, "Saved: shared-two.vx");
  assert.equal(one.readFile(file), 'say "start"\nsay "one"\n');
  assert.equal(one.readFile(copy), 'say "start"\nsay "two"\n');
  await done(two);
  await done(one);
});

test("unsaved work outlives windows that end without asking: a start with its file offers it, another start keeps it", { skip }, async () => {
  // The machine's home and files, which outlive each start.
  const home = mkdtempSync(path.join(tmpdir(), "vexlor-e2e-home-"));
  const a = path.join(home, "a.vx");
  const b = path.join(home, "b.vx");
  writeFileSync(a, 'say "saved"\n');
  writeFileSync(b, 'say "b"\n');
  try {
    // A window with unsaved changes of a.vx ends (its process ends, nothing asked).
    let s = await studio({ home });
    await openThroughDialog(s, a);
    await typeAtEnd(s.page, 'say "unsaved a"\n');
    await draftKept(home, 'say "unsaved a"\n');
    await endWithoutAsking(s);

    // Started with a.vx: the file as it is, and the question; the changes come back unsaved.
    s = await studio({ home, startupFile: a });
    await s.page.locator(".kept-draft-dialog").waitFor();
    assert.equal(await text(s.page, ".kept-draft-question"), "「a.vx」には、保存しないまま残った変更があります（Vexlor Studio が途中で終わったときのものです）。その変更を表示しますか？");
    await screenshot(s.page, "studio-ja-light-kept-draft");
    await s.page.locator("#kept-draft-restore").click();
    await s.page.waitForFunction(() => document.title === "● a.vx - Vexlor Studio");
    assert.equal(await editorText(s.page), 'say "saved"\nsay "unsaved a"\n');
    assert.equal(readFileSync(a, "utf8"), 'say "saved"\n', "the file is as it was");
    // An untitled program is typed, and this window ends too.
    await s.page.keyboard.press("Control+S");
    await toast(s.page, "保存しました：a.vx");
    await s.page.keyboard.press("Control+N");
    await setEditorText(s.page, 'say "untitled work"\n');
    await draftKept(home, 'say "untitled work"\n');
    await endWithoutAsking(s);

    // Started with another file: it shows that file, says what is kept, and the Open menu has it.
    s = await studio({ home, startupFile: b });
    await toast(s.page, "保存していない変更が、ほかに 1 件残っています。「開く」の ▾ から開けます");
    assert.equal(await editorText(s.page), 'say "b"\n');
    await s.page.locator("#btn-open-menu").click();
    assert.equal(await text(s.page, "#menu-recent .kept-item"), '● 名前なしsay "untitled work"');
    await s.page.locator("#menu-recent .kept-item").click();
    await s.page.waitForFunction(() => document.title === "● 名前なし - Vexlor Studio");
    assert.equal(await editorText(s.page), 'say "untitled work"\n');

    await done(s);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("unsaved work of a file another window saved later stays kept; an older studio's work comes back unasked", { skip }, async () => {
  const home = mkdtempSync(path.join(tmpdir(), "vexlor-e2e-home-"));
  const a = path.join(home, "a.vx");
  writeFileSync(a, 'say "one"\n');
  try {
    // A window with unsaved changes of a.vx ends without asking.
    let s = await studio({ home, startupFile: a });
    await typeAtEnd(s.page, 'say "crash draft"\n');
    await draftKept(home, 'say "crash draft"\n');
    await endWithoutAsking(s);

    // The next, started with a.vx, lets the question wait, goes on with the file, saves and closes.
    s = await studio({ home, startupFile: a });
    await s.page.locator(".kept-draft-dialog").waitFor();
    await s.page.locator("#kept-draft-later").click();
    await typeAtEnd(s.page, 'say "newer saved work"\n');
    await s.page.keyboard.press("Control+S");
    await toast(s.page, "保存しました：a.vx");
    await s.requestClose();
    await s.untilClosed();
    await done(s);
    assert.equal(readFileSync(a, "utf8"), 'say "one"\nsay "newer saved work"\n');

    // Started without a file: the file as saved, not the older work over it (nor a question that
    // blames another program and offers to write that work over the file); the older work is offered
    // as at a start with the file, and stays kept when the question waits again.
    s = await studio({ home });
    await s.page.locator(".kept-draft-dialog").waitFor();
    assert.equal(await title(s.page), "a.vx - Vexlor Studio");
    assert.equal(await editorText(s.page), 'say "one"\nsay "newer saved work"\n');
    assert.equal(await s.page.locator(".outside-dialog").count(), 0);
    await s.page.locator("#kept-draft-later").click();
    await s.page.locator("#btn-open-menu").click();
    assert.equal(await text(s.page, "#menu-recent .kept-item"), `● a.vx${a}`);
    await done(s);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }

  // The unsaved work an older studio kept in its settings, of a file nobody changed since: it shows as
  // unsaved work, and nothing is asked.
  const old = mkdtempSync(path.join(tmpdir(), "vexlor-e2e-home-"));
  const b = path.join(old, "b.vx");
  writeFileSync(b, 'say "one"\n');
  try {
    const s = await studio({ home: old, settings: { draft: 'say "one"\nsay "old unsaved"\n', draftPath: b, draftName: "b.vx", draftDirty: true, draftNotUtf8: false } });
    assert.equal(await title(s.page), "● b.vx - Vexlor Studio");
    assert.equal(await editorText(s.page), 'say "one"\nsay "old unsaved"\n');
    assert.equal(await s.page.locator(".outside-dialog").count(), 0);
    assert.equal(readFileSync(b, "utf8"), 'say "one"\n');
    await done(s);
  } finally {
    rmSync(old, { recursive: true, force: true });
  }
});

test("a file of mixed line ends: a save changes only the edited line's bytes; a draft, a translation and a re-indented program keep every line's end", { skip }, async () => {
  await withHome(async (home) => {
    const file = path.join(home, "mixed.vx");
    writeFileSync(file, 'say "one"\r\nsay "two"\r\nsay "three"\nsay "four"\r\n');
    let s = await studio({ home });
    let { page } = s;
    await openThroughDialog(s, file);
    assert.equal(await editorText(page), 'say "one"\nsay "two"\nsay "three"\nsay "four"\n');
    // ! typed at the end of line 2, saved: line 2 alone changes.
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.keyboard.type("!");
    await page.keyboard.press("Control+S");
    await toast(page, "保存しました：mixed.vx");
    assert.equal(readFileSync(file, "utf8"), 'say "one"\r\nsay "two"!\r\nsay "three"\nsay "four"\r\n');

    // A new line split from line 3 (LF) and one from line 4 (CR LF), kept through a crash: the
    // draft brought back saves the same bytes.
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    // Japanese, composed by an input method and committed.
    await page.keyboard.type('say "');
    const ime = await page.context().newCDPSession(page);
    await ime.send("Input.imeSetComposition", { text: "さん", selectionStart: 2, selectionEnd: 2 });
    await ime.send("Input.imeSetComposition", { text: "三", selectionStart: 1, selectionEnd: 1 });
    await ime.send("Input.insertText", { text: "三" });
    await page.keyboard.type('"');
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type('say "4.5"');
    const edited = 'say "one"\r\nsay "two"!\r\nsay "three"\nsay "三"\nsay "four"\r\nsay "4.5"\r\n';
    await draftKept(home, 'say "4.5"');
    await endWithoutAsking(s);
    s = await studio({ home, startupFile: file });
    page = s.page;
    await page.locator("#kept-draft-restore").click();
    await page.waitForFunction(() => document.title === "● mixed.vx - Vexlor Studio");
    await page.keyboard.press("Control+S");
    await toast(page, "保存しました：mixed.vx");
    assert.equal(readFileSync(file, "utf8"), edited);

    // Translated, and re-indented: every line keeps its end.
    const rewrites: Array<[string, string, string]> = [
      ['say "one"\r\nsay "two"\nsay "three"\r\n', "#to-ja", "「one」と表示\r\n「two」と表示\n「three」と表示\r\n"],
      ["3回くりかえす\r\n「a」と表示\nおわり\r\n", "#format", "3回くりかえす\r\n  「a」と表示\nおわり\r\n"],
    ];
    for (const [before, item, after] of rewrites) {
      writeFileSync(file, before);
      await focusBack(s);
      await toast(page, "「mixed.vx」がほかのプログラムで変更されたので、読み直しました");
      await chooseMenu(page, "#btn-translate", item);
      await page.waitForFunction(() => document.title === "● mixed.vx - Vexlor Studio");
      await page.keyboard.press("Control+S");
      await toast(page, "保存しました：mixed.vx");
      assert.equal(readFileSync(file, "utf8"), after, item);
    }
    await done(s);
  });
});

test("a saved file edited again: its draft keeps every line's end as the editor has it, and the file's mark", { skip }, async () => {
  await withHome(async (home) => {
    const file = path.join(home, "mixed.vx");
    writeFileSync(file, `${BOM}say "one"\r\nsay "two"\r\nsay "three"\nsay "four"\r\n`);
    const s = await studio({ home });
    const { page } = s;
    await openThroughDialog(s, file);
    // Line 2 split (CR LF, both halves too), then saved; then line 3 (LF) split, and the draft written.
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("x = 1");
    await page.keyboard.press("Control+S");
    await toast(page, "保存しました：mixed.vx");
    assert.equal(readFileSync(file, "utf8"), `${BOM}say "one"\r\nsay "two"\r\nx = 1\r\nsay "three"\nsay "four"\r\n`);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("y = 2");
    await draftKept(home, "y = 2");
    const folder = path.join(draftsHome(home), "vexlor-studio", "drafts");
    const records = readdirSync(folder)
      .filter((f) => f.endsWith(".json"))
      .map((f) => JSON.parse(readFileSync(path.join(folder, f), "utf8")) as { text: string | null; format: TextFormat });
    const kept = records.find((r) => r.text?.includes("y = 2"));
    assert.ok(kept && kept.text !== null, JSON.stringify(records));
    assert.deepEqual(kept.format, { eol: "\r\n", bom: true, others: [4, 5] });
    assert.equal(writtenText(kept.text, kept.format), `${BOM}say "one"\r\nsay "two"\r\nx = 1\r\nsay "three"\ny = 2\nsay "four"\r\n`);
    await done(s);
  });
});

test("three windows: the Recent list keeps what each opened, in every window and at the next start", { skip }, async () => {
  // One machine: the windows share the back end's home, and each page has its own storage, as each
  // window's does.
  await withHome(async (home) => {
    const files = ["one.vx", "two.vx", "three.vx"].map((name) => {
      const file = path.join(home, name);
      writeFileSync(file, `say "${name}"\n`);
      return file;
    });
    const recent = async (s: Studio) => {
      await s.page.locator("#btn-open-menu").click();
      const list = await s.page.locator("#menu-recent .recent-item").evaluateAll((items) => items.map((i) => i.getAttribute("title")));
      await s.page.keyboard.press("Escape");
      return list;
    };
    const windows = [await studio({ home }), await studio({ home }), await studio({ home })];
    for (const [i, s] of windows.entries()) await openThroughDialog(s, files[i]!);
    // The first window, back from the others: all three, the newest first.
    await focusBack(windows[0]!);
    assert.deepEqual(await recent(windows[0]!), [files[2], files[1], files[0]]);
    // Each window writes its settings as it closes, the first last.
    for (const s of [windows[2]!, windows[1]!, windows[0]!]) {
      await s.requestClose();
      await s.untilClosed();
      await done(s);
    }
    // The next start shows again the file of the window closed last (opened again: first), and
    // lists the others' too.
    const next = await studio({ home });
    assert.equal(await title(next.page), "one.vx - Vexlor Studio");
    assert.deepEqual(await recent(next), [files[0], files[2], files[1]]);
    await done(next);
  });
});

test("a carriage return alone is a character of its line, in the editor as in a run, and is written back as it was", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const file = s.writeFile("cr.vx", 'say "a"\rsay "b"\n');
  await openThroughDialog(s, file);
  // One line (and the empty one after the last line feed), the return shown as a mark; nothing unsaved.
  assert.equal(await page.locator(".cm-line").count(), 2);
  assert.equal(await page.locator(".cm-line >> nth=0 >> .cm-specialChar").count(), 1);
  assert.equal(await title(page), "cr.vx - Vexlor Studio");
  // The run reads the same one line, with its mistake on it.
  await page.locator("#btn-run").click();
  await ended(page);
  assert.match((await text(page, ".out-error-body")) ?? "", /\n {2}1 \| say "a"/);
  assert.equal(await page.locator(".cm-line >> nth=0").evaluate((line) => line.classList.contains("cm-runtime-error-line")), true, "the editor marks the same line");
  await page.keyboard.press("Control+S");
  await toast(page, "保存しました：cr.vx");
  assert.equal(s.readFile(file), 'say "a"\rsay "b"\n');
  await done(s);
});
