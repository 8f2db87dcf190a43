// The output pane and the run status in its head. Everything a program or the back end produced goes
// in as text (textContent), never as markup.
//
// The pane is kept in blocks that the browser lays out apart: plain output goes into chunks of whole
// lines (each a span of class "out-text" shown as a block, laid out only when in view), so that
// appending costs in proportion to what is appended, not to what the pane holds. A line too long for
// one chunk goes on in the next: appending to it lays out its last chunk only, however long it grows,
// and the next chunk starts on the row where the chunk before ends, after its text (see join), so that
// the line shows as one, wrapped where the pane wraps it.
// The chunks at the end are always drawn (see keepEndDrawn), and the cut's chunks are used again (see
// spareChunks). The cut (outputCut.ts) removes lines from the start and a notice at the top says how
// many are not shown.
// No draw reads the pane's geometry: whether the pane follows its end is known from the user's
// scrolling, it is scrolled to its end once the new blocks are laid out (a resize observer), and
// where a chunk of a long line ends is read once the frame is drawn.

import { isWarning, type Diagnostic } from "../backend.js";
import { icon } from "../icons.js";
import { marked, plainMarked } from "../isolate.js";
import type { RunStatus } from "../runState.js";
import { isMac } from "../keys.js";
import { state, t } from "../state.js";
import { byId, el } from "./dom.js";
import { hiddenAfter, lineCount, OUTPUT_KEEP, OUTPUT_LIMIT, planCut, type CutBlock, type Hidden } from "./outputCut.js";
import { linkToProblem } from "./problems.js";

/** The pane counts as at its bottom when less than this is left to scroll. */
const BOTTOM_SLACK_PX = 40;
/** The pre-run notes list this many warnings; the rest are summed up in one line. */
const NOTES_SHOWN = 3;
/** Plain output goes into a new chunk once the last one holds this many units or lines (whole lines only). */
const CHUNK_CHARS = 4096;
const CHUNK_LINES = 200;
/**
 * No chunk holds more than this many units: a line that does not fit starts a new chunk, and one longer
 * than that goes on in the next chunk. A line of under CHUNK_MOST − CHUNK_CHARS units is never split.
 */
const CHUNK_MOST = 8192;
/** A long line is split after a blank among its last this many units before CHUNK_MOST, where it has one. */
const SPLIT_AT_BLANK = 512;

/** One block of the pane: a chunk of plain output, or an element of its own (prompt, notes, error, end line). */
interface Block {
  node: HTMLElement;
  chars: number;
  lines: number;
  plain: boolean;
  /** Plain output whose first line goes on from the last line of the chunk before. */
  continues: boolean;
  /**
   * Where the first row of a chunk that goes on starts: the end of the last row of the chunk before,
   * in px from its left edge. Null until that was measured: the chunk then starts a row of its own.
   */
  joinedAt: number | null;
}

/** What the pane holds, kept beside its elements so that no draw has to measure them. */
interface PaneModel {
  out: HTMLElement;
  blocks: Block[];
  chars: number;
  hidden: Hidden;
  notice: HTMLElement | null;
  /** The view stays at the end as output comes (the user has not scrolled away from it). */
  follow: boolean;
}

/** Blocks by element, so that a pane whose elements were moved into a new page is known again. */
const blockOf = new WeakMap<Element, Block>();
const hiddenOf = new WeakMap<Element, Hidden>();
let current: PaneModel | null = null;

const pane = () => byId("output");

function textOf(node: HTMLElement): Text {
  const first = node.firstChild;
  if (first instanceof Text) return first;
  const text = document.createTextNode(node.textContent ?? "");
  node.replaceChildren(text);
  return text;
}

