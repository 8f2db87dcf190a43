// The overlay's dialogs (the welcome tour, the result of making an exe, the questions before unsaved
// changes are let go or a file that is not UTF-8 is written over) and the coach that points at Run
// after the tour. One dialog at a time; each is modal and closes with Escape.

import type { BuiltExe, UiLang } from "../backend.js";
import { icon } from "../icons.js";
import { t } from "../state.js";
import { renderRich } from "../texts.js";
import { button, byId, el } from "./dom.js";

/** The coach note sits this far below the Run button. */
const COACH_GAP_PX = 12;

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
}

/**
 * One dialog shows at a time; the others wait. A question comes before every notice: asked while a
 * notice shows, it takes the notice's place, and the notice comes back as it was once the question is
 * answered. Nothing that is asked is ever dropped unanswered, and nothing that is told is lost.
 */
let current: OverlayDialog | null = null;
const waitingQuestions: OverlayDialog[] = [];
const waitingNotices: OverlayDialog[] = [];

function onEscape(event: KeyboardEvent): void {
  if (event.key === "Escape" && current) {
    event.preventDefault();
    current.close();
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
  document.addEventListener("keydown", onEscape, true);
  requestAnimationFrame(() => {
    if (current === entry) entry.focus.focus();
  });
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
  current = null;
  document.removeEventListener("keydown", onEscape, true);
  const overlay = document.getElementById("welcome");
  if (overlay) {
    overlay.hidden = true;
    overlay.onclick = null;
    overlay.replaceChildren();
  }
  const next = waitingQuestions.shift() ?? waitingNotices.shift();
  if (next) show(next);
}

export function overlayOpen(): boolean {
  return current !== null;
}

/** The sample line of the first step, with its parts styled as in the editor. */
function sampleLine(): HTMLElement {
  return el("div", { className: "welcome-sample" }, el("span", { className: "hl-string", textContent: "「こんにちは！」" }), el("span", { className: "hl-particle", textContent: "と" }), el("span", { className: "hl-builtin", textContent: "表示" }));
}

/**
 * The welcome tour: three steps; closing it calls `onClose` once. `firstProgram` tells whether the
 * editor holds the first program, of which the steps speak; other programs get steps that fit any.
 * Every step is laid out at once in one place and only the current one shows, so the dialog keeps its
 * size and its buttons stay where they are from step to step.
 */
export function showWelcome(onClose: () => void, firstProgram: boolean): void {
  const texts = t();
  const steps = firstProgram ? texts.welcomeSteps : texts.welcomeStepsOwn;
  const close = () => {
    finishDialog(dialog);
    onClose();
  };
  const pages = steps.map((step, i) =>
    el(
      "div",
      { className: "welcome-step" },
      el("h2", { className: "welcome-step-title", textContent: step.title }),
      el("div", { className: "welcome-body" }, renderRich(step.body, document)),
      ...(i === 0 ? [sampleLine()] : []),
    ),
  );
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
    requestAnimationFrame(() => next.focus());
  };
  const dialog = el(
    "div",
    { className: "dialog welcome-dialog", role: "dialog", ariaModal: "true" },
    el("div", { className: "brand-mark brand-mark-large", textContent: "V" }),
    el("div", { className: "welcome-title", textContent: texts.welcomeTitle }),
    el("div", { className: "welcome-steps" }, ...pages),
    el("div", { className: "welcome-dots" }, ...dots),
    el("div", { className: "dialog-buttons" }, button({ className: "btn-quiet", id: "welcome-skip" }, null, texts.skip, close), el("span", { className: "tb-spacer" }), back, next),
  );
  showStep(0);
  present({ dialog, close, focus: dialog, question: false });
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
 * a click beside the dialog answer `cancel`.
 */
function ask<C extends string>(name: string, title: string, question: string, choices: Array<Choice<C>>, cancel: C): Promise<C> {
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
      el("p", { className: `question-text ${name}-question`, textContent: question }),
      el("div", { className: "dialog-buttons" }, el("span", { className: "tb-spacer" }), ...buttons),
    );
    const focus = buttons[choices.findIndex((c) => c.primary)] ?? buttons[0]!;
    present({ dialog, close: () => answer(cancel), focus, question: true });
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
    texts.notUtf8SaveOver(name),
    [
      { id: "not-utf8-new", label: texts.saveAsNewFile, answer: "new", icon: "save", primary: true },
      { id: "not-utf8-overwrite", label: texts.saveAsUtf8, answer: "utf8" },
      { id: "not-utf8-cancel", label: texts.cancel, answer: "cancel", quiet: true },
    ],
    "cancel",
  );
}

