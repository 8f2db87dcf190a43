// What the user types is never lost to a question or to an answer that comes late, with the real back
// end: a question that comes up while the user types takes none of the keys (they go on into the
// program) and its default answer keeps everyone's work; what the back end or the shell answers is
// acted on only in the document it was asked about, as it was then.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { test } from "../test/support/limited.js";
import type { Page } from "playwright-core";
import { editorText, setEditorText } from "../test/support/browser.js";
import type { Studio } from "./harness.js";
import { answerable, chooseMenu, done, draftKept, endWithoutAsking, openThroughDialog, skip, studio, text, typeAsAPerson, withHome } from "./steps.js";

/** Keys as a person types them, 90 to 120 ms apart. */
const PACE_MS = 100;

const title = (page: Page) => page.evaluate(() => document.title);
const toast = (page: Page, expected: string) => page.waitForFunction((t) => document.getElementById("toast")?.textContent === t, expected);

/** The caret at the end of the program, which gets `line` in one input (not typed: no question waits for it). */
async function addAtEnd(page: Page, line: string): Promise<void> {
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText(line);
}

/** Types `keys` at the end of the program, as a person does. */
async function typeAtEnd(page: Page, keys: string): Promise<void> {
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(keys, { delay: PACE_MS });
}

/** Waits until the program is `text`, line by line as the editor shows it. */
async function showsProgram(page: Page, text: string): Promise<void> {
  await page.waitForFunction((t) => Array.from(document.querySelectorAll(".cm-content .cm-line"), (l) => l.textContent).join("\n") === t, text);
}

/** Waits until the program shows `part` (typed keys on their way). */
async function shows(page: Page, part: string): Promise<void> {
  await page.waitForFunction((p) => document.querySelector(".cm-content")?.textContent?.includes(p), part);
}

/** 「こんにちは」と表示 saved in Shift_JIS. */
const SJIS_HELLO = Uint8Array.from([0x81, 0x75, 0x82, 0xb1, 0x82, 0xf1, 0x82, 0xc9, 0x82, 0xbf, 0x82, 0xcd, 0x81, 0x76, 0x82, 0xc6, 0x95, 0x5c, 0x8e, 0xa6, 0x0a]);

test("a question that comes up while the user types takes none of the keys, and its default keeps everyone's work", { skip }, async () => {
  // Keys that would answer a question (a Space, an Enter) typed as it comes up; digits, so that no
  // completion list takes the Enter.
  const typed = "1 2\n3 4 5";
  const cases: Array<{ name: string; dialog: string; kept: string; setUp(s: Studio): Promise<{ file: string; before: Uint8Array }>; ask(s: Studio): Promise<void> }> = [
    {
      name: "another program changed the file, seen as the window takes the focus back",
      dialog: ".outside-dialog",
      kept: "outside-cancel",
      async setUp(s) {
        const file = s.writeFile("a.vx", 'say "one"\n');
        await openThroughDialog(s, file);
        await addAtEnd(s.page, 'say "mine"\n');
        writeFileSync(file, 'say "theirs"\n');
        return { file, before: s.readBytes(file) };
      },
      async ask(s) {
        // The look at the file waits until the user has begun to type.
        const stat = s.hold("file.stat");
        await s.page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
        await stat.reached;
        const typing = typeAsAPerson(s.page, typed);
        await shows(s.page, "1 2");
        stat.release();
        await typing;
      },
    },
    {
      name: "Ctrl+N among the keys: the question about unsaved changes",
      dialog: ".unsaved-dialog",
      kept: "unsaved-save",
      async setUp(s) {
        const file = s.writeFile("b.vx", 'say "one"\n');
        await openThroughDialog(s, file);
        await addAtEnd(s.page, 'say "mine"\n');
        return { file, before: s.readBytes(file) };
      },
      async ask(s) {
        await typeAsAPerson(s.page, [...typed.slice(0, 3), "Control+N", ...typed.slice(3)]);
      },
    },
    {
      name: "Ctrl+S among the keys, in a file that is not UTF-8: the question before it is written over",
      dialog: ".not-utf8-dialog",
      kept: "not-utf8-new",
      async setUp(s) {
        const file = s.writeBytes("sjis.vx", SJIS_HELLO);
        await openThroughDialog(s, file);
        await s.page.locator("#not-utf8-ok").click();
        await addAtEnd(s.page, 'say "mine"\n');
        return { file, before: s.readBytes(file) };
      },
      async ask(s) {
        await typeAsAPerson(s.page, [...typed.slice(0, 3), "Control+S", ...typed.slice(3)]);
      },
    },
  ];
  for (const c of cases) {
    const s = await studio();
    const { page } = s;
    const { file, before } = await c.setUp(s);
    const program = await editorText(page);
    await c.ask(s);
    await page.locator(c.dialog).waitFor();
    assert.equal(await editorText(page), program + typed, `${c.name}: every key went into the program`);
    assert.match(await title(page), /^● /, `${c.name}: unsaved`);
    assert.deepEqual(s.readBytes(file), Buffer.from(before), `${c.name}: nothing written`);
    // Once the keyboard is quiet the question takes it, its default on the answer that lets nothing go.
    assert.equal(await answerable(page, c.dialog), c.kept, c.name);
    await page.keyboard.press("Enter");
    await page.locator(c.dialog).waitFor({ state: "detached" });
    await s.settle();
    if (c.kept !== "unsaved-save" && c.kept !== "not-utf8-new") assert.equal(await editorText(page), program + typed, `${c.name}: the default kept it`);
    await done(s);
  }
});

