// Start-up of the studio's page: settings, the back end (the bridge inside the desktop shell, else the
// offline back end), the first document, the window, the start-up file, the welcome tour and the
// close guard.

import "./theme.css";
import "./main.css";
import { makeBridge, startupFile } from "./bridge.js";
import { closeCheck, openStartupFile, UNSAVED_BASELINE } from "./documents.js";
import { browserFileOps, nameOf, shellFileOps } from "./files.js";
import { buildPage, welcome } from "./page.js";
import { loadSettings, type SettingsStorage } from "./settings.js";
import { findShell } from "./shell.js";
import { editor, persist, state, t } from "./state.js";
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
  const doc = first ? t().firstProgram : (s.draft ?? "");
  if (first) {
    state.file = { path: null, name: null, baseline: doc, notUtf8: false };
  } else {
    const path = s.draftPath;
    // A draft saved as unsaved gets a baseline it can never equal, so it stays marked unsaved.
    state.file = {
      path,
      name: s.draftName || (path ? nameOf(path) : null),
      baseline: s.draftDirty ? UNSAVED_BASELINE : doc,
      notUtf8: path !== null && s.draftNotUtf8,
    };
  }
  buildPage(doc);
  if (shell) guardTooltips((allowed) => shell.setTooltips(allowed), byId("app"));

  if (shell) {
    try {
      const path = await startupFile(shell);
      if (path) await openStartupFile(path);
    } catch (failure) {
      console.error(failure);
    }
    shell.onCloseRequested(closeCheck);
  } else {
    window.addEventListener("pagehide", persist);
  }
  if (first) welcome();
  editor().view.focus();
  // Every step of the start is done: what is pressed from here on reaches the page as the user left it
  // (before, the editor could still take the focus from under a key).
  document.documentElement.dataset.started = "";
}

void start();
