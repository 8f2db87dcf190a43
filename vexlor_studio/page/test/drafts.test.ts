// The drafts' stores and their limits: a browser's local storage holds a few megabytes for the whole
// page, and a draft too large for it must neither take the settings down with it nor leave an older,
// unrelated draft to come back; the desktop's store (the back end) takes any length.
import assert from "node:assert/strict";
import { test } from "./support/limited.js";
import { asDraftRecord, backendDraftStore, legacyDraft, LOCAL_DRAFT_KEY, localDraftStore, type DraftRecord } from "../src/drafts.js";
import { NEW_FILE_FORMAT } from "../src/files.js";
import { defaultSettings, loadSettings, saveSettings, SETTINGS_KEY } from "../src/settings.js";

/** A local storage that holds at most `quota` characters of keys and values in all, as a browser's does. */
function quotaStorage(quota: number) {
  const items = new Map<string, string>();
  const used = () => [...items].reduce((n, [k, v]) => n + k.length + v.length, 0);
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem(key: string, value: string) {
      const before = items.get(key);
      items.set(key, value);
      if (used() > quota) {
        if (before === undefined) items.delete(key);
        else items.set(key, before);
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      }
    },
    removeItem: (key: string) => void items.delete(key),
  };
}

const record = (text: string | null, more: Partial<DraftRecord> = {}): DraftRecord => ({
  path: null,
  name: null,
  text,
  dirty: text !== null,
  notUtf8: false,
  stamp: null,
  format: NEW_FILE_FORMAT,
  savedAt: 1,
  ...more,
});

test("a draft too large for a browser's storage is refused alone: the settings are stored, and no older draft comes back", async () => {
  // WebKit and Chromium give a page about five million characters of local storage.
  const storage = quotaStorage(5_000_000);
  const store = localDraftStore(storage);
  const settings = defaultSettings(false);
  settings.fontSize = 24;
  saveSettings(storage, settings);
  await store.save(record("「前の下書き」と表示\n"));
  assert.equal((await store.open())[0]?.record.text, "「前の下書き」と表示\n");

  // A program of about four million characters: as JSON in UTF-16 storage it fits, with the settings.
  const long = `${"x = 1\n".repeat(666_667)}`;
  await store.save(record(long));
  assert.equal((await store.open())[0]?.record.text, long);
  // Twice that does not: refused, and the draft before it is gone, not left to come back.
  await assert.rejects(store.save(record(long + long)), { name: "QuotaExceededError" });
  assert.deepEqual(await store.open(), []);
  // The settings are there and are stored again as always.
  settings.fontSize = 26;
  saveSettings(storage, settings);
  assert.equal(loadSettings(storage, false).fontSize, 26);
  assert.ok(!storage.items.get(SETTINGS_KEY)!.includes("x = 1"), "the settings hold no draft");
  // A storage that refuses everything: nothing kept, nothing thrown past the store.
  const refusing = localDraftStore({ getItem: () => null, setItem: () => { throw new Error("denied"); } });
  await assert.rejects(refusing.save(record("a")), { message: "denied" });
});

test("a stored record is read only when it is whole; a saved document's record never counts as unsaved", async () => {
  const full = record("say 1\n", { path: "/w/a.vx", name: "a.vx", stamp: "6:ab", format: { eol: "\r\n", bom: true }, savedAt: 5 });
  const cases: Array<[string, unknown, DraftRecord | null]> = [
    ["whole", full, full],
    ["not an object", "say 1", null],
    ["a list", [full], null],
    ["a text of another kind", { ...full, text: 5 }, null],
    ["without dirty", { ...full, dirty: undefined }, null],
    ["unsaved without a text", { ...full, text: null, dirty: true }, { ...full, text: null, dirty: false }],
    ["an unknown line end", { ...full, format: { eol: "\r", bom: "yes" } }, { ...full, format: NEW_FILE_FORMAT }],
    ["lines that end otherwise", { ...full, format: { eol: "\n", bom: false, others: [2, 5] } }, { ...full, format: { eol: "\n", bom: false, others: [2, 5] } }],
    ["lines that end otherwise, some not lines", { ...full, format: { eol: "\n", bom: false, others: [0, 2.5, "3", 4] } }, { ...full, format: { eol: "\n", bom: false, others: [4] } }],
    ["no lines that end otherwise", { ...full, format: { eol: "\r\n", bom: true, others: [] } }, full],
    ["no time", { ...full, savedAt: "now" }, { ...full, savedAt: 0 }],
  ];
  for (const [name, value, expected] of cases) assert.deepEqual(asDraftRecord(value), expected, name);

  // Through the back end: the records it holds, those it cannot read left out.
  const calls: Array<[string, unknown]> = [];
  const store = backendDraftStore(async (command, args) => {
    calls.push([command, args]);
    if (command !== "drafts_open") return true;
    return { window: "w", drafts: [{ id: "a", record: full, own: false }, { id: "b", record: { text: 1 } }, { id: 3, record: full }, { id: "c", record: full, own: true }] };
  });
  assert.deepEqual(await store.open(), [{ id: "a", record: full, own: false }, { id: "c", record: full, own: true }]);
  await store.save(full);
  await store.remove("a");
  assert.deepEqual(calls.slice(1), [["draft_save", { record: full }], ["draft_remove", { id: "a" }]]);

  // A browser's record that is not JSON is no record.
  const storage = quotaStorage(1000);
  storage.items.set(LOCAL_DRAFT_KEY, "{\"path\":");
  assert.deepEqual(await localDraftStore(storage).open(), []);
});

test("the draft an older studio kept in the settings is taken over as a record", () => {
  const settings = defaultSettings(false);
  assert.equal(legacyDraft(settings), null);
  Object.assign(settings, { draft: "「a」と表示", draftPath: "/w/a.vx", draftName: "a.vx", draftDirty: true, draftNotUtf8: true });
  assert.deepEqual(legacyDraft(settings), {
    id: "settings",
    own: false,
    record: { path: "/w/a.vx", name: "a.vx", text: "「a」と表示", dirty: true, notUtf8: true, stamp: null, format: NEW_FILE_FORMAT, savedAt: 0 },
  });
});
