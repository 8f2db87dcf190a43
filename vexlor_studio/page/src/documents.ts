// The document and its file: the title, new / open / recent / save / save as, samples, rewriting in
// the other language or re-indenting, and making an exe. Every failure becomes a toast; the document
// and the file state then stay as they were.

import { failureText, isWarning, type Diagnostic, type UiLang } from "./backend.js";
import { besidePath, defaultExePath, FileFailure, folderOf, nameOf, utf8CopyName, withProgramExtension, type OpenedFile } from "./files.js";
import { icon } from "./icons.js";
import { samplesFor } from "./samples.js";
import { withRecent } from "./settings.js";
import { dispatch } from "./runflow.js";
import { editor, offline, persist, persistSoon, running, state, t } from "./state.js";
import { byId, el } from "./ui/dom.js";
import { askSaveOverNotUtf8, askUnsaved, removeCoach, showBuildResult, showNotUtf8 } from "./ui/dialogs.js";
import { itemText, menuItem } from "./ui/menus.js";
import { appendErrorBlock, appendOutput, clearOutput, showIdle } from "./ui/output.js";
import { hideToast, showToast } from "./ui/toast.js";

const APP_NAME = "Vexlor Studio";
/**
 * The baseline of a draft restored as unsaved: no document equals it, so it stays marked unsaved (the
 * saved text itself is then only in the file).
 */
export const UNSAVED_BASELINE = "\0";
/** The mark of an unsaved document in the file title and the window title. */
const UNSAVED_MARK = "● ";

function files() {
  if (!state.files) throw new Error("the file operations are not there yet");
  return state.files;
}

export function isDirty(): boolean {
  return editor().getDoc() !== state.file.baseline;
}

/** The name shown for the document: its name, or the untitled text. */
function shownName(): string {
  return state.file.name ?? t().untitled;
}

/** Shows the file's name and unsaved state, and keeps the draft in the settings. */
export function updateTitle(): void {
  const dirty = isDirty();
  const texts = t();
  const title = byId("file-title");
  title.replaceChildren(el("span", { className: "file-name", textContent: shownName() }));
  title.title = state.file.path ?? shownName();
  if (dirty) title.append(el("span", { className: "file-badge", textContent: `${UNSAVED_MARK}${texts.unsaved}` }));
  if (state.file.notUtf8) title.append(el("span", { className: "file-badge is-not-utf8", textContent: texts.notUtf8Badge }));
  byId("dirty-dot").hidden = !dirty;
  document.title = `${dirty ? UNSAVED_MARK : ""}${shownName()} - ${APP_NAME}`;
  const s = state.settings;
  s.draft = editor().getDoc();
  s.draftPath = state.file.path;
  s.draftName = state.file.name;
  s.draftDirty = dirty;
  s.draftNotUtf8 = state.file.notUtf8;
  persistSoon();
}

/**
 * True when the document may be replaced: it is saved, or the user saves it now (Save), or lets the
 * changes go (Don't save). Cancel, or a save that does not happen, keeps it.
 */
export async function discardCheck(): Promise<boolean> {
  if (!isDirty()) return true;
  const choice = await askUnsaved();
  if (choice === "save") return saveDocument(false);
  return choice === "discard";
}

/**
 * The window's close request: the same question. After Don't save the next start shows what was
 * saved, not the changes that were let go (the draft becomes the saved text).
 */
export async function closeCheck(): Promise<boolean> {
  let mayClose = true;
  if (isDirty()) {
    const choice = await askUnsaved();
    if (choice === "save") mayClose = await saveDocument(false);
    else if (choice === "discard") await forgetChanges();
    else mayClose = false;
  }
  persist();
  return mayClose;
}

/** The draft becomes the document as last saved (read again when only the file knows it). */
async function forgetChanges(): Promise<void> {
  const s = state.settings;
  let saved: string | null = state.file.baseline;
  if (saved === UNSAVED_BASELINE) {
    saved = null;
    if (state.file.path !== null) {
      try {
        saved = (await files().readPath(state.file.path)).content;
      } catch {
        // Nothing known to show: the next start begins with an empty, new program.
      }
    }
  }
  s.draft = saved;
  s.draftDirty = false;
  if (saved === null) {
    s.draftPath = null;
    s.draftName = null;
  }
}

/**
 * Replaces the document with `text` from `path` (or none) named `name` (or none); it counts as saved.
 * `notUtf8`: the file at `path` is not UTF-8 text. What the program before printed, and how it ended,
 * no longer stands beside it: the output pane goes back to its idle message, unless a program is
 * still running (its output goes on coming).
 */
