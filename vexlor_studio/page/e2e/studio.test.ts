// The studio as a beginner uses it: the built page in headless Chromium with the real back end
// (`vexlor-studio-bridge`, given by VEXLOR_STUDIO_BRIDGE) plugged in as the desktop shell would.
// Screenshots of the window go to VEXLOR_SCREENSHOTS.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import path from "node:path";
import { test } from "../test/support/limited.js";
import type { Page } from "playwright-core";
import { editorText, setEditorText } from "../test/support/browser.js";
import { started } from "./harness.js";
import { chooseMenu, done, ended, linted, openThroughDialog, pageBase, run, screenshot, skip, skipOffline, studio, text } from "./steps.js";

const GREETING = "名前 = 「お名前は？」と聞く\n「こんにちは、{名前}さん」と表示\n";
const ENDLESS = "ずっとくりかえす\n  「まだ動いています」と表示\n  0.01秒 待つ\nおわり\n";
const TYPO_JA = "点数 = 75\nもし 点数 >= 80 なら\n  「合格！」と表示\nそうでなければ\n  「あと {80 - 点数} 点」と ひょうじ\nおわり\n";
const TYPO_EN = 'score = 75\nif score >= 80\n  say "Passed!"\nelse\n  sya "{80 - score} more points"\nend\n';
const FIVE_WARNINGS = 'puts "a"\nconsole.log("b")\nx = 「a"\ny = 「b"\nz = 「c"\n';
const TWO_WARNINGS = 'puts "a"\nx = 「a"\n';
const THREE_WARNINGS = 'puts "a"\nconsole.log("b")\nx = 「a"\n';
const FOUR_WARNINGS = 'puts "a"\nconsole.log("b")\nx = 「a"\ny = 「b"\n';

test("a run with output and an answered question, then the end line", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await run(page, GREETING);
  await page.locator("#input-row:not([hidden])").waitFor();
  assert.equal(await text(page, "#input-prompt"), "お名前は？");
  assert.equal(await text(page, "#run-status"), "答えを入力してください");
  assert.equal(await text(page, "#output .out-prompt"), "お名前は？\n");
  assert.ok(await page.locator("#input-box").evaluate((box) => box === document.activeElement), "the input box has the focus");
  await page.keyboard.type("太郎");
  await screenshot(page, "studio-ja-light-question");
  await page.keyboard.press("Enter");
  await ended(page);
  assert.equal(await text(page, "#output"), "お名前は？\n› 太郎\nこんにちは、太郎さん\n― おわり ―");
  assert.equal(await text(page, "#run-status"), "おわりました");
  assert.equal(await page.locator("#input-row").isHidden(), true);
  assert.equal(await page.locator("#btn-stop").isDisabled(), true);
  const runs = s.commands.filter((c) => c.command === "run_code");
  assert.deepEqual(runs.map((c) => c.args), [{ source: GREETING, lang: "ja" }]);
  assert.deepEqual(s.commands.filter((c) => c.command === "send_input").map((c) => c.args.text), ["太郎"]);
  await linted(s);
  await screenshot(page, "studio-ja-light-output");
  await done(s);
});

test("Run pressed twice starts one run; Stop ends an endless loop", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await setEditorText(page, ENDLESS);
  // Both presses land while the run is being started, however slowly the keys arrive: a press once
  // it runs stops it and runs it again, which is another promise.
  const start = s.hold("run_code");
  await page.keyboard.press("F5");
  await start.reached;
  await page.keyboard.press("F5");
  start.release();
  await page.locator("#output .out-text").waitFor();
  assert.match((await text(page, "#output")) ?? "", /^まだ動いています\n/);
  assert.equal(await text(page, "#run-status"), "動いています…");
  assert.equal(await page.evaluate(() => document.body.classList.contains("is-running")), true);
  await page.locator("#btn-stop").click();
  await ended(page);
  assert.equal(await text(page, "#output .out-end.is-stopped"), "― 止めました ―");
  assert.equal(await text(page, "#run-status"), "止めました");
  assert.equal(s.commands.filter((c) => c.command === "run_code").length, 1);
  assert.equal(s.commands.filter((c) => c.command === "stop_code").length, 1);
  // What was printed before a clear does not come back after it.
  await run(page, "「a」と表示\n画面を消す\n「b」と表示\n");
  await ended(page);
  assert.equal(await text(page, "#output"), "b\n― おわり ―");
  await done(s);
});

test("Stop pressed while the run is still being started ends the run as stopped", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const start = s.hold("run_code");
  await run(page, ENDLESS);
  await start.reached;
  await page.locator("#btn-stop").click();
  start.release();
  await page.locator("#output .out-end.is-stopped").waitFor();
  assert.equal(await text(page, "#run-status"), "止めました");
  assert.deepEqual(s.commands.filter((c) => c.command === "stop_code").map((c) => c.args), [{ runId: 1 }]);
  await done(s);
});

