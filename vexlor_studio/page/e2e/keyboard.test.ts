// The studio by keyboard alone, with the real back end: dialogs that keep the focus and give it back,
// mistakes read without a mouse, menus that take the arrow keys and give the focus back to their
// button, a focus ring on every tab stop, the divider and the output pane by keyboard, the English
// window teaching English code, line heights that follow the text size, and one walk from the tour to
// a change of language without the mouse. Nothing here clicks.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "../test/support/limited.js";
import type { Page } from "playwright-core";
import { editorText } from "../test/support/browser.js";
import { until, type Studio } from "./harness.js";
import { done, ended, linted, screenshot, skip, studio, text } from "./steps.js";

/** What has the focus: "editor", "body", an element's "#id", or its tag and classes. */
function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const at = document.activeElement;
    if (!at || at === document.body) return "body";
    if (at.closest(".cm-content")) return "editor";
    return at.id ? `#${at.id}` : `${at.tagName.toLowerCase()}.${Array.from(at.classList).join(".")}`;
  });
}

/** Presses `key` until `target` has the focus, at most `most` times. */
async function pressUntil(page: Page, key: string, target: string, most = 30): Promise<void> {
  for (let i = 0; i < most && (await focused(page)) !== target; i++) await page.keyboard.press(key);
  assert.equal(await focused(page), target, `${key} reaches ${target}`);
}

/** Replaces the document by keyboard: select all, then type. */
async function typeProgram(page: Page, program: string): Promise<void> {
  await page.keyboard.press("Control+A");
  await page.keyboard.insertText(program);
}

/**
 * Tab goes round the buttons of the open dialog and never leaves it, Shift+Tab the other way round;
 * the stops, from the one that has the focus.
 */
async function tabCycles(page: Page, label: string): Promise<string[]> {
  const start = await focused(page);
  const inDialog = () => page.evaluate(() => document.activeElement?.closest("#welcome .dialog") != null);
  assert.ok(await inDialog(), `${label}: the dialog has the focus (${start})`);
  const forward = [start];
  for (let i = 0; i < 10; i++) {
    await page.keyboard.press("Tab");
    assert.ok(await inDialog(), `${label}: Tab stays in the dialog (${await focused(page)})`);
    const now = await focused(page);
    if (now === start) break;
    forward.push(now);
  }
  assert.equal(await focused(page), start, `${label}: Tab comes round to ${start} (${forward})`);
  const backward = [start];
  for (let i = 1; i < forward.length; i++) {
    await page.keyboard.press("Shift+Tab");
    assert.ok(await inDialog(), `${label}: Shift+Tab stays in the dialog`);
    backward.push(await focused(page));
  }
  await page.keyboard.press("Shift+Tab");
  assert.deepEqual(backward, [start, ...forward.slice(1).reverse()], `${label}: Shift+Tab goes the other way round`);
  assert.equal(await focused(page), start, `${label}: and comes round too`);
  return forward;
}

/** The name that assistive technology reads for the open dialog. */
async function dialogNamed(page: Page, role: "dialog" | "alertdialog", name: string): Promise<void> {
  await page.getByRole(role, { name, exact: true }).waitFor();
}