export function loadDocument(text: string, path: string | null, name: string | null, notUtf8 = false): void {
  state.file = { path, name, baseline: text, notUtf8: notUtf8 && path !== null };
  editor().setDoc(text);
  if (!running()) {
    showIdle();
    dispatch({ type: "documentLoaded" });
  }
  updateTitle();
  editor().view.focus();
}

function rememberRecent(path: string): void {
  state.settings.recent = withRecent(state.settings.recent, path);
  persist();
}

/** Loads a file that was read; one that is not UTF-8 text is said to be so. */
function loadOpened(opened: OpenedFile): void {
  loadDocument(opened.content, opened.path, opened.name, opened.invalidLine !== null);
  if (opened.path) rememberRecent(opened.path);
  if (opened.invalidLine !== null) showNotUtf8(opened.name, opened.invalidLine);
}

export async function newDocument(): Promise<void> {
  if (await discardCheck()) loadDocument("", null, null);
}

/** The folder the file dialogs start in: the current file's, else none (the desktop's Documents/Vexlor). */
function dialogFolder(): string | null {
  return state.file.path === null ? null : folderOf(state.file.path) || null;
}

/** A failure, in the user's language, naming the file; the system's own text goes to the console. */
function fileFailure(label: string, path: string | null, failure: unknown): void {
  const named = path ?? (failure instanceof FileFailure ? failure.path : null);
  console.warn(label, named, failureText(failure));
  showToast(named ? t().labelled(label, named) : label);
}

export async function openFile(): Promise<void> {
  if (!(await discardCheck())) return;
  let opened: OpenedFile | null;
  try {
    opened = await files().openProgram(t().vxFiles, dialogFolder());
  } catch (failure) {
    fileFailure(t().openFailed, null, failure);
    return;
  }
  if (opened) loadOpened(opened);
}

export async function openRecent(path: string): Promise<void> {
  if (!(await discardCheck())) return;
  try {
    loadOpened(await files().readPath(path));
  } catch (failure) {
    state.settings.recent = state.settings.recent.filter((p) => p !== path);
    persist();
    fileFailure(t().openFailed, path, failure);
  }
}

/** Opens a file given to the program at start: no question, no toast (failures go to the console). */
export async function openStartupFile(path: string): Promise<void> {
  loadOpened(await files().readPath(path));
}

/**
 * Save (asks for a path only when there is none) and Save as (always asks). A browser always asks.
 * True when the document was written.
 */
export async function saveDocument(asNew: boolean): Promise<boolean> {
  const texts = t();
  const inShell = state.shell !== null;
  let target = state.file.path;
  let defaultName = withProgramExtension(nameOf(shownName()));
  if (target !== null && !asNew && inShell && state.file.notUtf8) {
    // Written over as it is, what could not be read of the file would be gone: the user decides.
    const choice = await askSaveOverNotUtf8(nameOf(target));
    if (choice === "cancel") return false;
    if (choice === "new") {
      asNew = true;
      defaultName = utf8CopyName(defaultName);
    }
  }
  const text = editor().getDoc();
  try {
    if (target === null || asNew || !inShell) {
      // The dialog starts beside the current file, else where runs work (Documents/Vexlor).
      target = await files().askSavePath(texts.vxFiles, besidePath(state.file.path, defaultName), texts.saveDialogTitle);
      if (target === null) return false;
    }
    await files().writeText(target, text);
  } catch (failure) {
    fileFailure(texts.saveFailed, target, failure);
    return false;
  }
  if (inShell) {
    state.file.path = target;
    state.settings.recent = withRecent(state.settings.recent, target);
  }
  state.file.name = nameOf(target);
  state.file.baseline = text;
  // The current file is now the one just written, in UTF-8 (in a browser there is none).
  state.file.notUtf8 = false;
  updateTitle();
  persist();
  showToast(texts.labelled(texts.saved, state.file.name), "ok");
  return true;
}

export function fillRecentMenu(menu: HTMLElement): void {
  const texts = t();
  menu.replaceChildren(el("div", { className: "menu-label", role: "presentation", textContent: texts.recent }));
  if (state.settings.recent.length === 0) {
    menu.append(el("div", { className: "menu-empty", role: "presentation", textContent: texts.noRecent }));
    return;
  }
  for (const path of state.settings.recent) {
    menu.append(menuItem({ className: "menu-item recent-item", title: path }, [icon("file"), itemText(nameOf(path), path)], () => void openRecent(path)));
  }
}

