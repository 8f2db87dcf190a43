// How each line of the document ends in its file: the editor's text has a line feed alone at every
// line end, and this field knows which of them the file writes otherwise than its usual end (a CR LF
// among LF, or an LF among CR LF), so that a save changes the bytes of the lines that were edited
// and of no other. Its marks follow the edits: a line keeps its end when text is typed, pasted or
// deleted inside it; a new line takes the end of the line it was split from (the last line, which has
// no end, gives the end of the line above it); lines joined keep the end of the last of them. Undo
// and redo give every line back the end it had.

import { invertedEffects } from "@codemirror/commands";
import { RangeSet, RangeValue, StateEffect, StateField, type ChangeSet, type ChangeSpec, type EditorState, type Extension, type Text, type Transaction } from "@codemirror/state";

/** A line end as a file writes it. */
export type Eol = "\n" | "\r\n";

/** The line ends of a text: the usual one, and the lines (from 1) that end with the other. */
export interface LineEnds {
  usual: Eol;
  others: readonly number[];
}

/** The mark of a line feed that the file writes with the other end than its usual one. */
class OtherEnd extends RangeValue {
  // Over the line feed alone: text typed at the end of its line or at the start of the next stays
  // out of it, and deleting the line feed drops it.
  override startSide = 1;
  override endSide = -1;
  override eq(other: RangeValue): boolean {
    return other instanceof OtherEnd;
  }
}
const OTHER = new OtherEnd();

interface Ends {
  usual: Eol;
  others: RangeSet<OtherEnd>;
}

/** Replaces the line ends of the whole document (a file read, or Undo of that). */
export const setLineEnds = StateEffect.define<LineEnds>();

/**
 * The ends the line feeds at these positions had before a change deleted them (`other`: the other
 * end), given back by Undo.
 */
const restoreEnds = StateEffect.define<Array<{ at: number; other: boolean }>>({
  map: (ends, mapping) => ends.map((end) => ({ at: mapping.mapPos(end.at, -1), other: end.other })),
});

/** The marks of the lines (from 1) of `doc` that end otherwise; lines without an end are left out. */
function marksOf(doc: Text, lines: readonly number[]): RangeSet<OtherEnd> {
  const ranges = [];
  for (const n of new Set(lines)) {
    if (!Number.isInteger(n) || n < 1 || n >= doc.lines) continue;
    const at = doc.line(n).to;
    ranges.push(OTHER.range(at, at + 1));
  }
  return RangeSet.of(ranges, true);
}

/** Whether the line feed at `at` is marked. */
function marked(others: RangeSet<OtherEnd>, at: number): boolean {
  let found = false;
  others.between(at, at + 1, (from) => {
    if (from !== at) return;
    found = true;
    return false;
  });
  return found;
}

/**
 * Marks the line feeds that `changes` inserted as the line they were split from ends: the first line
 * feed after the inserted text, else the last one before it; none: the usual end.
 */
function markInserted(others: RangeSet<OtherEnd>, changes: ChangeSet, doc: Text): RangeSet<OtherEnd> {
  const inserted: Array<{ from: number; to: number; text: Text }> = [];
  changes.iterChanges((_fromA, _toA, from, to, text) => {
    if (text.lines > 1) inserted.push({ from, to, text });
  });
  // From the last: a split line whose end is a line feed inserted after it finds that one decided.
  for (const change of inserted.reverse()) {
    if (others.size === 0) break;  // nothing ends otherwise: neither do the new lines
    const after = doc.lineAt(change.to);
    let other: boolean;
    if (after.number < doc.lines) other = marked(others, after.to);
    else if (change.from > 0 && doc.lineAt(change.from).number > 1) other = marked(others, doc.lineAt(change.from).from - 1);
    else other = false;
    if (!other) continue;
    const add = [];
    for (let i = 1; i < change.text.lines; i++) {
      const at = change.from + change.text.line(i).to;
      add.push(OTHER.range(at, at + 1));
    }
    others = others.update({ add });
  }
  return others;
}

const lineEndsField = StateField.define<Ends>({
  create: () => ({ usual: "\n", others: RangeSet.empty }),
  update(ends, tr) {
    let { usual, others } = ends;
    if (tr.docChanged) others = markInserted(others.map(tr.changes), tr.changes, tr.newDoc);
    for (const effect of tr.effects) {
      if (effect.is(setLineEnds)) {
        usual = effect.value.usual;
        others = marksOf(tr.newDoc, effect.value.others);
      } else if (effect.is(restoreEnds)) {
        const doc = tr.newDoc;
        const at = new Set<number>();
        const add = [];
        for (const end of effect.value) {
          if (end.at < 0 || end.at >= doc.length || doc.sliceString(end.at, end.at + 1) !== "\n") continue;
          at.add(end.at);
          if (end.other) add.push(OTHER.range(end.at, end.at + 1));
        }
        others = others.update({ filter: (from) => !at.has(from), add, sort: true });
      }
    }
    return usual === ends.usual && others === ends.others ? ends : { usual, others };
  },
});