test("every dialog keeps the focus inside, names itself and gives the focus back", { skip }, async () => {
  const s = await studio({ settings: { welcomed: false, uiLang: "en" } });
  const { page } = s;
  // The tour at the first start, then from Help.
  await dialogNamed(page, "dialog", "Welcome to Vexlor Studio");
  assert.equal(await focused(page), "#welcome-next");
  assert.deepEqual(await tabCycles(page, "tour, first step"), ["#welcome-next", "#welcome-skip"]);
  await page.keyboard.press("Enter");
  assert.deepEqual(await tabCycles(page, "tour, second step"), ["#welcome-next", "#welcome-skip", "#welcome-back"]);
  await page.keyboard.press("Escape");
  assert.equal(await focused(page), "editor", "after the first tour the editor has the focus");
  await page.locator("#btn-help").focus();
  await page.keyboard.press("Enter");
  await dialogNamed(page, "dialog", "Welcome to Vexlor Studio");
  await page.keyboard.press("Escape");
  assert.equal(await focused(page), "#btn-help", "the tour gives the focus back to Help");

  // The question about unsaved changes.
  await page.locator(".cm-content").focus();
  await typeProgram(page, 'say "changed"\n');
  await page.keyboard.press("Control+N");
  await dialogNamed(page, "alertdialog", "Confirm");
  assert.deepEqual(await tabCycles(page, "unsaved changes"), ["#unsaved-save", "#unsaved-discard", "#unsaved-cancel"]);
  await page.keyboard.press("Escape");
  assert.equal(await focused(page), "editor", "Cancel gives the focus back to the editor");
  assert.equal(await editorText(page), 'say "changed"\n');

  // The result of making an exe.
  const exe = path.join(s.dir, "hello.exe");
  s.answer("dialog.save", exe);
  await page.locator("#btn-build").focus();
  await page.keyboard.press("Enter");
  await dialogNamed(page, "dialog", "Done!");
  assert.deepEqual(await tabCycles(page, "exe result"), ["#btn-open-folder", "#btn-result-close"]);
  await page.keyboard.press("Escape");
  assert.equal(await focused(page), "#btn-build", "the result gives the focus back to Make exe");
  const saveRequests = s.requests.filter((r) => r.op === "dialog.save");
  assert.equal(saveRequests.at(-1)?.args.title, "Make exe", "the exe's save dialog has a title of its own");

  // A file that is not UTF-8: the notice on opening, then the question before saving over it.
  await page.locator(".cm-content").focus();
  const sjis = s.writeBytes("sjis.vx", Uint8Array.from([0x22, 0x82, 0xa0, 0x22, 0x0a]));
  s.answer("dialog.open", sjis);
  await page.keyboard.press("Control+O");
  await dialogNamed(page, "alertdialog", "Confirm");
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "#unsaved-discard");
  await page.keyboard.press("Enter");
  await dialogNamed(page, "alertdialog", "Not a UTF-8 file");
  assert.deepEqual(await tabCycles(page, "not UTF-8, on opening"), ["#not-utf8-ok"]);
  await page.keyboard.press("Escape");
  assert.equal(await focused(page), "editor");
  await page.keyboard.press("Control+S");
  await dialogNamed(page, "alertdialog", "Not a UTF-8 file");
  assert.deepEqual(await tabCycles(page, "not UTF-8, before saving over"), ["#not-utf8-new", "#not-utf8-overwrite", "#not-utf8-cancel"]);
  await page.keyboard.press("Escape");
  assert.equal(await focused(page), "editor");
  await done(s);
});

/** The focusable items of the open menu, and which of them has the focus (-1: none). */
async function menuFocus(page: Page): Promise<{ count: number; at: number; menu: string }> {
  return page.evaluate(() => {
    const menu = document.querySelector<HTMLElement>(".menu:not([hidden])");
    if (!menu) return { count: 0, at: -1, menu: "" };
    const items = Array.from(menu.querySelectorAll<HTMLElement>("button:not(:disabled)"));
    return { count: items.length, at: items.indexOf(document.activeElement as HTMLElement), menu: menu.id };
  });
}

