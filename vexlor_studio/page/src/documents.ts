// The document and its file: the title, new / open / recent / save / save as, samples, rewriting in
// the other language or re-indenting, and making an exe. Every failure becomes a toast; the document
// and the file state then stay as they were.

import { failureText, isWarning, type Diagnostic, type UiLang } from "./backend.js";
import { besidePath, defaultExePath, FileFailure, folderOf, nameOf, utf8CopyName, withProgramExtension, type OpenedFile, type TextFormat, type WriteOutcome } from "./files.js";
import type { LineEnds } from "./editor/lineEnds.js";
import { keepDraftNow, keepDraftSoon } from "./keep.js";
import { askAboutOutsideChange } from "./outside.js";
import { keptDraftItems, offerKeptDraft } from "./restore.js";
import { icon } from "./icons.js";
import { outside, plainMarked, plainOutside, sentence } from "./isolate.js";
import { samplesFor } from "./samples.js";
import { forgetRecent, rememberRecent } from "./recent.js";
import { dispatch, leaveRun } from "./runflow.js";
import { askedAbout, editor, newFileState, offline, persist, running, sameDocument, state, t, unchangedSince, type Asked, type FileState } from "./state.js";
import { byId, el } from "./ui/dom.js";
import { askInWindow, askSaveOverNotUtf8, askUnsaved, removeCoach, showBuildResult, showNotUtf8 } from "./ui/dialogs.js";
import { typingPaused } from "./typing.js";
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
  return !editor().isDoc(state.file.baseline);
}

/** The name shown for the document: its name, or the untitled text. */
function shownName(): string {
  return state.file.name ?? t().untitled;
}

