// Building the window (at start-up and on a change of the UI language) and the settings it applies:
// text size, theme, UI language and the split between the code and the output.

import { currentCompletions } from "@codemirror/autocomplete";
import { searchPanelOpen } from "@codemirror/search";
import type { UiLang } from "./backend.js";
import {
  documentChanged,
  fillRecentMenu,
  fillSamplesMenu,
  makeExe,
  newDocument,
  openFile,
  rewrite,
  saveDocument,
  updateTitle,
} from "./documents.js";
import { createEditor, cursorColumn } from "./editor/editor.js";
import { installKeys, type KeyAction } from "./keys.js";
import { clearOutputButton, dispatch, run, stop, submitInput } from "./runflow.js";
import { clampFont, clampSplit, FONT_STEP, SPLIT_MAX, SPLIT_MIN, type Theme } from "./settings.js";
import { editor, offline, persist, running, state, t } from "./state.js";
import { editorPlaceholder } from "./texts.js";
import { overlayOpen, removeCoach, showCoach, showWelcome, watchFocus } from "./ui/dialogs.js";
import { byId, tabStops, wrappedTabStop } from "./ui/dom.js";
import { writeLayout, type PageActions } from "./ui/layout.js";
import { closeMenus, installMenuClosing, menusOpen, openSettingsMenu } from "./ui/menus.js";
import { restoreOutput, showIdle, takeOutput, type OutputTaken } from "./ui/output.js";
import { announceProblem, showCursor, showDiagnostics } from "./ui/statusbar.js";
import { showToast } from "./ui/toast.js";

/** Puts the settings into effect: theme, text size, language, split, and the settings menu's state. */
export function applySettings(): void {
  const s = state.settings;
  const root = document.documentElement;
  root.dataset.theme = s.theme;
  root.style.setProperty("--code-size", `${s.fontSize}px`);
  root.style.setProperty("--split", `${Math.round(s.split * 10000) / 100}%`);
  root.lang = s.uiLang;
  const size = document.getElementById("font-size");
  if (size) size.textContent = String(s.fontSize);
  const chosen = (id: string, on: boolean) => {
    const choice = document.getElementById(id);
    choice?.classList.toggle("is-on", on);
    choice?.setAttribute("aria-checked", String(on));
  };
  for (const theme of ["light", "dark"] as const) chosen(`btn-theme-${theme}`, s.theme === theme);
  for (const lang of ["ja", "en"] as const) chosen(`btn-lang-${lang}`, s.uiLang === lang);
  document.getElementById("divider")?.setAttribute("aria-valuenow", String(Math.round(s.split * 100)));
}

function fontStep(direction: number): void {
  state.settings.fontSize = clampFont(state.settings.fontSize + direction * FONT_STEP);
  applySettings();
  persist();
  state.editor?.setTextSize(state.settings.fontSize);
}

function setTheme(theme: Theme): void {
  state.settings.theme = theme;
  applySettings();
  persist();
}

/**
 * Switches the page's language: the document, the file state and the output stay. Refused during a
 * run. The focus goes to the editor; the settings menu stays open when the choice was made with the
 * mouse, as it does for its other choices (by keyboard it closes, as a menu does once an item is chosen).
 */
function setLang(lang: UiLang, byPointer: boolean): void {
  if (lang === state.settings.uiLang) return;
  if (running()) {
    showToast(t().running);
    return;
  }
  state.settings.uiLang = lang;
  persist();
  const doc = editor().getDoc();
  buildPage(doc, takeOutput());
  editor().relint();
  if (byPointer) openSettingsMenu(byId("btn-settings"));
  editor().view.focus();
}

/** The welcome tour; closing it remembers that it was seen and points at Run. */
export function welcome(): void {
  removeCoach();
  showWelcome(
    () => {
      state.settings.welcomed = true;
      persist();
      showCoach();
    },
    editor().getDoc() === t().firstProgram,
    state.settings.uiLang,
  );
}

/** Dragging the divider sets the code pane's share of the work area. */
function startSplitDrag(event: PointerEvent): void {
  if (event.button !== 0) return;
  event.preventDefault();
  const divider = event.currentTarget as HTMLElement;
  const area = byId("workspace").getBoundingClientRect();
  divider.setPointerCapture(event.pointerId);
  document.body.classList.add("is-resizing");
  const move = (e: PointerEvent) => {
    state.settings.split = clampSplit((e.clientX - area.left) / area.width);
    applySettings();
  };
  const end = () => {
    divider.removeEventListener("pointermove", move);
    divider.removeEventListener("pointerup", end);
    divider.removeEventListener("pointercancel", end);
    document.body.classList.remove("is-resizing");
    persist();
    state.editor?.view.requestMeasure();
  };
  divider.addEventListener("pointermove", move);
  divider.addEventListener("pointerup", end);
  divider.addEventListener("pointercancel", end);
}

/** How far the arrow keys and Page Up/Down move the divider (shares of the work area). */
const SPLIT_STEP = 0.02;
const SPLIT_PAGE = 0.1;

/** The divider by keyboard: ← and → move it a little, Page Up and Page Down more, Home and End to its ends. */
function splitKey(key: string): boolean {
  const now = state.settings.split;
  const to: Record<string, number> = {
    ArrowLeft: now - SPLIT_STEP,
    ArrowRight: now + SPLIT_STEP,
    PageDown: now - SPLIT_PAGE,
    PageUp: now + SPLIT_PAGE,
    Home: SPLIT_MIN,
    End: SPLIT_MAX,
  };
  if (!(key in to)) return false;
  // Rounded, so that steps add up to the shares they name (0.58 - 0.02 is 0.56, not 0.5599…).
  state.settings.split = clampSplit(Math.round(to[key]! * 10000) / 10000);
  applySettings();
  persist();
  state.editor?.view.requestMeasure();
  return true;
}

