// The page's settings record, kept as JSON in the webview's local storage. The unsaved work is kept
// apart from it (drafts.ts), so that the settings are stored whatever the program's length; the draft
// members are what an older studio kept here, read once and taken over.

import type { UiLang } from "./backend.js";

export const SETTINGS_KEY = "vexlor-studio.settings.v1";

/** Text size of the editor, the output and the input box, in px. */
export const FONT_MIN = 12;
export const FONT_MAX = 40;
export const FONT_STEP = 2;
/** The code pane's share of the work area's width. */
export const SPLIT_MIN = 0.25;
export const SPLIT_MAX = 0.8;
/** The recent-files list keeps this many paths, newest first. */
export const RECENT_MAX = 8;

export type Theme = "light" | "dark";

export interface Settings {
  fontSize: number;
  theme: Theme;
  uiLang: UiLang;
  /** The recent files as last heard from the back end, which keeps the list every window shares (recent.ts). */
  recent: string[];
  welcomed: boolean;
  /** An older studio's draft (drafts.ts, legacyDraft); nothing writes it any more. */
  draft: string | null;
  draftPath: string | null;
  draftName: string | null;
  draftDirty: boolean;
  /** Whether the file at `draftPath` was not UTF-8 text at that time. */
  draftNotUtf8: boolean;
  split: number;
}

export function defaultSettings(prefersDark: boolean): Settings {
  return {
    fontSize: 18,
    theme: prefersDark ? "dark" : "light",
    uiLang: "ja",
    recent: [],
    welcomed: false,
    draft: null,
    draftPath: null,
    draftName: null,
    draftDirty: false,
    draftNotUtf8: false,
    split: 0.58,
  };
}

/** The part of the storage the settings use (window.localStorage, or a stand-in in tests). */
export interface SettingsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/**
 * The stored record laid over the defaults: a missing member takes its default; an unreadable value
 * gives the defaults. Members of the wrong type are ignored too, so that a damaged record can never
 * put the page into a state it cannot show (a text size of "big", a recent list that is not a list).
 */
export function loadSettings(storage: SettingsStorage | null, prefersDark: boolean): Settings {
  const settings = defaultSettings(prefersDark);
  let stored: unknown;
  try {
    const text = storage?.getItem(SETTINGS_KEY);
    if (!text) return settings;
    stored = JSON.parse(text);
  } catch {
    return settings;
  }
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return settings;
  const s = stored as Record<string, unknown>;
  const textOrNull = (v: unknown) => v === null || typeof v === "string";
  if (typeof s.fontSize === "number" && Number.isFinite(s.fontSize)) settings.fontSize = clampFont(s.fontSize);
  if (s.theme === "light" || s.theme === "dark") settings.theme = s.theme;
  if (s.uiLang === "ja" || s.uiLang === "en") settings.uiLang = s.uiLang;
  if (Array.isArray(s.recent)) settings.recent = s.recent.filter((p): p is string => typeof p === "string").slice(0, RECENT_MAX);
  if (typeof s.welcomed === "boolean") settings.welcomed = s.welcomed;
  if (textOrNull(s.draft)) settings.draft = s.draft as string | null;
  if (textOrNull(s.draftPath)) settings.draftPath = s.draftPath as string | null;
  if (textOrNull(s.draftName)) settings.draftName = s.draftName as string | null;
  if (typeof s.draftDirty === "boolean") settings.draftDirty = s.draftDirty;
  if (typeof s.draftNotUtf8 === "boolean") settings.draftNotUtf8 = s.draftNotUtf8;
  if (typeof s.split === "number" && Number.isFinite(s.split)) settings.split = clampSplit(s.split);
  return settings;
}

/** Writes the whole record; a failure of the storage (full, refused) is ignored. */
export function saveSettings(storage: SettingsStorage | null, settings: Settings): void {
  try {
    storage?.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The settings are a convenience; the page goes on without them.
  }
}

export function clampFont(size: number): number {
  return Math.min(FONT_MAX, Math.max(FONT_MIN, size));
}

export function clampSplit(share: number): number {
  return Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, share));
}

/** The recent list with `path` first: no duplicates, at most RECENT_MAX paths. */
export function withRecent(recent: readonly string[], path: string): string[] {
  return [path, ...recent.filter((p) => p !== path)].slice(0, RECENT_MAX);
}