/**
 * What Undo needs to give the lines their ends back: the whole ends before a file was read, or the
 * ends of the line feeds a change deleted (nothing when no line ended otherwise).
 */
const undoEnds = invertedEffects.of((tr: Transaction) => {
  const before = tr.startState.field(lineEndsField);
  if (tr.effects.some((e) => e.is(setLineEnds))) return [setLineEnds.of(lineEndsOf(tr.startState))];
  if (!tr.docChanged || before.others.size === 0) return [];
  const doc = tr.startState.doc;
  const deleted: Array<{ at: number; other: boolean }> = [];
  tr.changes.iterChangedRanges((fromA, toA) => {
    for (let line = doc.lineAt(fromA); line.to < toA && line.number < doc.lines; line = doc.line(line.number + 1)) {
      if (line.to >= fromA) deleted.push({ at: line.to, other: marked(before.others, line.to) });
    }
  });
  return deleted.length > 0 ? [restoreEnds.of(deleted)] : [];
});

/** The editor's knowledge of line ends, starting with `ends` for the document `doc`. */
export function lineEnds(doc: Text, ends: LineEnds): Extension {
  return [lineEndsField.init(() => ({ usual: ends.usual, others: marksOf(doc, ends.others) })), undoEnds];
}

/** The line ends of the document of `state`. */
export function lineEndsOf(state: EditorState): LineEnds {
  const { usual, others } = state.field(lineEndsField);
  const lines: number[] = [];
  for (const iter = others.iter(); iter.value; iter.next()) lines.push(state.doc.lineAt(iter.from).number);
  return { usual, others: lines };
}

/**
 * The lines (from 1) of `text` whose end is not its usual one, and that one: the end most of its lines
 * have (CR LF when as many have each and the first has CR LF). A carriage return not followed by a line
 * feed is no end: it is a character of its line.
 */
export function lineEndsOfText(text: string): { content: string; ends: LineEnds } {
  let crlf = 0;
  let lf = 0;
  let first: Eol | null = null;
  for (const m of text.matchAll(/\r?\n/g)) {
    if (m[0] === "\r\n") crlf++;
    else lf++;
    first ??= m[0] as Eol;
  }
  const usual: Eol = crlf > lf || (crlf > 0 && crlf === lf && first === "\r\n") ? "\r\n" : "\n";
  const others: number[] = [];
  if (crlf > 0 && lf > 0) {
    let line = 1;
    for (const m of text.matchAll(/\r?\n/g)) {
      if (m[0] !== usual) others.push(line);
      line++;
    }
  }
  return { content: crlf > 0 ? text.replace(/\r\n/g, "\n") : text, ends: { usual, others } };
}

/** `text` (line feeds alone) as its file writes it, each line with its end. */
export function withLineEnds(text: string, ends: LineEnds): string {
  const other: Eol = ends.usual === "\n" ? "\r\n" : "\n";
  if (ends.others.length === 0) return ends.usual === "\n" ? text : text.replace(/\n/g, ends.usual);
  const others = new Set(ends.others);
  const lines = text.split("\n");
  let out = "";
  for (let i = 0; i < lines.length - 1; i++) out += lines[i] + (others.has(i + 1) ? other : ends.usual);
  return out + lines[lines.length - 1];
}

/**
 * The changes that make `doc` the document of `lines`: the lines before and after that are the same
 * stay; between them, each line that differs is replaced inside its line when the number of lines
 * is the same, else they are replaced together.
 */
export function lineChanges(doc: Text, lines: readonly string[]): ChangeSpec[] {
  const most = Math.min(doc.lines, lines.length);
  let before = 0;
  while (before < most && doc.line(before + 1).text === lines[before]) before++;
  let after = 0;
  while (before + after < most && doc.line(doc.lines - after).text === lines[lines.length - 1 - after]) after++;
  const was = doc.lines - before - after;
  const now = lines.length - before - after;
  if (was === now) {
    const changes: ChangeSpec[] = [];
    for (let i = 0; i < was; i++) {
      const line = doc.line(before + 1 + i);
      if (line.text !== lines[before + i]) changes.push({ from: line.from, to: line.to, insert: lines[before + i]! });
    }
    return changes;
  }
  const middle = lines.slice(before, before + now).join("\n");
  if (was === 0) {
    // Lines put in: before the first line after them, else after the last line.
    return after > 0 ? [{ from: doc.line(before + 1).from, insert: `${middle}\n` }] : [{ from: doc.length, insert: `\n${middle}` }];
  }
  const first = doc.line(before + 1);
  const last = doc.line(before + was);
  if (now === 0) {
    // Lines taken out, with their ends: those of the lines after them, else the one before them.
    return after > 0 ? [{ from: first.from, to: last.to + 1 }] : [{ from: first.from - 1, to: last.to }];
  }
  return [{ from: first.from, to: last.to, insert: middle }];
}
