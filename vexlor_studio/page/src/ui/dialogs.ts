// The overlay's dialogs (the welcome tour and the result of making an exe) and the coach that points
// at Run after the tour. One dialog at a time; each is modal and closes with Escape.

import type { BuiltExe, UiLang } from "../backend.js";
import { icon } from "../icons.js";
import { t } from "../state.js";
import { renderRich } from "../texts.js";
import { button, byId, el } from "./dom.js";

/** The coach note sits this far below the Run button. */
const COACH_GAP_PX = 12;

let closeCurrent: (() => void) | null = null;

function onEscape(event: KeyboardEvent): void {
  if (event.key === "Escape" && closeCurrent) {
    event.preventDefault();
    closeCurrent();
  }
}

/** Shows `dialog` in the overlay; `close` is what Escape and a click on the background do. */
function openOverlay(dialog: HTMLElement, close: () => void, focus: HTMLElement): void {
  const overlay = byId("welcome");
  overlay.replaceChildren(dialog);
  overlay.hidden = false;
  overlay.onclick = (event) => {
    if (event.target === overlay) close();
  };
  closeCurrent = close;
  document.addEventListener("keydown", onEscape, true);
  requestAnimationFrame(() => focus.focus());
}

function closeOverlay(): void {
  closeCurrent = null;
  document.removeEventListener("keydown", onEscape, true);
  const overlay = document.getElementById("welcome");
  if (!overlay) return;
  overlay.hidden = true;
  overlay.onclick = null;
  overlay.replaceChildren();
}

export function overlayOpen(): boolean {
  return closeCurrent !== null;
}

/** The sample line of the first step, with its parts styled as in the editor. */
function sampleLine(): HTMLElement {
  return el("div", { className: "welcome-sample" }, el("span", { className: "hl-string", textContent: "「こんにちは！」" }), el("span", { className: "hl-particle", textContent: "と" }), el("span", { className: "hl-builtin", textContent: "表示" }));
}

/** The welcome tour: three steps; closing it calls `onClose` once. */
export function showWelcome(onClose: () => void): void {
  const steps = t().welcomeSteps;
  let step = 0;
  const dialog = el("div", { className: "dialog welcome-dialog", role: "dialog", ariaModal: "true" });
  const close = () => {
    closeOverlay();
    onClose();
  };
  const render = () => {
    const texts = t();
    const current = steps[step]!;
    const last = step === steps.length - 1;
    const next = button({ className: "btn-primary", id: "welcome-next" }, null, last ? texts.start : texts.next, () => {
      if (last) close();
      else {
        step++;
        render();
      }
    });
    const buttons = el("div", { className: "dialog-buttons" }, button({ className: "btn-quiet", id: "welcome-skip" }, null, texts.skip, close), el("span", { className: "tb-spacer" }));
    if (step > 0) {
      buttons.append(
        button({ id: "welcome-back" }, null, texts.back, () => {
          step--;
          render();
        }),
      );
    }
    buttons.append(next);
    const body = el("div", { className: "welcome-body" }, renderRich(current.body, document));
    dialog.replaceChildren(
      el("div", { className: "brand-mark brand-mark-large", textContent: "V" }),
      el("div", { className: "welcome-title", textContent: texts.welcomeTitle }),
      el("h2", { className: "welcome-step-title", textContent: current.title }),
      body,
      ...(step === 0 ? [sampleLine()] : []),
      el("div", { className: "welcome-dots" }, ...steps.map((_, i) => el("span", { className: i === step ? "dot is-on" : "dot" }))),
      buttons,
    );
    requestAnimationFrame(() => next.focus());
  };
  render();
  openOverlay(dialog, close, dialog);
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
    closeOverlay();
    onClose();
  };
  const bodyLine = el("p", { className: "result-body" }, el("b", { textContent: `「${name}」` }), lang === "en" ? ` ${texts.buildDoneBody}` : texts.buildDoneBody);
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
  openOverlay(dialog, close, openButton);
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
