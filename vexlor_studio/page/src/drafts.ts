// Where a window keeps the document it shows, saved or not, so that nothing typed is lost when the
// window ends without asking (a crash, a killed process): the record of its document, written half a
// second after the last change. On the desktop each window has a record of its own in the back end
// (a file of its own, whatever the program's length; the back end's drafts commands), and a window
// that starts takes over the records of the windows that have ended; the back end also holds the
// window's document, so that a save gives it only what changed since the last (a program of
// millions of characters crosses to it once, not at every pause in typing). In a browser the record
// is one entry of the local storage, apart from the settings, so that the settings are stored
// whatever the draft's length.

import { NEW_FILE_FORMAT, type TextFormat } from "./files.js";
import type { Settings, SettingsStorage } from "./settings.js";

/** The document of a window as it was last written. */
export interface DraftRecord {
  path: string | null;
  name: string | null;
  /**
   * The document. Null for a saved document with a file: the file is the document, and a stored copy
   * of it is never shown for it.
   */
  text: string | null;
  /** The document had changes that were not saved. */
  dirty: boolean;
  notUtf8: boolean;
  /** What the file held when the document was read from it or saved to it; null: no file then. */
  stamp: string | null;
  format: TextFormat;
  /** When it was written (milliseconds since 1970): the newest is the one shown at a start. */
  savedAt: number;
}

/** A record a window holds: its own (`own`, written before the page reloaded) or one it took over. */
export interface StoredDraft {
  id: string;
  record: DraftRecord;
  own: boolean;
}

/** The window's document as a save gives it to a store that holds it: whole, or the changes to the one it holds (`base`). */
export type DraftDocument =
  | { id: number; text: string }
  | {
      id: number;
      base: number;
      /** The units from, the units to (UTF-16, of the document `base`), and what goes in their place; in order, apart. */
      changes: Array<[number, number, string]>;
    };

/** A record to write whose text is the document the store holds once the save gave it (`document`: its id). */
export type RecordToSave = Omit<DraftRecord, "text"> & { text: string | null | { document: number } };

export interface DraftStore {
  /** Whether the store holds the window's document, so that a save may give only what changed. */
  readonly holdsDocument: boolean;
  /** Opens this window's place; the records it holds from now on. */
  open(): Promise<StoredDraft[]>;
  /**
   * Replaces this window's record, and the document the store holds with `document` (a store that
   * holds none takes records whose text is given); rejects when it cannot be kept (too large, the
   * disk), or when the changes start from a document the store does not hold.
   */
  save(record: RecordToSave, document?: DraftDocument): Promise<void>;
  /** Removes a record this window holds. */
  remove(id: string): Promise<void>;
}

/** A stored value as a record, or null when it is not one (a damaged entry, another version's). */
export function asDraftRecord(value: unknown): DraftRecord | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const textOrNull = (x: unknown): x is string | null => x === null || typeof x === "string";
  if (!textOrNull(v.path) || !textOrNull(v.name) || !textOrNull(v.text) || !textOrNull(v.stamp)) return null;
  if (typeof v.dirty !== "boolean") return null;
  const format = v.format as Partial<TextFormat> | undefined;
  return {
    path: v.path,
    name: v.name,
    text: v.text,
    dirty: v.dirty && v.text !== null,
    notUtf8: v.notUtf8 === true,
    stamp: v.stamp,
    format: formatOf(format),
    savedAt: typeof v.savedAt === "number" && Number.isFinite(v.savedAt) ? v.savedAt : 0,
  };
}

/** A stored format as one: CR LF or LF, the mark, and the lines (from 1) that end otherwise, when there are any. */
function formatOf(format: Partial<TextFormat> | undefined): TextFormat {
  const eol = format?.eol === "\r\n" ? "\r\n" : "\n";
  const bom = format?.bom === true;
  const others = Array.isArray(format?.others) ? format.others.filter((n) => Number.isInteger(n) && n >= 1) : [];
  return others.length > 0 ? { eol, bom, others } : { eol, bom };
}

/** The id of the draft an older studio kept inside the settings record. */
export const LEGACY_DRAFT_ID = "settings";

/**
 * The draft an older studio kept inside the settings record, as a record this window holds; null
 * when there is none. It leaves the settings once this window's own record has it (or it was let go).
 */
export function legacyDraft(settings: Settings): StoredDraft | null {
  if (settings.draft === null) return null;
  const record = asDraftRecord({
    path: settings.draftPath,
    name: settings.draftName,
    text: settings.draft,
    dirty: settings.draftDirty,
    notUtf8: settings.draftNotUtf8,
    stamp: null,
    format: NEW_FILE_FORMAT,
    savedAt: 0,
  });
  return record && { id: LEGACY_DRAFT_ID, record, own: false };
}

/** The drafts through the back end's commands (one record per window, in files of their own). */
export function backendDraftStore(invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>): DraftStore {
  return {
    holdsDocument: true,
    async open() {
      const answer = (await invoke("drafts_open")) as { drafts?: unknown } | null;
      const drafts: StoredDraft[] = [];
      for (const d of Array.isArray(answer?.drafts) ? answer.drafts : []) {
        const record = asDraftRecord((d as { record?: unknown })?.record);
        const id = (d as { id?: unknown })?.id;
        if (record && typeof id === "string") drafts.push({ id, record, own: (d as { own?: unknown }).own === true });
      }
      return drafts;
    },
    async save(record, document) {
      await invoke("draft_save", document ? { record, document } : { record });
    },
    async remove(id) {
      await invoke("draft_remove", { id });
    },
  };
}

/** The key of the browser's one record, apart from the settings'. */
export const LOCAL_DRAFT_KEY = "vexlor-studio.draft.v2";
const LOCAL_DRAFT_ID = "local";

/**
 * The draft in a browser's local storage: one record, which the next load of the page takes over as a
 * window on the desktop takes over an ended one's. A record the storage refuses (too large for what it
 * holds) rejects, and the one stored before is removed: an older document must not come back as the
 * latest one.
 */
export function localDraftStore(storage: SettingsStorage & { removeItem?(key: string): void }): DraftStore {
  return {
    holdsDocument: false,
    async open() {
      let record: DraftRecord | null = null;
      try {
        const text = storage.getItem(LOCAL_DRAFT_KEY);
        record = text ? asDraftRecord(JSON.parse(text)) : null;
      } catch {
        record = null;
      }
      return record ? [{ id: LOCAL_DRAFT_ID, record, own: false }] : [];
    },
    async save(record) {
      try {
        storage.setItem(LOCAL_DRAFT_KEY, JSON.stringify(record));
      } catch (failure) {
        try {
          storage.removeItem?.(LOCAL_DRAFT_KEY);
        } catch {
          // Nothing more can be done: the page says that the draft is not kept.
        }
        throw failure;
      }
    },
    async remove() {
      // The one record is replaced by the next save.
    },
  };
}