/** The model of the pane now on the page; rebuilt when the page was rebuilt around the same elements. */
function model(): PaneModel {
  const out = pane();
  if (current && current.out === out && (current.blocks.at(-1)?.node ?? current.notice ?? null) === (state.outputIdle ? null : out.lastElementChild)) {
    return current;
  }
  const m: PaneModel = { out, blocks: [], chars: 0, hidden: { lines: 0, headChars: 0 }, notice: null, follow: current?.out === out ? current.follow : true };
  watchScrolling(out);
  watchRows(out);
  selectAllInPane(out);
  copyAsPrinted(out.ownerDocument);
  if (!state.outputIdle) {
    for (const child of Array.from(out.children)) {
      if (!(child instanceof HTMLElement)) continue;
      const hidden = hiddenOf.get(child);
      if (hidden) {
        m.hidden = hidden;
        m.notice = child;
        continue;
      }
      const text = child.textContent ?? "";
      const block = blockOf.get(child) ?? { node: child, chars: text.length, lines: lineCount(text), plain: false, continues: false, joinedAt: null };
      m.blocks.push(block);
      m.chars += block.chars;
    }
    if (m.notice) showNotice(m);  // in the page's language now
  }
  current = m;
  return m;
}

function atBottom(out: HTMLElement): boolean {
  return out.scrollHeight - out.scrollTop - out.clientHeight < BOTTOM_SLACK_PX;
}

const watched = new WeakSet<HTMLElement>();

/**
 * The pane follows its end while the user leaves it there: scrolling to the bottom starts following,
 * scrolling up stops it. Scroll events come before a frame is drawn, while its layout still holds.
 * The pane's own scrolling only ever goes down.
 */
function watchScrolling(out: HTMLElement): void {
  if (watched.has(out)) return;
  watched.add(out);
  let lastTop = out.scrollTop;
  out.addEventListener("scroll", () => {
    if (current?.out !== out) return;
    if (atBottom(out)) current.follow = true;
    else if (out.scrollTop < lastTop) current.follow = false;
    lastTop = out.scrollTop;
  });
}

let copying = false;

/** The pane's own lines, which say something of the output and are not part of it. */
function isPaneMark(node: Element): boolean {
  return node.classList.contains("out-end") || node.classList.contains("out-cut");
}

/**
 * Select all (Ctrl+A, Cmd+A on a Mac) in the pane selects what the pane holds, as in a terminal,
 * not the whole page.
 */
function selectAllInPane(out: HTMLElement): void {
  if (selecting.has(out)) return;
  selecting.add(out);
  const mac = isMac();
  out.addEventListener("keydown", (event) => {
    if (event.isComposing || event.altKey || event.shiftKey || !(event.ctrlKey || (mac && event.metaKey))) return;
    if (event.key.toLowerCase() !== "a") return;
    event.preventDefault();
    out.ownerDocument.getSelection()?.selectAllChildren(out);
  });
}
const selecting = new WeakSet<HTMLElement>();

/**
 * What is copied from the pane is the output as it was printed. The browser puts a line feed after
 * every block it copies from, also between the chunks of one long line, which the pane shows as one
 * line: the selected text of each block instead, joined as printed (a chunk that goes on with the line
 * before joins it; other blocks start a line of their own). The pane's own marks (the end line, the
 * notice of what is not shown) are not part of it: they cannot be selected, and are not copied.
 */
function copyAsPrinted(doc: Document): void {
  if (copying) return;
  copying = true;
  doc.addEventListener("copy", (event) => {
    const selection = doc.getSelection();
    const out = doc.getElementById("output");
    if (!selection || selection.rangeCount === 0 || !out || !event.clipboardData) return;
    const range = selection.getRangeAt(0);
    if (!out.contains(range.commonAncestorContainer)) return;
    let text = "";
    for (const child of Array.from(out.children)) {
      if (!range.intersectsNode(child) || isPaneMark(child)) continue;
      const part = doc.createRange();
      part.selectNodeContents(child);
      if (range.compareBoundaryPoints(Range.START_TO_START, part) > 0) part.setStart(range.startContainer, range.startOffset);
      if (range.compareBoundaryPoints(Range.END_TO_END, part) < 0) part.setEnd(range.endContainer, range.endOffset);
      const piece = part.toString();
      if (text && !text.endsWith("\n") && !blockOf.get(child)?.continues) text += "\n";
      text += piece;
    }
    event.clipboardData.setData("text/plain", text);
    event.preventDefault();
  });
}