test("keys pressed before a question took the keyboard and handed over late by a busy page go into the program, and answer nothing", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await openThroughDialog(s, s.writeFile("a.vx", 'say "one"\n'));
  await addAtEnd(page, "x");
  // Ctrl+N: the question takes the keyboard at once (nothing was typed).
  const pressed = Date.now();
  await page.keyboard.press("Control+N");
  assert.equal(await answerable(page, ".unsaved-dialog"), "unsaved-save");
  // Keys pressed right after Ctrl+N, a Space and an Enter among them, come only now.
  await typeAsAPerson(page, " 1\n2", 1, pressed);
  await shows(page, "x 1");
  assert.equal(await editorText(page), 'say "one"\nx 1\n2');
  assert.equal(await page.locator(".unsaved-dialog").count(), 1, "the question is still there");
  // Once the keys pause the question takes the keyboard again.
  assert.equal(await answerable(page, ".unsaved-dialog"), "unsaved-save");
  await page.keyboard.press("Escape");
  await page.locator(".unsaved-dialog").waitFor({ state: "detached" });
  assert.equal(await editorText(page), 'say "one"\nx 1\n2');
  await done(s);
});

test("the file read again on the user's word says that their changes went, and Ctrl+Z brings them back, in both languages", { skip }, async () => {
  const said = {
    ja: "「a.vx」を読み直しました。ここでの変更は、Ctrl+Z で元にもどせます",
    en: 'Reloaded "a.vx" and dropped your changes here: Ctrl+Z brings them back',
  };
  for (const lang of ["ja", "en"] as const) {
    const s = await studio({ settings: { uiLang: lang } });
    const { page } = s;
    const file = s.writeFile("a.vx", 'say "one"\n');
    await openThroughDialog(s, file);
    await addAtEnd(page, 'say "mine"\n');
    writeFileSync(file, 'say "theirs"\n');
    await page.keyboard.press("Control+S");
    await page.locator("#outside-reload").click();
    await toast(page, said[lang]);
    assert.equal(await editorText(page), 'say "theirs"\n');
    assert.equal(await page.locator("#toast.is-info").count(), 1);
    await page.keyboard.press("Control+Z");
    assert.equal(await editorText(page), 'say "one"\nsay "mine"\n');
    assert.match(await title(page), /^● a\.vx/);
    await done(s);
  }
});

/** How long a test waits for the page to send what it holds: many times what it takes on a busy machine. */
const ASKED_WITHIN_MS = 30_000;

/** Holds the page's next `op`s (back-end commands or requests of the shell), one after another. */
function holdEach(s: Studio, op: string, count: number) {
  let held = s.hold(op);
  let left = count;
  return {
    /** Waits for the next one held, runs `meanwhile`, lets it go (holding the one after, if any). */
    async through(meanwhile: () => Promise<void>): Promise<void> {
      let late: ReturnType<typeof setTimeout> | undefined;
      const deadline = new Promise<never>((_, reject) => {
        late = setTimeout(() => reject(new Error(`the page did not send ${op} (${count - left + 1} of ${count})`)), ASKED_WITHIN_MS);
      });
      await Promise.race([held.reached, deadline]).finally(() => clearTimeout(late));
      await meanwhile();
      const now = held;
      if (--left > 0) held = s.hold(op);
      now.release();
    },
  };
}

