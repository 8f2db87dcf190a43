// A beginner's first minutes in the studio, with the real back end: words coloured as the language
// reads them, an editor that indents, texts and failures in the user's language with its own
// punctuation, menus and dialogs that stay readable and in place, problems that lead to their line,
// Run and Stop from the keyboard, and a tool bar that fits a small window.
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "../test/support/limited.js";
import type { Page } from "playwright-core";
import { TYPED_LINES, editorText, setEditorText, typeLines } from "../test/support/browser.js";
import type { Studio } from "./harness.js";
import { chooseMenu, done, ended, linted, openThroughDialog, run, screenshot, skip, skipOffline, studio, text } from "./steps.js";

const ENDLESS = "ずっとくりかえす\n  「まだ動いています」と表示\n  0.01秒 待つ\nおわり\n";
const TYPO_JA = "点数 = 75\nもし 点数 >= 80 なら\n  「合格！」と表示\nそうでなければ\n  「あと {80 - 点数} 点」と ひょうじ\nおわり\n";

/** The page's highlight colours by name, as the browser computes them (rgb(…)). */
async function themeColours(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => {
    const probe = document.createElement("span");
    document.body.append(probe);
    const out: Record<string, string> = {};
    for (const name of ["keyword", "builtin", "string", "interp", "number", "comment", "name", "operator"]) {
      probe.style.color = `var(--hl-${name})`;
      out[getComputedStyle(probe).color] = name;
    }
    probe.remove();
    return out;
  });
}

/**
 * The words of an editor line with the highlight colour each is drawn in, "plain" for text the
 * highlighter left alone (blanks left out). The editor's own classes start with "cm-"; a highlight
 * style's do not.
 */
async function colouredWords(page: Page, line: number): Promise<Array<[string, string]>> {
  const names = await themeColours(page);
  const pieces = await page.locator(".cm-line").nth(line - 1).evaluate((el) => {
    const out: Array<[string, string | null]> = [];
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      let styled = false;
      for (let at = node.parentElement; at && at !== el; at = at.parentElement) styled ||= Array.from(at.classList).some((c) => !c.startsWith("cm-"));
      out.push([node.textContent ?? "", styled ? getComputedStyle(node.parentElement!).color : null]);
    }
    return out;
  });
  // Characters of one colour make a word; a blank ends it.
  const words: Array<[string, string]> = [];
  let open = false;
  for (const [piece, colour] of pieces) {
    const name = colour === null ? "plain" : (names[colour] ?? colour);
    for (const ch of piece) {
      if (/\s/.test(ch)) {
        open = false;
        continue;
      }
      const last = words[words.length - 1];
      if (open && last && last[1] === name) last[0] += ch;
      else words.push([ch, name]);
      open = true;
    }
  }
  return words;
}

test("words are coloured as the language reads them, and follow the names the program makes", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await setEditorText(page, "点数 = 75\nもし 点数 >= 80 なら\n  「合格！」と表示\nおわり\n回数を表示\n");
  assert.deepEqual(await colouredWords(page, 2), [["もし", "keyword"], ["点数", "name"], [">=", "operator"], ["80", "number"], ["なら", "keyword"]]);
  assert.deepEqual(await colouredWords(page, 3), [["「合格！」", "string"], ["と", "plain"], ["表示", "builtin"]]);
  // Without an assignment 回数 reads as 回 (times) and a name; once assigned it is one name everywhere.
  assert.deepEqual(await colouredWords(page, 5), [["回", "keyword"], ["数", "name"], ["を", "plain"], ["表示", "builtin"]]);
  await page.keyboard.press("Control+Home");
  await page.keyboard.type("回数 = 3\n");
  assert.deepEqual(await colouredWords(page, 6), [["回数", "name"], ["を", "plain"], ["表示", "builtin"]]);
  await linted(s);
  await screenshot(page, "studio-ja-light-colours");
  await done(s);
});