/** The blocks whose size the follower watches: the newest, which come into view at the end. */
const FOLLOWED_BLOCKS = 4;
let follower: ResizeObserver | null = null;
let followed: Element[] = [];

/**
 * Scrolls the pane to its end once its newest blocks are laid out, and again whenever one of them
 * changes its size (a chunk laid out for the first time replaces its estimated height), from the
 * observer's turn after layout, when the pane's height is known without forcing a layout.
 */
function followEnd(m: PaneModel): void {
  if (typeof ResizeObserver === "undefined") {
    m.out.scrollTop = m.out.scrollHeight;
    return;
  }
  follower ??= new ResizeObserver(() => {
    if (current?.follow) current.out.scrollTop = current.out.scrollHeight;
  });
  const newest = Array.from({ length: Math.min(FOLLOWED_BLOCKS, m.out.children.length) }, (_, i) => m.out.children[m.out.children.length - 1 - i]!);
  for (const node of followed) if (!newest.includes(node)) follower.unobserve(node);
  for (const node of newest) if (!followed.includes(node)) follower.observe(node);
  followed = newest;
}

/** The chunks at the end of the pane that are drawn whether or not they have been seen in view. */
let drawnAtEnd: HTMLElement[] = [];

/**
 * A chunk is laid out and drawn only once the engine has seen it in view (content-visibility: auto),
 * and WebKit sees that one frame after the chunk came: a pane that follows its end while a program
 * prints without pause shows only chunks that came in the last frame, never seen, and so stays blank
 * for as long as the program prints. The chunks at the end, as many as the tallest pane can show, are
 * therefore drawn at once (class "is-end"); the others are laid out only when scrolled to.
 */
function keepEndDrawn(m: PaneModel): void {
  // No line of the pane is less high than the text size: this many lines fill the highest pane.
  const rows = Math.ceil(window.innerHeight / state.settings.fontSize);
  const end: HTMLElement[] = [];
  let lines = 0;
  for (let i = m.blocks.length - 1; i >= 0 && lines < rows; i--) {
    const block = m.blocks[i]!;
    if (block.plain) end.push(block.node);
    lines += rowsOf(block);
  }
  for (const node of drawnAtEnd) if (!end.includes(node)) node.classList.remove("is-end");
  for (const node of end) node.classList.add("is-end");
  drawnAtEnd = end;
}

/**
 * The rows a block takes at the least: its lines, and as many as its characters fill when a row of the
 * widest pane holds as many as it can (a character is at least half as wide as the text is high). A
 * chunk of a long line takes many rows: estimated as one, every new chunk would seem to be in view,
 * and each would be laid out at once.
 */
function rowsOf(block: Block): number {
  const charsPerRow = Math.max(1, Math.floor((2 * window.innerWidth) / state.settings.fontSize));
  return Math.max(1, block.lines, Math.ceil(block.chars / charsPerRow));
}

/**
 * Chunks that go on with the line of the chunk before whose first row must be placed again: the chunk
 * before is new, or was laid out anew (another width or text size, its text cut, its own first row
 * placed again). Each is placed once the chunk before is drawn (see join).
 */
const toJoin = new Set<Block>();
/** Chunks of plain output that the engine lays out now: at the pane's end, or seen in view. */
const seen = new WeakSet<Element>();

/** Whether the engine has laid out a chunk (one it has not seen in view has only its estimated height). */
function drawn(block: Block): boolean {
  return block.node.classList.contains("is-end") || seen.has(block.node) || !CONTENT_VISIBILITY_EVENTS;
}

/** Engines that say when a chunk is laid out or let go as it comes into view and leaves it. */
const CONTENT_VISIBILITY_EVENTS = typeof window !== "undefined" && "oncontentvisibilityautostatechange" in window;

/** The boxes of a chunk's text from unit `from` to `to` (the end when left out), as laid out. */
function textBoxes(block: Block, from: number, to?: number): DOMRectList {
  const text = textOf(block.node);
  const range = document.createRange();
  range.setStart(text, from);
  range.setEnd(text, to ?? text.length);
  return range.getClientRects();
}