test("menus by keyboard: the arrow keys, Home and End move in a menu, Escape gives the focus back to its button", { skip }, async () => {
  const s = await studio({ settings: { uiLang: "en", recent: ["/no/such/first.vx", "/no/such/second.vx"] } });
  const { page } = s;
  const toggles: Array<[string, string]> = [
    ["#btn-samples", "menu-samples"],
    ["#btn-translate", "menu-translate"],
    ["#btn-open-menu", "menu-recent"],
    ["#btn-save-menu", "menu-save"],
    ["#btn-settings", "menu-settings"],
  ];
  for (const [toggle, menu] of toggles) {
    await page.locator(toggle).focus();
    await page.keyboard.press("Enter");
    let now = await menuFocus(page);
    assert.equal(now.menu, menu, `${toggle}: Enter opens its menu`);
    assert.equal(now.at, 0, `${toggle}: the first item has the focus`);
    assert.equal(await page.locator(toggle).getAttribute("aria-expanded"), "true");
    const last = now.count - 1;
    const steps: Array<[string, number]> = [
      ["ArrowDown", Math.min(1, last)],
      ["End", last],
      ["ArrowDown", 0],
      ["ArrowUp", last],
      ["Home", 0],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      now = await menuFocus(page);
      assert.equal(now.at, expected, `${toggle}: ${key} moves to item ${expected} of ${now.count}`);
    }
    if (toggle === "#btn-samples") await screenshot(page, "keyboard-en-light-menu");
    await page.keyboard.press("Escape");
    assert.equal((await menuFocus(page)).menu, "", `${toggle}: Escape closes the menu`);
    assert.equal(await focused(page), toggle, `${toggle}: Escape gives the focus back to the menu's button`);
    assert.equal(await page.locator(toggle).getAttribute("aria-expanded"), "false");
  }
  // Arrow down on a menu's button opens it too; Tab out of a menu closes it.
  await page.locator("#btn-samples").focus();
  await page.keyboard.press("ArrowDown");
  assert.equal((await menuFocus(page)).at, 0);
  await page.keyboard.press("Tab");
  assert.equal((await menuFocus(page)).menu, "", "Tab out of the menu closes it");
  await done(s);
});

test("Tab goes round the settings panel and keeps it open; Shift+Tab leaves the editor after Escape closes the list of problems; a mistake's status outlives a language switch", { skip }, async () => {
  const s = await studio({ settings: { uiLang: "en" } });
  const { page } = s;
  const program = 'if 1 > 0\n  sya "x"\nend\n';
  await page.locator(".cm-content").focus();
  await typeProgram(page, program);
  await linted(s);
  // The settings panel: Tab and Shift+Tab go round its controls, which all stay in it, and it stays
  // open (closed by Tab, the next Tabs indented the editor's line); Escape closes it.
  const panelFocus = () => page.evaluate(() => (document.getElementById("menu-settings")!.hidden ? "closed" : document.activeElement?.closest("#menu-settings") ? document.activeElement.id : "outside"));
  await page.locator("#btn-settings").focus();
  await page.keyboard.press("Enter");
  const first = await panelFocus();
  const round: string[] = [first];
  for (let i = 0; i < 10; i++) {
    await page.keyboard.press("Tab");
    const now = await panelFocus();
    assert.ok(now !== "closed" && now !== "outside", `Tab in the settings panel went ${now} (after ${round})`);
    if (now === first) break;
    round.push(now);
  }
  assert.deepEqual(round, ["btn-font-down", "btn-font-up", "btn-theme-light", "btn-theme-dark", "btn-lang-ja", "btn-lang-en"]);
  const back: string[] = [];
  for (let i = 0; i < round.length; i++) {
    await page.keyboard.press("Shift+Tab");
    back.push(await panelFocus());
  }
  assert.deepEqual(back, [...round.slice(1)].reverse().concat(first), "Shift+Tab goes round the other way");
  await page.keyboard.press("Escape");
  assert.equal(await panelFocus(), "closed");
  assert.equal(await focused(page), "#btn-settings");
  assert.equal(await editorText(page), program, "the editor's lines are as they were");

  // The list of problems, opened from the editor and closed with Escape: Shift+Tab then leaves the
  // editor, and the line with the mistake keeps its indentation.
  await page.locator(".cm-content").focus();
  await page.keyboard.press("F8");
  await page.keyboard.press("Control+Shift+M");
  await page.locator(".cm-panel-lint ul[role=listbox]").waitFor();
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".cm-panel-lint").count(), 0);
  assert.equal(await focused(page), "editor");
  await page.keyboard.press("Shift+Tab");
  assert.notEqual(await focused(page), "editor", "Shift+Tab leaves the editor");
  assert.equal(await editorText(page), program, "Shift+Tab changed no line");

  // Run: the mistake is found before anything runs, and the status says so, in either language.
  await page.keyboard.press("F5");
  await ended(page);
  assert.equal(await text(page, "#run-status"), "Mistake: fix it to run");
  await page.locator("#btn-settings").focus();
  await page.keyboard.press("Enter");
  await pressUntil(page, "Tab", "#btn-lang-ja");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.documentElement.lang === "ja");
  assert.equal(await text(page, "#run-status"), "エラー：直すと動きます");
  await done(s);
});

