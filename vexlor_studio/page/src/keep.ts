// Keeping the window's document as its draft (drafts.ts): written half a second after the last change,
// and at once when the window closes. A draft that cannot be kept is said once (until one is kept
// again); the settings are stored apart from it and never fail because of it.

import { LEGACY_DRAFT_ID, type DraftRecord } from "./drafts.js";
import { documentFormat, UNSAVED_BASELINE } from "./documents.js";
import { editor, persist, state, t } from "./state.js";
import { showToast } from "./ui/toast.js";

/** Quiet time after the last change of the document before the draft is written. */
export const DRAFT_SAVE_DELAY_MS = 500;

/**
 * The window's document as a record. `letGo`: the user let its changes go (Don't save on closing), so
 * the record is the document as last saved; the next start shows that.
 */
export function draftRecord(letGo = false): DraftRecord {
  const file = state.file;
  const doc = editor().getDoc();
  const dirty = !letGo && doc !== file.baseline;
  // A saved document with a file is the file; without one (a sample, a new program) only the record has it.
  let text: string | null = dirty ? doc : file.path !== null ? null : file.baseline;
  if (text === UNSAVED_BASELINE) text = null;
  // The lines of the text kept end as they do in the editor (the text let go for the saved one: the file's way).
  const format = text === doc ? documentFormat() : file.format;
  return { path: file.path, name: file.name, text, dirty, notUtf8: file.notUtf8, stamp: file.stamp, format, savedAt: Date.now() };
}

let writing: Promise<void> = Promise.resolve();

/** Writes the draft now (after any write still going on); resolves once it is written or failed. */
export function keepDraftNow(letGo = false): Promise<void> {
  if (state.draftTimer !== null) clearTimeout(state.draftTimer);
  state.draftTimer = null;
  const drafts = state.drafts;
  const store = drafts.store;
  if (!store || !state.editor) return writing;
  const record = draftRecord(letGo);
  writing = writing.then(async () => {
    try {
      await store.save(record);
    } catch (failure) {
      console.warn("draft not kept", failure);
      if (!drafts.failureTold) showToast(t().draftNotKept);
      drafts.failureTold = true;
      return;
    }
    drafts.failureTold = false;
    // What this window took over into its own record, and records of saved documents, are no longer
    // needed once its own is written.
    const ids = drafts.toRemove.splice(0);
    for (const id of ids) {
      if (id === LEGACY_DRAFT_ID) forgetLegacyDraft();
      else await store.remove(id).catch((failure) => console.warn("draft not removed", id, failure));
    }
  });
  return writing;
}

/** The settings no longer hold an older studio's draft. */
function forgetLegacyDraft(): void {
  const s = state.settings;
  s.draft = s.draftPath = s.draftName = null;
  s.draftDirty = s.draftNotUtf8 = false;
  persist();
}

/** Writes the draft DRAFT_SAVE_DELAY_MS after the last call. */
export function keepDraftSoon(): void {
  if (!state.drafts.store) return;
  if (state.draftTimer !== null) clearTimeout(state.draftTimer);
  state.draftTimer = setTimeout(() => void keepDraftNow(), DRAFT_SAVE_DELAY_MS);
}
