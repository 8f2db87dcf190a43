// The document and its file: the title, new / open / recent / save / save as, samples, rewriting in
// the other language or re-indenting, and making an exe. Every failure becomes a toast; the document
// and the file state then stay as they were.

import { failureText, type UiLang } from "./backend.js";
import { defaultExePath, nameOf, withProgramExtension, type OpenedFile } from "./files.js";
import { icon } from "./icons.js";
import { SAMPLES } from "./samples.js";
import { withRecent } from "./settings.js";
import { editor, offline, persist, persistSoon, state, t } from "./state.js";
import { byId, el } from "./ui/dom.js";
import { removeCoach, showBuildResult } from "./ui/dialogs.js";
import { itemText, menuItem } from "./ui/menus.js";
import { appendOutput, clearOutput } from "./ui/output.js";
import { hideToast, showToast } from "./ui/toast.js";

const APP_NAME = "Vexlor Studio";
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
  byId("dirty-dot").hidden = !dirty;
  document.title = `${dirty ? UNSAVED_MARK : ""}${shownName()} - ${APP_NAME}`;
  const s = state.settings;
  s.draft = editor().getDoc();
  s.draftPath = state.file.path;
  s.draftName = state.file.name;
  s.draftDirty = dirty;
  persistSoon();
}

/** True when the document may be replaced: it is saved, or the user agrees to lose the changes. */
export async function discardCheck(): Promise<boolean> {
  if (!isDirty()) return true;
  const texts = t();
  try {
    return await files().confirm(texts.confirmDiscard, texts.confirmTitle);
  } catch (failure) {
    showToast(failureText(failure));
    return false;
  }
}

/** Replaces the document with `text` from `path` (or none) named `name` (or none); it counts as saved. */
export function loadDocument(text: string, path: string | null, name: string | null): void {
  state.file = { path, name, baseline: text };
  editor().setDoc(text);
  updateTitle();
  editor().view.focus();
}

function rememberRecent(path: string): void {
  state.settings.recent = withRecent(state.settings.recent, path);
  persist();
}

function loadOpened(opened: OpenedFile): void {
  loadDocument(opened.content, opened.path, opened.name);
  if (opened.path) rememberRecent(opened.path);
}

export async function newDocument(): Promise<void> {
  if (await discardCheck()) loadDocument("", null, null);
}

export async function openFile(): Promise<void> {
  if (!(await discardCheck())) return;
  try {
    const opened = await files().openProgram(t().vxFiles);
    if (opened) loadOpened(opened);
  } catch (failure) {
    showToast(`${t().openFailed}：${failureText(failure)}`);
  }
}

export async function openRecent(path: string): Promise<void> {
  if (!(await discardCheck())) return;
  try {
    loadOpened(await files().readPath(path));
  } catch (failure) {
    state.settings.recent = state.settings.recent.filter((p) => p !== path);
    persist();
    showToast(`${t().openFailed}：${failureText(failure)}`);
  }
}

/** Opens a file given to the program at start: no question, no toast (failures go to the console). */
export async function openStartupFile(path: string): Promise<void> {
  loadOpened(await files().readPath(path));
}

/** Save (asks for a path only when there is none) and Save as (always asks). A browser always asks. */
export async function saveDocument(asNew: boolean): Promise<void> {
  const texts = t();
  const inShell = state.shell !== null;
  const text = editor().getDoc();
  try {
    let target = state.file.path;
    if (target === null || asNew || !inShell) {
      target = await files().askSavePath(texts.vxFiles, withProgramExtension(shownName()));
      if (target === null) return;
    }
    await files().writeText(target, text);
    if (inShell) {
      state.file.path = target;
      state.settings.recent = withRecent(state.settings.recent, target);
    }
    state.file.name = nameOf(target);
    state.file.baseline = text;
    updateTitle();
    persist();
    showToast(`${texts.saved}：${state.file.name}`, "ok");
  } catch (failure) {
    showToast(`${texts.saveFailed}：${failureText(failure)}`);
  }
}

export function fillRecentMenu(menu: HTMLElement): void {
  const texts = t();
  menu.replaceChildren(el("div", { className: "menu-label", textContent: texts.recent }));
  if (state.settings.recent.length === 0) {
    menu.append(el("div", { className: "menu-empty", textContent: texts.noRecent }));
    return;
  }
  for (const path of state.settings.recent) {
    menu.append(menuItem({ className: "menu-item recent-item", title: path }, [icon("file"), itemText(nameOf(path), path)], () => void openRecent(path)));
  }
}

export function fillSamplesMenu(menu: HTMLElement): void {
  menu.replaceChildren(el("div", { className: "menu-label", textContent: t().samples }));
  for (const sample of SAMPLES) {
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
  try {
    const answer = to === null ? await state.backend.format(source) : await state.backend.translate(source, to);
    if (answer !== editor().getDoc()) editor().replaceDoc(answer);
  } catch {
    showToast(to !== null && offline() ? t().needApp : t().failed);
  }
}

export async function makeExe(): Promise<void> {
  if (state.building) return;
  const texts = t();
  if (offline()) {
    showToast(texts.needApp, "info");
    return;
  }
  let target: string | null;
  try {
    target = await files().askExePath(texts.exeFiles, defaultExePath(state.file.path, state.file.name, texts.defaultExeName));
  } catch (failure) {
    showToast(`${texts.buildFailed}：${failureText(failure)}`);
    return;
  }
  if (target === null) return;
  const lang = state.settings.uiLang;
  const build = byId<HTMLButtonElement>("btn-build");
  state.building = true;
  build.disabled = true;
  showToast(texts.building, "info");
  try {
    const result = await state.backend.buildExe(editor().getDoc(), target, lang);
    hideToast();
    showBuildResult(
      result,
      nameOf(result.path),
      lang,
      () => state.backend.showInFolder(result.path).catch((failure) => showToast(failureText(failure))),
      () => editor().view.focus(),
    );
  } catch (failure) {
    showToast(t().buildFailed);
    if (state.outputIdle) clearOutput();
    appendOutput(`${failureText(failure)}\n`, "out-system-error");
  } finally {
    state.building = false;
    // The page may have been rebuilt meanwhile; the button of the current page is the one to enable.
    const current = document.getElementById("btn-build") as HTMLButtonElement | null;
    if (current) current.disabled = false;
  }
}

/** Removes the coach and refreshes the title after every change of the document. */
export function documentChanged(): void {
  removeCoach();
  updateTitle();
}
