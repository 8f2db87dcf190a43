// The overlay's dialogs (the welcome tour, the result of making an exe, the questions before unsaved
// changes are let go or a file that is not UTF-8 is written over) and the coach that points at Run
// after the tour. One dialog at a time; each is modal: it names itself to assistive technology, keeps
// the focus inside while it shows (the rest of the window is inert, and Tab goes round its buttons),
// closes with Escape, and gives the focus back to where it was before (the editor when that is gone).
// No dialog takes a key typed as it comes up: one that comes up while the user types takes the keyboard
// only once the typing pauses (typing.ts), and until then the keys go on into the program. No
// question's default answer (the button that has the focus) lets the user's work go.

import type { EditorSelection, Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import type { BuiltExe, UiLang } from "../backend.js";
import { icon } from "../icons.js";
import { state, t } from "../state.js";
import { marked, outside, sentence } from "../isolate.js";
import { renderRich } from "../texts.js";
import { button, byId, el, focusable, tabStops, wrappedTabStop } from "./dom.js";
import { outputBelowCode } from "./layout.js";
import { isTypingKey, noteTyped, TYPING_QUIET_MS, typingPaused, untilQuiet, watchTyping } from "../typing.js";

/** The coach note sits this far below the Run button (and this far right of the file's name). */
const COACH_GAP_PX = 12;
/** Where the coach's arrow points, from the left of Run; half the arrow's width. */
const COACH_ARROW_PX = 28;
const COACH_ARROW_HALF_PX = 6;

/**
 * A dialog of the overlay. A question waits for the user's answer; a notice only tells something (the
 * welcome tour, the result of a build, a file that is not UTF-8).
 */
interface OverlayDialog {
  dialog: HTMLElement;
  /** What Escape and a click on the background do; it ends with finishDialog. */
  close: () => void;
  focus: HTMLElement;
  question: boolean;
  /** While it waits for the keyboard to be quiet: the timer that looks again. */
  waiting?: ReturnType<typeof setTimeout>;
  /** When it took the keyboard (performance.now()); undefined until then. */
  keysAt?: number;
  /**
   * It comes up unasked, not in answer to the user's own key or click (a change another program made,
   * found as the window takes the focus back; work an ended window left): it waits for a pause in the
   * typing also from when it came up, since keys typed just then were meant for what the user saw
   * before it.
   */
  unasked?: boolean;
  /** When it came up (performance.now()). */
  shownAt?: number;
}

/**
 * One dialog shows at a time; the others wait. A question comes before every notice: asked while a
 * notice shows, it takes the notice's place, and the notice comes back as it was once the question is
 * answered. Nothing that is asked is ever dropped unanswered, and nothing that is told is lost.
 */
let current: OverlayDialog | null = null;
const waitingQuestions: OverlayDialog[] = [];
const waitingNotices: OverlayDialog[] = [];

/**
 * The element outside the overlay that had the focus last, and whether the keyboard took it there:
 * the focus goes back to it when the last dialog closes. Kept as focus moves rather than read when a
 * dialog opens, because what opened it may have lost the focus on the way (Make exe is disabled while
 * it builds). A button that a click focused is not where a mouse user goes on: the editor is.
 */
let focusBefore: HTMLElement | null = null;
let focusBeforeByKeyboard = false;
let watchingFocus = false;

/** Starts keeping `focusBefore` and counting the keys typed (once per page). */
export function watchFocus(doc: Document = document): void {
  if (watchingFocus) return;
  watchingFocus = true;
  watchTyping(doc);
  doc.addEventListener("focusin", (event) => {
    const target = event.target;
    if (!(target instanceof HTMLElement) || target.closest(".overlay")) return;
    focusBefore = target;
    focusBeforeByKeyboard = target.matches(":focus-visible");
  });
}

/**
 * How late a key may come and still be taken for one pressed before the dialog took the keyboard: a
 * page busy with a program of 8 MB was seen to take keys typed at a person's pace several seconds late,
 * and later and later as they came. A key's time comes from the window system's clock, which counts as
 * the page's does (the system's monotonic clock in milliseconds) but wraps after 49.7 days: a key much
 * older than a minute is no late key but a clock that does not match, and it is taken as it comes.
 */
const LATE_KEY_MS = 60_000;

/**
 * Escape closes the dialog; Tab and Shift+Tab go round its buttons and never leave it. Until the dialog
 * has taken the keyboard, every key goes on where it goes. A key pressed before it took the keyboard
 * (a busy page gets keys late: the dialog took the keyboard in a pause that only the page saw) is
 * typing still: it answers nothing, the keyboard goes back to where it was, and the editor takes the
 * key as it would have.
 */
function onKey(event: KeyboardEvent): void {
  if (!current || current.keysAt === undefined) return;
  const early = current.keysAt - event.timeStamp;
  if (early > 0 && early < LATE_KEY_MS && isTypingKey(event)) {
    event.preventDefault();
    event.stopPropagation();
    noteTyped();
    waitForQuiet(current);
    const view = state.editor?.view;
    if (view?.hasFocus) state.editor!.typeKey(event);
    return;
  }
  if (event.key === "Escape") {
    event.preventDefault();
    current.close();
    return;
  }
  if (event.key !== "Tab") return;
  const stops = tabStops(current.dialog);
  if (stops.length === 0) {
    event.preventDefault();
    return;
  }
  const to = wrappedTabStop(stops, event.shiftKey, document.activeElement);
  if (to) {
    event.preventDefault();
    to.focus();
  }
}

/** Everything of the window beside the overlay (and the toast, which only tells) is inert while a dialog shows. */
function setBackgroundInert(overlay: HTMLElement, inert: boolean): void {
  const app = overlay.parentElement;
  if (!app) return;
  for (const child of Array.from(app.children)) {
    if (child !== overlay && child.id !== "toast") (child as HTMLElement).inert = inert;
  }
}

function show(entry: OverlayDialog): void {
  const overlay = byId("welcome");
  overlay.replaceChildren(entry.dialog);
  overlay.hidden = false;
  overlay.onclick = (event) => {
    if (event.target === overlay) entry.close();
  };
  current = entry;
  entry.shownAt = performance.now();
  document.addEventListener("keydown", onKey, true);
  takeKeyboardWhenQuiet(entry);
}

/**
 * The dialog takes the keyboard (the rest of the window goes inert, its default button gets the focus)
 * once the typing has paused; until then it shows, a click answers it, and the keys go on where they
 * went (the class "is-waiting" says so). A shortcut (Ctrl+N) and the keys of menus and buttons are no
 * typing: a dialog they open takes the keyboard at once.
 */
function takeKeyboardWhenQuiet(entry: OverlayDialog): void {
  if (current !== entry) return;
  const overlay = byId("welcome");
  const wait = Math.max(untilQuiet(), entry.unasked ? entry.shownAt! + TYPING_QUIET_MS - performance.now() : 0);
  if (wait > 0) {
    entry.keysAt = undefined;
    entry.dialog.classList.add("is-waiting");
    setBackgroundInert(overlay, false);
    clearTimeout(entry.waiting);
    entry.waiting = setTimeout(() => takeKeyboardWhenQuiet(entry), wait);
    return;
  }
  entry.dialog.classList.remove("is-waiting");
  entry.keysAt = performance.now();
  setBackgroundInert(overlay, true);
  entry.focus.focus();
  // Once more after the next frame: a dialog asked for while the page was busy may be drawn only then.
  requestAnimationFrame(() => {
    if (current === entry && entry.keysAt !== undefined && !entry.dialog.contains(document.activeElement)) entry.focus.focus();
  });
}

/** The dialog gives the keyboard back to where it was (typing goes on) and waits for a quiet keyboard again. */
function waitForQuiet(entry: OverlayDialog): void {
  setBackgroundInert(byId("welcome"), false);
  restoreFocus();
  takeKeyboardWhenQuiet(entry);
}

/**
 * After the last dialog: the focus goes back to where the keyboard had put it, else to the editor.
 * The editor's text takes it through the editor, which puts its own caret and selection back into the
 * page at once: WebKit drops the text's selection while a button of the dialog has the focus, puts the
 * caret at the start when the text is focused again, and tells so a while later, when the editor no
 * longer takes it for the browser's doing but for the user's (the caret went to line 1).
 */
function restoreFocus(): void {
  const back = focusBefore;
  const view = state.editor?.view;
  if (back && focusBeforeByKeyboard && focusable(back) && !view?.contentDOM.contains(back)) {
    back.focus({ preventScroll: true });
    if (document.activeElement === back) return;
  }
  view?.focus();
}

/** Shows the dialog now, or when its turn comes (see `current`). */
function present(entry: OverlayDialog): void {
  if (current === null) return show(entry);
  if (entry.question && !current.question) {
    waitingNotices.unshift(current);
    return show(entry);
  }
  (entry.question ? waitingQuestions : waitingNotices).push(entry);
}

/** The dialog has been answered or closed: it goes away, and the next one waiting shows. */
function finishDialog(dialog: HTMLElement): void {
  for (const list of [waitingQuestions, waitingNotices]) {
    const at = list.findIndex((e) => e.dialog === dialog);
    if (at >= 0) list.splice(at, 1);
  }
  if (current?.dialog !== dialog) return;
  clearTimeout(current.waiting);
  current = null;
  document.removeEventListener("keydown", onKey, true);
  const overlay = document.getElementById("welcome");
  if (overlay) {
    overlay.hidden = true;
    overlay.onclick = null;
    overlay.replaceChildren();
    setBackgroundInert(overlay, false);
  }
  const next = waitingQuestions.shift() ?? waitingNotices.shift();
  if (next) show(next);
  else restoreFocus();
}

export function overlayOpen(): boolean {
  return current !== null;
}

/**
 * Asks through one of the window's own dialogs (a file chooser), which takes the focus from the page.
 * Meanwhile, or as the window takes the focus back, WebKit collapses the selection of the editor's text
 * to its caret, and the editor takes that for the user's doing: a selection made before was gone after
 * the dialog, and a key typed then went in beside it. Nothing in the page changes while the window's
 * dialog shows, so the editor that had the focus gets it back with its selection as it was.
 */
export async function askInWindow<T>(ask: () => Promise<T>): Promise<T> {
  // The window's dialog takes every key it gets: it comes once the keys typed before have gone into the program.
  await typingPaused();
  const view = state.editor?.view;
  const before = view?.hasFocus ? view.state : null;
  try {
    return await ask();
  } finally {
    if (view && before && current === null) keepSelection(view, before.doc, before.selection);
  }
}

/**
 * Puts `selection` back into the editor (while it still shows `doc`) and gives it the focus; again
 * whenever the page's selection changes until the user's next key or click, since WebKit may collapse
 * it only once the window has the focus back. The editor takes a change of the page's selection in
 * its next frame: each is looked at after that.
 */
function keepSelection(view: EditorView, doc: Text, selection: EditorSelection): void {
  const page = view.dom.ownerDocument;
  const put = () => {
    if (state.editor?.view !== view || view.state.doc !== doc) return stop();
    if (!view.state.selection.eq(selection)) view.dispatch({ selection });
  };
  const later = () => requestAnimationFrame(() => setTimeout(put, 0));
  const stop = () => {
    page.removeEventListener("selectionchange", later);
    page.removeEventListener("keydown", stop, true);
    page.removeEventListener("mousedown", stop, true);
  };
  put();
  view.focus();
  page.addEventListener("selectionchange", later);
  page.addEventListener("keydown", stop, true);
  page.addEventListener("mousedown", stop, true);
}

/** The sample line of the first step in the UI language's form, with its parts styled as in the editor. */
function sampleLine(lang: UiLang): HTMLElement {
  const part = (className: string, textContent: string) => el("span", { className, textContent });
  const parts =
    lang === "ja"
      ? [part("hl-string", "「こんにちは！」"), part("hl-particle", "と"), part("hl-builtin", "表示")]
      : [part("hl-builtin", "say"), " ", part("hl-string", '"Hello!"')];
  return el("div", { className: "welcome-sample" }, ...parts);
}

/**
 * The welcome tour: three steps; closing it calls `onClose` once. `firstProgram` tells whether the
 * editor holds the first program, of which the steps speak; other programs get steps that fit any.
 * Every step is laid out at once in one place and only the current one shows, so the dialog keeps its
 * size and its buttons stay where they are from step to step.
 */
export function showWelcome(onClose: () => void, firstProgram: boolean, lang: UiLang): void {
  const texts = t();
  // The steps say where the program and the output are: side by side, or (a narrow window) one above
  // the other, as the window shows them now and after every change of its size while the tour shows.
  const stepsFor = (below: boolean) =>
    below ? (firstProgram ? texts.welcomeStepsBelow : texts.welcomeStepsOwnBelow) : firstProgram ? texts.welcomeSteps : texts.welcomeStepsOwn;
  let below = outputBelowCode();
  let steps = stepsFor(below);
  const writeStep = (page: HTMLElement, i: number) =>
    page.replaceChildren(
      el("h2", { className: "welcome-step-title", textContent: steps[i]!.title }),
      el("div", { className: "welcome-body" }, renderRich(steps[i]!.body, document)),
      ...(i === 0 ? [sampleLine(lang)] : []),
    );
  const pages = steps.map((_, i) => {
    const page = el("div", { className: "welcome-step" });
    writeStep(page, i);
    return page;
  });
  const followLayout = () => {
    if (outputBelowCode() === below) return;
    below = !below;
    steps = stepsFor(below);
    pages.forEach(writeStep);
  };
  window.addEventListener("resize", followLayout);
  const close = () => {
    window.removeEventListener("resize", followLayout);
    finishDialog(dialog);
    onClose();
  };
  const dots = steps.map(() => el("span", { className: "dot" }));
  let step = 0;
  const back = button({ id: "welcome-back" }, null, texts.back, () => showStep(step - 1));
  const next = button({ className: "btn-primary", id: "welcome-next" }, null, texts.next, () => {
    if (step === steps.length - 1) close();
    else showStep(step + 1);
  });
  // Both labels take room (hidden), so that the button does not change its width with its label.
  next.dataset.labelNext = texts.next;
  next.dataset.labelLast = texts.start;
  const showStep = (shown: number) => {
    step = shown;
    pages.forEach((page, i) => {
      page.classList.toggle("is-current", i === step);
      page.setAttribute("aria-hidden", String(i !== step));
    });
    dots.forEach((dot, i) => dot.classList.toggle("is-on", i === step));
    // On the first step Back keeps its place without showing, so nothing moves when it appears.
    back.classList.toggle("is-placeholder", step === 0);
    back.disabled = step === 0;
    next.querySelector(".label")!.textContent = step === steps.length - 1 ? texts.start : texts.next;
    // Back, which had the focus, may be gone (on the first step): the focus stays on Next.
    if (dialog.isConnected) next.focus();
  };
  const dialog = el(
    "div",
    { className: "dialog welcome-dialog", role: "dialog", ariaModal: "true" },
    el("div", { className: "brand-mark brand-mark-large", textContent: "V", ariaHidden: "true" }),
    el("div", { className: "welcome-title", id: "welcome-title", textContent: texts.welcomeTitle }),
    el("div", { className: "welcome-steps" }, ...pages),
    el("div", { className: "welcome-dots" }, ...dots),
    el("div", { className: "dialog-buttons" }, button({ className: "btn-quiet", id: "welcome-skip" }, null, texts.skip, close), el("span", { className: "tb-spacer" }), back, next),
  );
  dialog.setAttribute("aria-labelledby", "welcome-title");
  showStep(0);
  present({ dialog, close, focus: next, question: false });
}

/** A button of a question: its id, its label, the answer it gives, and whether it is the primary one. */
interface Choice<C extends string> {
  id: string;
  label: string;
  answer: C;
  icon?: "save";
  primary?: boolean;
  quiet?: boolean;
}

/**
 * Asks a question with a title, a text and buttons (the dialog's classes are `name` followed by
 * "-dialog", its text's `name` followed by "-question"); the primary button has the focus. Escape and
 * a click beside the dialog answer `cancel`. `unasked`: see OverlayDialog.
 */
function ask<C extends string>(name: string, title: string, question: string | Node[], choices: Array<Choice<C>>, cancel: C, unasked = false): Promise<C> {
  return new Promise<C>((resolve) => {
    const answer = (choice: C) => {
      finishDialog(dialog);
      resolve(choice);
    };
    const buttons = choices.map((c) =>
      button({ id: c.id, className: c.primary ? "btn-primary" : c.quiet ? "btn-quiet" : "" }, c.icon ?? null, c.label, () => answer(c.answer)),
    );
    const dialog = el(
      "div",
      { className: `dialog question-dialog ${name}-dialog`, role: "alertdialog", ariaModal: "true", ariaLabel: title },
      el("div", { className: "dialog-head" }, icon("alert"), el("h2", { textContent: title })),
      el("p", { className: `question-text ${name}-question`, id: `${name}-question-text` }, ...(typeof question === "string" ? [question] : question)),
      el("div", { className: "dialog-buttons" }, el("span", { className: "tb-spacer" }), ...buttons),
    );
    dialog.setAttribute("aria-describedby", `${name}-question-text`);
    const focus = buttons[choices.findIndex((c) => c.primary)] ?? buttons[0]!;
    present({ dialog, close: () => answer(cancel), focus, question: true, unasked });
  });
}

export type UnsavedChoice = "save" | "discard" | "cancel";

let unsavedQuestion: Promise<UnsavedChoice> | null = null;

/**
 * Asks what to do with unsaved changes: save them, drop them, or stay. Escape and a click beside the
 * dialog stay. Asked again while open, the same question answers both.
 */
export function askUnsaved(): Promise<UnsavedChoice> {
  if (unsavedQuestion) return unsavedQuestion;
  const texts = t();
  unsavedQuestion = ask<UnsavedChoice>(
    "unsaved",
    texts.confirmTitle,
    texts.confirmDiscard,
    [
      { id: "unsaved-save", label: texts.saveChanges, answer: "save", icon: "save", primary: true },
      { id: "unsaved-discard", label: texts.discardChanges, answer: "discard" },
      { id: "unsaved-cancel", label: texts.cancel, answer: "cancel", quiet: true },
    ],
    "cancel",
  ).finally(() => {
    unsavedQuestion = null;
  });
  return unsavedQuestion;
}

export type NotUtf8Choice = "utf8" | "new" | "cancel";

/**
 * Asked before a file that is not UTF-8 text is saved over: write it as UTF-8 (what could not be
 * read is lost), write a new file instead, or stay.
 */
export function askSaveOverNotUtf8(name: string): Promise<NotUtf8Choice> {
  const texts = t();
  return ask<NotUtf8Choice>(
    "not-utf8",
    texts.notUtf8Title,
    sentence((n) => texts.notUtf8SaveOver(n), [name]),
    [
      { id: "not-utf8-new", label: texts.saveAsNewFile, answer: "new", icon: "save", primary: true },
      { id: "not-utf8-overwrite", label: texts.saveAsUtf8, answer: "utf8" },
      { id: "not-utf8-cancel", label: texts.cancel, answer: "cancel", quiet: true },
    ],
    "cancel",
  );
}

export type OutsideChoice = "reload" | "overwrite" | "saveAs" | "cancel";

let outsideQuestion: Promise<OutsideChoice> | null = null;

/**
 * Asked when another program changed the file whose document has unsaved changes here: read the file
 * again (the changes here go; Undo brings them back), write them over the file, save them as another
 * file, or stay (asked again on the next save). Staying is the default: every other answer lets
 * someone's work go, the user's or the other program's. Asked again while open, the same question
 * answers both. `unasked`: found by the window itself, not by the user's save (see OverlayDialog).
 */
export function askOutsideChange(name: string, unasked: boolean): Promise<OutsideChoice> {
  if (outsideQuestion) return outsideQuestion;
  const texts = t();
  outsideQuestion = ask<OutsideChoice>(
    "outside",
    texts.outsideTitle,
    sentence((n) => texts.outsideChanged(n), [name]),
    [
      { id: "outside-reload", label: texts.reloadFile, answer: "reload" },
      { id: "outside-overwrite", label: texts.overwriteFile, answer: "overwrite" },
      { id: "outside-save-as", label: texts.saveAsNewFile, answer: "saveAs", icon: "save" },
      { id: "outside-cancel", label: texts.cancel, answer: "cancel", primary: true },
    ],
    "cancel",
    unasked,
  ).finally(() => {
    outsideQuestion = null;
  });
  return outsideQuestion;
}

export type KeptDraftChoice = "restore" | "discard" | "later";

/**
 * Asked when a file is opened for which a window that ended left unsaved changes: show them, let them
 * go, or decide later (they stay kept, in the Open menu). It comes up unasked (see OverlayDialog).
 */
export function askKeptDraft(name: string): Promise<KeptDraftChoice> {
  const texts = t();
  return ask<KeptDraftChoice>(
    "kept-draft",
    texts.keptDraftTitle,
    sentence((n) => texts.keptDraftFound(n), [name]),
    [
      { id: "kept-draft-restore", label: texts.restoreDraft, answer: "restore", primary: true },
      { id: "kept-draft-discard", label: texts.dropDraft, answer: "discard" },
      { id: "kept-draft-later", label: texts.later, answer: "later", quiet: true },
    ],
    "later",
    true,
  );
}

/** Tells that the file just opened is not UTF-8 text, with the line where it stops being UTF-8. */
export function showNotUtf8(name: string, line: number): void {
  const texts = t();
  const close = () => finishDialog(dialog);
  const ok = button({ id: "not-utf8-ok", className: "btn-primary" }, null, texts.close, close);
  const dialog = el(
    "div",
    { className: "dialog question-dialog not-utf8-notice", role: "alertdialog", ariaModal: "true", ariaLabel: texts.notUtf8Title },
    el("div", { className: "dialog-head" }, icon("alert"), el("h2", { textContent: texts.notUtf8Title })),
    el("p", { className: "question-text", id: "not-utf8-notice-text" }, ...sentence((n) => texts.notUtf8Opened(n, line), [name])),
    el("div", { className: "dialog-buttons" }, el("span", { className: "tb-spacer" }), ok),
  );
  dialog.setAttribute("aria-describedby", "not-utf8-notice-text");
  present({ dialog, close, focus: ok, question: false });
}

/** The size of a built file in KB, rounded up, at least 1, with the locale's digit grouping. */
export function sizeInKb(bytes: number, lang: UiLang): string {
  const kb = Math.max(1, Math.ceil(bytes / 1024));
  const digits = kb.toLocaleString(lang === "ja" ? "ja-JP" : "en-US");
  return lang === "ja" ? `（${digits} KB）` : ` (${digits} KB)`;
}

/** The result of making an exe. `openFolder` asks the back end to show the file in its folder. */
export function showBuildResult(result: BuiltExe, name: string, lang: UiLang, openFolder: () => void): void {
  const texts = t();
  const close = () => finishDialog(dialog);
  const bodyLine = el("p", { className: "result-body" }, el("b", {}, ...sentence((n) => texts.quoted(n), [name])), lang === "en" ? ` ${texts.buildDoneBody}` : texts.buildDoneBody);
  const pathLine = el("p", { className: "result-path" }, el("code", {}, outside(result.path)), sizeInKb(result.size, lang));
  const notes = [el("p", { className: "result-note", textContent: texts.buildDoneNote })];
  if (result.note) notes.push(el("p", { className: "result-note" }, ...marked(result.note)));
  const openButton = button({ id: "btn-open-folder", className: "btn-primary" }, "folder", texts.openFolder, () => {
    openFolder();
    close();
  });
  const dialog = el(
    "div",
    { className: "dialog result-dialog", role: "dialog", ariaModal: "true" },
    el("div", { className: "dialog-head" }, icon("box"), el("h2", { id: "result-title", textContent: texts.buildDoneTitle })),
    bodyLine,
    pathLine,
    ...notes,
    el("div", { className: "dialog-buttons" }, el("span", { className: "tb-spacer" }), button({ id: "btn-result-close" }, null, texts.close, close), openButton),
  );
  dialog.setAttribute("aria-labelledby", "result-title");
  present({ dialog, close, focus: openButton, question: false });
}

/**
 * Points at the Run button until the next edit or run: a note below it, beside the file's name rather
 * than over it (the name stands under Run in the code pane's head), its arrow under Run.
 */
export function showCoach(): void {
  removeCoach();
  const run = document.getElementById("btn-run");
  if (!run) return;
  run.classList.add("pulse");
  const box = run.getBoundingClientRect();
  const note = el("div", { className: "coach", id: "coach", textContent: t().pressRun });
  const title = document.getElementById("file-title")?.getBoundingClientRect();
  const left = Math.max(box.left, title && title.bottom > box.bottom ? title.right + COACH_GAP_PX : box.left);
  note.style.left = `${left}px`;
  note.style.top = `${box.bottom + COACH_GAP_PX}px`;
  document.body.append(note);
  // The arrow (12 px wide) under Run's icon, or as near to it as the note reaches.
  const arrow = box.left + Math.min(box.width / 2, COACH_ARROW_PX) - COACH_ARROW_HALF_PX - left;
  note.style.setProperty("--coach-arrow", `${Math.round(Math.min(Math.max(arrow, 10), note.offsetWidth - 22))}px`);
}

export function removeCoach(): void {
  document.getElementById("btn-run")?.classList.remove("pulse");
  document.getElementById("coach")?.remove();
}
