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
import { clearOutputButton, run, stop, submitInput } from "./runflow.js";
import { clampFont, clampSplit, FONT_STEP, type Theme } from "./settings.js";
import { editor, offline, persist, state, t } from "./state.js";
import { editorPlaceholder } from "./texts.js";
import { overlayOpen, removeCoach, showCoach, showWelcome } from "./ui/dialogs.js";
import { byId } from "./ui/dom.js";
import { writeLayout, type PageActions } from "./ui/layout.js";
import { closeMenus, installMenuClosing, menusOpen, openSettingsMenu } from "./ui/menus.js";
import { restoreOutput, setRunStatus, showIdle } from "./ui/output.js";
import { showCursor, showDiagnostics } from "./ui/statusbar.js";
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
  for (const theme of ["light", "dark"] as const) document.getElementById(`btn-theme-${theme}`)?.classList.toggle("is-on", s.theme === theme);
  for (const lang of ["ja", "en"] as const) document.getElementById(`btn-lang-${lang}`)?.classList.toggle("is-on", s.uiLang === lang);
}

function fontStep(direction: number): void {
  state.settings.fontSize = clampFont(state.settings.fontSize + direction * FONT_STEP);
  applySettings();
  persist();
  state.editor?.view.requestMeasure();
}

function setTheme(theme: Theme): void {
  state.settings.theme = theme;
  applySettings();
  persist();
}

/** Switches the page's language: the document, the file state and the output stay. Refused during a run. */
function setLang(lang: UiLang): void {
  if (lang === state.settings.uiLang) return;
  if (state.running) {
    showToast(t().running);
    return;
  }
  state.settings.uiLang = lang;
  persist();
  const doc = editor().getDoc();
  const output = state.outputIdle ? null : Array.from(byId("output").childNodes);
  buildPage(doc);
  if (output) restoreOutput(output);
  editor().relint();
  // The choice was made in the settings menu, which stays open (in its new language).
  openSettingsMenu(byId("btn-settings"));
  byId(`btn-lang-${lang}`).focus();
}

/** The welcome tour; closing it remembers that it was seen and points at Run. */
export function welcome(): void {
  removeCoach();
  showWelcome(() => {
    state.settings.welcomed = true;
    persist();
    showCoach();
    state.editor?.view.focus();
  }, editor().getDoc() === t().firstProgram);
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
};

/**
 * Escape closes an open menu; otherwise, when nothing else on the page takes it (a dialog, the
 * editor's completion list or search panel), it stops a running program. A completion still being
 * looked for shows no list and takes nothing: for a moment after each edit the editor looks whether
 * it has words to offer, and an Escape pressed then was lost.
 */
function escapeKey(): void {
  const menuWasOpen = menusOpen();
  closeMenus();
  if (menuWasOpen || overlayOpen() || !state.running) return;
  const view = state.editor?.view;
  if (view && (currentCompletions(view.state).length > 0 || searchPanelOpen(view.state))) return;
  void stop();
}

const KEY_ACTIONS: Record<KeyAction, () => void> = {
  run: actions.run,
  save: actions.save,
  saveAs: actions.saveAs,
  open: actions.open,
  new: actions.newDoc,
  bigger: () => fontStep(1),
  smaller: () => fontStep(-1),
  stop: actions.stop,
  escape: escapeKey,
};

let pageWideHandlers = false;

/** Writes the window with `doc` in a new editor. */
export function buildPage(doc: string): void {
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
        return { hint: texts.hint, suggestion: texts.suggestion, error: texts.diagError, warning: texts.diagWarning, labelled: texts.labelled };
      },
      placeholder: () => editorPlaceholder(state.settings.uiLang),
    },
    () => state.settings.uiLang === "ja",
  );
  state.editor = ed;
  ed.setWordLists(state.words.builtins, state.words.keywords);
  if (!pageWideHandlers) {
    pageWideHandlers = true;
    installKeys(window, (action) => KEY_ACTIONS[action]());
    installMenuClosing();
  }
  byId<HTMLButtonElement>("btn-build").disabled = state.building;
  showIdle();
  setRunStatus("idle");
  updateTitle();
  showDiagnostics(state.diagnostics);
  byId("sb-mode").textContent = offline() ? t().mockNotice : "";
  // Where the caret really is (a new editor puts it at the end of the document).
  const cursor = cursorColumn(ed.view.state, ed.view.state.selection.main.head);
  showCursor(cursor.line, cursor.column);
}
