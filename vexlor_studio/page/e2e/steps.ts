// What the end-to-end tests share: the built page served once per test file, studios opened on it
// (each in a browser context of its own, with the real back end plugged in), and the steps a user takes.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before } from "../test/support/limited.js";
import type { Page } from "playwright-core";
import { noChromium, serveBuiltPage, setEditorText, type ServedPage } from "../test/support/browser.js";
import { BRIDGE, draftsHome, SCREENSHOTS, Studio, until, WINDOW, type StudioOptions } from "./harness.js";

export const skip = noChromium || (BRIDGE ? false : "VEXLOR_STUDIO_BRIDGE is not set");
export const skipOffline = noChromium;

let served: ServedPage;
const open: Studio[] = [];

before(async () => {
  if (!noChromium) served = await serveBuiltPage();
});

after(async () => {
  for (const studio of open) await studio.close();
  await served?.close();
});

/** The address of the served page. */
export const pageBase = () => served.base;

/** A studio in a window of `viewport` (by default the window's own size). */
export async function studio(options: StudioOptions = {}, viewport = WINDOW): Promise<Studio> {
  const context = await served.browser.newContext({ viewport });
  const s = await Studio.open(context, served.base, options);
  open.push(s);
  return s;
}

/** Ends a test's studio and checks that nothing went wrong on the page or in the bridge. */
export async function done(s: Studio): Promise<void> {
  assert.deepEqual(s.problems, []);
  assert.deepEqual(s.strayBridgeLines(), []);
  open.splice(open.indexOf(s), 1);
  const status = await s.close();
  if (s.withBridge) assert.equal(status, 0, "the bridge exits 0 at the end of its input");
}

/** The studio ends without asking anything (its process is killed): its page hears nothing. */
export async function endWithoutAsking(s: Studio): Promise<void> {
  open.splice(open.indexOf(s), 1);
  await s.crash();
}

export const text = (page: Page, selector: string) => page.locator(selector).textContent();

export async function run(page: Page, program: string): Promise<void> {
  await setEditorText(page, program);
  await page.locator("#btn-run").click();
}

/** Waits until the run has ended (Stop is disabled again). */
export async function ended(page: Page): Promise<void> {
  await page.locator("#btn-stop:disabled").waitFor();
}

/** Waits for the linter's answer about the current document (it asks 600 ms after the last edit). */
export async function linted(s: Studio): Promise<void> {
  await s.page.locator('.cm-editor[data-lint="done"]').waitFor();
  await s.settle();
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await page.mouse.move(0, 0);
  // Finite animations (the input row sliding in) are shown at their end, so the picture is the settled window.
  await page.screenshot({ path: path.join(SCREENSHOTS, `${name}.png`), animations: "disabled" });
}

/** Opens `file` as the user would (Open, or Ctrl+O with `key`), the harness choosing it in the dialog. */
export async function openThroughDialog(s: Studio, file: string, key = false): Promise<void> {
  s.answer("dialog.open", file);
  if (key) await s.page.keyboard.press("Control+O");
  else await s.page.locator("#btn-open").click();
  await s.page.waitForFunction((title) => document.title === title, `${path.basename(file)} - Vexlor Studio`);
}

/**
 * What the keyboard sends for `key`: a digit, a lower-case letter, a space, a line feed (Enter), or a
 * letter with Ctrl ("Control+N"), which types nothing.
 */
function keyOf(key: string): { key: string; code: string; windowsVirtualKeyCode: number; text?: string; modifiers?: number } {
  const chord = /^Control\+([A-Z])$/.exec(key);
  if (chord) return { key: chord[1]!.toLowerCase(), code: `Key${chord[1]}`, windowsVirtualKeyCode: chord[1]!.charCodeAt(0), modifiers: 2 };
  if (key === "\n") return { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: "\r" };
  if (key === " ") return { key: " ", code: "Space", windowsVirtualKeyCode: 32, text: " " };
  if (/^[0-9]$/.test(key)) return { key, code: `Digit${key}`, windowsVirtualKeyCode: key.charCodeAt(0), text: key };
  if (/^[a-z]$/.test(key)) return { key, code: `Key${key.toUpperCase()}`, windowsVirtualKeyCode: key.toUpperCase().charCodeAt(0), text: key };
  throw new Error(`no key for ${JSON.stringify(key)}`);
}

/**
 * Presses `keys` (the characters of a text, or a list of keys as keyOf names them) as a person does: a
 * key every `paceMs`, each stamped with the time it is pressed and sent without waiting for the page
 * to take the one before. A busy page then gets the keys late and close together, as it gets a
 * person's, and each still says when it was pressed (Playwright's own typing waits for each key to be
 * taken: a page busy for a second saw a pause there that nobody made). `pressedFrom` (a time of
 * Date.now()): the keys were pressed from then on, and come late, as a busy page gets them.
 */
export async function typeAsAPerson(page: Page, keys: string | string[], paceMs = 100, pressedFrom?: number): Promise<void> {
  const session = await page.context().newCDPSession(page);
  const sent: Array<Promise<unknown>> = [];
  for (const [i, name] of (typeof keys === "string" ? Array.from(keys) : keys).entries()) {
    const { text, ...key } = keyOf(name);
    const timestamp = (pressedFrom === undefined ? Date.now() : pressedFrom + i * paceMs) / 1000;
    const down = text === undefined ? { type: "rawKeyDown" as const } : { type: "keyDown" as const, text, unmodifiedText: text };
    sent.push(session.send("Input.dispatchKeyEvent", { ...down, timestamp, ...key }));
    sent.push(session.send("Input.dispatchKeyEvent", { type: "keyUp", timestamp, ...key }));
    if (pressedFrom === undefined) await new Promise((resolve) => setTimeout(resolve, paceMs));
  }
  await Promise.all(sent);
  await session.detach();
}

/**
 * Waits until the question of this class (".outside-dialog") shows and has taken the keyboard, which it
 * does once the typing has paused: a key answers it now. The id of the button that has the focus.
 */
export async function answerable(page: Page, dialog: string): Promise<string> {
  await page.locator(`${dialog}:not(.is-waiting)`).waitFor();
  return page.evaluate(() => document.activeElement?.id ?? "");
}

export async function chooseMenu(page: Page, toggle: string, item: string): Promise<void> {
  await page.locator(toggle).click();
  await page.locator(item).click();
}


/**
 * Pastes `text` over the whole program, as Ctrl+A and Ctrl+V do (typing millions of characters key by
 * key would take the test's whole time).
 */
export async function pasteOverAll(page: Page, text: string): Promise<void> {
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+A");
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData("text/plain", pasted);
    document.querySelector(".cm-content")!.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

/** Waits until the back end keeps, in one of its drafts, a record whose text holds `part` (a draft of
 * millions of characters goes through the page and the back end first). */
export async function draftKept(home: string, part: string): Promise<void> {
  const folder = path.join(draftsHome(home), "vexlor-studio", "drafts");
  const holds = () => {
    try {
      return readdirSync(folder).some((f) => f.endsWith(".json") && readFileSync(path.join(folder, f), "utf8").includes(JSON.stringify(part).slice(1, -1)));
    } catch {
      return false;
    }
  };
  await until(holds, () => `no draft holds ${part.slice(0, 40)}`, 25);
}

/**
 * Runs `body` with a home of its own: the machine whose studios, started one after another or side by
 * side with it, find what the others left. The home goes afterwards.
 */
export async function withHome(body: (home: string) => Promise<void>): Promise<void> {
  const home = mkdtempSync(path.join(tmpdir(), "vexlor-e2e-home-"));
  try {
    await body(home);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}
