// The page's keyboard shortcuts, handled for the whole page before the editor sees the keys.
// "Mod" is Ctrl, or Cmd on a Mac keyboard.

export type KeyAction =
  | "run"
  | "stop"
  | "save"
  | "saveAs"
  | "open"
  | "new"
  | "bigger"
  | "smaller"
  | "nextProblem"
  | "previousProblem"
  | "problems"
  | "escape";

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** The action of a key press, or null when the page leaves the key alone. */
export function keyAction(e: KeyLike, mac: boolean): KeyAction | null {
  if (e.key === "F5") return e.shiftKey ? "stop" : "run";
  // As editors go to the next and the previous problem.
  if (e.key === "F8") return e.shiftKey ? "previousProblem" : "nextProblem";
  if (e.key === "Escape") return "escape";
  const mod = e.ctrlKey || (mac && e.metaKey);
  if (!mod) return null;
  switch (e.key.length === 1 ? e.key.toLowerCase() : e.key) {
    case "Enter":
      return "run";
    case "s":
      return e.shiftKey ? "saveAs" : "save";
    case "m":
      return e.shiftKey ? "problems" : null;
    case "o":
      return "open";
    case "n":
      return "new";
    case "=":
    case "+":
    case ";":
      return "bigger";
    case "-":
      return "smaller";
    default:
      return null;
  }
}

/** True on a Mac keyboard, where Cmd plays the part of Ctrl. */
export function isMac(nav: Pick<Navigator, "platform"> = navigator): boolean {
  return /mac/i.test(nav.platform);
}

/**
 * Runs the action of every handled key. Every handled key but Escape is kept from the page and the
 * editor; Escape goes on (a dialog or the editor may use it too).
 */
export function installKeys(target: Window, run: (action: KeyAction) => void): void {
  const mac = isMac();
  target.addEventListener(
    "keydown",
    (event) => {
      if (event.isComposing) return;
      const action = keyAction(event, mac);
      if (action === null) return;
      if (action !== "escape") {
        event.preventDefault();
        event.stopPropagation();
      }
      run(action);
    },
    true,
  );
}