const TWO_MISTAKES = 'sya "Hello"\nsay nmae\n';

/** What the page says to screen readers about the problem the cursor was taken to. */
const announced = (page: Page) => text(page, "#problem-note");

test("F8 and Shift+F8 go to the mistakes and say them; the status bar's count is a button that lists them", { skip }, async () => {
  const s = await studio({ settings: { uiLang: "en" } });
  const { page } = s;
  await page.locator(".cm-content").focus();
  await typeProgram(page, TWO_MISTAKES);
  await linted(s);
  assert.equal(await page.locator("#problem-note").getAttribute("aria-live"), "polite");
  // F8 selects the mistake, so the cursor stands at its end.
  await page.keyboard.press("F8");
  assert.equal(await text(page, "#sb-cursor"), "Ln 1, Col 4");
  assert.match((await announced(page)) ?? "", /^Line 1: Mistake: fix it to run\. There is no command called "sya"\. Did you mean: "say"/);
  await page.locator(".cm-tooltip .diag-box").waitFor();
  assert.match((await text(page, ".cm-tooltip .diag-box")) ?? "", /There is no command called "sya"\./);
  await screenshot(page, "keyboard-en-light-problem");
  await page.keyboard.press("F8");
  assert.equal(await text(page, "#sb-cursor"), "Ln 2, Col 9");
  assert.match((await announced(page)) ?? "", /^Line 2: Mistake: fix it to run\. The name "nmae" has not been made yet\./);
  await page.keyboard.press("Shift+F8");
  assert.equal(await text(page, "#sb-cursor"), "Ln 1, Col 4");
  assert.equal(await focused(page), "editor");

  // The count in the status bar: a button, reached by Tab, that opens the list of problems.
  assert.equal(await page.locator("#sb-diag").evaluate((b) => b.tagName), "BUTTON");
  await page.keyboard.press("Escape");
  await pressUntil(page, "Tab", "#sb-diag");
  assert.equal(await text(page, "#sb-diag"), "2 mistakes");
  await page.keyboard.press("Enter");
  const list = page.locator(".cm-panel-lint ul[role=listbox]");
  await list.waitFor();
  assert.ok(await list.evaluate((ul) => ul === document.activeElement), "the list has the focus");
  assert.equal(await list.getAttribute("aria-label"), "Mistakes and notes");
  assert.equal(await page.locator(".cm-panel-lint li[role=option]").count(), 2);
  const selected = () => page.locator(".cm-panel-lint [aria-selected]").textContent();
  assert.match((await selected()) ?? "", /sya/, "the list starts at the first mistake");
  // Each problem in the list says its line.
  assert.deepEqual(await page.locator(".cm-panel-lint li .diag-line").allTextContents(), ["Line 1", "Line 2"]);
  assert.ok(await page.locator(".cm-panel-lint li .diag-line").first().isVisible());
  await page.keyboard.press("ArrowDown");
  assert.match((await selected()) ?? "", /nmae/);
  assert.equal(await text(page, "#sb-cursor"), "Ln 2, Col 9", "the cursor goes along");
  await screenshot(page, "keyboard-en-light-problem-list");
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".cm-panel-lint").count(), 0, "Escape closes the list");
  assert.equal(await focused(page), "editor");
  // Enter in the list goes to the problem with the caret at its start and nothing selected: the next
  // key typed goes in before the word instead of replacing it. The tooltip shows no line (it stands at it).
  await page.keyboard.press("Escape");
  await pressUntil(page, "Tab", "#sb-diag");
  await page.keyboard.press("Enter");
  await list.waitFor();
  assert.match((await selected()) ?? "", /nmae/, "the list starts at the problem chosen last");
  await page.keyboard.press("Enter");
  assert.equal(await page.locator(".cm-panel-lint").count(), 1, "the list stays open");
  assert.equal(await focused(page), "editor");
  assert.equal(await text(page, "#sb-cursor"), "Ln 2, Col 5");
  await page.keyboard.type("x");
  assert.equal((await editorText(page)).split("\n")[1], "say xnmae");
  await page.keyboard.press("Control+Z");
  await page.keyboard.press("F8");
  await page.locator(".cm-tooltip .diag-box").waitFor();
  assert.equal(await page.locator(".cm-tooltip .diag-line").isVisible(), false);
  // Without mistakes, F8 says so.
  await typeProgram(page, 'say "fine"\n');
  await linted(s);
  await page.keyboard.press("F8");
  assert.equal(await announced(page), "No mistakes found");
  await done(s);
});