test("Enter after a line that opens a block indents; typing its end or else goes back", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const cases: Array<[string, string[], string]> = [
    ["Japanese", ["もし 点数 >= 80 なら", "Enter", "「合格」と表示", "Enter", "でなければ", "Enter", "「まだ」と表示", "Enter", "おわり"], "もし 点数 >= 80 なら\n  「合格」と表示\nでなければ\n  「まだ」と表示\nおわり"],
    ["English, nested", ["repeat 3", "Enter", "if x > 1", "Enter", 'say "big"', "Enter", "end", "Enter", "end"], 'repeat 3\n  if x > 1\n    say "big"\n  end\nend'],
    ["a counted loop and a command", ["10回くりかえす", "Enter", "「a」と表示", "Enter", "おわり", "Enter", "やること あいさつ", "Enter", "「やあ」と表示"], "10回くりかえす\n  「a」と表示\nおわり\nやること あいさつ\n  「やあ」と表示"],
    ["a Japanese for-each in a loop", ["repeat 2", "Enter", "k を [1] から ひとつずつ", "Enter", "k を表示", "Enter", "おわり", "Enter", "end"], "repeat 2\n  k を [1] から ひとつずつ\n    k を表示\n  おわり\nend"],
  ];
  for (const [name, keys, expected] of cases) {
    await setEditorText(page, "");
    for (const key of keys) {
      if (key === "Enter") await page.keyboard.press("Enter");
      else await page.keyboard.type(key);
    }
    assert.equal(await editorText(page), expected, name);
  }
  await done(s);
});

test("Enter at the end of a line starts a new line and completes nothing, with the back end's words", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  for (const c of TYPED_LINES) {
    await setEditorText(page, "");
    const { text, lists } = await typeLines(page, c.lines);
    assert.equal(text, c.expected, c.name);
    assert.deepEqual(lists, c.lists, `${c.name}: lists open before Enter`);
  }
  await done(s);
});

test("English texts use English punctuation: status bar, notes, saved and built files", { skip }, async () => {
  const s = await studio({ settings: { uiLang: "en" } });
  const { page } = s;
  await setEditorText(page, 'puts "a"\nsay "b"\n');
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("ArrowDown");
  assert.equal(await text(page, "#sb-cursor"), "Ln 2, Col 1");
  await page.locator("#btn-run").click();
  await ended(page);
  assert.match((await text(page, ".out-note")) ?? "", /^Line 1: "puts" is not a Vexlor word/);
  await linted(s);
  assert.equal(await text(page, "#sb-diag"), "1 warning");
  await setEditorText(page, 'say x\nsay y\nputs "c"\n');
  await linted(s);
  assert.equal(await text(page, "#sb-diag"), "2 mistakes, 1 warning");
  await setEditorText(page, 'say "saved"\n');
  const file = path.join(s.dir, "greet");
  s.answer("dialog.save", file);
  await page.keyboard.press("Control+S");
  await page.waitForFunction(() => document.getElementById("toast")?.textContent === "Saved: greet.vx");
  s.answer("dialog.save", path.join(s.dir, "greet.exe"));
  await page.locator("#btn-build").click();
  await page.locator(".result-dialog").waitFor();
  assert.match((await text(page, ".result-body")) ?? "", /^"greet\.exe" is ready\. Double-click it/);
  assert.match((await text(page, ".result-path")) ?? "", / \(\d[\d,]* KB\)$/);
  await page.keyboard.press("Escape");
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("End");
  await linted(s);
  assert.equal(await text(page, "#sb-cursor"), "Ln 1, Col 12");
  await screenshot(page, "studio-en-light-statusbar");
  await done(s);
});