test("an endless printing loop on a slow page: output shows at once, everything stays bounded, and Stop shows in a moment", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  // The page made slow: its scripts, layout and drawing take several times as long.
  const cdp = await s.context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 6 });
  await run(page, "ずっと くりかえす\n  「むげん」と表示\nおわり\n");
  await page.locator("#output .out-text").first().waitFor();
  const residentAtStart = s.bridgeResidentBytes();
  let mostResident = residentAtStart;
  let mostShown = 0;
  const printing = Date.now() + 10_000;
  while (Date.now() < printing) {
    // Sampled twice a second while the program prints.
    await new Promise((resolve) => setTimeout(resolve, 500));
    mostResident = Math.max(mostResident, s.bridgeResidentBytes());
    const shown = await page.locator("#output").evaluate((o) => o.textContent?.length ?? 0);
    mostShown = Math.max(mostShown, shown);
    assert.equal(await text(page, "#run-status"), "動いています…");
  }
  // Pressed as a user presses it: one click where the button is, however busy the page.
  const button = await page.locator("#btn-stop").boundingBox();
  assert.ok(button);
  const stopPressed = Date.now();
  await page.mouse.click(button.x + button.width / 2, button.y + button.height / 2);
  // A Stop held behind the endless output would never show; how soon it shows is bench/studio_flood's
  // to measure (against the one second), not a test's on a machine whose cores are all busy.
  await page.locator("#output .out-end.is-stopped").waitFor({ timeout: 60_000 });
  const stopTook = Date.now() - stopPressed;
  const grew = (mostResident - residentAtStart) / 2 ** 20;
  console.log(
    `slow page: took ${(s.outputPushed / 2 ** 20).toFixed(1)} MB of output in 10 s; Stop showed after ${stopTook} ms; ` +
      `the page held at most ${s.mostUntakenOutput} bytes untaken; the pane ${mostShown} characters; the bridge grew ${grew.toFixed(1)} MB`,
  );
  assert.equal(await text(page, "#output .out-end.is-stopped"), "― 止めました ―");
  assert.ok(s.mostUntakenOutput <= 2 ** 20, `the page was handed ${s.mostUntakenOutput} bytes it had not taken`);
  // The page kept taking output all along: far more than the one batch a page that never answers gets.
  assert.ok(s.outputPushed > 8 * 32 * 1024, `the page took ${s.outputPushed} bytes`);
  assert.ok(mostShown <= 400_100, `the pane held ${mostShown} characters`);
  assert.ok(grew < 32, `the bridge grew by ${grew} MB`);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  await done(s);
});

test("a mistake ends the run with its report, and its line is marked in the editor until the next edit", { skip }, async () => {
  const s = await studio({ settings: { theme: "dark" } });
  const { page } = s;
  await run(page, TYPO_JA);
  await page.locator("#output .out-error").waitFor();
  const report = (await text(page, "#output .out-error-body")) ?? "";
  assert.match(report, /5 行目でつまずきました/);
  assert.match(report, /「ひょうじ」という命令（やること）はありません。\nもしかして：「表示」/);
  assert.equal(await page.locator("#output .out-notes").count(), 0, "no notes before a run that has a mistake");
  assert.equal(await text(page, "#run-status"), "エラー：直すと動きます");
  assert.equal(await text(page, ".cm-runtime-error-line"), "  「あと {80 - 点数} 点」と ひょうじ");
  await linted(s);
  assert.match((await text(page, "#sb-diag")) ?? "", /間違いが 1 個あります/);
  await screenshot(page, "studio-ja-dark-error");
  await page.keyboard.type(" ");
  assert.equal(await page.locator(".cm-runtime-error-line").count(), 0);
  await done(s);
});

/** A program that fails while it runs, in a line wider than the output pane, after many lines of output. */
const FAILS_RUNNING = 'items = [1, 2]\nsay "a" + items[5]\n';
const FAILS_LONG =
  '60回くりかえす\n  「行」と表示\nおわり\nitems = [1, 2]\nsay "This is a rather long line of text that a beginner might write to greet everyone at school" + items[5]\n';

test("the output's head tells a mistake found before anything ran from a run that went wrong, in both languages", { skip }, async () => {
  const cases = [
    { uiLang: "ja", program: TYPO_JA, status: "エラー：直すと動きます", state: "is-mistake" },
    { uiLang: "ja", program: FAILS_RUNNING, status: "うまく動きませんでした", state: "is-failed" },
    { uiLang: "en", program: TYPO_EN, status: "Mistake: fix it to run", state: "is-mistake" },
    { uiLang: "en", program: FAILS_RUNNING, status: "Something went wrong", state: "is-failed" },
  ] as const;
  for (const c of cases) {
    const s = await studio({ settings: { uiLang: c.uiLang } });
    const { page } = s;
    await run(page, c.program);
    await page.locator("#output .out-error").waitFor();
    await ended(page);
    assert.equal(await text(page, "#run-status"), c.status, `${c.uiLang}, ${c.state}`);
    assert.equal(await page.locator(`#run-status.${c.state}`).count(), 1, `${c.uiLang}: the status is ${c.state}`);
    await done(s);
  }
});

