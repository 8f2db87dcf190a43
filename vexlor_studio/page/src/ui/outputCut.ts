// How the output pane keeps within its size: pure rules over the lengths of its elements, so that
// they can be tested without a page.
//
// Lengths are counted in UTF-16 code units (what the DOM measures cheaply). That never counts fewer
// than the characters, so the pane holds at most OUTPUT_LIMIT characters, and a cut never splits a
// character in two (see tailOf).

/** Above this many units of text the pane is cut; keeps the page responsive while a program prints without pause. */
export const OUTPUT_LIMIT = 400_000;
/** A cut removes old output until at most this much is left, so that cuts are rare. */
export const OUTPUT_KEEP = 280_000;
/** A first element longer than this is shortened instead of removed (one long line of output). */
export const LONG_ELEMENT = 120_000;
/** A shortened first element keeps at most its last this many units. */
export const LONG_ELEMENT_KEEP = 200_000;

/** What a cut does: remove the first `remove` elements, then shorten the next one to its last `keepOfNext` units (null: leave it). */
export interface CutPlan {
  remove: number;
  keepOfNext: number | null;
}

/**
 * The cut for elements of these lengths, in order. Nothing happens up to OUTPUT_LIMIT. Above it, old
 * elements go from the start until at most OUTPUT_KEEP is left; a long first element is shortened to
 * its last LONG_ELEMENT_KEEP units, or to less when even that would leave more than OUTPUT_KEEP, so
 * the pane always ends within its limit, whatever the sizes of its elements.
 */
export function planCut(lengths: readonly number[]): CutPlan {
  let total = lengths.reduce((sum, n) => sum + n, 0);
  if (total <= OUTPUT_LIMIT) return { remove: 0, keepOfNext: null };
  let remove = 0;
  while (total > OUTPUT_KEEP && remove < lengths.length) {
    const length = lengths[remove]!;
    if (length > LONG_ELEMENT) {
      const keep = Math.min(LONG_ELEMENT_KEEP, length - (total - OUTPUT_KEEP));
      if (keep > 0) return { remove, keepOfNext: keep };
    }
    total -= length;
    remove++;
  }
  return { remove, keepOfNext: null };
}

/** The last `count` units of `text`, one fewer when the cut would start inside a surrogate pair. */
export function tailOf(text: string, count: number): string {
  let start = Math.max(0, text.length - count);
  const unit = text.charCodeAt(start);
  if (start > 0 && unit >= 0xdc00 && unit <= 0xdfff) start++;
  return text.slice(start);
}