export function fillSamplesMenu(menu: HTMLElement): void {
  menu.replaceChildren(el("div", { className: "menu-label", role: "presentation", textContent: t().samples }));
  for (const sample of samplesFor(state.settings.uiLang)) {
    menu.append(
      menuItem({ className: "menu-item sample-item" }, [icon("book"), itemText(sample.title, sample.firstLine)], async () => {
        if (await discardCheck()) loadDocument(sample.source, null, sample.title);
      }),
    );
  }
}

/**
 * Rewrites the program in `to`'s language, or re-indents it (`to` null), as one undoable change of the
 * editor. The baseline stays, so a changed program counts as unsaved.
 */
export async function rewrite(to: UiLang | null): Promise<void> {
  const source = editor().getDoc();
  let untranslated: number[] = [];
  let unmatched: number[] = [];
  try {
    let answer: string;
    if (to === null) {
      answer = await state.backend.format(source);
    } else {
      ({ text: answer, untranslated, unmatched } = await state.backend.translate(source, to));
    }
    if (answer !== editor().getDoc()) editor().replaceDoc(answer);
    // Chosen in a menu: the program just rewritten is where the user goes on.
    editor().view.focus();
  } catch {
    showToast(to !== null && offline() ? t().needApp : t().failed);
    return;
  }
  // Lines where the blocks do not match up (every line then keeps its indentation), and lines that
  // could not be rewritten (a mistake in them) and stay as they were: say which, so that a
  // half-rewritten program does not pass for a whole one.
  const texts = t();
  const named = (label: string, lines: number[]) => {
    const shown = lines.slice(0, MAX_LINES_NAMED).map(String);
    if (lines.length > MAX_LINES_NAMED) shown.push("…");
    return texts.labelled(label, texts.joined(shown));
  };
  const notes: string[] = [];
  if (unmatched.length > 0) notes.push(named(texts.blocksUnmatched, unmatched));
  if (untranslated.length > 0) notes.push(named(texts.notRewritten, untranslated));
  if (notes.length > 0) showToast(notes.length === 1 ? notes[0] : texts.sentences(notes));
}

/** How many of the lines a rewrite left as they were the toast names. */
const MAX_LINES_NAMED = 8;

/**
 * Refuses a program with mistakes before any dialog: its reports start a fresh block of the output
 * (after the output of a run still going on), and the status says that no exe was made.
 */
function refuseBuild(errors: Diagnostic[]): void {
  const texts = t();
  if (!running()) clearOutput();
  for (const d of errors) appendErrorBlock(d);
  appendOutput(`${texts.buildRefused(errors.length)}\n`, "out-system-error");
  dispatch({ type: "buildRefused" });
  showToast(texts.buildFailed);
}

export async function makeExe(): Promise<void> {
  const texts = t();
  if (offline()) {
    showToast(texts.needApp, "info");
    return;
  }
  // One build at a time; Make exe is disabled while it goes on.
  if (dispatch({ type: "buildAsked" }) !== "build") return;
  const lang = state.settings.uiLang;
  try {
    let errors: Diagnostic[] = [];
    try {
      errors = (await state.backend.check(editor().getDoc(), lang)).filter((d) => !isWarning(d));
    } catch {
      // The build checks again and reports what it finds.
    }
    if (errors.length > 0) {
      refuseBuild(errors);
      return;
    }
    let target: string | null;
    try {
      target = await files().askExePath(texts.exeFiles, defaultExePath(state.file.path, state.file.name, texts.defaultExeName), texts.buildExe);
    } catch (failure) {
      showToast(texts.labelled(texts.buildFailed, failureText(failure)));
      return;
    }
    if (target === null) return;
    showToast(texts.building, "info");
    try {
      const result = await state.backend.buildExe(editor().getDoc(), target, lang);
      hideToast();
      showBuildResult(
        result,
        nameOf(result.path),
        lang,
        () => state.backend.showInFolder(result.path).catch((failure) => fileFailure(t().folderFailed, folderOf(result.path) || result.path, failure)),
      );
    } catch (failure) {
      showToast(t().buildFailed);
      if (state.outputIdle) clearOutput();
      appendOutput(`${failureText(failure)}\n`, "out-system-error");
    }
  } finally {
    // The page may have been rebuilt meanwhile: the button of the current page is the one enabled.
    dispatch({ type: "buildEnded" });
  }
}

/** Removes the coach and refreshes the title after every change of the document. */
export function documentChanged(): void {
  removeCoach();
  updateTitle();
}