test("a program put in place of another leaves nothing of the one before in the output pane; one that still runs or asks is stopped", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const file = s.writeFile("ほか.vx", "「ほか」と表示\n");
  const titled = (title: string) => page.waitForFunction((t) => document.title === t, title);
  const ways: Array<[string, () => Promise<unknown>, () => Promise<unknown>]> = [
    ["a sample", () => chooseMenu(page, "#btn-samples", ".sample-item >> nth=0"), () => titled("あいさつ - Vexlor Studio")],
    ["a file", async () => {
      s.answer("dialog.open", file);
      await page.locator("#btn-open").click();
    }, () => titled("ほか.vx - Vexlor Studio")],
    ["a new program", () => page.locator("#btn-new").click(), () => titled("名前なし - Vexlor Studio")],
  ];
  for (const [name, load, loaded] of ways) {
    // A mistake, and a program that printed before it went wrong.
    for (const program of [TYPO_JA, FAILS_RUNNING]) {
      await run(page, program);
      await page.locator("#output .out-error").waitFor();
      await ended(page);
      await load();
      await page.locator("#unsaved-discard").click();
      await loaded();
      assert.equal(await page.locator("#output .output-idle").count(), 1, `${name}: the pane shows its idle message`);
      assert.equal(await page.locator("#output .out-error, #output .out-text").count(), 0, `${name}: nothing of the program before`);
      assert.equal(await text(page, "#run-status"), "", `${name}: the head says nothing of the last run`);
      assert.equal(await page.locator("#run-status.is-idle").count(), 1);
    }
  }
  // A program still running, or waiting for an answer, is stopped: nothing more of it shows under the
  // new program, and its question goes with it.
  const frames = () => page.evaluate(async () => {
    for (let i = 0; i < 5; i++) await new Promise(requestAnimationFrame);
  });
  for (const [name, load, loaded] of ways) {
    for (const [program, under] of [[ENDLESS, "#output .out-text"], [GREETING, "#input-row:not([hidden])"]] as const) {
      await run(page, program);
      await page.locator(under).waitFor();
      await load();
      await page.locator("#unsaved-discard").click();
      await loaded();
      await ended(page);
      await frames();
      assert.equal(await page.locator("#output .output-idle").count(), 1, `${name} during ${under}: the pane shows its idle message`);
      assert.equal(await page.locator("#run-status.is-idle").count(), 1, `${name} during ${under}: the head says nothing of the program before`);
      assert.equal(await page.locator("#input-row").isHidden(), true, `${name} during ${under}: no question of the program before`);
    }
  }
  await done(s);
});

/**
 * Where a report's misspelt word and its carets stand, and the visible part of the quoted line
 * (viewport coordinates), with the output pane's scroll.
 */
function reportPlace(page: Page, word: string) {
  return page.evaluate((w) => {
    const quote = document.querySelector("#output .out-error-quote")!;
    const text = quote.firstChild as Text;
    const feed = text.data.indexOf("\n");
    const box = (from: number) => {
      const range = document.createRange();
      range.setStart(text, from);
      range.setEnd(text, from + w.length);
      const r = range.getBoundingClientRect();
      return { left: r.left, right: r.right };
    };
    const shown = quote.getBoundingClientRect();
    const out = document.getElementById("output")!;
    return {
      word: box(text.data.lastIndexOf(w, feed)),
      carets: box(text.data.indexOf("^", feed)),
      shown: { left: shown.left, right: shown.left + quote.clientWidth },
      top: out.scrollTop,
      bottom: out.scrollHeight - out.scrollTop - out.clientHeight,
    };
  }, word);
}

function caretsUnderWordInView(place: Awaited<ReturnType<typeof reportPlace>>, what: string): void {
  const { word, carets, shown } = place;
  assert.ok(Math.abs(word.left - carets.left) < 1 && Math.abs(word.right - carets.right) < 1, `${what}: the carets stand under the word (${JSON.stringify(place)})`);
  assert.ok(carets.left >= shown.left - 1 && carets.right <= shown.right + 1, `${what}: the carets are in view (${JSON.stringify(place)})`);
}

