// The page's state, in one place. Every module of the window reads and changes it here.

import type { Text } from "@codemirror/state";
import type { Backend, BuiltinInfo, Diagnostic } from "./backend.js";
import type { VexlorEditor } from "./editor/editor.js";
import type { DraftStore, StoredDraft } from "./drafts.js";
import { NEW_FILE_FORMAT, type FileOps, type TextFormat } from "./files.js";
import { makeOfflineBackend } from "./offline/backend.js";
import { idleActivity, isRunning, type Activity } from "./runState.js";
import { builtinWordLists } from "./offline/words.js";
import { defaultSettings, saveSettings, type Settings, type SettingsStorage } from "./settings.js";
import type { Shell } from "./shell.js";
import { textsFor, type Texts } from "./texts.js";
import { typedKeys } from "./typing.js";

/** Quiet time after the last change of the document before the draft is saved. */
export const DRAFT_SAVE_DELAY_MS = 500;

export const state = {
  /** The offline back end until start-up has made the bridge. */
  backend: makeOfflineBackend() as Backend,
  shell: null as Shell | null,
  files: null as FileOps | null,
  storage: null as SettingsStorage | null,
  editor: null as VexlorEditor | null,
  /** The current file (see FileState). */
  file: newFileState(),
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
  /**
   * The window's drafts (drafts.ts): the store (none until start-up has opened it), the records of
   * ended windows it holds and has not shown (kept until the user opens them), the records to remove
   * once this window's own record is written (taken over into it, or of saved documents), and whether
   * the user has been told that the draft cannot be kept.
   */
  drafts: { store: null as DraftStore | null, kept: [] as StoredDraft[], toRemove: [] as string[], failureTold: false },
};

/**
 * The current file: its path (none for a new document, a sample or a file opened in a browser) and
 * name; the baseline text (the document is unsaved when it differs); whether the file at the path is
 * not UTF-8 text (its first save over it asks); what the file held when the document was read from it
 * or written to it (`stamp`, null when there was no file); how it writes its lines; and the stamp of a
 * change made outside that the user has been told about (`told`), so that it is told once.
 */
export interface FileState {
  path: string | null;
  name: string | null;
  baseline: string;
  notUtf8: boolean;
  stamp: string | null;
  format: TextFormat;
  told: { stamp: string | null } | null;
}

export function newFileState(file: Partial<FileState> = {}): FileState {
  return { path: null, name: null, baseline: "", notUtf8: false, stamp: null, format: NEW_FILE_FORMAT, told: null, ...file };
}

/** The texts of the current UI language. */
export function t(): Texts {
  return textsFor(state.settings.uiLang);
}

export function editor(): VexlorEditor {
  if (!state.editor) throw new Error("the editor is not there yet");
  return state.editor;
}

/**
 * The document as it was when the page asked something about it (the back end, the shell, the user):
 * its file state, its editor and its text. An answer comes after any number of keys and clicks; what
 * it changes, it changes only in the document it was asked about, looked at again once it is there
 * (sameDocument, unchangedSince).
 */
export interface Asked {
  file: FileState;
  editor: VexlorEditor;
  doc: Text;
  /** The keys typed by then (typing.ts): a key typed since may have its text still on its way. */
  keys: number;
}

export function askedAbout(): Asked {
  const ed = editor();
  return { file: state.file, editor: ed, doc: ed.view.state.doc, keys: typedKeys() };
}

/** No other document has come in place of the one asked about (whatever was typed into it since). */
export function sameDocument(asked: Asked): boolean {
  return state.file === asked.file && state.editor !== null;
}

/**
 * The document asked about is there with the text it had (the page may have been built again since),
 * and nothing has been typed since.
 */
export function unchangedSince(asked: Asked): boolean {
  if (!sameDocument(asked) || typedKeys() !== asked.keys) return false;
  const doc = editor().view.state.doc;
  return doc === asked.doc || (state.editor !== asked.editor && doc.eq(asked.doc));
}

/** A program is being started or runs. */
export function running(): boolean {
  return isRunning(state.activity);
}

export function offline(): boolean {
  return state.backend.kind === "mock";
}

/** Saves the settings now. */
export function persist(): void {
  saveSettings(state.storage, state.settings);
}