/**
 * Where the last row of a laid-out chunk ends, in px from its left edge; null when it shows no text.
 * Reads the layout: called once a frame is drawn (see joinSoon), where it is up to date.
 */
function rowEnd(block: Block): number | null {
  const rects = textBoxes(block, 0);
  const last = rects[rects.length - 1];
  if (!last) return null;
  // The rightmost of the boxes on the last row (a row of text in two directions has several).
  let right = last.right;
  for (const r of rects) if (r.bottom > last.top && r.top < last.bottom) right = Math.max(right, r.right);
  return Math.max(0, right - block.node.getBoundingClientRect().left);
}

/** How wide the first character of a laid-out chunk is (px); null when it shows none. */
function firstWidth(block: Block): number | null {
  const data = textOf(block.node).data;
  if (!data) return null;
  return textBoxes(block, 0, (data.codePointAt(0) ?? 0) > 0xffff ? 2 : 1)[0]?.width ?? null;
}

/**
 * Starts each chunk of `toJoin` on the row where the text of the chunk before ends, once both are
 * drawn: pulled up one row, its first row indented as far as that text goes (class "is-joined",
 * --join), so that its text runs on where the text before it stops, and wraps as the line would. Where
 * that row has no room left for its first character, the chunk starts the next row, as the line
 * would. A line of many chunks is placed in order, each after the one before it.
 */
function join(m: PaneModel): void {
  if (toJoin.size === 0) return;
  for (let i = 0; i < m.blocks.length; i++) {
    const block = m.blocks[i]!;
    if (!toJoin.has(block)) continue;
    const before = m.blocks[i - 1];
    if (!block.continues || !before?.plain) {
      toJoin.delete(block);
      unjoin(block);
      continue;
    }
    if (!drawn(before) || !drawn(block)) continue;
    toJoin.delete(block);
    const end = rowEnd(before);
    const first = firstWidth(block);
    if (end === null || first === null) continue;
    const at = end + first <= block.node.clientWidth + 0.5 ? end : null;
    if (at === block.joinedAt || (at !== null && block.joinedAt !== null && Math.abs(block.joinedAt - at) < 0.5)) continue;
    if (at === null) {
      unjoin(block);
    } else {
      block.joinedAt = at;
      block.node.classList.add("is-joined");
      block.node.style.setProperty("--join", `${at}px`);
    }
    // Its rows move: so does the end of its last row, where the next chunk of the line starts.
    const next = m.blocks[i + 1];
    if (next?.continues) toJoin.add(next);
  }
  for (const block of toJoin) if (!m.blocks.includes(block)) toJoin.delete(block);
}

/** A chunk starts a row of its own again. */
function unjoin(block: Block): void {
  block.joinedAt = null;
  block.node.classList.remove("is-joined");
  block.node.style.removeProperty("--join");
}

let joinScheduled = false;

/**
 * Places the chunks that wait to be placed (all the chunks that go on with the line before them:
 * `every`) once the next frame is drawn: the layout is then up to date, and reading it costs nothing
 * (read between the changes of a drawing, it would lay out the pane's new text at once, and a line of
 * millions of characters took several times as long to show). A chunk placed shows in the frame after.
 */
function joinSoon(every: boolean): void {
  if (every && current) for (const block of current.blocks) if (block.continues) toJoin.add(block);
  if (joinScheduled) return;
  joinScheduled = true;
  requestAnimationFrame(() =>
    setTimeout(() => {
      joinScheduled = false;
      if (current && current.out.isConnected) join(current);
    }, 0),
  );
}

const rowsWatched = new WeakSet<HTMLElement>();
let rowWatcher: ResizeObserver | null = null;

/** The pane was emptied: no chunk of it is watched or waits to be placed any longer. */
function forgetRows(): void {
  toJoin.clear();
  rowWatcher?.disconnect();
  rowWatcher?.observe(pane());
}

/**
 * Where the rows of a long line's chunks end changes with the pane's width and the text size, and a
 * chunk out of view is laid out only once it comes into view: the chunks that go on are placed again
 * then, in the frame after (a chunk placed from a resize observer would resize what it observes).
 */