test("a report's carets stay under their word through steps of the text size and language switches, which keep the output pane's place", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await run(page, FAILS_LONG);
  await page.locator("#output .out-error").waitFor();
  await ended(page);
  caretsUnderWordInView(await reportPlace(page, "items[5]"), "as shown");
  const size = () => page.evaluate(() => document.documentElement.style.getPropertyValue("--code-size"));
  for (const [key, to] of [["Control+=", "20px"], ["Control+=", "22px"], ["Control+-", "20px"]] as const) {
    await page.keyboard.press(key);
    assert.equal(await size(), to);
    // Laid out again at the new size (the next frames), the carets are where they belong.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    caretsUnderWordInView(await reportPlace(page, "items[5]"), `after ${key} to ${to}`);
  }
  const scrollOutput = (where: "middle" | "end") =>
    page.evaluate((w) => {
      const out = document.getElementById("output")!;
      out.scrollTop = w === "end" ? out.scrollHeight : Math.round((out.scrollHeight - out.clientHeight) / 2);
      return new Promise<number>((resolve) => requestAnimationFrame(() => resolve(out.scrollTop)));
    }, where);
  // Scrolled half way, the pane stays there; at its end, it stays at its end.
  const middle = await scrollOutput("middle");
  assert.ok(middle > 0, "the pane has something to scroll");
  await chooseMenu(page, "#btn-settings", "#btn-lang-en");
  await page.locator("#btn-run", { hasText: "Run" }).waitFor();
  let place = await reportPlace(page, "items[5]");
  assert.ok(Math.abs(place.top - middle) <= 2, `the pane stayed half way (${middle} → ${place.top})`);
  caretsUnderWordInView(place, "in English");
  await scrollOutput("end");
  // Chosen with the mouse, the language leaves the settings menu open.
  await page.locator("#btn-lang-ja").click();
  await page.locator("#btn-run", { hasText: "実行" }).waitFor();
  place = await reportPlace(page, "items[5]");
  assert.ok(place.bottom <= 2, `the pane stayed at its end (${place.bottom} px above it)`);
  caretsUnderWordInView(place, "in Japanese again");
  await done(s);
});

test("warnings before a run are a short note, and the program runs anyway", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const cases: Array<[string, string, string[], string | null]> = [
    [FIVE_WARNINGS, "注意が 5 個あります（このまま動かします）", ["1 行：", "2 行：", "3 行："], "ほかに 2 個。左の黄色い波線にマウスを乗せるか、F8 キーを押すと説明が出ます"],
    [TWO_WARNINGS, "注意が 2 個あります（このまま動かします）", ["1 行：", "2 行："], null],
    // Exactly as many as are listed, and one more.
    [THREE_WARNINGS, "注意が 3 個あります（このまま動かします）", ["1 行：", "2 行：", "3 行："], null],
    [FOUR_WARNINGS, "注意が 4 個あります（このまま動かします）", ["1 行：", "2 行：", "3 行："], "ほかに 1 個。左の黄色い波線にマウスを乗せるか、F8 キーを押すと説明が出ます"],
  ];
  for (const [program, head, lines, more] of cases) {
    await run(page, program);
    await ended(page);
    assert.equal(await text(page, ".out-notes-head"), head);
    const notes = await page.locator(".out-note:not(.is-more)").allTextContents();
    assert.deepEqual(notes.map((n) => n.slice(0, lines[0]!.length)), lines);
    assert.equal(await page.locator(".out-note.is-more").count(), more ? 1 : 0);
    if (more) assert.equal(await text(page, ".out-note.is-more"), more);
    assert.match((await text(page, "#output .out-text")) ?? "", /^a\n/);
    assert.equal(await text(page, "#output .out-end"), "― おわり ―");
  }
  await chooseMenu(page, "#btn-settings", "#btn-lang-en");
  await run(page, FIVE_WARNINGS);
  await ended(page);
  assert.equal(await text(page, ".out-notes-head"), "5 notes (running anyway)");
  assert.equal(await text(page, ".out-note.is-more"), "2 more. Hover the yellow wavy lines or press F8 for details");
  assert.match((await page.locator(".out-note").first().textContent()) ?? "", /^Line 1: "puts" is not a Vexlor word/);
  await done(s);
});

test("switching the UI language keeps the document and the output, and is refused during a run", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await run(page, "「こんにちは」と表示\nx = 「a\n");
  await ended(page);
  const output = await text(page, "#output");
  await chooseMenu(page, "#btn-settings", "#btn-lang-en");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
  assert.equal(await text(page, "#btn-run"), "Run");
  assert.equal(await text(page, ".pane-title"), "Output");
  assert.equal(await editorText(page), "「こんにちは」と表示\nx = 「a\n");
  assert.equal(await text(page, "#output"), output);
  await page.waitForFunction(() => /1 mistake/.test(document.getElementById("sb-diag")?.textContent ?? ""));
  assert.equal(await page.locator("#btn-lang-en.is-on").count(), 1);

  await run(page, ENDLESS);
  await page.locator("#output .out-text").waitFor();
  await chooseMenu(page, "#btn-settings", "#btn-lang-ja");
  assert.equal(await text(page, "#toast"), "Running…");
  assert.equal(await text(page, "#btn-run"), "Run");
  await page.locator("#btn-stop").click();
  await ended(page);
  assert.equal(await text(page, ".out-end"), "— stopped —");
  assert.deepEqual(
    s.commands.filter((c) => c.command === "run_code").map((c) => c.args.lang),
    ["ja", "en"],
  );
  await done(s);
});