test("what the back end and the shell answer lands only on the document it was asked about, as it was then", { skip }, async () => {
  const outdated = "書き換えているあいだにプログラムが変わったので、書き換えませんでした。もう一度選んでください";
  const cases: Array<{ name: string; run(s: Studio): Promise<void> }> = [
    {
      name: "translated while typed into: made again of the program as it is then",
      async run(s) {
        await setEditorText(s.page, 'say "one"\n');
        const translate = holdEach(s, "translate_code", 1);
        await chooseMenu(s.page, "#btn-translate", "#to-ja");
        await translate.through(() => typeAtEnd(s.page, 'say "two"'));
        // Made again once the typing has paused.
        await showsProgram(s.page, "「one」と表示\n「two」と表示");
        await s.settle();
        assert.equal(await editorText(s.page), "「one」と表示\n「two」と表示");
      },
    },
    {
      name: "re-indented while typed into, again and again: left as it is, and said",
      async run(s) {
        await setEditorText(s.page, '3回くりかえす\n「a」と表示\nおわり\n');
        const format = holdEach(s, "format_code", 3);
        await chooseMenu(s.page, "#btn-translate", "#format");
        for (const key of ["x", "y", "z"]) await format.through(() => typeAtEnd(s.page, key));
        await toast(s.page, outdated);
        assert.equal(await editorText(s.page), "3回くりかえす\n「a」と表示\nおわり\nxyz");
      },
    },
    {
      name: "translated after another document came: that one stays as it is",
      async run(s) {
        await setEditorText(s.page, 'say "one"\n');
        const translate = holdEach(s, "translate_code", 1);
        await chooseMenu(s.page, "#btn-translate", "#to-ja");
        await translate.through(async () => {
          await s.page.keyboard.press("Control+N");
          await s.page.locator("#unsaved-discard").click();
          await s.page.waitForFunction(() => document.title === "名前なし - Vexlor Studio");
        });
        await toast(s.page, outdated);
        assert.equal(await s.page.locator(".cm-placeholder").count(), 1, "the new document is empty");
        assert.equal(await title(s.page), "名前なし - Vexlor Studio");
      },
    },
    {
      name: "saved while another document came: the file has the text, the new document stays untitled and saved",
      async run(s) {
        const file = s.writeFile("a.vx", 'say "one"\n');
        await openThroughDialog(s, file);
        await addAtEnd(s.page, 'say "two"\n');
        const write = holdEach(s, "file.write", 1);
        await s.page.keyboard.press("Control+S");
        await write.through(async () => {
          await s.page.keyboard.press("Control+N");
          await s.page.locator("#unsaved-discard").click();
          await s.page.waitForFunction(() => document.title === "名前なし - Vexlor Studio");
        });
        await toast(s.page, "保存しました：a.vx");
        await s.settle();
        assert.equal(s.readFile(file), 'say "one"\nsay "two"\n');
        assert.equal(await title(s.page), "名前なし - Vexlor Studio");
        assert.equal(await s.page.locator("#file-title").getAttribute("title"), "名前なし");
        assert.equal(await s.page.locator(".cm-placeholder").count(), 1, "the new document is empty");
      },
    },
    {
      name: "a recent file read while the program is typed into: what was typed is asked about, not dropped",
      async run(s) {
        const other = s.writeFile("b.vx", 'say "b"\n');
        await openThroughDialog(s, other);
        await openThroughDialog(s, s.writeFile("a.vx", 'say "a"\n'));
        const read = holdEach(s, "file.read", 1);
        await chooseMenu(s.page, "#btn-open-menu", "#menu-recent .recent-item >> nth=1");
        await read.through(() => addAtEnd(s.page, "x"));
        await s.page.locator(".unsaved-dialog").waitFor();
        await s.page.locator("#unsaved-cancel").click();
        await s.settle();
        assert.equal(await editorText(s.page), 'say "a"\nx');
        assert.equal(await title(s.page), "● a.vx - Vexlor Studio");
      },
    },
    {
      name: "a file chosen in the open dialog and read while the program is typed into: asked about too",
      async run(s) {
        const other = s.writeFile("b.vx", 'say "b"\n');
        const read = holdEach(s, "file.read", 1);
        s.answer("dialog.open", other);
        await s.page.locator("#btn-open").click();
        await read.through(() => addAtEnd(s.page, "x"));
        await s.page.locator(".unsaved-dialog").waitFor();
        await s.page.locator("#unsaved-discard").click();
        await s.page.waitForFunction(() => document.title === "b.vx - Vexlor Studio");
        assert.equal(await editorText(s.page), 'say "b"\n');
      },
    },
    {
      name: "the file read again on the user's word, typed into meanwhile: not replaced, asked again",
      async run(s) {
        const file = s.writeFile("a.vx", 'say "one"\n');
        await openThroughDialog(s, file);
        await addAtEnd(s.page, 'say "mine"\n');
        writeFileSync(file, 'say "theirs"\n');
        await s.page.keyboard.press("Control+S");
        const read = holdEach(s, "file.read", 1);
        await s.page.locator("#outside-reload").click();
        await read.through(() => addAtEnd(s.page, "x"));
        await s.page.locator(".outside-dialog").waitFor();
        await s.settle();
        assert.equal(await editorText(s.page), 'say "one"\nsay "mine"\nx');
        await s.page.locator("#outside-cancel").click();
        assert.equal(s.readFile(file), 'say "theirs"\n');
      },
    },
    {
      name: "an unedited file read again after another document came: that one stays as it is",
      async run(s) {
        const file = s.writeFile("a.vx", 'say "one"\n');
        await openThroughDialog(s, file);
        writeFileSync(file, 'say "theirs"\n');
        const read = holdEach(s, "file.read", 1);
        await s.page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
        await read.through(async () => {
          await s.page.keyboard.press("Control+N");
          await s.page.waitForFunction(() => document.title === "名前なし - Vexlor Studio");
        });
        await s.settle();
        assert.equal(await s.page.locator(".cm-placeholder").count(), 1, "the new document is empty");
        assert.equal(await title(s.page), "名前なし - Vexlor Studio");
        assert.equal(await s.page.locator("#toast").isVisible(), false, "nothing is said to be read again");
      },
    },
  ];
  for (const c of cases) {
    const s = await studio();
    try {
      await c.run(s);
    } catch (failure) {
      (failure as Error).message = `${c.name}: ${(failure as Error).message}`;
      throw failure;
    }
    await done(s);
  }
});

