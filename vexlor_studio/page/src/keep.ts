// Keeping the window's document as its draft (drafts.ts): written half a second after the last change,
// and at once when the window closes. A draft that cannot be kept is said once (until one is kept
// again); the settings are stored apart from it and never fail because of it.
//
// A store that holds the window's document (the back end's) is given the whole document once, and
// from then on only what changed since the save before: the changes the editor made, which cost what
// was typed, however long the program. Where it does not hold what they start from (a save failed, the
// back end started again), it is given the whole document again.

import { LEGACY_DRAFT_ID, type DraftDocument, type RecordToSave } from "./drafts.js";
import { documentFormat, UNSAVED_BASELINE } from "./documents.js";
import { editor, persist, state, t } from "./state.js";
import { showToast } from "./ui/toast.js";

/** Quiet time after the last change of the document before the draft is written. */
export const DRAFT_SAVE_DELAY_MS = 500;

/** The window's record, with its text as the document itself wherever it is the document. */
type Draft = Omit<RecordToSave, "text"> & { text: string | null | typeof DOCUMENT };
const DOCUMENT = Symbol("the document");

/**
 * The window's document as a record. `letGo`: the user let its changes go (Don't save on closing), so
 * the record is the document as last saved; the next start shows that.
 */
export function draftRecord(letGo = false): Draft {
  const file = state.file;
  const same = editor().isDoc(file.baseline);
  const dirty = !letGo && !same;
  // A saved document with a file is the file; without one (a sample, a new program) only the record has it.
  let text: Draft["text"] = dirty ? DOCUMENT : file.path !== null ? null : same ? DOCUMENT : file.baseline;
  if (file.baseline === UNSAVED_BASELINE && !dirty) text = null;
  // The lines of the text kept end as they do in the editor (the text let go for the saved one: the file's way).
  const format = text === DOCUMENT ? documentFormat() : file.format;
  return { path: file.path, name: file.name, text, dirty, notUtf8: file.notUtf8, stamp: file.stamp, format, savedAt: Date.now() };
}

let writing: Promise<void> = Promise.resolve();
/** The ids of the documents saves give: of the last one given, and of the one the store holds (0: none). */
let lastGiven = 0;
let held = 0;

/** Writes the draft now (after any write still going on); resolves once it is written or failed. */
export function keepDraftNow(letGo = false): Promise<void> {
  if (state.draftTimer !== null) clearTimeout(state.draftTimer);
  state.draftTimer = null;
  const drafts = state.drafts;
  const store = drafts.store;
  if (!store || !state.editor) return writing;
  const draft = draftRecord(letGo);
  // What changed since the last save (which gave the document `base`), and the document now.
  const { changes, doc } = editor().takeChanges();
  const base = lastGiven;
  const id = (lastGiven += 1);
  const whole = (): DraftDocument => ({ id, text: doc.toString() });
  writing = writing.then(async () => {
    try {
      if (!store.holdsDocument) {
        await store.save({ ...draft, text: draft.text === DOCUMENT ? doc.toString() : draft.text });
      } else {
        const record: RecordToSave = { ...draft, text: draft.text === DOCUMENT ? { document: id } : draft.text };
        if (changes && base !== 0 && held === base) {
          const list: Array<[number, number, string]> = [];
          changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => list.push([fromA, toA, inserted.toString()]));
          // Refused where the store does not hold the document they start from: then whole.
          await store.save(record, { id, base, changes: list }).catch(() => store.save(record, whole()));
        } else {
          await store.save(record, whole());
        }
        held = id;
      }
    } catch (failure) {
      held = 0;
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
