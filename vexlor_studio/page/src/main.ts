// Start-up of the studio's page: settings, the back end (the bridge inside the desktop shell, else the
// offline back end), the first document, the window, the start-up file, the welcome tour and the
// close guard.

import "./theme.css";
import "./main.css";
import { makeBridge, startupFile } from "./bridge.js";
import { closeCheck } from "./documents.js";
import { backendDraftStore, legacyDraft, localDraftStore, type StoredDraft } from "./drafts.js";
import { browserFileOps, shellFileOps } from "./files.js";
import { keepDraftNow } from "./keep.js";
import { lookAtFile } from "./outside.js";
import { hearRecent } from "./recent.js";
import { startWith } from "./restore.js";
import { buildPage, welcome } from "./page.js";
import { loadSettings, type SettingsStorage } from "./settings.js";
import { findShell } from "./shell.js";
import { editor, newFileState, persist, state, t } from "./state.js";
import { byId } from "./ui/dom.js";
import { guardTooltips } from "./ui/tooltips.js";

/** The page's local storage, or none when the browser refuses it. */
function localStore(): SettingsStorage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

async function start(): Promise<void> {
  state.storage = localStore();
  state.settings = loadSettings(state.storage, matchMedia("(prefers-color-scheme: dark)").matches);
  const shell = findShell();
  state.shell = shell;
  state.files = shell ? shellFileOps(shell) : browserFileOps();
  if (shell) {
    try {
      const bridge = makeBridge(shell);
      state.backend = bridge;
      const [builtins, keywords] = await Promise.all([bridge.builtins(), bridge.keywords()]);
      if (Array.isArray(builtins) && builtins.length > 0) state.words.builtins = builtins;
      if (Array.isArray(keywords) && keywords.length > 0) state.words.keywords = keywords;
    } catch {
      console.error("言語本体につながりませんでした");
    }
  }

  const s = state.settings;
  const first = !s.welcomed;
  const doc = first ? t().firstProgram : "";
  state.file = newFileState({ baseline: doc });
  buildPage(doc);
  if (shell) guardTooltips((allowed) => shell.setTooltips(allowed), byId("app"));

  // The window's drafts: its own place, and the records of ended windows it takes over.
  const storage = state.storage;
  state.drafts.store = shell ? backendDraftStore((command, args) => shell.invoke(command, args)) : storage ? localDraftStore(storage) : null;
  let left: StoredDraft[] = [];
  try {
    left = (await state.drafts.store?.open()) ?? [];
  } catch (failure) {
    console.error(failure);
  }
  const legacy = legacyDraft(s);
  if (legacy) left.push(legacy);
  let startup: string | null = null;
  if (shell) {
    try {
      startup = await startupFile(shell);
    } catch (failure) {
      console.error(failure);
    }
  }
  if (shell) await hearRecent();
  if (!first || startup !== null || left.some((d) => d.record.dirty)) await startWith(left, startup);
  void keepDraftNow();

  if (shell) {
    shell.onCloseRequested(closeCheck);
    // Back from another program: the file may have been changed there, and another window may have
    // opened files.
    window.addEventListener("focus", () => {
      void lookAtFile();
      void hearRecent();
    });
  } else {
    window.addEventListener("pagehide", () => {
      persist();
      void keepDraftNow();
    });
  }
  if (first) welcome();
  editor().view.focus();
  // Every step of the start is done: what is pressed from here on reaches the page as the user left it
  // (before, the editor could still take the focus from under a key).
  document.documentElement.dataset.started = "";
}

void start();
