// The keys the user types into the page's texts (the program, the input box): when the page last got
// one, and how many it has got. A dialog waits for the typing to pause before it takes the keyboard
// (ui/dialogs.ts), and an answer of the back end or the shell that comes after a key was typed is not
// taken for an answer about the document as it is (state.ts): the key's text may not have reached the
// document yet (the window hands the text over after the key, and after what it was busy with).

/**
 * How long the typing must have paused before a dialog takes the keyboard (and before the page asks
 * something that the user's keys would make out of date). People type keys 0.1 to 0.5 s apart; a
 * second without one is a pause, in which a dialog that came up has been seen.
 */
export const TYPING_QUIET_MS = 1000;

/** When the page last got a key typed (performance.now() as it came); -Infinity: none yet. */
let typedAt = -Infinity;
let typed = 0;
let watching = false;

/** Keys that are no typing: a modifier alone, Escape, a function key. */
const NOT_TYPED = /^(Shift|Control|Alt|AltGraph|Meta|CapsLock|Escape|F\d+)$/;

/** Whether `event` is a key that types or moves in a text (not a shortcut, not a modifier alone). */
export function isTypingKey(event: KeyboardEvent): boolean {
  return !event.ctrlKey && !event.altKey && !event.metaKey && !NOT_TYPED.test(event.key);
}

/** Whether `event` types (or moves) in a text of the page. */
function isTyping(event: KeyboardEvent): boolean {
  const target = event.target;
  return isTypingKey(event) && target instanceof Element && target.closest(".cm-content, input, textarea") !== null;
}

/** Counts a key typed now (also one that reached a dialog on its way to the program: see ui/dialogs.ts). */
export function noteTyped(): void {
  typedAt = performance.now();
  typed++;
}

/** Starts counting the keys typed (once per page), before anything else on the page sees them. */
export function watchTyping(doc: Document = document): void {
  if (watching) return;
  watching = true;
  doc.addEventListener("keydown", (event) => isTyping(event) && noteTyped(), true);
}

/** How many keys have been typed so far. */
export function typedKeys(): number {
  return typed;
}

/** Milliseconds until the typing has paused for TYPING_QUIET_MS (0: it has). */
export function untilQuiet(): number {
  return Math.max(0, typedAt + TYPING_QUIET_MS - performance.now());
}

/** Resolves once nothing has been typed for TYPING_QUIET_MS. */
export async function typingPaused(): Promise<void> {
  for (let wait = untilQuiet(); wait > 0; wait = untilQuiet()) await new Promise((resolve) => setTimeout(resolve, wait));
}
