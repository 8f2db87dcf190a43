// The recent files. On the desktop the windows share one list, which the back end keeps (recent_files):
// each window's page storage is a copy of its own, which another window's writes never reach, so a
// list kept there held only what the last window to write it knew. The page shows the list as last
// heard (state.settings.recent, also kept with the settings), hears it again when the window starts
// and takes the focus, and each change is made on the list as the back end keeps it at that moment:
// what other windows opened meanwhile stays. Files a browser opens have no path, and no list.

import { persist, state } from "./state.js";
import { RECENT_MAX, withRecent } from "./settings.js";

/** Requests sent; only the answer to the last one counts (answers may come out of order). */
let sent = 0;
/** Whether the back end has heard the list this page kept before (an older studio's), which it takes while it keeps none. */
let told = false;

async function change(add: string[], forget: string[]): Promise<void> {
  const shell = state.shell;
  if (!shell) return;
  const args: Record<string, unknown> = { add, forget };
  if (!told) args.known = state.settings.recent;
  told = true;
  const number = ++sent;
  let answer: unknown;
  try {
    answer = await shell.invoke("recent_files", args);
  } catch (failure) {
    console.warn("recent files not kept", failure);
    return;
  }
  if (number !== sent || !Array.isArray(answer)) return;
  state.settings.recent = answer.filter((p): p is string => typeof p === "string").slice(0, RECENT_MAX);
  persist();
}

/** Hears the list again (the window starts, or takes the focus back from another program). */
export function hearRecent(): Promise<void> {
  return change([], []);
}

/** `path` was opened or saved: first in the list. */
export function rememberRecent(path: string): void {
  state.settings.recent = withRecent(state.settings.recent, path);
  persist();
  void change([path], []);
}

/** `path` can no longer be read: out of the list. */
export function forgetRecent(path: string): void {
  state.settings.recent = state.settings.recent.filter((p) => p !== path);
  persist();
  void change([], [path]);
}
