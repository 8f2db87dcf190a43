// The page's state, in one place. Every module of the window reads and changes it here.

import type { Backend, BuiltinInfo, Diagnostic } from "./backend.js";
import type { VexlorEditor } from "./editor/editor.js";
import type { FileOps } from "./files.js";
import { makeOfflineBackend } from "./offline/backend.js";
import { idleActivity, isRunning, type Activity } from "./runState.js";
import { builtinWordLists } from "./offline/words.js";
import { defaultSettings, saveSettings, type Settings, type SettingsStorage } from "./settings.js";
import type { Shell } from "./shell.js";
import { textsFor, type Texts } from "./texts.js";

/** Quiet time after the last change of the document before the draft is saved. */
export const DRAFT_SAVE_DELAY_MS = 500;

export const state = {
  /** The offline back end until start-up has made the bridge. */
  backend: makeOfflineBackend() as Backend,
  shell: null as Shell | null,
  files: null as FileOps | null,
  storage: null as SettingsStorage | null,
  editor: null as VexlorEditor | null,
  /**
   * The current file: path (none for a new document, a sample or a file opened in a browser), name,
   * baseline text, and whether the file at the path is not UTF-8 text (its first save over it asks).
   */
  file: { path: null as string | null, name: null as string | null, baseline: "", notUtf8: false },
  /** The run and the making of an exe; changed only through the run flow's dispatch (runState.ts). */
  activity: idleActivity() as Activity,
  /** The output pane shows the idle message. */
  outputIdle: true,
  words: builtinWordLists() as { builtins: BuiltinInfo[]; keywords: string[] },
  diagnostics: [] as Diagnostic[],
  /** Output not yet drawn, and whether a drawing turn is scheduled. */
  batch: "",
  drawScheduled: false,
  settings: defaultSettings(false) as Settings,
  draftTimer: null as ReturnType<typeof setTimeout> | null,
};

/** The texts of the current UI language. */
export function t(): Texts {
  return textsFor(state.settings.uiLang);
}

export function editor(): VexlorEditor {
  if (!state.editor) throw new Error("the editor is not there yet");
  return state.editor;
}

/** A program is being started or runs. */
export function running(): boolean {
  return isRunning(state.activity);
}

export function offline(): boolean {
  return state.backend.kind === "mock";
}

/** Saves the settings now (and drops a pending delayed save). */
export function persist(): void {
  if (state.draftTimer !== null) clearTimeout(state.draftTimer);
  state.draftTimer = null;
  saveSettings(state.storage, state.settings);
}

/** Saves the settings DRAFT_SAVE_DELAY_MS after the last call. */
export function persistSoon(): void {
  if (state.draftTimer !== null) clearTimeout(state.draftTimer);
  state.draftTimer = setTimeout(persist, DRAFT_SAVE_DELAY_MS);
}