test("failures speak the user's language, name the file and say the system's reason, as vexlor run does", { skip }, async () => {
  const gone = "No such file or directory (os error 2)";
  for (const lang of ["ja", "en"] as const) {
    const s = await studio({ settings: { uiLang: lang } });
    const { page } = s;
    const missing = path.join(s.dir, "消えた.vx");
    s.answer("dialog.open", missing);
    await page.locator("#btn-open").click();
    const opened = lang === "ja" ? `「${missing}」を読むことができませんでした。（${gone}）` : `Could not read "${missing}". (${gone})`;
    await page.waitForFunction((expected) => document.getElementById("toast")?.textContent === expected, opened);
    const nowhere = path.join(s.dir, "no-such-folder", "a.vx");
    s.answer("dialog.save", nowhere);
    await page.keyboard.press("Control+S");
    const saved = lang === "ja" ? `「${nowhere}」を保存することができませんでした。（${gone}）` : `Could not save "${nowhere}". (${gone})`;
    await page.waitForFunction((expected) => document.getElementById("toast")?.textContent === expected, saved);
    assert.equal(await page.locator("#toast.is-error").count(), 1);
    // A reason the window words itself (it refuses a folder) is said in the user's language too.
    const folder = path.join(s.dir, "a folder.vx");
    mkdirSync(folder);
    s.answer("dialog.open", folder);
    await page.keyboard.press("Control+O");
    const notAFile = lang === "ja" ? "ふつうのファイルではありません" : "It is not a regular file";
    const refused = lang === "ja" ? `「${folder}」を読むことができませんでした。（${notAFile}）` : `Could not read "${folder}". (${notAFile})`;
    await page.waitForFunction((expected) => document.getElementById("toast")?.textContent === expected, refused);
    // A file that a folder took the place of, saved: the same reason.
    const file = path.join(s.dir, "b.vx");
    writeFileSync(file, 'say "b"\n');
    await openThroughDialog(s, file);
    await setEditorText(page, 'say "more"\n');
    rmSync(file);
    mkdirSync(file);
    await page.keyboard.press("Control+S");
    const notSaved = lang === "ja" ? `「${file}」を保存することができませんでした。（${notAFile}）` : `Could not save "${file}". (${notAFile})`;
    await page.waitForFunction((expected) => document.getElementById("toast")?.textContent === expected, notSaved);
    await done(s);
  }
});

test("dialogs start where the user's files are: beside the current file, else the desktop's Documents/Vexlor", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  // A sample has no folder: the dialogs get none, and the desktop opens Documents/Vexlor.
  await chooseMenu(page, "#btn-samples", ".sample-item >> nth=0");
  await page.waitForFunction(() => document.title === "あいさつ - Vexlor Studio");
  await page.keyboard.press("Control+S");
  await page.keyboard.press("Control+O");
  await page.locator("#btn-build").click();
  await s.settle();
  const dialogs = () => s.requests.filter((r) => r.op.startsWith("dialog.")).map((r) => [r.op, r.args.folder ?? r.args.defaultPath]);
  assert.deepEqual(dialogs(), [
    ["dialog.save", "あいさつ.vx"],
    ["dialog.open", undefined],
    ["dialog.save", "あいさつ.exe"],
  ]);
  const file = s.writeFile("sub.vx", 'say "x"\n');
  await openThroughDialog(s, file, true);
  await chooseMenu(page, "#btn-save-menu", "#save-as");
  await page.keyboard.press("Control+O");
  await page.locator("#btn-build").click();
  await s.settle();
  assert.deepEqual(dialogs().slice(4), [
    ["dialog.save", path.join(s.dir, "sub.vx")],
    ["dialog.open", s.dir],
    ["dialog.save", path.join(s.dir, "sub.exe")],
  ]);
  await done(s);
});

/** The contrast ratio of an element's text against its background (both opaque rgb colours). */
async function contrast(page: Page, selector: string): Promise<number> {
  const [fg, bg] = await page.locator(selector).evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).backgroundColor]);
  const luminance = (rgb: string) => {
    const [r, g, b] = rgb.match(/\d+(\.\d+)?/g)!.slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
  };
  const [a, b] = [luminance(fg!), luminance(bg!)].sort((x, y) => y - x);
  return (a! + 0.05) / (b! + 0.05);
}

