// Input-method composition. Beginners type Japanese through an input method: between
// compositionstart and compositionend the text under the cursor is not final, and Enter chooses the
// input method's candidate. While that goes on the linter leaves its marks alone and completion does
// not take Enter.

/**
 * Some engines (WebKit among them) send the Enter that ends a composition after compositionend;
 * such a key still belongs to the input method when it comes this soon after.
 */
export const ENTER_AFTER_COMPOSITION_MS = 100;

export interface CompositionTracker {
  /** True between compositionstart and compositionend. */
  composing(): boolean;
  /** True when the key being handled now belongs to the input method (see ENTER_AFTER_COMPOSITION_MS). */
  keyBelongsToInputMethod(): boolean;
  /** True while an Enter pressed now would belong to the input method: while it composes and for ENTER_AFTER_COMPOSITION_MS after. */
  enterBelongsToInputMethod(): boolean;
  /** Calls `listener` after every compositionend, until the returned function is called. */
  onEnd(listener: () => void): () => void;
  destroy(): void;
}

interface KeyLike {
  isComposing?: boolean;
  keyCode?: number;
}

/**
 * Watches composition and key events on `target` (the editor's outer element; capture phase, so the
 * state is known before the editor handles the same event).
 */
export function trackComposition(target: EventTarget, now: () => number = () => Date.now()): CompositionTracker {
  let composing = false;
  let endedAt = -Infinity;
  let lastKeyComposing = false;
  const listeners: Array<() => void> = [];

  const onStart = () => {
    composing = true;
  };
  const onEnd = () => {
    composing = false;
    endedAt = now();
    for (const l of listeners) l();
  };
  const onKey = (event: Event) => {
    const key = event as KeyLike;
    // 229 is the key code browsers give a key that an input method is processing.
    lastKeyComposing = key.isComposing === true || key.keyCode === 229;
  };
  const listening = new AbortController();
  const options = { capture: true, signal: listening.signal };
  target.addEventListener("compositionstart", onStart, options);
  target.addEventListener("compositionend", onEnd, options);
  target.addEventListener("keydown", onKey, options);
  // The editor leaves the first key after a composition to the input method for a while from the
  // moment its own handler sees the end, inside the target, after the listeners above and what they
  // do (marks held during the composition are drawn then, which takes a while on a busy machine). The
  // end is taken again once the event has passed the editor, so that no Enter counts as the user's
  // while the editor would still leave it alone: such an Enter made two line breaks.
  target.addEventListener("compositionend", () => (endedAt = now()), { signal: listening.signal });

  const enterBelongsToInputMethod = () => composing || now() - endedAt < ENTER_AFTER_COMPOSITION_MS;
  return {
    composing: () => composing,
    keyBelongsToInputMethod: () => lastKeyComposing || enterBelongsToInputMethod(),
    enterBelongsToInputMethod,
    onEnd(listener) {
      listeners.push(listener);
      return () => {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
    destroy() {
      listening.abort();
      listeners.length = 0;
    },
  };
}