test("files: open, save and save as; recent files and settings come back after a reload", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const first = s.writeFile("一.vx", "\uFEFF「一」と表示\r\n");
  const second = s.writeFile("two.vx", 'say "two"\n');
  await openThroughDialog(s, first);
  assert.equal(await editorText(page), "「一」と表示\n");
  await openThroughDialog(s, second, true);
  // The open dialog starts in the current file's folder (without one, the desktop's Documents/Vexlor).
  assert.deepEqual(
    s.requests.filter((r) => r.op === "dialog.open").map((r) => r.args.folder),
    [undefined, s.dir],
  );

  // An edit marks the document unsaved; Save writes it to its own file without asking.
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type('say "more"');
  await page.waitForFunction(() => document.title === "● two.vx - Vexlor Studio");
  assert.equal(await text(page, ".file-badge"), "● 保存していません");
  await page.keyboard.press("Control+S");
  await page.waitForFunction(() => document.title === "two.vx - Vexlor Studio");
  assert.equal(s.readFile(second), 'say "two"\nsay "more"');
  assert.equal(await text(page, "#toast"), "保存しました：two.vx");
  assert.equal(s.requests.filter((r) => r.op === "dialog.save").length, 0);

  // Save as asks, and a name without an extension gets ".vx".
  const third = path.join(s.dir, "三");
  s.answer("dialog.save", third);
  await chooseMenu(page, "#btn-save-menu", "#save-as");
  await page.waitForFunction(() => document.title === "三.vx - Vexlor Studio");
  assert.equal(s.readFile(`${third}.vx`), 'say "two"\nsay "more"');
  assert.deepEqual(s.requests.find((r) => r.op === "dialog.save")?.args, { defaultPath: path.join(s.dir, "two.vx"), filters: [{ name: "Vexlor のプログラム", extensions: ["vx"] }], title: "名前を付けて保存" });

  await chooseMenu(page, "#btn-settings", "#btn-theme-dark");
  await page.locator("#btn-font-up").click();
  await page.keyboard.press("Escape");
  await page.reload();
  await started(page);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--code-size")), "20px");
  assert.equal(await page.evaluate(() => document.title), "三.vx - Vexlor Studio");
  await page.locator("#btn-open-menu").click();
  const items = page.locator("#menu-recent .recent-item");
  assert.deepEqual(await items.evaluateAll((list) => list.map((i) => i.getAttribute("title"))), [`${third}.vx`, second, first]);
  assert.equal(await items.first().locator(".menu-item-main").textContent(), "三.vx");

  // A recent file that can no longer be read leaves the list.
  await items.nth(2).click();
  await page.waitForFunction(() => document.title === "一.vx - Vexlor Studio");
  rmSync(second);
  await page.locator("#btn-open-menu").click();
  await page.locator("#menu-recent .recent-item", { hasText: "two.vx" }).click();
  await page.waitForFunction((missing) => document.getElementById("toast")?.textContent === `「${missing}」を読むことができませんでした。（No such file or directory (os error 2)）`, second);
  await page.locator("#btn-open-menu").click();
  assert.deepEqual(await items.evaluateAll((list) => list.map((i) => i.getAttribute("title"))), [first, `${third}.vx`]);
  await done(s);
});

test("closing with unsaved changes asks in the page: Cancel stays, Don't save closes and the changes are not back", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const file = s.writeFile("日記.vx", "「今日」と表示\n");
  await openThroughDialog(s, file);
  await setEditorText(page, "「明日」と表示\n");
  await page.waitForFunction(() => document.title.startsWith("● "));

  await s.requestClose();
  await page.locator(".unsaved-dialog").waitFor();
  assert.equal(await text(page, ".unsaved-question"), "保存していない変更があります。保存しますか？");
  assert.deepEqual(await page.locator(".unsaved-dialog button").allTextContents(), ["保存する", "保存しない", "キャンセル"]);
  await screenshot(page, "studio-ja-light-unsaved");
  await page.locator("#unsaved-cancel").click();
  await s.settle();
  assert.equal(s.windowClosed, false, "Cancel keeps the window open");
  assert.equal(await editorText(page), "「明日」と表示\n");
  await s.requestClose();
  await page.keyboard.press("Escape");
  await s.settle();
  assert.equal(s.windowClosed, false, "Escape is Cancel");

  await s.requestClose();
  await page.locator("#unsaved-discard").click();
  await page.waitForFunction(() => document.querySelector(".unsaved-dialog") === null);
  await s.untilClosed();
  assert.equal(s.readFile(file), "「今日」と表示\n", "nothing was written");
  await page.close();

  await s.load(pageBase());
  const restarted = s.page;
  assert.equal(await editorText(restarted), "「今日」と表示\n");
  assert.equal(await restarted.evaluate(() => document.title), "日記.vx - Vexlor Studio");
  assert.equal(await restarted.locator("#file-title").getAttribute("title"), file);
  await done(s);
});