test("unsaved work kept from an ended window: chosen while the program shown is typed into, what was typed is asked about first; offered while the file is typed into, it stays kept, which is said", { skip }, async () => {
  await withHome(async (home) => {
    const a = `${home}/a.vx`;
    const b = `${home}/b.vx`;
    writeFileSync(a, 'say "a"\n');
    writeFileSync(b, 'say "b"\n');
    let s = await studio({ home, startupFile: a });
    await addAtEnd(s.page, 'say "kept"\n');
    await draftKept(home, 'say "kept"\n');
    await endWithoutAsking(s);

    s = await studio({ home, startupFile: b });
    await s.page.locator("#btn-open-menu").click();
    const read = holdEach(s, "file.read", 1);
    await s.page.locator("#menu-recent .kept-item").click();
    await read.through(() => addAtEnd(s.page, "x"));
    await s.page.locator(".unsaved-dialog").waitFor();
    assert.equal(await editorText(s.page), 'say "b"\nx');
    await s.page.locator("#unsaved-discard").click();
    await s.page.waitForFunction(() => document.title === "● a.vx - Vexlor Studio");
    assert.equal(await editorText(s.page), 'say "a"\nsay "kept"\n');
    assert.equal(await text(s.page, "#file-title .file-name"), "a.vx");
    await endWithoutAsking(s);

    // Started with a.vx, whose work is kept: the question comes up, the user types into the file shown
    // (the keys go into it), then takes the default, to show the kept work: it is not put over the keys.
    s = await studio({ home, startupFile: a });
    await s.page.locator(".kept-draft-dialog").waitFor();
    // Come up unasked, the question waits a second before it takes the keyboard: a key is typed in that
    // second (in one turn of the page, so that the second cannot pass between the look and the key),
    // and more keys follow, as the keyboard types them.
    const typedInTime = await s.page.evaluate(() => {
      if (!document.querySelector(".kept-draft-dialog.is-waiting")) return false;
      document.querySelector(".cm-content")!.dispatchEvent(new KeyboardEvent("keydown", { key: "1", bubbles: true }));
      return document.execCommand("insertText", false, "1");
    });
    assert.ok(typedInTime, "the question took the keyboard at once");
    await typeAsAPerson(s.page, " 2");
    assert.equal(await answerable(s.page, ".kept-draft-dialog"), "kept-draft-restore");
    await s.page.keyboard.press("Enter");
    await toast(s.page, "「a.vx」で入力が続いたので、残っていた変更は表示していません。「開く」の ▾ から開けます");
    assert.equal(await editorText(s.page), 'say "a"\n1 2');
    await s.page.locator("#btn-open-menu").click();
    assert.equal(await text(s.page, "#menu-recent .kept-item"), `● a.vx${a}`);
    await done(s);
  });
});
