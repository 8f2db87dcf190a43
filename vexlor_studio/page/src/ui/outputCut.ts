// How the output pane keeps within its size: pure rules over the pane's blocks, so that they can be
// tested without a page.
//
// Lengths are counted in UTF-16 code units (what the DOM measures cheaply). That never counts fewer
// than the characters, so the pane holds at most OUTPUT_LIMIT characters, and a cut never splits a
// character in two (see tailOf). A cut removes whole lines from the start; only a line too long to
// keep whole loses its beginning, and the pane says how much is not shown (see hiddenCount).

/** Above this many units of text the pane is cut; keeps the page responsive while a program prints without pause. */
export const OUTPUT_LIMIT = 400_000;
/** A cut removes old output until at most this much is left, so that cuts are rare. */
export const OUTPUT_KEEP = 280_000;
/** A line longer than this may be shortened instead of removed (one long line of output). */
export const LONG_LINE = 120_000;
/** A shortened line keeps at most its last this many units. */
export const LONG_LINE_KEEP = 200_000;

/** A block of the pane as the cut sees it. Only plain output (text) may be cut inside; other blocks go whole. */
export interface CutBlock {
  chars: number;
  /** Lines it holds: its line feeds, and one more when it has text after the last. */
  lines: number;
  /** Its text, for plain output; null for a block that is never cut inside. */
  text: (() => string) | null;
}

/** What a cut does, and what it hides. */
export interface CutPlan {
  /** Remove this many blocks from the start. */
  remove: number;
  /** Then the next block's new text (it keeps its last lines, or the end of a long line); null: leave it. */
  rest: string | null;
  /** Whole lines removed. */
  lines: number;
  /** Characters removed from the start of the line that now comes first (a long line's beginning). */
  headChars: number;
}

/** The number of lines in a text: its line feeds, and one more when it has text after the last. */
export function lineCount(text: string): number {
  let count = 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) count++;
  if (text.length > 0 && !text.endsWith("\n")) count++;
  return count;
}

/** The characters (code points) of a text. */
export function charCount(text: string): number {
  let count = 0;
  for (const _ of text) count++;
  return count;
}

/**
 * The cut for blocks like these, in order; null up to OUTPUT_LIMIT. Above it, lines go from the start
 * until at most OUTPUT_KEEP is left: whole blocks while that does not go below OUTPUT_KEEP, then the
 * lines of the block where the cut falls. A line longer than LONG_LINE keeps its last LONG_LINE_KEEP
 * units, or fewer when even that would leave more than OUTPUT_KEEP, so the pane always ends within its
 * limit, whatever the sizes of its lines.
 */
export function planCut(blocks: readonly CutBlock[]): CutPlan | null {
  let total = blocks.reduce((sum, b) => sum + b.chars, 0);
  if (total <= OUTPUT_LIMIT) return null;
  let lines = 0;
  let remove = 0;
  for (; remove < blocks.length && total > OUTPUT_KEEP; remove++) {
    const block = blocks[remove]!;
    if (total - block.chars >= OUTPUT_KEEP || block.text === null) {
      total -= block.chars;
      lines += block.lines;
      continue;
    }
    const text = block.text();
    let start = 0;
    while (total > OUTPUT_KEEP && start < text.length) {
      const feed = text.indexOf("\n", start);
      const end = feed < 0 ? text.length : feed + 1;
      const length = end - start;
      if (length > LONG_LINE) {
        const keep = Math.min(LONG_LINE_KEEP, length - (total - OUTPUT_KEEP));
        if (keep > 0) {
          const tail = tailOf(text.slice(start, end), keep);
          const headChars = charCount(text.slice(start, end - tail.length));
          return { remove, rest: tail + text.slice(end), lines, headChars };
        }
      }
      total -= length;
      lines++;
      start = end;
    }
    return { remove, rest: text.slice(start), lines, headChars: 0 };
  }
  return { remove, rest: null, lines, headChars: 0 };
}

/** The last `count` units of `text`, one fewer when the cut would start inside a surrogate pair. */
export function tailOf(text: string, count: number): string {
  let start = Math.max(0, text.length - count);
  const unit = text.charCodeAt(start);
  if (start > 0 && unit >= 0xdc00 && unit <= 0xdfff) start++;
  return text.slice(start);
}

/** What the pane does not show after earlier cuts and this one: whole lines, and the beginning of its first line. */
export interface Hidden {
  lines: number;
  headChars: number;
}

/** Adds a cut to what was hidden before: a removed line takes the shortened first line with it. */
export function hiddenAfter(before: Hidden, plan: CutPlan): Hidden {
  if (plan.lines > 0) return { lines: before.lines + plan.lines, headChars: plan.headChars };
  return { lines: before.lines, headChars: before.headChars + plan.headChars };
}
