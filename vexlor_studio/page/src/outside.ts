// Changes another program made to the file the window shows (another editor, a second window, a
// program run from the command line). The window looks when it takes the focus, when it starts and
// before a run; a save over the file looks too (documents.ts). Unedited, the document is read again
// and the user is told; edited, the user chooses: read the file again, keep their own and write it
// over the file, or save theirs as another file. What another program wrote is never replaced
// unasked, and a run never runs an old copy of an unedited file.

import { Transaction } from "@codemirror/state";
import { fileStateOf, isDirty, lineEndsIn, saveDocument, UNSAVED_BASELINE, updateTitle } from "./documents.js";
import { setLineEnds } from "./editor/lineEnds.js";
import type { OpenedFile } from "./files.js";
import { sentence } from "./isolate.js";
import { askedAbout, editor, sameDocument, state, t, unchangedSince } from "./state.js";
import { askOutsideChange, type OutsideChoice } from "./ui/dialogs.js";
import { showToast } from "./ui/toast.js";

let looking: Promise<void> | null = null;

/**
 * Compares the file with what the document was read from, and acts on a change (above). With `ask`
 * false an edited document is left as it is (the run runs what the editor shows). One look at a time.
 */
export function lookAtFile(ask = true): Promise<void> {
  looking ??= look(ask).finally(() => (looking = null));
  return looking;
}

async function look(ask: boolean): Promise<void> {
  const files = state.files;
  const path = state.file.path;
  if (!files || !state.shell || path === null) return;
  const asked = askedAbout();
  let now: string | null;
  try {
    now = await files.stat(path);
  } catch (failure) {
    // Unreadable now: a save says why, if it comes to that.
    console.warn("cannot look at", path, failure);
    return;
  }
  // Another document meanwhile (or the same one saved under another name): its file was not looked at.
  const file = state.file;
  if (!sameDocument(asked) || file.path !== path || now === file.stamp || (file.told && file.told.stamp === now)) return;
  const name = file.name ?? path;
  if (now === null) {
    // Deleted or moved away: the text is now only here, so it counts as unsaved until it is saved.
    file.told = { stamp: null };
    if (!isDirty()) file.baseline = UNSAVED_BASELINE;
    updateTitle();
    showToast(sentence((n) => t().fileGone(n), [name]), "info");
    return;
  }
  if (!isDirty()) {
    const opened = await readFile(path);
    // Another document meanwhile, or the file read is what the document stands for after all.
    if (!opened || !sameDocument(asked) || opened.stamp === file.stamp) return;
    // Looked at again right before the document is replaced: a key typed while the file was read
    // made it an edited document, which is asked about, never replaced unasked.
    if (!isDirty()) {
      replaceWith(opened);
      showToast(sentence((n) => t().fileReloaded(n), [opened.name]), "info");
      return;
    }
    now = opened.stamp;
  }
  if (!ask) return;
  file.told = { stamp: now };
  const choice = await askAboutOutsideChange(name, true);
  if (choice === "overwrite") await saveDocument(false, true);
  else if (choice === "saveAs") await saveDocument(true);
}

/**
 * Asks what to do about another program's change of the file the edited document stands for; reading
 * it again is done here, and said: the user's changes went, and Undo brings them back. Typed into
 * while the file was read, the document is not replaced: that work is newer than the answer, and the
 * question comes again. The other answers are the caller's to carry out, for the same document (none
 * but "cancel" once another document has come). `unasked`: the window found the change itself (the
 * user's save did not).
 */
export async function askAboutOutsideChange(name: string, unasked = false): Promise<OutsideChoice> {
  const asked = askedAbout();
  for (;;) {
    const choice = await askOutsideChange(name, unasked);
    if (!sameDocument(asked)) return "cancel";
    const path = state.file.path;
    if (choice !== "reload" || path === null) return choice;
    const chosen = askedAbout();
    const opened = await readFile(path);
    if (!opened || !sameDocument(chosen) || state.file.path !== path) return choice;
    if (unchangedSince(chosen)) {
      const dropped = opened.content !== editor().getDoc();
      replaceWith(opened);
      if (dropped) showToast(sentence((n) => t().reloadedDropped(n), [opened.name]), "info");
      return choice;
    }
  }
}

/** The file as it is now; null (said on the console) when it cannot be read. */
async function readFile(path: string): Promise<OpenedFile | null> {
  try {
    return await state.files!.readPath(path);
  } catch (failure) {
    console.warn("cannot read again", path, failure);
    return null;
  }
}

/**
 * Puts the file's text in place of the document, as one change that Undo takes back (the text before
 * it is then unsaved), the caret where it was.
 */
function replaceWith(opened: OpenedFile): void {
  const view = editor().view;
  const head = Math.min(view.state.selection.main.head, opened.content.length);
  state.file = { ...state.file, ...fileStateOf(opened), baseline: opened.content, told: null };
  if (opened.content !== editor().getDoc()) {
    view.dispatch({
      changes: { from: 0, to: view.state.doc.length, insert: opened.content },
      selection: { anchor: head },
      effects: setLineEnds.of(lineEndsIn(opened.format)),
      userEvent: "input.reload",
    });
  } else {
    // The same text, its lines perhaps ending otherwise now: nothing for Undo to take back.
    view.dispatch({ effects: setLineEnds.of(lineEndsIn(opened.format)), annotations: Transaction.addToHistory.of(false) });
    updateTitle();
  }
}