test("a menu opens under its button with no tooltip over it; a chosen setting stays readable under the mouse", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  // What the page last told the window: whether it may show tooltips (the window's own, of titles).
  const windowTooltips = async () => {
    await s.settle();
    return s.requests.filter((r) => r.op === "window.tooltips").at(-1)?.args.allowed ?? true;
  };
  for (const toggle of ["#btn-samples", "#btn-translate", "#btn-settings"]) {
    const title = await page.locator(toggle).getAttribute("title");
    assert.ok(title, `${toggle} has a tooltip`);
    await page.locator(toggle).click();
    const menu = page.locator(".menu:not([hidden])");
    assert.equal(await page.locator(toggle).getAttribute("title"), null, `${toggle}: no tooltip while its menu is open`);
    assert.equal(await windowTooltips(), false, `${toggle}: the window shows no tooltip while the menu is open`);
    const [button, box] = [await page.locator(toggle).boundingBox(), await menu.boundingBox()];
    assert.ok(box!.y >= button!.y + button!.height, `${toggle}: the menu opens under its button`);
    if (toggle === "#btn-samples") await screenshot(page, "studio-ja-light-menu");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(toggle).getAttribute("title"), title, `${toggle}: the tooltip is back`);
    assert.equal(await windowTooltips(), true, `${toggle}: the window's tooltips are back`);
  }
  // A dialog of the page covers it as a menu does.
  await page.locator("#btn-help").click();
  await page.locator(".welcome-dialog").waitFor();
  assert.equal(await windowTooltips(), false, "the window shows no tooltip over a dialog");
  await page.keyboard.press("Escape");
  assert.equal(await windowTooltips(), true, "the window's tooltips are back once the dialog closed");
  for (const theme of ["light", "dark"]) {
    await chooseMenu(page, "#btn-settings", `#btn-theme-${theme}`);
    for (const choice of [`#btn-theme-${theme}`, "#btn-lang-ja", "#btn-lang-en"]) {
      await page.locator(choice).hover();
      const ratio = await contrast(page, choice);
      assert.ok(ratio >= 4.5, `${theme}: ${choice} under the mouse has a contrast of ${ratio.toFixed(2)}`);
    }
    await page.keyboard.press("Escape");
  }
  await done(s);
});

test("choosing the language in the settings menu keeps the menu open, in the new language", { skip: skipOffline }, async () => {
  const s = await studio({ bridge: false });
  const { page } = s;
  await chooseMenu(page, "#btn-settings", "#btn-lang-en");
  assert.equal(await page.locator("#menu-settings").isVisible(), true, "the menu stays open");
  assert.equal(await page.locator("#btn-settings").getAttribute("aria-expanded"), "true");
  assert.deepEqual(await page.locator("#menu-settings .settings-label").allTextContents(), ["Text size", "Theme", "Language"]);
  assert.equal(await page.locator("#btn-lang-en.is-on").count(), 1);
  await page.locator("#btn-lang-ja").click();
  assert.equal(await page.locator("#menu-settings").isVisible(), true, "and open again after 日本語");
  assert.equal(await text(page, "#btn-run"), "実行");
  // A click elsewhere still closes it.
  await page.locator(".cm-content").click();
  assert.equal(await page.locator("#menu-settings").isVisible(), false);
  await done(s);
});

/** A line too long for the output pane at the default split, with a misspelt name at its end. */
const LONG_EN = 'say "This is a rather long line of text that a beginner might write to greet everyone at school" + nmae\n';