function watchRows(out: HTMLElement): void {
  if (rowsWatched.has(out)) return;
  rowsWatched.add(out);
  if (typeof ResizeObserver !== "undefined") {
    rowWatcher ??= new ResizeObserver(() => joinSoon(true));
    rowWatcher.observe(out);
  }
  // Not a bubbling event: heard on its way down.
  out.addEventListener(
    "contentvisibilityautostatechange",
    (event) => {
      const target = event.target as Element;
      if ((event as Event & { skipped?: boolean }).skipped) {
        seen.delete(target);
        return;
      }
      seen.add(target);
      // It is placed, and so is the chunk after it, now that it is laid out.
      const block = blockOf.get(target);
      const next = block && current ? current.blocks[current.blocks.indexOf(block) + 1] : undefined;
      if (block?.continues) toJoin.add(block);
      if (next?.continues) toJoin.add(next);
      if (block?.continues || next?.continues) joinSoon(false);
    },
    true,
  );
}

/** The notice at the top of a cut pane, in the page's language. */
function showNotice(m: PaneModel): void {
  if (!m.notice) {
    m.notice = el("div", { className: "out-cut" });
    m.out.prepend(m.notice);
  }
  // Into its one text: the notice changes at every cut, and nothing it shows should make new nodes.
  textOf(m.notice).data = t().outputHidden(m.hidden.lines, m.hidden.headChars);
  hiddenOf.set(m.notice, m.hidden);
}

function cutView(block: Block): CutBlock {
  return { chars: block.chars, lines: block.lines, text: block.plain ? () => textOf(block.node).data : null, continues: block.continues };
}

/** Keeps the pane within its size limit (see planCut); `incoming` is plain text about to be appended. */
function cut(m: PaneModel, incoming = ""): string {
  const views = m.blocks.map(cutView);
  if (incoming) {
    const last = m.blocks.at(-1);
    views.push({ chars: incoming.length, lines: lineCount(incoming), text: () => incoming, continues: last !== undefined && isOpen(last) });
  }
  const plan = planCut(views);
  if (!plan) return incoming;
  const real = m.blocks.length;
  for (const block of m.blocks.splice(0, Math.min(plan.remove, real))) {
    retire(block);
    m.chars -= block.chars;
  }
  if (plan.remove < real && plan.rest !== null) {
    // The cut falls inside the block that now comes first.
    const block = m.blocks[0]!;
    if (plan.rest) {
      textOf(block.node).data = plan.rest;
      const next = m.blocks[1];
      if (next?.continues) toJoin.add(next);
      m.chars += plan.rest.length - block.chars;
      block.chars = plan.rest.length;
      block.lines = lineCount(plan.rest);
      block.node.style.setProperty("--lines", String(rowsOf(block)));
    } else {
      retire(block);
      m.chars -= block.chars;
      m.blocks.shift();
    }
  } else if (plan.remove === real && plan.rest !== null) {
    incoming = plan.rest;  // the cut falls inside the text about to be appended
  } else if (plan.remove > real) {
    incoming = "";
  }
  // The first chunk left begins the pane, whatever it went on from.
  const first = m.blocks[0];
  if (first?.continues) {
    first.continues = false;
    unjoin(first);
  }
  m.hidden = hiddenAfter(m.hidden, plan);
  showNotice(m);
  return incoming;
}

/** A chunk of plain output whose last line has not ended yet: what comes next goes on in that line. */
function isOpen(block: Block): boolean {
  return block.plain && block.lines > 0 && !textOf(block.node).data.endsWith("\n");
}

/**
 * Chunks cut from the start of the pane, emptied, for new output to use again. WebKit kept every
 * element the pane ever had in memory long after it was taken out (a program printing without pause
 * left 75 MB more after each minute, and short lines far more), so a flood makes no new elements once
 * the pane is full. Room for what one cut takes out when its lines are empty: OUTPUT_LIMIT −
 * OUTPUT_KEEP characters in chunks of CHUNK_LINES line feeds.
 */
