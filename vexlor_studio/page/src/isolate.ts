// Text from outside the studio (a file's name or path, a program's text, the system's own words) in
// the studio's sentences. Such a text may hold letters written right to left and the controls that
// turn the direction of what follows them: put into a sentence as it is, a name with U+202E showed
// the rest of the sentence backwards. So each outside text is isolated from the sentence around it
// (a <bdi>, or in plain text the isolate marks U+2068 and U+2069), and its direction controls are shown
// as marks, as the editor shows them in code, never obeyed.

/** The controls that set the direction of the text after them (embeddings, overrides, isolates, marks). */
const DIRECTION_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu;
/** Letters written right to left (Hebrew, Arabic, Syriac, Thaana, N'Ko and the like, their presentation forms). */
const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;
/** What shows in place of a direction control: the editor's mark for a control character. */
export const CONTROL_MARK = "\u2022";
const FIRST_STRONG_ISOLATE = "\u2068";
const POP_DIRECTIONAL_ISOLATE = "\u2069";

/** The direction controls that the editor's own list of control characters leaves out: it marks these too. */
export const MORE_DIRECTION_CONTROLS = /[\u202a-\u202c\u2068]/u;

/** A control's name as its mark's tooltip reads it: "U+202E". */
function controlName(code: number): string {
  return `U+${code.toString(16).toUpperCase().padStart(4, "0")}`;
}

/** The mark of a direction control: the editor's mark, its code point as its tooltip. */
export function controlMark(code: number, doc: Document = document): HTMLElement {
  const mark = doc.createElement("span");
  mark.className = "control-mark";
  mark.textContent = CONTROL_MARK;
  mark.title = controlName(code);
  mark.setAttribute("aria-label", controlName(code));
  return mark;
}

/** `text` as text nodes, with a mark in place of each direction control. */
export function marked(text: string, doc: Document = document): Node[] {
  const nodes: Node[] = [];
  let at = 0;
  for (const found of text.matchAll(DIRECTION_CONTROLS)) {
    if (found.index > at) nodes.push(doc.createTextNode(text.slice(at, found.index)));
    nodes.push(controlMark(found[0].codePointAt(0)!, doc));
    at = found.index + found[0].length;
  }
  if (at < text.length || nodes.length === 0) nodes.push(doc.createTextNode(text.slice(at)));
  return nodes;
}

/** An outside text in a sentence: isolated (<bdi>), its direction controls shown as marks. */
export function outside(text: string, doc: Document = document): HTMLElement {
  const node = doc.createElement("bdi");
  node.className = "outside";
  node.append(...marked(text, doc));
  return node;
}

/**
 * The studio's sentence `write` makes, with outside texts in it: `write` gets a stand-in for each of
 * `texts`, in order (characters of the private use area, which no text of the studio holds), and each
 * stand-in in what it gives back becomes its text, isolated.
 */
export function sentence(write: (...slots: string[]) => string, texts: readonly string[], doc: Document = document): Node[] {
  const slots = texts.map((_, i) => String.fromCharCode(0xe000 + i));
  const written = write(...slots);
  const nodes: Node[] = [];
  let at = 0;
  for (let i = 0; i < written.length; i++) {
    const slot = written.charCodeAt(i) - 0xe000;
    if (slot < 0 || slot >= texts.length) continue;
    if (i > at) nodes.push(doc.createTextNode(written.slice(at, i)));
    nodes.push(outside(texts[slot]!, doc));
    at = i + 1;
  }
  if (at < written.length) nodes.push(doc.createTextNode(written.slice(at)));
  return nodes;
}

/** An outside text alone in plain text (a tooltip): its direction controls shown as marks. */
export function plainMarked(text: string): string {
  return text.replace(DIRECTION_CONTROLS, CONTROL_MARK);
}

/**
 * An outside text in a sentence in plain text (the window's title): its direction controls shown as
 * marks, isolated by the isolate marks where it holds letters written right to left.
 */
export function plainOutside(text: string): string {
  const shown = plainMarked(text);
  return RIGHT_TO_LEFT.test(shown) ? `${FIRST_STRONG_ISOLATE}${shown}${POP_DIRECTIONAL_ISOLATE}` : shown;
}