/** Tells that the file just opened is not UTF-8 text, with the line where it stops being UTF-8. */
export function showNotUtf8(name: string, line: number, onClose: () => void): void {
  const texts = t();
  const close = () => {
    finishDialog(dialog);
    onClose();
  };
  const ok = button({ id: "not-utf8-ok", className: "btn-primary" }, null, texts.close, close);
  const dialog = el(
    "div",
    { className: "dialog question-dialog not-utf8-notice", role: "alertdialog", ariaModal: "true", ariaLabel: texts.notUtf8Title },
    el("div", { className: "dialog-head" }, icon("alert"), el("h2", { textContent: texts.notUtf8Title })),
    el("p", { className: "question-text", textContent: texts.notUtf8Opened(name, line) }),
    el("div", { className: "dialog-buttons" }, el("span", { className: "tb-spacer" }), ok),
  );
  present({ dialog, close, focus: ok, question: false });
}

/** The size of a built file in KB, rounded up, at least 1, with the locale's digit grouping. */
export function sizeInKb(bytes: number, lang: UiLang): string {
  const kb = Math.max(1, Math.ceil(bytes / 1024));
  const digits = kb.toLocaleString(lang === "ja" ? "ja-JP" : "en-US");
  return lang === "ja" ? `（${digits} KB）` : ` (${digits} KB)`;
}

/** The result of making an exe. `openFolder` asks the back end to show the file in its folder. */
export function showBuildResult(result: BuiltExe, name: string, lang: UiLang, openFolder: () => void, onClose: () => void): void {
  const texts = t();
  const close = () => {
    finishDialog(dialog);
    onClose();
  };
  const bodyLine = el("p", { className: "result-body" }, el("b", { textContent: texts.quoted(name) }), lang === "en" ? ` ${texts.buildDoneBody}` : texts.buildDoneBody);
  const pathLine = el("p", { className: "result-path" }, el("code", { textContent: result.path }), sizeInKb(result.size, lang));
  const notes = [el("p", { className: "result-note", textContent: texts.buildDoneNote })];
  if (result.note) notes.push(el("p", { className: "result-note", textContent: result.note }));
  const openButton = button({ id: "btn-open-folder", className: "btn-primary" }, "folder", texts.openFolder, () => {
    openFolder();
    close();
  });
  const dialog = el(
    "div",
    { className: "dialog result-dialog", role: "dialog", ariaModal: "true" },
    el("div", { className: "dialog-head" }, icon("box"), el("h2", { textContent: texts.buildDoneTitle })),
    bodyLine,
    pathLine,
    ...notes,
    el("div", { className: "dialog-buttons" }, el("span", { className: "tb-spacer" }), button({ id: "btn-result-close" }, null, texts.close, close), openButton),
  );
  present({ dialog, close, focus: openButton, question: false });
}

/** Points at the Run button until the next edit or run. */
export function showCoach(): void {
  removeCoach();
  const run = document.getElementById("btn-run");
  if (!run) return;
  run.classList.add("pulse");
  const box = run.getBoundingClientRect();
  const note = el("div", { className: "coach", id: "coach", textContent: t().pressRun });
  note.style.left = `${box.left}px`;
  note.style.top = `${box.bottom + COACH_GAP_PX}px`;
  document.body.append(note);
}

export function removeCoach(): void {
  document.getElementById("btn-run")?.classList.remove("pulse");
  document.getElementById("coach")?.remove();
}