/**
 * Whether the focused element shows a ring: an outline of 2 px or more; for the editor, the ring its
 * pane draws over it (a frame of 2 px or more).
 */
function showsRing(page: Page): Promise<boolean> {
  return page.evaluate(() => {
    const at = document.activeElement as HTMLElement | null;
    if (!at) return false;
    if (at.closest(".cm-content")) {
      const frame = getComputedStyle(document.getElementById("editor")!, "::after");
      return frame.content !== "none" && parseFloat(frame.borderTopWidth) >= 2 && frame.borderTopStyle !== "none";
    }
    const style = getComputedStyle(at);
    return style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2;
  });
}

test("every tab stop shows a focus ring; the divider and the output pane by keyboard; the editor has the focus after a language change", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await page.locator(".cm-content").focus();
  await typeProgram(page, "40回くりかえす\n  「あいうえお」と表示\nおわり\n");
  await page.keyboard.press("F5");
  await ended(page);
  // Escape lets Tab leave the editor; then round every tab stop of the window.
  await page.keyboard.press("Escape");
  const stops: string[] = [];
  const noRing: string[] = [];
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press("Tab");
    const now = await focused(page);
    if (now === "body") continue;
    if (stops.includes(now)) break;
    stops.push(now);
    if (!(await showsRing(page))) noRing.push(now);
  }
  for (const stop of ["#btn-run", "#btn-samples", "#btn-help", "#divider", "#btn-clear", "#output", "#sb-diag"]) assert.ok(stops.includes(stop), `${stop} is a tab stop (${stops})`);
  assert.deepEqual(noRing, [], "tab stops without a focus ring");
  // The window's ends meet: no stop beyond the last one, where nothing would show the focus.
  await page.locator("#sb-diag").focus();
  await page.keyboard.press("Tab");
  assert.equal(await focused(page), "#btn-run", "Tab from the last stop goes to the first");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focused(page), "#sb-diag", "Shift+Tab from the first stop goes to the last");
  // The editor too, entered by Tab.
  await pressUntil(page, "Tab", "editor");
  assert.ok(await showsRing(page), "the editor shows a ring");

  // The divider: the arrow keys move it, Home and End to its ends; the split is kept.
  const divider = page.locator("#divider");
  await divider.focus();
  assert.equal(await divider.getAttribute("aria-valuenow"), "58");
  assert.ok(await divider.getAttribute("aria-label"));
  const split = () => page.evaluate(() => document.documentElement.style.getPropertyValue("--split"));
  await page.keyboard.press("ArrowLeft");
  assert.equal(await split(), "56%");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  assert.equal(await split(), "60%");
  await page.keyboard.press("Home");
  assert.equal(await split(), "25%");
  assert.equal(await divider.getAttribute("aria-valuenow"), "25");
  await page.keyboard.press("End");
  assert.equal(await split(), "80%");
  await page.keyboard.press("ArrowRight");
  assert.equal(await split(), "80%", "not beyond the end");
  await page.keyboard.press("PageDown");
  assert.equal(await split(), "70%");
  await s.settle();
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem("vexlor-studio.settings.v1") ?? "{}").split), 0.7);

  // The output pane: a named region the keys scroll.
  const output = page.locator("#output");
  assert.equal(await output.getAttribute("aria-label"), "出力");
  await output.focus();
  await page.keyboard.press("End");
  await page.waitForFunction(() => {
    const o = document.getElementById("output")!;
    return o.scrollHeight > o.clientHeight && o.scrollTop + o.clientHeight >= o.scrollHeight - 1;
  });
  await page.keyboard.press("Home");
  await page.waitForFunction(() => document.getElementById("output")!.scrollTop === 0);

  // The save dialog has its title.
  await page.locator(".cm-content").focus();
  // The window's dialog is asked for once the typing has paused, which may be after a settle.
  await page.keyboard.press("Control+Shift+S");
  await until(() => s.requests.some((r) => r.op === "dialog.save"), () => "Ctrl+Shift+S asked for no save dialog");
  await s.settle();
  assert.equal(s.requests.filter((r) => r.op === "dialog.save").at(-1)?.args.title, "名前を付けて保存");

  // A language chosen by keyboard: the menu closes and the editor has the focus.
  await page.locator("#btn-settings").focus();
  await page.keyboard.press("Enter");
  await page.keyboard.press("End");
  assert.equal(await focused(page), "#btn-lang-en");
  await page.keyboard.press("Enter");
  assert.equal(await text(page, "#btn-run"), "Run");
  assert.equal(await focused(page), "editor");
  assert.equal(await page.locator("#menu-settings").isVisible(), false);
  await done(s);
});