test("the caret line of a report stands under the word it points at, also when the quoted line is wider than the pane", { skip }, async () => {
  const cases = [
    { name: "Japanese", program: TYPO_JA, word: "ひょうじ", uiLang: "ja", fontSize: 18, shot: "studio-ja-light-caret" },
    { name: "a long line", program: LONG_EN, word: "nmae", uiLang: "en", fontSize: 18, shot: "studio-en-light-caret-long" },
    { name: "a long line at size 28", program: LONG_EN, word: "nmae", uiLang: "en", fontSize: 28, shot: null },
  ] as const;
  for (const c of cases) {
    const s = await studio({ settings: { fontSize: c.fontSize, uiLang: c.uiLang } });
    const { page } = s;
    await run(page, c.program);
    await page.locator("#output .out-error").waitFor();
    const seen = await page.locator(".out-error-body").evaluate((pre, word) => {
      // The text node and offset where `what` starts, in the report's text.
      const find = (what: string): [Text, number] => {
        const walk = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
        for (let node = walk.nextNode() as Text | null; node; node = walk.nextNode() as Text | null) {
          const at = node.data.indexOf(what);
          if (at >= 0) return [node, at];
        }
        throw new Error(`no ${what} in the report`);
      };
      const rects = (what: string) => {
        const [node, at] = find(what);
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + what.length);
        return Array.from(range.getClientRects(), (r) => ({ left: r.left, right: r.right, top: r.top, bottom: r.bottom }));
      };
      const [quoted, carets] = [rects(`${word}`), rects("^".repeat(word.length * (/^[\x00-\x7f]+$/.test(word) ? 1 : 2)))];
      const [node, at] = find(" | ");
      const range = document.createRange();
      range.setStart(node, node.data.lastIndexOf("\n", at) + 1);
      range.setEnd(node, node.data.indexOf("\n", at));
      return { quoted, carets, quotedLineRows: new Set(Array.from(range.getClientRects(), (r) => Math.round(r.top))).size };
    }, c.word);
    assert.equal(seen.quotedLineRows, 1, `${c.name}: the quoted line is drawn on one row`);
    const [word, carets] = [seen.quoted[0]!, seen.carets[0]!];
    assert.ok(Math.abs(word.left - carets.left) < 1 && Math.abs(word.right - carets.right) < 1, `${c.name}: ${c.word} at ${JSON.stringify(word)}, carets at ${JSON.stringify(carets)}`);
    assert.ok(carets.top >= word.bottom - 1 && carets.top - word.bottom < word.bottom - word.top, `${c.name}: the carets are on the next row`);
    if (c.shot) await screenshot(page, c.shot);
    await done(s);
  }
});

test("the welcome tour keeps its buttons in place, and speaks of the program on screen", { skip }, async () => {
  const s = await studio({ settings: { welcomed: false } });
  const { page } = s;
  await page.locator(".welcome-dialog").waitFor();
  const next = async () => (await page.locator("#welcome-next").boundingBox())!;
  const skipBox = async () => (await page.locator("#welcome-skip").boundingBox())!;
  const first = await next();
  const firstSkip = await skipBox();
  assert.match((await text(page, ".welcome-step.is-current")) ?? "", /Vexlor（ヴェクスロー）とは/);
  // Two quick clicks on Next go two steps on: both land on the button, never on the backdrop.
  const center = { x: first.x + first.width / 2, y: first.y + first.height / 2 };
  await page.mouse.click(center.x, center.y);
  assert.match((await text(page, ".welcome-step.is-current")) ?? "", /左にはもう 1 行のプログラムが入っています。/);
  const second = await next();
  assert.deepEqual([second.y, second.x + second.width], [first.y, first.x + first.width]);
  assert.deepEqual(await skipBox(), firstSkip);
  const back = (await page.locator("#welcome-back").boundingBox())!;
  await page.mouse.click(center.x, center.y);
  assert.equal(await text(page, "#welcome-next"), "はじめる");
  assert.equal(await page.locator("#welcome").isVisible(), true, "the tour is still open");
  // Next became Start; neither it nor Back beside it moves.
  assert.deepEqual(await next(), second);
  assert.deepEqual(await page.locator("#welcome-back").boundingBox(), back);
  await page.locator("#welcome-next").click();
  await page.locator("#welcome").waitFor({ state: "hidden" });

  // From Help, with another program in the editor, the steps speak of the program on the left.
  await setEditorText(page, "x = 1\nx を表示\n");
  await page.locator("#btn-help").click();
  await page.locator("#welcome-next").click();
  const step = (await text(page, ".welcome-step.is-current")) ?? "";
  assert.match(step, /左のプログラムを動かすには/);
  assert.doesNotMatch(step, /1 行のプログラム/);
  await done(s);
});

