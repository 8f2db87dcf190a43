// What a window shows when it starts, and what becomes of the drafts (drafts.ts) that ended windows
// left: unsaved work is never dropped unasked. A window started with a file shows the file as it is on
// disk and, when unsaved changes of that file were left, asks whether to show them; started without
// one it shows the newest unsaved work left (unless its file was saved since: then the file, and the
// question), else the document last shown (a file read again from disk, never a stored copy of it). Unsaved work of other documents stays kept: the window says so, and the
// Open menu lists it until it is opened.

import { discardCheck, fileFailedWhy, fileStateOf, isDirty, loadDocument, loadOpened, mayReplace, UNSAVED_BASELINE } from "./documents.js";
import type { StoredDraft } from "./drafts.js";
import type { OpenedFile } from "./files.js";
import { icon } from "./icons.js";
import { outside, plainMarked, sentence } from "./isolate.js";
import { keepDraftNow } from "./keep.js";
import { lookAtFile } from "./outside.js";
import { askedAbout, state, t, type FileState } from "./state.js";
import { askKeptDraft } from "./ui/dialogs.js";
import { el } from "./ui/dom.js";
import { itemText, menuItem } from "./ui/menus.js";
import { showToast } from "./ui/toast.js";

const newestFirst = (a: StoredDraft, b: StoredDraft) => b.record.savedAt - a.record.savedAt;

/** No longer kept apart: shown in this window (its record now has it), or let go by the user. */
function takeOver(draft: StoredDraft): void {
  state.drafts.kept = state.drafts.kept.filter((d) => d !== draft);
  if (!draft.own) state.drafts.toRemove.push(draft.id);
}

/**
 * Decides the window's first document from the records it took over (`left`) and the file it was
 * started with (`startupPath`, or none). Without either it keeps what it shows.
 */
export async function startWith(left: StoredDraft[], startupPath: string | null): Promise<void> {
  const unsaved = left.filter((d) => d.record.dirty).sort(newestFirst);
  const saved = left.filter((d) => !d.record.dirty).sort(newestFirst);
  // A saved document's record is not needed once this window has written its own.
  for (const d of saved) if (!d.own) state.drafts.toRemove.push(d.id);
  state.drafts.kept = unsaved;
  let shown = false;
  // The unsaved work offered for the file the window started with (loadOpened asks about it).
  let offered: StoredDraft | undefined;
  if (startupPath !== null && state.files) {
    const asked = askedAbout();
    try {
      const opened = await state.files.readPath(startupPath);
      // Typed into meanwhile, and kept: that stays what the window shows.
      shown = true;
      if (await mayReplace(asked)) {
        offered = keptFor(opened.path);
        loadOpened(opened);
      }
    } catch (failure) {
      console.error(failure);
    }
  }
  // The newest unsaved work, unless its file was saved later in another window (a window that let the
  // question wait and went on with the file): then the file as saved shows, and the older work stays
  // kept: asked about as the file opens, as at a start with that file.
  const newest = unsaved[0];
  if (!shown && newest && !saved.some((d) => d.record.path !== null && d.record.path === newest.record.path && d.record.savedAt > newest.record.savedAt)) {
    await restoreDraft(newest);
    shown = true;
  }
  if (!shown && saved[0]) {
    await showSaved(saved[0]);
    // Its file's kept work (unsaved work that lost to a later save above) is asked about as it opened.
    if (state.file.path !== null) offered ??= keptFor(state.file.path);
  }
  // What else is kept (the work offered for the file shown is asked about already).
  const others = state.drafts.kept.filter((d) => d !== offered).length;
  if (others > 0) showToast(t().draftsKept(others), "info");
}