test("line heights follow a change of the text size", { skip }, async () => {
  const s = await studio({ settings: { fontSize: 28 } });
  const { page } = s;
  await page.locator(".cm-content").focus();
  await typeProgram(page, "「一」と表示\n「二」と表示\n「三」と表示\n");
  await page.locator("#btn-settings").focus();
  await page.keyboard.press("Enter");
  assert.equal(await focused(page), "#btn-font-down");
  for (let i = 0; i < 5; i++) await page.keyboard.press("Enter");
  assert.equal(await text(page, "#font-size"), "18");
  await page.keyboard.press("Escape");
  // Once the editor has drawn again: every line is one line of 18 px text high, each right below the
  // one before, and every line number stands beside its line.
  const rows = async () =>
    page.evaluate(() => {
      const lines = Array.from(document.querySelectorAll(".cm-content .cm-line"), (l) => l.getBoundingClientRect());
      const numbers = Array.from(document.querySelectorAll(".cm-lineNumbers .cm-gutterElement"), (g) => g.getBoundingClientRect()).filter((r) => r.height > 0);
      return { lines: lines.map((r) => [r.top, r.height]), numbers: numbers.map((r) => [r.top, r.height]) };
    });
  await page.waitForFunction(() => document.querySelector(".cm-content .cm-line")!.getBoundingClientRect().height < 40);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const { lines, numbers } = await rows();
  const expected = 18 * 1.7;
  for (const [i, [top, height]] of lines.entries()) {
    assert.ok(Math.abs(height! - expected) < 2, `line ${i + 1} is ${height} px high`);
    if (i > 0) assert.ok(Math.abs(top! - (lines[i - 1]![0]! + lines[i - 1]![1]!)) < 1, `line ${i + 1} follows line ${i}`);
    const number = numbers.find(([t]) => Math.abs(t! - top!) < 1);
    assert.ok(number && Math.abs(number[1]! - height!) < 1, `line ${i + 1}'s number stands beside it (${JSON.stringify(numbers)})`);
  }
  await done(s);
});

/** Boxes of two elements overlap. */
async function overlap(page: Page, a: string, b: string): Promise<boolean> {
  const [x, y] = [await page.locator(a).boundingBox(), await page.locator(b).boundingBox()];
  assert.ok(x && y);
  return x.x < y.x + y.width && y.x < x.x + x.width && x.y < y.y + y.height && y.y < x.y + x.height;
}