test("Save in the unsaved-changes question saves, then goes on; a cancelled save stays", { skip }, async () => {
  const s = await studio({ settings: { uiLang: "en" } });
  const { page } = s;
  const file = s.writeFile("notes.vx", 'say "old"\n');
  await openThroughDialog(s, file);
  await setEditorText(page, 'say "new"\n');
  await page.keyboard.press("Control+N");
  await page.locator(".unsaved-dialog").waitFor();
  assert.equal(await text(page, ".unsaved-question"), "You have unsaved changes. Save them?");
  assert.deepEqual(await page.locator(".unsaved-dialog button").allTextContents(), ["Save", "Don't save", "Cancel"]);
  await screenshot(page, "studio-en-light-unsaved");
  await page.locator("#unsaved-save").click();
  await page.waitForFunction(() => document.title === "Untitled - Vexlor Studio");
  assert.equal(s.readFile(file), 'say "new"\n');
  assert.equal(await page.locator(".cm-placeholder").count(), 1, "the new document is empty");

  // An untitled program: Save asks for a path; cancelling that dialog keeps the document.
  await setEditorText(page, 'say "draft"\n');
  s.answer("dialog.save", null);
  await chooseMenu(page, "#btn-samples", ".sample-item >> nth=0");
  await page.locator("#unsaved-save").click();
  await s.settle();
  assert.equal(await editorText(page), 'say "draft"\n');
  assert.equal(s.requests.filter((r) => r.op === "dialog.save").length, 1);
  await done(s);
});

test("a saved document closes without a question", { skip }, async () => {
  const s = await studio();
  await s.requestClose();
  await s.untilClosed();
  assert.equal(await s.page.locator(".unsaved-dialog").count(), 0);
  await done(s);
});

test("translating is one change that undo takes back; format changes nothing on a tidy program", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const program = "3回くりかえす\n  「やあ」と表示\nおわり\n";
  await openThroughDialog(s, s.writeFile("tidy.vx", program));
  await chooseMenu(page, "#btn-translate", "#to-en");
  await page.waitForFunction(() => document.title === "● tidy.vx - Vexlor Studio");
  assert.equal(await editorText(page), 'repeat 3\n  say "やあ"\nend\n');
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+Z");
  assert.equal(await editorText(page), program);
  await page.waitForFunction(() => document.title === "tidy.vx - Vexlor Studio");
  await chooseMenu(page, "#btn-translate", "#format");
  await s.settle();
  assert.equal(await editorText(page), program);
  assert.deepEqual(
    s.commands.filter((c) => c.command === "translate_code" || c.command === "format_code").map((c) => c.args),
    [{ source: program, to: "en" }, { source: program }],
  );

  // A line with a text left open cannot be rewritten: it stays, the others are rewritten, and the
  // toast names it, so that the rewrite does not pass for a whole one.
  await openThroughDialog(s, s.writeFile("open-text.vx", "「やあ を表示\n「またね」と表示\n"));
  await chooseMenu(page, "#btn-translate", "#to-en");
  await page.waitForFunction(() => document.getElementById("toast")?.textContent === "書き換えられなかった行（元のままです）：1");
  assert.equal(await editorText(page), '「やあ を表示\nsay "またね"\n');
  assert.equal(await page.locator("#toast.is-error").count(), 1);

  // An if without its end: every line stays where it was written (the last one outside the if), and
  // the toast says where the blocks do not match up, before the line left as it was.
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+Z");
  await page.waitForFunction(() => document.title === "open-text.vx - Vexlor Studio");
  await openThroughDialog(s, s.writeFile("no-end.vx", "もし はい なら\n    「やあ を表示\n「またね」と表示\n"));
  await chooseMenu(page, "#btn-translate", "#to-en");
  await page.waitForFunction(
    () =>
      document.getElementById("toast")?.textContent ===
      "始めと終わりが合っていないブロック（字下げは元のままです）：1。書き換えられなかった行（元のままです）：2。",
  );
  assert.equal(await editorText(page), 'if yes\n    「やあ を表示\nsay "またね"\n');
  await screenshot(page, "studio-ja-light-rewrite-unmatched");

  // Fixing the indentation of an if and a loop inside it, both without their ends: laid out by blocks,
  // the last line would move into the loop. Every line stays where it was written, and the toast says
  // where the blocks do not match up.
  const unended = "x = 1\nもし x > 0 なら\n  「pos」と表示\n  2回くりかえす\n    「r」と表示\n「after」と表示\n";
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+Z");
  await page.waitForFunction(() => document.title === "no-end.vx - Vexlor Studio");
  await openThroughDialog(s, s.writeFile("unended.vx", unended));
  await chooseMenu(page, "#btn-translate", "#format");
  await page.waitForFunction(
    () => document.getElementById("toast")?.textContent === "始めと終わりが合っていないブロック（字下げは元のままです）：2、4",
  );
  assert.equal(await editorText(page), unended);
  assert.equal(await page.locator("#toast.is-error").count(), 1);
  await screenshot(page, "studio-ja-light-format-unmatched");
  await done(s);
});

