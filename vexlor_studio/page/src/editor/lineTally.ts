// What the lines of a document name (the names each defines, the name each assigns), counted over the
// whole document and kept up to date by each change, which looks at the lines it touches and at no
// other: typing in a program of hundreds of thousands of lines costs what typing in a short one does.

import { StateField, type EditorState, type Text, type Transaction } from "@codemirror/state";

/** The words a document's lines give, each with the number of lines that give it. */
export interface Tally {
  counts: ReadonlyMap<string, number>;
  /** The words with a count: the same set (the same object) as long as no word comes or goes. */
  words: ReadonlySet<string>;
}

/** A tally of the words that `wordsOfLine` finds in each line, one per document. */
export interface LineTally {
  /** The field that keeps the tally in an editor's state. */
  field: StateField<Tally>;
  /** The tally of a state: its field's, or counted from its document when the field is not there. */
  of(state: EditorState): Tally;
  /** The tally of a document, counted line by line. */
  ofDoc(doc: Text): Tally;
  /** The tally of the state a transaction makes (for whoever extends the transaction before it is made). */
  after(tr: Transaction): Tally;
}

export function lineTally(wordsOfLine: (line: string) => readonly string[]): LineTally {
  // By document: the tally a transaction makes is asked for by the field and by whoever extends the
  // transaction before it, and a document has one tally however it was reached.
  const byDoc = new WeakMap<Text, Tally>();

  const ofDoc = (doc: Text): Tally => {
    let tally = byDoc.get(doc);
    if (tally) return tally;
    const counts = new Map<string, number>();
    for (const iter = doc.iterLines(); !iter.next().done; ) for (const word of wordsOfLine(iter.value)) counts.set(word, (counts.get(word) ?? 0) + 1);
    tally = { counts, words: new Set(counts.keys()) };
    byDoc.set(doc, tally);
    return tally;
  };

  /** The tally after `tr`, from the one before it: the lines the changes touched, before and after. */
  const after = (before: Tally, tr: Transaction): Tally => {
    const known = byDoc.get(tr.newDoc);
    if (known) return known;
    const delta = new Map<string, number>();
    const count = (doc: Text, first: number, last: number, sign: number) => {
      for (let n = first; n <= last; n++) for (const word of wordsOfLine(doc.line(n).text)) delta.set(word, (delta.get(word) ?? 0) + sign);
    };
    // Changes are in order; two on one line share it (the text between them stays on one line), so
    // each line is counted once.
    let doneA = 0;
    let doneB = 0;
    tr.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
      const lastA = tr.startState.doc.lineAt(toA).number;
      const lastB = tr.newDoc.lineAt(toB).number;
      count(tr.startState.doc, Math.max(tr.startState.doc.lineAt(fromA).number, doneA + 1), lastA, -1);
      count(tr.newDoc, Math.max(tr.newDoc.lineAt(fromB).number, doneB + 1), lastB, 1);
      doneA = lastA;
      doneB = lastB;
    });
    let tally = before;
    if ([...delta.values()].some((d) => d !== 0)) {
      const counts = new Map(before.counts);
      let membership = false;
      for (const [word, d] of delta) {
        if (d === 0) continue;
        const now = (counts.get(word) ?? 0) + d;
        if (now > 0) {
          membership ||= !counts.has(word);
          counts.set(word, now);
        } else {
          counts.delete(word);
          membership = true;
        }
      }
      tally = { counts, words: membership ? new Set(counts.keys()) : before.words };
    }
    byDoc.set(tr.newDoc, tally);
    return tally;
  };

  const field = StateField.define<Tally>({
    create: (state) => ofDoc(state.doc),
    update: (tally, tr) => (tr.docChanged ? after(tally, tr) : tally),
  });

  const of = (state: EditorState) => state.field(field, false) ?? ofDoc(state.doc);
  return {
    field,
    of,
    ofDoc,
    after: (tr) => (tr.docChanged ? after(of(tr.startState), tr) : of(tr.startState)),
  };
}