/** Shows the file's name and unsaved state, and keeps the document as the window's draft. */
export function updateTitle(): void {
  const dirty = isDirty();
  const texts = t();
  const title = byId("file-title");
  title.replaceChildren(el("span", { className: "file-name" }, outside(shownName())));
  title.title = plainMarked(state.file.path ?? shownName());
  if (dirty) title.append(el("span", { className: "file-badge", textContent: `${UNSAVED_MARK}${texts.unsaved}` }));
  if (state.file.notUtf8) title.append(el("span", { className: "file-badge is-not-utf8", textContent: texts.notUtf8Badge }));
  byId("dirty-dot").hidden = !dirty;
  document.title = `${dirty ? UNSAVED_MARK : ""}${plainOutside(shownName())} - ${APP_NAME}`;
  keepDraftSoon();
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
 * saved, not the changes that were let go: the window's draft becomes the document as last saved.
 */
export async function closeCheck(): Promise<boolean> {
  let mayClose = true;
  let letGo = false;
  if (isDirty()) {
    const choice = await askUnsaved();
    if (choice === "save") mayClose = await saveDocument(false);
    else if (choice === "discard") letGo = true;
    else mayClose = false;
  }
  if (mayClose) await keepDraftNow(letGo);
  persist();
  return mayClose;
}

/**
 * Replaces the document with `text`, which counts as saved (unless `file` gives another baseline), and
 * the file state with `file` (see FileState; a document without a path has no file to differ from).
 * What the program before printed, and how it ended, no longer stands beside it: a run of it is
 * stopped (nothing more of it shows, its question goes away), and the output pane goes back to its
 * idle message.
 */
export function loadDocument(text: string, file: Partial<FileState> = {}): void {
  leaveRun();
  state.file = newFileState({ baseline: text, ...file });
  if (state.file.path === null) state.file.notUtf8 = false;
  editor().setDoc(text, lineEndsIn(state.file.format));
  showIdle();
  dispatch({ type: "documentLoaded" });
  updateTitle();
  // Another document: the window's record says so at once, not only after the next change.
  void keepDraftNow();
  editor().view.focus();
}

/** The line ends a file's format gives its text. */
export function lineEndsIn(format: TextFormat): LineEnds {
  return { usual: format.eol, others: format.others ?? [] };
}

/** How the document writes its file now: with the file's mark, each line with its end as edited. */
export function documentFormat(): TextFormat {
  const { usual, others } = editor().lineEnds();
  const bom = state.file.format.bom;
  return others.length > 0 ? { eol: usual, bom, others } : { eol: usual, bom };
}

/** The file state of a file just read. */
export function fileStateOf(opened: OpenedFile): Partial<FileState> {
  return { path: opened.path, name: opened.name, notUtf8: opened.invalidLine !== null, stamp: opened.stamp, format: opened.format };
}

/**
 * Loads a file that was read; one that is not UTF-8 text is said to be so (unless `tell` is false: the
 * window shows again what it showed before). Unsaved changes of the file that a window left behind are
 * offered.
 */
export function loadOpened(opened: OpenedFile, tell = true): void {
  loadDocument(opened.content, fileStateOf(opened));
  if (opened.path) rememberRecent(opened.path);
  if (tell && opened.invalidLine !== null) showNotUtf8(opened.name, opened.invalidLine);
  // Asked without holding up what comes next (the window's start): the answer is acted on when it comes.
  void offerKeptDraft(opened);
}

export async function newDocument(): Promise<void> {
  if (await discardCheck()) loadDocument("");
}

/** The folder the file dialogs start in: the current file's, else none (the desktop's Documents/Vexlor). */
function dialogFolder(): string | null {
  return state.file.path === null ? null : folderOf(state.file.path) || null;
}

/** A failure, in the user's language, naming the file; the system's own text goes to the console. */
function fileFailure(label: string, path: string | null, failure: unknown): void {
  const named = path ?? (failure instanceof FileFailure ? failure.path : null);
  console.warn(label, named, failureText(failure));
  showToast(named ? sentence((n) => t().labelled(label, n), [named]) : label);
}

/** Why a file could not be read or written, in the user's language: the window's own words translated, the system's as they are. */
export function reasonOf(failure: unknown): string {
  const text = failureText(failure);
  const reasons = t().shellReasons;
  return Object.hasOwn(reasons, text) ? reasons[text]! : text;
}

/** Says that the file at `path` could not be saved (`save`) or read, and why, as `vexlor run` says it. */
export function fileFailedWhy(save: boolean, path: string, failure: unknown): void {
  console.warn(save ? "cannot save" : "cannot read", path, failureText(failure));
  const texts = t();
  showToast(sentence((p, why) => (save ? texts.saveFailedWhy(p, why) : texts.readFailedWhy(p, why)), [path, reasonOf(failure)]));
}

/**
 * Whether what came for the document asked about (`asked`: a file read, a draft) may now take its
 * place: the document is still there, unchanged since; typed into meanwhile, only once the user lets
 * that go too (discardCheck). Another document meanwhile keeps its place.
 */
export async function mayReplace(asked: Asked): Promise<boolean> {
  if (!sameDocument(asked)) return false;
  if (unchangedSince(asked)) return true;
  return (await discardCheck()) && sameDocument(asked);
}

export async function openFile(): Promise<void> {
  if (!(await discardCheck())) return;
  const asked = askedAbout();
  let opened: OpenedFile | null;
  try {
    opened = await askInWindow(() => files().openProgram(t().vxFiles, dialogFolder()));
  } catch (failure) {
    if (failure instanceof FileFailure) fileFailedWhy(false, failure.path, failure);
    else fileFailure(t().openFailed, null, failure);
    return;
  }
  if (opened && (await mayReplace(asked))) loadOpened(opened);
}

export async function openRecent(path: string): Promise<void> {
  if (!(await discardCheck())) return;
  const asked = askedAbout();
  let opened: OpenedFile;
  try {
    opened = await files().readPath(path);
  } catch (failure) {
    forgetRecent(path);
    fileFailedWhy(false, path, failure);
    return;
  }
  if (await mayReplace(asked)) loadOpened(opened);
}

/**
 * Save (asks for a path only when there is none) and Save as (always asks). A browser always asks.
 * True when the document was written. Saved over its file, the document is written only while the
 * file holds what the document was read from (or last written as): a change another program made
 * meanwhile is asked about, and written over only when the user says so (`overwrite`).
 */
export async function saveDocument(asNew: boolean, overwrite = false): Promise<boolean> {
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
  // The document written: what comes after the dialog and the write is done to it alone.
  const asked = askedAbout();
  const text = asked.doc.toString();
  const format = documentFormat();
  const overItsFile = target !== null && !asNew && inShell;
  let outcome: WriteOutcome;
  try {
    if (!overItsFile) {
      // The dialog starts beside the current file, else where runs work (Documents/Vexlor).
      target = await askInWindow(() => files().askSavePath(texts.vxFiles, besidePath(state.file.path, defaultName), texts.saveDialogTitle));
      if (target === null) return false;
    }
    outcome = await files().writeText(target!, text, format, overItsFile && !overwrite ? state.file.stamp : undefined);
    // Deleted or moved away meanwhile: written again, unless another file has come in its place since.
    if (!outcome.written && outcome.stamp === null) outcome = await files().writeText(target!, text, format, null);
  } catch (failure) {
    // Failed in the dialog (no path yet), or in the write: then why, as `vexlor run` says it.
    if (target === null) fileFailure(texts.saveFailed, null, failure);
    else fileFailedWhy(true, target, failure);
    return false;
  }
  if (!outcome.written) {
    if (!sameDocument(asked)) return false;
    // Told now: taking the focus back does not ask about the same change again.
    state.file.told = { stamp: outcome.stamp };
    const choice = await askAboutOutsideChange(nameOf(target!));
    if (choice === "overwrite") return saveDocument(false, true);
    if (choice === "saveAs") return saveDocument(true);
    return false;
  }
  if (inShell) rememberRecent(target!);
  if (!sameDocument(asked)) {
    // Another document came while the file was written: the file has the text, the document shown stays as it is.
    showToast(sentence((n) => texts.labelled(texts.saved, n), [nameOf(target!)]), "ok");
    return true;
  }
  if (inShell) state.file.path = target;
  state.file.name = nameOf(target!);
  state.file.baseline = text;
  state.file.stamp = outcome.stamp;
  state.file.format = format;
  state.file.told = null;
  // The current file is now the one just written, in UTF-8 (in a browser there is none).
  state.file.notUtf8 = false;
  updateTitle();
  // Saved (and perhaps under another name): the window's record says so at once, so that a start after
  // a crash right after the save shows the file as saved, not the record of before it.
  void keepDraftNow();
  persist();
  showToast(sentence((n) => texts.labelled(texts.saved, n), [state.file.name]), "ok");
  return true;
}

export function fillRecentMenu(menu: HTMLElement): void {
  const texts = t();
  // Unsaved work that ended windows left, first: it is nowhere else.
  menu.replaceChildren(...keptDraftItems());
  menu.append(el("div", { className: "menu-label", role: "presentation", textContent: texts.recent }));
  if (state.settings.recent.length === 0) {
    menu.append(el("div", { className: "menu-empty", role: "presentation", textContent: texts.noRecent }));
    return;
  }
  for (const path of state.settings.recent) {
    menu.append(menuItem({ className: "menu-item recent-item", title: plainMarked(path) }, [icon("file"), itemText(outside(nameOf(path)), outside(path))], () => void openRecent(path)));
  }
}

export function fillSamplesMenu(menu: HTMLElement): void {
  menu.replaceChildren(el("div", { className: "menu-label", role: "presentation", textContent: t().samples }));
  for (const sample of samplesFor(state.settings.uiLang)) {
    menu.append(
      menuItem({ className: "menu-item sample-item" }, [icon("book"), itemText(sample.title, sample.firstLine)], async () => {
        if (await discardCheck()) loadDocument(sample.source, { name: sample.title });
      }),
    );
  }
}

/**
 * Rewrites the program in `to`'s language, or re-indents it (`to` null), as one undoable change of the
 * editor. The baseline stays, so a changed program counts as unsaved. The rewrite is made of the
 * document once the typing has paused and applied only to that document: typed into meanwhile, the
 * program is rewritten again once the typing pauses (at most REWRITE_TRIES times in all), else left as
 * it is, which is said; another document meanwhile is left as it is too.
 */
export async function rewrite(to: UiLang | null): Promise<void> {
  let untranslated: number[] = [];
  let unmatched: number[] = [];
  let unreadable: number[] = [];
  // Chosen in a menu: the program is where the user goes on, and what they type meanwhile goes into it.
  editor().view.focus();
  for (let tries = 1; ; tries++) {
    // Made of the program as the user has typed it: what is typed before the answer would put it out of date.
    await typingPaused();
    const asked = askedAbout();
    const source = asked.doc.toString();
    let answer: string;
    try {
      if (to === null) {
        ({ text: answer, unreadable, unmatched } = await state.backend.format(source));
      } else {
        ({ text: answer, untranslated, unmatched } = await state.backend.translate(source, to));
      }
    } catch {
      showToast(to !== null && offline() ? t().needApp : t().failed);
      return;
    }
    if (!unchangedSince(asked)) {
      if (sameDocument(asked) && tries < REWRITE_TRIES) continue;
      showToast(t().rewriteOutdated, "info");
      return;
    }
    if (answer !== source) editor().replaceDoc(answer);
    break;
  }
  // Lines where the blocks do not match up or that do not read (every line then keeps its
  // indentation), and lines that could not be translated (a mistake in them) and stay as they were:
  // say which, so that a half-rewritten program does not pass for a whole one.
  const texts = t();
  const named = (label: string, lines: number[]) => {
    const shown = lines.slice(0, MAX_LINES_NAMED).map(String);
    if (lines.length > MAX_LINES_NAMED) shown.push("…");
    return texts.labelled(label, texts.joined(shown));
  };
  const notes: string[] = [];
  if (unmatched.length > 0) notes.push(named(texts.blocksUnmatched, unmatched));
  if (unreadable.length > 0) notes.push(named(texts.notRead, unreadable));
  if (untranslated.length > 0) notes.push(named(texts.notRewritten, untranslated));
  if (notes.length > 0) showToast(notes.length === 1 ? notes[0] : texts.sentences(notes));
}

/**
 * How many times a rewrite is made when the program is typed into while it is made: a program that
 * keeps changing is left as it is rather than rewritten after the user's keys, unasked.
 */
const REWRITE_TRIES = 3;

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
      target = await askInWindow(() => files().askExePath(texts.exeFiles, defaultExePath(state.file.path, state.file.name, texts.defaultExeName), texts.buildExe));
    } catch (failure) {
      showToast(sentence((why) => texts.labelled(texts.buildFailed, why), [failureText(failure)]));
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