test("450,000 characters of output: the pane keeps within its limit, in whole lines, and says how many it does not show", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const line = "x".repeat(99);
  const program = `1500回くりかえす\n  「${line}」と表示\nおわり\n答え = 「続けますか？」と聞く\n3000回くりかえす\n  「${line}」と表示\nおわり\n「最後」と表示\n`;
  await run(page, program);
  await page.locator("#input-row:not([hidden])").waitFor();
  assert.equal(await text(page, "#output"), `${line}\n`.repeat(1500) + "続けますか？\n");
  await page.keyboard.press("Enter");
  await ended(page);
  const notice = (await text(page, "#output > .out-cut:first-child")) ?? "";
  const hidden = Number(/^― ここより前の ([\d,]+) 行は表示していません ―$/.exec(notice)?.[1]?.replaceAll(",", ""));
  const shown = await page.locator("#output").evaluate((o) =>
    Array.from(o.children, (c) => (c.classList.contains("out-cut") ? "" : (c.textContent ?? ""))).join(""),
  );
  assert.ok(shown.length <= 400_000, `the pane holds ${shown.length} characters`);
  assert.ok(shown.length >= 200_000, `the pane kept the latest output (${shown.length})`);
  const lines = shown.split("\n");
  const all = [...Array(1500).fill(line), "続けますか？", "› ", ...Array(3000).fill(line), "最後", "― おわり ―"];
  assert.equal(hidden, all.length - lines.length, `${hidden} hidden and ${lines.length} shown`);
  assert.ok(lines.every((l, i) => l === all[hidden + i]), "the last lines, whole");
  await done(s);
});

test("a program's text and a diagnostic quoting markup are shown as text and run nothing", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  const markup = "<img src=x onerror=alert(1)>";
  await run(page, `「${markup}」と表示\n`);
  await ended(page);
  assert.equal(await text(page, "#output .out-text"), `${markup}\n`);
  await run(page, `${markup}\n`);
  await page.locator("#output .out-error").waitFor();
  assert.ok((await text(page, ".out-error-body"))?.includes(markup));
  await linted(s);
  assert.ok((await page.locator("#sb-diag").getAttribute("title"))?.includes("「<」"));
  await page.locator(".cm-lintRange-error").hover();
  await page.locator(".diag-box").waitFor();
  assert.equal(await page.locator("img").count(), 0, "no element was made from the text");
  await done(s);
});

test("making an exe: the result dialog, its folder, and a program with a mistake refused before any dialog", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await openThroughDialog(s, s.writeFile("game.vx", 'say "hi"\n'));
  const target = path.join(s.dir, "game");
  s.answer("dialog.save", target);
  await page.locator("#btn-build").click();
  await page.locator(".result-dialog").waitFor();
  assert.deepEqual(s.requests.find((r) => r.op === "dialog.save")?.args, {
    defaultPath: path.join(s.dir, "game.exe"),
    filters: [{ name: "ダブルクリックで動くファイル（exe）", extensions: ["exe"] }],
    title: "exe を作る",
  });
  const builds = () => s.commands.filter((c) => c.command === "build_exe");
  assert.deepEqual(builds()[0]?.args, { source: 'say "hi"\n', outPath: `${target}.exe`, lang: "ja" });
  assert.equal(await text(page, ".result-body"), "「game.exe」ができました。ダブルクリックすると、このプログラムが動きます。Vexlor が入っていないパソコンに渡しても動きます。");
  const shownPath = (await text(page, ".result-path")) ?? "";
  assert.ok(shownPath.startsWith(`${target}.exe（`) && /（[\d,]+ KB）$/.test(shownPath), shownPath);
  assert.ok(await page.locator("#btn-open-folder").evaluate((b) => b === document.activeElement), "Open folder has the focus");
  // The system refuses to show the folder: the user reads why in their language, not the system's text.
  s.failCommand("show_in_folder", "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name is not activatable");
  await page.locator("#btn-open-folder").click();
  await page.waitForFunction((dir) => document.getElementById("toast")?.textContent === `フォルダを開けませんでした：${dir}`, s.dir);
  assert.equal(await page.locator("#welcome").isHidden(), true);

  // A mistake: refused with its report before any dialog, in a fresh output, and the status says so.
  await run(page, '「前の出力」と表示\n');
  await ended(page);
  await setEditorText(page, "「a」と表事\n");
  await page.locator("#btn-build").click();
  await page.locator("#output .out-error").waitFor();
  await s.settle();
  assert.equal(s.requests.filter((r) => r.op === "dialog.save").length, 1, "no dialog for a program with a mistake");
  assert.equal(builds().length, 1, "nothing was built");
  assert.doesNotMatch((await text(page, "#output")) ?? "", /前の出力/);
  assert.match((await text(page, "#output .out-error-body")) ?? "", /^1 行目でつまずきました/);
  assert.equal(await text(page, "#output .out-system-error"), "プログラムに 1 個の間違いがあるので、exe を作るのをやめました。直してから、もう一度作ってください。\n");
  assert.equal(await text(page, "#run-status"), "exe を作れませんでした");
  assert.equal(await text(page, "#toast"), "exe を作れませんでした");
  assert.equal(await page.locator("#btn-build").isEnabled(), true);
  await done(s);
});