/** F8 and Shift+F8: the next or the previous problem, shown beside it and read out. */
function goToProblem(forward: boolean): void {
  announceProblem(editor().goToProblem(forward));
}

const actions: PageActions = {
  run: () => void run(),
  stop: () => void stop(),
  buildExe: () => void makeExe(),
  newDoc: () => void newDocument(),
  open: () => void openFile(),
  save: () => void saveDocument(false),
  saveAs: () => void saveDocument(true),
  fillRecent: fillRecentMenu,
  fillSamples: fillSamplesMenu,
  translate: (to) => void rewrite(to),
  format: () => void rewrite(null),
  fontStep,
  setTheme,
  setLang,
  help: welcome,
  clearOutput: clearOutputButton,
  submitInput,
  startSplitDrag,
  splitKey,
  showProblems: () => editor().showProblems(),
};

/**
 * Escape closes an open menu; otherwise, when nothing else on the page takes it (a dialog, the
 * editor's completion list or search panel), it stops a running program. A completion still being
 * looked for shows no list and takes nothing: for a moment after each edit the editor looks whether
 * it has words to offer, and an Escape pressed then was lost.
 */
function escapeKey(): void {
  // Escape, then Tab, leaves the editor (where Tab indents), also when this Escape closes a list or a
  // message of the editor, which would keep it for itself.
  // The list of problems and the search panel belong to the editor: their Escape gives it the focus back.
  const view = state.editor?.view;
  if (view && (view.hasFocus || view.dom.contains(document.activeElement))) view.setTabFocusMode(TAB_LEAVES_MS);
  const menuWasOpen = menusOpen();
  closeMenus(true);
  if (menuWasOpen || overlayOpen() || !running()) return;
  if (view && (currentCompletions(view.state).length > 0 || searchPanelOpen(view.state))) return;
  // The list of problems closes with Escape.
  if (document.activeElement?.closest(".cm-panel-lint")) return;
  void stop();
}

/** How long after Escape a Tab leaves the editor (as the editor itself keeps it after an Escape it does not use). */
const TAB_LEAVES_MS = 2000;

const KEY_ACTIONS: Record<KeyAction, () => void> = {
  run: actions.run,
  save: actions.save,
  saveAs: actions.saveAs,
  open: actions.open,
  new: actions.newDoc,
  bigger: () => fontStep(1),
  smaller: () => fontStep(-1),
  stop: actions.stop,
  nextProblem: () => goToProblem(true),
  previousProblem: () => goToProblem(false),
  problems: actions.showProblems,
  escape: escapeKey,
};

let pageWideHandlers = false;

/**
 * Tab at the window's last tab stop goes on at its first, Shift+Tab at its first at its last: beyond
 * the page the window has nothing to show the focus on, and a Tab stop there showed nothing. Keys
 * that something took already (the editor indents with Tab, a dialog keeps it, a menu closes) are
 * left alone.
 */
function tabRoundWindow(event: KeyboardEvent): void {
  if (event.defaultPrevented || event.key !== "Tab" || event.ctrlKey || event.altKey || event.metaKey || overlayOpen()) return;
  // From a stop only: what has the focus between them (an item of a menu) lets Tab go as it does.
  const stops = tabStops(byId("app"));
  if (!stops.includes(document.activeElement as HTMLElement)) return;
  const to = wrappedTabStop(stops, event.shiftKey, document.activeElement);
  if (!to) return;
  event.preventDefault();
  to.focus();
}

/** Writes the window with `doc` in a new editor. */
/** Writes the page with `doc` in the editor, and the output of the page before (null: none, the pane is idle). */
export function buildPage(doc: string, output: OutputTaken | null = null): void {
  state.editor?.destroy();
  state.editor = null;
  writeLayout(byId("app"), actions);
  applySettings();
  const ed = createEditor(
    byId("editor"),
    doc,
    {
      check: (text) => state.backend.check(text, state.settings.uiLang),
      onDiagnostics: showDiagnostics,
      onChange: documentChanged,
      onCursor: showCursor,
      labels: () => {
        const texts = t();
        return { hint: texts.hint, suggestion: texts.suggestion, error: texts.diagError, warning: texts.diagWarning, labelled: texts.labelled, lineAt: texts.lineAt };
      },
      placeholder: () => editorPlaceholder(state.settings.uiLang),
      phrases: () => ({ Diagnostics: t().problemList, "No diagnostics": t().errorsNone, close: t().close, "Control character": t().controlCharacter }),
      textSize: () => state.settings.fontSize,
    },
    () => state.settings.uiLang === "ja",
  );
  state.editor = ed;
  ed.setWordLists(state.words.builtins, state.words.keywords);
  if (!pageWideHandlers) {
    pageWideHandlers = true;
    // A dialog takes every key while it shows (Escape closes it); the page's shortcuts wait.
    installKeys(window, (action) => {
      if (action === "escape" || !overlayOpen()) KEY_ACTIONS[action]();
    });
    installMenuClosing();
    watchFocus();
    window.addEventListener("keydown", tabRoundWindow);
  }
  if (output) restoreOutput(output);
  else showIdle();
  // The output kept, what the status said of it stays (in the page's language now).
  dispatch({ type: "pageBuilt", outputKept: output !== null });
  updateTitle();
  showDiagnostics(state.diagnostics);
  byId("sb-mode").textContent = offline() ? t().mockNotice : "";
  // Where the caret really is (a new editor puts it at the end of the document).
  const cursor = cursorColumn(ed.view.state, ed.view.state.selection.main.head);
  showCursor(cursor.line, cursor.column);
}