test("the tour says where the program and the output are as the window shows them: side by side, or one above the other", { skip }, async () => {
  const cases = [
    { uiLang: "ja", width: 1280, says: /左にはもう 1 行のプログラム.*右の「出力」/s, not: /半分/ },
    { uiLang: "ja", width: 800, says: /上半分にはもう 1 行のプログラム.*下半分の「出力」/s, not: /[左右]の/ },
    { uiLang: "en", width: 1280, says: /program on the left/, not: /half/ },
    { uiLang: "en", width: 800, says: /program in the top half.*in Output, in the bottom half/s, not: /left|right/ },
  ] as const;
  const stepTwo = (page: Page) => text(page, ".welcome-step.is-current");
  for (const c of cases) {
    const s = await studio({ settings: { welcomed: false, uiLang: c.uiLang } }, { width: c.width, height: 560 });
    const { page } = s;
    await page.locator("#welcome-next").click();
    const step = (await stepTwo(page)) ?? "";
    assert.match(step, c.says, `${c.uiLang} at ${c.width}`);
    assert.doesNotMatch(step, c.not, `${c.uiLang} at ${c.width}`);
    if (c.uiLang === "ja" && c.width === 800) await screenshot(page, "studio-ja-light-800x560-tour");
    // The window made wider or narrower while the tour shows: the steps follow.
    const other = cases.find((o) => o.uiLang === c.uiLang && o.width !== c.width)!;
    await page.setViewportSize({ width: other.width, height: 560 });
    await page.waitForFunction((re) => new RegExp(re, "s").test(document.querySelector(".welcome-step.is-current")?.textContent ?? ""), other.says.source);
    assert.doesNotMatch((await stepTwo(page)) ?? "", other.not);
    await done(s);
  }
});

test("the editor's focus ring is drawn under a toast, never across it", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await page.locator(".cm-content").focus();
  s.answer("dialog.save", path.join(s.dir, "toast.vx"));
  await page.keyboard.press("Control+S");
  await page.locator("#toast:not([hidden])").waitFor();
  const seen = await page.evaluate(() => {
    // The ring (the editor host's ::after) lets the pointer through: for this look it is hit like the
    // rest, so that what the page draws on top at a point of it is what the point finds.
    const hittable = document.createElement("style");
    hittable.textContent = ".editor-host::after { pointer-events: auto !important; }";
    document.head.append(hittable);
    const toast = document.getElementById("toast")!.getBoundingClientRect();
    const host = document.querySelector(".editor-host")!.getBoundingClientRect();
    // On the ring's bottom edge, where the toast lies over it.
    const [left, right] = [Math.max(toast.left, host.left), Math.min(toast.right, host.right)];
    const y = host.bottom - 1;
    const crosses = right - left > 4 && y > toast.top && y < toast.bottom;
    const at = document.elementFromPoint((left + right) / 2, y);
    hittable.remove();
    return { crosses, ringShown: getComputedStyle(document.querySelector(".editor-host")!, "::after").content !== "none", onTop: at?.closest("#toast") ? "toast" : (at?.className ?? "") };
  });
  assert.ok(seen.ringShown, "the editor shows its ring");
  assert.ok(seen.crosses, "the toast lies over the ring's place");
  assert.equal(seen.onTop, "toast");
  await done(s);
});

/** Waits until `count` runs were asked for and the output shows the latest one running. */
async function runsAsked(s: Studio, count: number): Promise<void> {
  await s.untilCommands("run_code", count);
  await s.page.locator("#output .out-text").waitFor();
}