test("unsaved changes are kept unless the user lets them go; samples load as saved documents", { skip }, async () => {
  const s = await studio();
  const { page } = s;
  await setEditorText(page, "「まだ保存していない」と表示\n");
  await chooseMenu(page, "#btn-samples", ".sample-item >> nth=0");
  await page.locator("#unsaved-cancel").click();
  await s.settle();
  assert.equal(await editorText(page), "「まだ保存していない」と表示\n");
  await chooseMenu(page, "#btn-samples", ".sample-item >> nth=0");
  await page.locator("#unsaved-discard").click();
  await page.waitForFunction(() => document.title === "あいさつ - Vexlor Studio");
  assert.match(await editorText(page), /^# あいさつ/);
  await page.keyboard.press("Control+N");
  await page.waitForFunction(() => document.title === "名前なし - Vexlor Studio");
  assert.equal(await page.locator(".cm-placeholder").count(), 1, "the new document is empty");
  assert.equal(await page.locator(".unsaved-dialog").count(), 0, "a saved sample needs no question");
  await done(s);
});

test("the English window in light and dark: a mistake and a program with output", { skip }, async () => {
  const s = await studio({ settings: { uiLang: "en" } });
  const { page } = s;
  await run(page, TYPO_EN);
  await page.locator("#output .out-error").waitFor();
  assert.match((await text(page, ".out-error-body")) ?? "", /There is no command called "sya"\.\nDid you mean: "say"/);
  assert.equal(await text(page, "#run-status"), "Mistake: fix it to run");
  await linted(s);
  await screenshot(page, "studio-en-light-error");
  await chooseMenu(page, "#btn-settings", "#btn-theme-dark");
  await page.keyboard.press("Escape");
  await run(page, 'name = ask "What is your name?"\nsay "Hello, {name}!"\nrepeat 3\n  say "Vexlor is fun"\nend\n');
  await page.locator("#input-box").fill("Alex");
  await page.locator("#btn-send").click();
  await ended(page);
  assert.equal(await text(page, "#output"), "What is your name?\n› Alex\nHello, Alex!\nVexlor is fun\nVexlor is fun\nVexlor is fun\n— end —");
  await linted(s);
  await screenshot(page, "studio-en-dark-output");
  await done(s);
});

test("offline, without the desktop shell: the notice, a run, and what needs the app", { skip: skipOffline }, async () => {
  const s = await studio({ bridge: false });
  const { page } = s;
  assert.equal(await text(page, "#sb-mode"), "ブラウザ用の簡易版で動いています（表示・聞く・くりかえす などだけ）");
  await run(page, "「オフライン」と表示\n");
  await ended(page);
  assert.equal(await text(page, "#output"), "オフライン\n― おわり ―");
  await chooseMenu(page, "#btn-translate", "#to-en");
  await page.waitForFunction(() => document.getElementById("toast")?.textContent === "この機能はアプリ版（Vexlor Studio）で使えます");
  assert.equal(await page.locator("#toast.is-error").count(), 1);
  await page.locator("#btn-build").click();
  assert.equal(await page.locator("#toast.is-info").count(), 1);
  assert.equal(await text(page, "#toast"), "この機能はアプリ版（Vexlor Studio）で使えます");

  // What was printed before a clear does not come back after it.
  await run(page, "「a」と表示\n画面を消す\n「b」と表示\n");
  await ended(page);
  assert.equal(await text(page, "#output"), "b\n― おわり ―");

  // After a stop, the next run goes to its end.
  await run(page, ENDLESS);
  await page.locator("#output .out-text").waitFor();
  await page.locator("#btn-stop").click();
  await ended(page);
  assert.equal(await text(page, "#output .out-end"), "― 止めました ―");
  await run(page, "「次」と表示\n");
  await ended(page);
  assert.equal(await text(page, "#output"), "次\n― おわり ―");

  // The text size goes down in steps of 2 to 12 and no further.
  await page.locator("#btn-settings").click();
  const sizes: string[] = [];
  for (let i = 0; i < 5; i++) {
    await page.locator("#btn-font-down").click();
    sizes.push((await text(page, "#font-size")) ?? "");
  }
  assert.deepEqual(sizes, ["16", "14", "12", "12", "12"]);
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--code-size")), "12px");
  await done(s);
});