test("a first start in English, by keyboard alone: the tour, a mistake read and mended, a run, a stop, a save, a sample and another language", { skip }, async () => {
  const s = await studio({ settings: { welcomed: false, uiLang: "en" } });
  const { page } = s;
  // The tour teaches the English form, and the editor holds it.
  await page.getByRole("dialog", { name: "Welcome to Vexlor Studio" }).waitFor();
  assert.equal(await text(page, ".welcome-sample"), 'say "Hello!"');
  assert.equal(await editorText(page), 'say "Hello!"\n');
  await screenshot(page, "keyboard-en-light-1-tour");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  assert.match((await text(page, ".welcome-step.is-current")) ?? "", /F8/);
  await page.keyboard.press("Enter");
  await page.locator("#welcome").waitFor({ state: "hidden" });
  assert.equal(await focused(page), "editor");
  await page.locator("#coach").waitFor();
  assert.equal(await overlap(page, "#coach", "#file-title .file-name"), false, "the coach leaves the file's name readable");
  assert.equal(await overlap(page, "#coach", "#btn-run"), false, "and Run");
  await screenshot(page, "keyboard-en-light-2-coach");

  // A program with a mistake; F8 reads it, and the word the mistake suggests mends it.
  await typeProgram(page, 'name = ask "What is your name?"\nsya "Hello, {name}!"\n');
  await linted(s);
  await page.keyboard.press("F8");
  assert.match((await announced(page)) ?? "", /^Line 2: .*There is no command called "sya"\./);
  await screenshot(page, "keyboard-en-light-3-mistake");
  await page.keyboard.insertText("say");
  await linted(s);
  assert.equal(await text(page, "#sb-diag"), "No mistakes found");

  // Run, answer, and the end.
  await page.keyboard.press("F5");
  await page.locator("#input-row:not([hidden])").waitFor();
  await page.waitForFunction(() => document.activeElement?.id === "input-box");
  await page.keyboard.type("Ann");
  await page.keyboard.press("Enter");
  await ended(page);
  assert.match((await text(page, "#output")) ?? "", /Hello, Ann!\n— end —$/);
  assert.equal(await focused(page), "editor");

  // A program that runs until it is stopped.
  await typeProgram(page, 'forever\n  say "still running"\n  wait 0.1 seconds\nend\n');
  await page.keyboard.press("F5");
  await page.locator("#output .out-text").waitFor();
  await page.keyboard.press("Escape");
  await ended(page);
  assert.equal(await text(page, "#output .out-end.is-stopped"), "— stopped —");
  await screenshot(page, "keyboard-en-light-4-stopped");

  // Save: the dialog has its title, and the file is written.
  const file = path.join(s.dir, "forever.vx");
  s.answer("dialog.save", file);
  await page.keyboard.press("Control+S");
  await page.waitForFunction(() => document.title === "forever.vx - Vexlor Studio");
  assert.equal(s.requests.filter((r) => r.op === "dialog.save").at(-1)?.args.title, "Save As");
  assert.equal(s.readFile(file), 'forever\n  say "still running"\n  wait 0.1 seconds\nend\n');

  // A sample, from the Samples menu reached by Shift+Tab: the English samples come first.
  await page.keyboard.press("Escape");
  await pressUntil(page, "Shift+Tab", "#btn-samples");
  await page.keyboard.press("Enter");
  const titles = await page.locator("#menu-samples .menu-item-main").allTextContents();
  assert.deepEqual(titles.slice(0, 3), ["Hello (English)", "Number guessing game (English)", "Shopping list (English)"]);
  await screenshot(page, "keyboard-en-light-5-samples");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.title === "Number guessing game (English) - Vexlor Studio");
  assert.equal(await focused(page), "editor");
  assert.match(await editorText(page), /^# Number guessing game \(English\)/);

  // Another language, from the settings menu.
  await page.keyboard.press("Escape");
  await pressUntil(page, "Shift+Tab", "#btn-settings");
  await page.keyboard.press("Enter");
  await pressUntil(page, "ArrowDown", "#btn-lang-ja");
  await page.keyboard.press("Enter");
  assert.equal(await text(page, "#btn-run"), "実行");
  assert.equal(await focused(page), "editor");
  await page.keyboard.press("F5");
  await page.locator("#input-row:not([hidden])").waitFor();
  await screenshot(page, "keyboard-ja-light-6-language");
  await page.keyboard.press("Shift+F5");
  await ended(page);
  await done(s);
});

test("the Samples menu of the Japanese window lists the Japanese samples first", { skip }, async () => {
  const s: Studio = await studio();
  const { page } = s;
  await page.locator("#btn-samples").focus();
  await page.keyboard.press("Enter");
  const titles = await page.locator("#menu-samples .menu-item-main").allTextContents();
  assert.equal(titles[0], "あいさつ");
  assert.deepEqual(titles.slice(-3), ["Hello (English)", "Number guessing game (English)", "Shopping list (English)"]);
  await done(s);
});
