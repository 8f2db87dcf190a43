// How the output pane keeps within its size: pure rules over the pane's blocks, so that they can be
// tested without a page.
//
// Lengths are counted in UTF-16 code units (what the DOM measures cheaply). That never counts fewer
// than the characters, so the pane holds at most OUTPUT_LIMIT characters, and a cut never splits a
// character in two (see keepEnd). A cut removes whole lines from the start; only a line too long to
// keep whole loses its beginning, and the pane says how much is not shown (see hiddenCount).

/** Above this many units of text the pane is cut; keeps the page responsive while a program prints without pause. */
export const OUTPUT_LIMIT = 400_000;
/** A cut removes old output until at most this much is left, so that cuts are rare. */
export const OUTPUT_KEEP = 280_000;
/** A line longer than this may be shortened instead of removed (one long line of output). */
export const LONG_LINE = 120_000;
/** A shortened line keeps at most its last this many units. */
export const LONG_LINE_KEEP = 200_000;

/**
 * A block of the pane as the cut sees it. Only plain output (text) may be cut inside; other blocks go
 * whole. A line too long for one block of plain output goes on in the next ones (`continues`).
 */
export interface CutBlock {
  chars: number;
  /** Lines it holds: its line feeds, and one more when it has text after the last. */
  lines: number;
  /** Its text, for plain output; null for a block that is never cut inside. */
  text: (() => string) | null;
  /** Its first line is the rest of the last line of the block before (plain output only). */
  continues?: boolean;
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

/** A place in the blocks: a block and a unit of its text. */
interface Place {
  block: number;
  at: number;
}

/**
 * The cut for blocks like these, in order; null up to OUTPUT_LIMIT. Above it, lines go from the start
 * until at most OUTPUT_KEEP is left (a line goes whole, even where that leaves less). A line longer
 * than LONG_LINE keeps its last LONG_LINE_KEEP units instead, or fewer when even that would leave more
 * than OUTPUT_KEEP, so the pane always ends within its limit, whatever the sizes of its lines. A line
 * may run over several blocks; every line is measured once, so a cut costs what the pane holds.
 */
export function planCut(blocks: readonly CutBlock[]): CutPlan | null {
  let total = blocks.reduce((sum, b) => sum + b.chars, 0);
  if (total <= OUTPUT_LIMIT) return null;
  const texts = new Map<number, string>();
  const textOf = (i: number) => {
    let text = texts.get(i);
    if (text === undefined) texts.set(i, (text = blocks[i]!.text!()));
    return text;
  };
  const goesOn = (i: number) => blocks[i + 1]?.continues === true && blocks[i]!.text !== null && blocks[i + 1]!.text !== null;
  let lines = 0;
  const here: Place = { block: 0, at: 0 };
  while (here.block < blocks.length && total > OUTPUT_KEEP) {
    const block = blocks[here.block]!;
    // A block that goes whole with all its lines, none of which goes on after it.
    if (here.at === 0 && (block.text === null || (!goesOn(here.block) && total - block.chars >= OUTPUT_KEEP))) {
      total -= block.chars;
      lines += block.lines;
      here.block++;
      continue;
    }
    // The line that starts here, to its line feed, through the blocks it runs over.
    const parts: Array<{ block: number; from: number; to: number }> = [];
    let length = 0;
    for (let i = here.block, from = here.at; ; i++, from = 0) {
      const text = textOf(i);
      const feed = text.indexOf("\n", from);
      const to = feed < 0 ? text.length : feed + 1;
      parts.push({ block: i, from, to });
      length += to - from;
      if (feed >= 0 || !goesOn(i)) break;
    }
    if (length > LONG_LINE) {
      const keep = Math.min(LONG_LINE_KEEP, length - (total - OUTPUT_KEEP));
      if (keep > 0) return keepEnd(parts, length - keep, textOf, lines);
    }
    total -= length;
    lines++;
    const last = parts.at(-1)!;
    if (last.to < textOf(last.block).length) Object.assign(here, { block: last.block, at: last.to });
    else Object.assign(here, { block: last.block + 1, at: 0 });
  }
  return { remove: here.block, rest: here.at > 0 ? textOf(here.block).slice(here.at) : null, lines, headChars: 0 };
}

/**
 * The plan that keeps a long line from `drop` units after its start, made of `parts` (a span of each
 * block it runs over): the blocks before the one where its end starts go, and that one keeps the end.
 */
function keepEnd(parts: ReadonlyArray<{ block: number; from: number; to: number }>, drop: number, textOf: (i: number) => string, lines: number): CutPlan {
  let headChars = 0;
  for (const part of parts) {
    const text = textOf(part.block);
    const size = part.to - part.from;
    if (drop >= size) {
      headChars += charCount(text.slice(part.from, part.to));
      drop -= size;
      continue;
    }
    let start = part.from + drop;
    // Never inside a character of two units: the end kept is one unit shorter.
    const unit = text.charCodeAt(start);
    if (start > 0 && unit >= 0xdc00 && unit <= 0xdfff) start++;
    headChars += charCount(text.slice(part.from, start));
    return { remove: part.block, rest: text.slice(start), lines, headChars };
  }
  // Not reached: the end kept is never empty.
  const last = parts.at(-1)!;
  return { remove: last.block + 1, rest: null, lines, headChars };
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