const spareChunks: HTMLElement[] = [];
const SPARE_CHUNKS = Math.ceil((OUTPUT_LIMIT - OUTPUT_KEEP) / CHUNK_LINES);

/** Takes a block out of the pane; an emptied chunk of plain output waits for new output. */
function retire(block: Block): void {
  block.node.remove();
  toJoin.delete(block);
  seen.delete(block.node);
  rowWatcher?.unobserve(block.node);
  if (block.joinedAt !== null) unjoin(block);
  if (!block.plain || spareChunks.length >= SPARE_CHUNKS) return;
  block.node.classList.remove("is-end");
  textOf(block.node).data = "";
  spareChunks.push(block.node);
}

/** A new chunk of plain output at the end of the pane (added to `into`, which the caller appends). */
function newChunk(m: PaneModel, into: HTMLElement[], continues: boolean): Block {
  const node = spareChunks.pop() ?? el("span", { className: "out-text" }, document.createTextNode(""));
  const block: Block = { node, chars: 0, lines: 0, plain: true, continues, joinedAt: null };
  blockOf.set(node, block);
  if (continues) {
    toJoin.add(block);
    const before = m.blocks.at(-1);
    if (before) rowWatcher?.observe(before.node);
  }
  m.blocks.push(block);
  into.push(node);
  return block;
}

/**
 * Where the piece of `text` from `at` that goes into the chunk `block` ends (`open`: its last line goes
 * on in the text): after the line feed that uses up the chunk's room of CHUNK_CHARS units or
 * CHUNK_LINES lines, or at the end of the text. A line that would take the chunk past CHUNK_MOST
 * starts the next chunk (the piece ends before it: `at` when it is the first); the chunk's first line,
 * or the open line it goes on with, is cut there instead and goes on in the next chunk.
 */
function pieceEnd(text: string, at: number, block: Block, open: boolean): number {
  let end = at;
  let lines = open ? block.lines - 1 : block.lines;
  for (;;) {
    const feed = text.indexOf("\n", end);
    const lineEnd = feed < 0 ? text.length : feed + 1;
    if (block.chars + lineEnd - at > CHUNK_MOST) {
      if (end > at || (block.chars > 0 && !open)) return end;
      return splitPoint(text, at, CHUNK_MOST - block.chars);
    }
    end = lineEnd;
    lines++;
    if (feed < 0 || block.chars + end - at >= CHUNK_CHARS || lines >= CHUNK_LINES) return end;
  }
}

/**
 * Where a line longer than `room` units from `at` is split: after a blank near the end of the room,
 * else at its end, never inside a character of two units. `at` when the room holds not even the first
 * character (one unit left of a chunk that already holds more of the line): it starts the next chunk.
 */
function splitPoint(text: string, at: number, room: number): number {
  if (room <= 0) return at;
  let end = at + room;
  const blank = text.lastIndexOf(" ", end - 1);
  if (blank >= end - SPLIT_AT_BLANK && blank >= at) return blank + 1;
  const unit = text.charCodeAt(end - 1);
  if (unit >= 0xd800 && unit <= 0xdbff) end--;
  return end;
}

/**
 * Appends plain output: into the last chunk while it has room (or its last line is open), then into
 * new ones, each ending with a whole line, but for a line longer than a chunk holds.
 */
function appendPlain(m: PaneModel, text: string): void {
  // A text that would be cut away at once is cut before it is laid out.
  if (m.chars + text.length > OUTPUT_LIMIT && text.length > OUTPUT_KEEP) text = cut(m, text);
  const fresh: HTMLElement[] = [];
  let last = m.blocks.at(-1);
  let at = 0;
  while (at < text.length) {
    const open = last !== undefined && isOpen(last);
    if (!last || !last.plain || (!open && (last.chars >= CHUNK_CHARS || last.lines >= CHUNK_LINES))) last = newChunk(m, fresh, false);
    const end = pieceEnd(text, at, last, open);
    if (end === at) {
      last = newChunk(m, fresh, open);
      continue;
    }
    const piece = text.slice(at, end);
    const node = textOf(last.node);
    // An open last line goes on in this chunk: it is one line with what comes now.
    if (open) last.lines--;
    node.appendData(piece);
    last.chars += piece.length;
    last.lines += lineCount(piece);
    // Its height while it is out of view and not laid out: its rows at the least.
    last.node.style.setProperty("--lines", String(rowsOf(last)));
    m.chars += piece.length;
    at = end;
  }
  if (fresh.length > 0) m.out.append(...fresh);
}