test("Stop on Escape and Shift+F5; Run during a run stops it and runs again", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  assert.equal(await page.locator("#btn-stop").getAttribute("title"), "動いているプログラムを止めます（Esc または Shift+F5）");
  const stops = () => s.commands.filter((c) => c.command === "stop_code").length;
  for (const key of ["Escape", "Shift+F5"]) {
    await run(page, ENDLESS);
    await page.locator("#output .out-text").waitFor();
    const asked = stops() + 1;
    await page.keyboard.press(key);
    // The page asks the back end to stop before it shows the end: a key it did not take would wait here.
    await s.untilCommands("stop_code", asked);
    await ended(page);
    assert.equal(await text(page, "#output .out-end.is-stopped"), "― 止めました ―", key);
  }
  assert.equal(stops(), 2);
  // Escape right after an edit, while the editor still looks for words to offer and shows no list
  // (it does so for a moment after every edit; a slow machine makes the moment longer).
  await run(page, ENDLESS);
  await page.locator("#output .out-text").waitFor();
  await page.locator(".cm-content").evaluate((content) => {
    (content as HTMLElement).focus();
    document.execCommand("insertText", false, "x");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  });
  await s.untilCommands("stop_code", 3);
  await ended(page);

  await run(page, ENDLESS);
  await runsAsked(s, 4);
  await page.keyboard.press("F5");
  await s.settle();
  await runsAsked(s, 5);
  assert.equal(stops(), 4, "F5 during a run stopped it");
  assert.equal(await text(page, "#run-status"), "動いています…");
  await page.locator("#btn-run").click();
  await runsAsked(s, 6);
  assert.equal(stops(), 5, "Run during a run stopped it");
  await page.locator("#btn-stop").click();
  await ended(page);
  assert.equal(s.commands.filter((c) => c.command === "run_code").length, 6);
  await done(s);
});

/** The cursor's line and column as the status bar shows them. */
const cursor = (page: Page) => text(page, "#sb-cursor");

test("problems lead to their line: the report, the notes and the status bar; the suggested word replaces the misspelt one", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await run(page, TYPO_JA);
  await page.locator("#output .out-error").click();
  assert.equal(await cursor(page), "5 行、21 文字目");
  await page.keyboard.press("Control+Home");
  await linted(s);
  // The status bar's count opens the list of problems at the first, which is selected in the editor.
  await page.locator("#sb-diag").click();
  await page.locator(".cm-panel-lint").waitFor();
  assert.equal(await cursor(page), "5 行、25 文字目");
  await page.keyboard.press("Escape");

  await run(page, 'x = 1\nputs "a"\nconsole.log("b")\n');
  await ended(page);
  await page.locator(".out-note").nth(1).click();
  assert.equal(await cursor(page), "3 行、1 文字目");

  await setEditorText(page, TYPO_JA);
  await linted(s);
  await page.locator(".cm-lintRange-error").hover();
  await page.locator(".diag-box .diag-fix").click();
  assert.equal((await editorText(page)).split("\n")[4], "  「あと {80 - 点数} 点」と 表示");
  await linted(s);
  assert.equal(await text(page, "#sb-diag"), "間違いは見つかっていません");
  await done(s);
});

test("at 800×560 the tool bar stays one row, in both languages", { skip }, async () => {
  for (const uiLang of ["ja", "en"] as const) {
    const s = await studio({ settings: { uiLang } }, { width: 800, height: 560 });
    const { page } = s;
    const rows = await page.locator("#toolbar > *").evaluateAll((items) =>
      items.filter((i) => (i as HTMLElement).offsetParent !== null).map((i) => {
        const r = i.getBoundingClientRect();
        return Math.round(r.top + r.height / 2);
      }),
    );
    const [top, bottom] = [Math.min(...rows), Math.max(...rows)];
    assert.ok(bottom - top <= 2, `${uiLang}: tool bar items stand on one line (${rows})`);
    assert.ok(((await page.locator("#btn-run").textContent()) ?? "").length > 0, "Run keeps its label");
    if (uiLang === "ja") await screenshot(page, "studio-ja-light-800x560");
    await done(s);
  }
});