/** The document last shown, saved: its file read again, or (without a file) the text it had. */
async function showSaved(draft: StoredDraft): Promise<void> {
  const r = draft.record;
  if (r.path === null) {
    loadDocument(r.text ?? "", { name: r.name, format: r.format });
    return;
  }
  const asked = askedAbout();
  try {
    const opened = await state.files!.readPath(r.path);
    if (await mayReplace(asked)) loadOpened(opened, false);
  } catch (failure) {
    console.warn("cannot read again", r.path, failure);
    if (r.text === null) {
      fileFailedWhy(false, r.path, failure);
      loadDocument("");
    } else {
      // Only a copy is left (an older studio's): shown as unsaved work, not as the file.
      loadDocument(r.text, { path: r.path, name: r.name, baseline: UNSAVED_BASELINE, format: r.format });
      void lookAtFile();
    }
  }
}

/**
 * Shows a draft's unsaved work in the window. Its file (when it has one) is read again: the document
 * is unsaved against what the file holds now, and when another program changed the file since the
 * draft was written, the user is asked what to do (outside.ts), as for a change made while it showed.
 */
export async function restoreDraft(draft: StoredDraft): Promise<void> {
  const asked = askedAbout();
  const r = draft.record;
  const text = r.text ?? "";
  const file: Partial<FileState> = { path: r.path, name: r.name, notUtf8: r.notUtf8, stamp: r.stamp, format: r.format, baseline: UNSAVED_BASELINE };
  if (r.path !== null && state.files && state.shell) {
    try {
      const opened = await state.files.readPath(r.path);
      // The draft's text keeps the line ends the draft gives it; an older studio's (it knew no stamp)
      // gave none: its lines take the file's usual end.
      Object.assign(file, fileStateOf(opened), { baseline: opened.content, format: r.stamp !== null ? r.format : { eol: opened.format.eol, bom: opened.format.bom } });
      // Changed since: the document stands for the file as the draft knew it, and the difference is
      // asked about. An older studio's draft knew no stamp: it is unsaved work against the file as it is.
      if (r.stamp !== null && opened.stamp !== r.stamp && opened.content !== text) file.stamp = r.stamp;
    } catch (failure) {
      // Gone: the work is only here now, and a save writes the file again.
      console.warn("cannot read", r.path, failure);
    }
  }
  // Typed into while the file was read: that work is asked about first; another document meanwhile stays.
  if (!(await mayReplace(asked))) return;
  loadDocument(text, file);
  takeOver(draft);
  void keepDraftNow();
  if (r.path !== null) await lookAtFile();
}

/** The unsaved work an ended window left for the file just opened, the newest first; none when there is none. */
function keptFor(path: string | null): StoredDraft | undefined {
  return path === null ? undefined : state.drafts.kept.find((d) => d.record.path === path);
}

/**
 * Asks whether to show the unsaved work that an ended window left for the file just opened: show it,
 * let it go, or decide later (it stays kept).
 */
export async function offerKeptDraft(opened: OpenedFile): Promise<void> {
  const draft = keptFor(opened.path);
  if (!draft) return;
  const choice = await askKeptDraft(opened.name);
  if (choice === "restore") {
    // Unless the user has already gone on with the file (said: the work stays kept), or to another document.
    if (state.file.path !== opened.path) return;
    if (!isDirty()) await restoreDraft(draft);
    else showToast(sentence((n) => t().keptDraftStays(n), [opened.name]), "info");
  } else if (choice === "discard") {
    takeOver(draft);
    void keepDraftNow();
  }
}

/** The Open menu's list of unsaved work that ended windows left (nothing when there is none). */
export function keptDraftItems(): HTMLElement[] {
  const kept = state.drafts.kept;
  if (kept.length === 0) return [];
  const texts = t();
  return [
    el("div", { className: "menu-label", role: "presentation", textContent: texts.keptDrafts }),
    ...kept.map((draft) => {
      const r = draft.record;
      const name = r.name ?? texts.untitled;
      const line = r.path ?? ((r.text ?? "").split("\n").find((l) => l.trim() !== "")?.trim() || texts.untitled);
      const main = el("span", {}, "● ", outside(name));
      return menuItem({ className: "menu-item kept-item", title: plainMarked(r.path ?? name) }, [icon("file"), itemText(main, outside(line))], async () => {
        if (state.drafts.kept.includes(draft) && (await discardCheck())) await restoreDraft(draft);
      });
    }),
  ];
}