/** Empties the pane of the idle message before the first output. */
function leaveIdle(m: PaneModel): void {
  if (!state.outputIdle) return;
  m.out.replaceChildren();
  state.outputIdle = false;
  Object.assign(m, { blocks: [], chars: 0, hidden: { lines: 0, headChars: 0 }, notice: null, follow: true });
}

/** Adds an element at the end; the view follows only when the user had not scrolled up. */
function add(node: HTMLElement, scroll: "follow" | "always"): void {
  const m = model();
  if (scroll === "always") m.follow = true;
  leaveIdle(m);
  const text = node.textContent ?? "";
  const block: Block = { node, chars: text.length, lines: lineCount(text), plain: false, continues: false, joinedAt: null };
  blockOf.set(node, block);
  m.blocks.push(block);
  m.chars += block.chars;
  m.out.append(node);
  cut(m);
  keepEndDrawn(m);
  if (m.follow) followEnd(m);
}

/**
 * Appends text. Without a class it is plain output and joins the plain output before it; with a
 * class it gets a span of its own.
 */
export function appendOutput(text: string, className?: string): void {
  if (className !== undefined) {
    add(el("span", { className, textContent: text }), "follow");
    return;
  }
  if (!text) return;
  const m = model();
  leaveIdle(m);
  appendPlain(m, text);
  cut(m);
  keepEndDrawn(m);
  joinSoon(false);
  if (m.follow) followEnd(m);
}

/** What the pane holds and where the user left its view: what a page rebuilt in another language takes over. */
export interface OutputTaken {
  nodes: Node[];
  scrollTop: number;
  /** The view stayed at the end as output came. */
  follow: boolean;
}

/** Takes the pane's elements and its view out of the page (null when it shows the idle message). */
export function takeOutput(): OutputTaken | null {
  if (state.outputIdle) return null;
  const out = pane();
  return { nodes: Array.from(out.childNodes), scrollTop: out.scrollTop, follow: current?.out === out ? current.follow : true };
}

/**
 * Puts output elements of an earlier page into the pane (the page was rebuilt in another language),
 * with the view where it was: at the end while it followed the end, else at the same place. Moved
 * into another element, each scrolled block starts at its beginning again: the quoted lines of
 * reports scroll back to their carets.
 */
export function restoreOutput(taken: OutputTaken): void {
  const out = pane();
  out.replaceChildren(...taken.nodes);
  state.outputIdle = false;
  current = null;
  const m = model();
  m.follow = taken.follow;
  keepEndDrawn(m);
  joinSoon(true);
  for (const quote of out.querySelectorAll<HTMLElement>(".out-error-quote")) showCarets(quote);
  if (m.follow) {
    out.scrollTop = out.scrollHeight;
    followEnd(m);
  } else {
    out.scrollTop = taken.scrollTop;
  }
}

/** Empties the pane (it no longer shows the idle message). */
export function clearOutput(): void {
  pane().replaceChildren();
  state.outputIdle = false;
  current = null;
  drawnAtEnd = [];
  forgetRows();
}

/** The play icon and the idle text, centred. */
export function showIdle(): void {
  pane().replaceChildren(el("div", { className: "output-idle" }, icon("play"), el("span", { textContent: t().idle })));
  state.outputIdle = true;
  current = null;
  drawnAtEnd = [];
  forgetRows();
}

/** In a rendered report: the program's line after its number and "|", and the line of carets under it. */
const QUOTED_LINE = /^ *\d+ \| .*\n *\^+(?:\n|$)/m;

/**
 * The text of a report, with the quoted line of the program and its caret line in a block of their
 * own that never wraps (a long line scrolls sideways, both lines together): wrapped, the carets would
 * stand under another part of the line. The rest wraps as the pane does.
 */
function reportBody(text: string): { body: HTMLElement; quote: HTMLElement | null } {
  const body = el("pre", { className: "out-error-body" });
  const found = QUOTED_LINE.exec(text);
  if (!found) {
    body.append(...marked(text));
    return { body, quote: null };
  }
  // The quoted line stays one text, its carets under the columns of its characters: a control that
  // turns the direction is a mark of one column there too.
  const quote = el("span", { className: "out-error-quote", textContent: plainMarked(found[0]) });
  body.append(...marked(text.slice(0, found.index)), quote, ...marked(text.slice(found.index + found[0].length)));
  return { body, quote };
}

/** Scrolls a quoted line wider than its block as little as brings its carets into view (with a little room after them). */
function showCarets(quote: HTMLElement): void {
  if (quote.scrollWidth <= quote.clientWidth) return;
  const text = quote.firstChild as Text;
  const carets = /\^+/.exec(text.data.slice(text.data.indexOf("\n")))!;
  const start = text.data.indexOf("\n") + carets.index;
  const range = document.createRange();
  range.setStart(text, start);
  range.setEnd(text, start + carets[0].length);
  const box = range.getBoundingClientRect();
  const end = box.right - quote.getBoundingClientRect().left + quote.scrollLeft;
  quote.scrollLeft = Math.max(0, end + 2 * box.height - quote.clientWidth);
}

let caretKeeper: ResizeObserver | null = null;

/**
 * Keeps the carets of a quoted line in view: now, and again whenever the line's block changes its size
 * (a step of the text size, a pane made wider or narrower), which lays the line out anew and leaves
 * it scrolled elsewhere. A block taken out of the page is let go.
 */
function keepCaretsInView(quote: HTMLElement): void {
  showCarets(quote);
  if (typeof ResizeObserver === "undefined") return;
  caretKeeper ??= new ResizeObserver((entries) => {
    for (const entry of entries) {
      const target = entry.target as HTMLElement;
      if (target.isConnected) showCarets(target);
      else caretKeeper?.unobserve(target);
    }
  });
  caretKeeper.observe(quote);
}

/** The report of a failed run: its rendered text (its message when that is empty). */
export function appendErrorBlock(d: Diagnostic): void {
  const head = el("div", { className: "out-error-head" }, icon("alert"));
  const { body, quote } = reportBody(d.rendered || d.message);
  const block = el("div", { className: "out-error" }, head, body);
  linkToProblem(block, d);
  add(block, "always");
  if (quote) keepCaretsInView(quote);
}

/** The warnings found before a run: a head with their count, the first few, and how many more. */
export function appendNotes(list: Diagnostic[]): void {
  const texts = t();
  const block = el("div", { className: "out-notes" }, el("div", { className: "out-notes-head", textContent: texts.preRunWarnings(list.length) }));
  for (const d of list.slice(0, NOTES_SHOWN)) {
    const note = el("div", { className: "out-note", title: plainMarked(d.rendered || d.message) }, ...marked(texts.lineNote(d.line, d.message)));
    linkToProblem(note, d);
    block.append(note);
  }
  if (list.length > NOTES_SHOWN) block.append(el("div", { className: "out-note is-more", textContent: texts.preRunMore(list.length - NOTES_SHOWN) }));
  add(block, "follow");
}

/** True when a check answer holds warnings only (and at least one). */
export function onlyWarnings(list: Diagnostic[]): boolean {
  return list.length > 0 && list.every(isWarning);
}

const STATUS_TEXT: Record<RunStatus, () => string> = {
  idle: () => "",
  running: () => t().running,
  input: () => t().waitingInput,
  done: () => t().done,
  stopped: () => t().stopped,
  failed: () => t().failed,
  // The check found a mistake and nothing ran: not "something went wrong", but what to do.
  mistake: () => t().diagError,
  refused: () => t().buildFailed,
};

export function setRunStatus(status: RunStatus): void {
  const node = byId("run-status");
  node.className = `run-status is-${status}`;
  node.textContent = STATUS_TEXT[status]();
}
