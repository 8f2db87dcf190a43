// Completion of the program's own names and commands, the builtins and the keywords.

import {
  acceptCompletion,
  autocompletion,
  closeCompletion,
  completionKeymap,
  completionStatus,
  currentCompletions,
  selectedCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
  type CompletionSource,
} from "@codemirror/autocomplete";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { Prec, Text, type EditorState } from "@codemirror/state";
import { keymap, ViewPlugin, type Command, type EditorView, type KeyBinding } from "@codemirror/view";
import type { BuiltinInfo } from "../backend.js";
import { ENTER_AFTER_COMPOSITION_MS, type CompositionTracker } from "./composition.js";
import { lineTally } from "./lineTally.js";

const WORD = /[\p{L}\p{N}_]+$/u;
// A number, or a word that only a number can begin (1つずつ): nothing to complete.
const DIGIT_FIRST = /^\p{N}/u;
const WORD_ONLY = /^[\p{L}\p{N}_]*$/u;
// A line that assigns a name: the name first (after spaces, tabs or U+3000), then one = or ＝.
const ASSIGNMENT = /^[ \t\u3000]*([\p{L}_][\p{L}\p{N}_]*)[ \t\u3000]*[=＝](?![=＝])/u;
// A line that defines a command: the defining word, white space, the command's name.
const DEFINITION = /^[ \t\u3000]*(?:やること|to|function|def)\s+([\p{L}_][\p{L}\p{N}_]*)/iu;

export interface CompletionWords {
  builtins(): BuiltinInfo[];
  keywords(): string[];
  isJapanese(): boolean;
}

/** The name a line assigns, and the command a line defines. */
const assignedOn = (text: string) => {
  const m = ASSIGNMENT.exec(text);
  return m ? [m[1]!] : [];
};
const definedOn = (text: string) => {
  const m = DEFINITION.exec(text);
  return m ? [m[1]!] : [];
};
/** The names a program assigns and the commands it defines, kept up to date as it is edited. */
const assignedNames = lineTally(assignedOn);
const definedCommands = lineTally(definedOn);

/** The program's own names for completion: the counts of the lines that assign each, and the commands it defines. */
export interface ProgramNames {
  assigned: ReadonlyMap<string, number>;
  defined: ReadonlySet<string>;
}

/** The program's own names of a document, line by line (what the editor keeps up to date as it goes). */
export function programNames(lines: Iterable<string>): ProgramNames {
  const doc = Text.of([...lines]);
  return { assigned: assignedNames.ofDoc(doc).counts, defined: definedCommands.ofDoc(doc).words };
}

/**
 * The options for the word before the cursor, each label once (the first source wins). A name that
 * only the cursor's line assigns is the one being written there, and is not offered.
 */
export function completionOptions(
  names: ProgramNames,
  cursorLine: string, // its text
  words: CompletionWords,
  infoFor: (b: BuiltinInfo) => Completion["info"],
): Completion[] {
  const ja = words.isJapanese();
  const options: Completion[] = [];
  const seen = new Set<string>();
  const offer = (c: Completion) => {
    if (c.label === "" || seen.has(c.label)) return;
    seen.add(c.label);
    options.push(c);
  };
  const writing = assignedOn(cursorLine)[0];
  for (const [name, lines] of names.assigned) {
    if (name !== writing || lines > 1) offer({ label: name, detail: ja ? "名前" : "name", boost: 2 });
  }
  for (const name of names.defined) offer({ label: name, detail: ja ? "やること" : "function", boost: 2 });
  for (const b of words.builtins()) {
    for (const name of b.ja) offer({ label: name, detail: b.en[0] ?? "", info: infoFor(b) });
    for (const name of b.en) offer({ label: name, detail: b.ja[0] ?? "", info: infoFor(b) });
  }
  for (const k of words.keywords()) offer({ label: k, boost: -1 });
  return options;
}

// How long the syntax tree may take to reach the cursor before completion goes without it.
const PARSE_BUDGET_MS = 50;

// The marks that end a text.
const CLOSING_MARKS = new Set(['"', "'", "」", "\u201d"]);

/**
 * Whether the word from `from` to the cursor `pos` is written inside a text or a comment (an embedded
 * {expression} is code). Without a word (`from` = `pos`), whether the cursor stands inside one.
 */
function inTextOrComment(state: EditorState, from: number, pos: number): boolean {
  const tree = ensureSyntaxTree(state, pos, PARSE_BUDGET_MS) ?? syntaxTree(state);
  if (from < pos) {
    const name = tree.resolveInner(from, 1).name;
    return name === "string" || name === "comment";
  }
  const node = tree.resolveInner(pos, -1);
  if (node.name === "comment") return true;
  if (node.name !== "string") return false;
  if (pos < node.to) return true;
  // At the end of a piece of text: inside, unless the piece ends with the text's closing mark (a
  // piece of one mark closes the text only after an embedded expression; alone, it opens one).
  const piece = state.sliceDoc(node.from, node.to);
  const closed = CLOSING_MARKS.has(piece.slice(-1)) && (piece.length > 1 || node.prevSibling?.name === "string.special");
  return !closed;
}

/**
 * The completion source: nothing for an empty word unless asked for explicitly, nothing for a word
 * that starts with a digit, nothing inside a text or a comment.
 */
export function completionSource(words: CompletionWords): CompletionSource {
  return (context: CompletionContext): CompletionResult | null => {
    const before = context.matchBefore(WORD);
    if (!before && !context.explicit) return null;
    if (before && DIGIT_FIRST.test(before.text)) return null;
    if (inTextOrComment(context.state, before ? before.from : context.pos, context.pos)) return null;
    const names = { assigned: assignedNames.of(context.state).counts, defined: definedCommands.of(context.state).words };
    const cursorLine = context.state.doc.lineAt(context.pos).text;
    const infoFor = (b: BuiltinInfo) => () => {
      const ja = words.isJapanese();
      const box = document.createElement("div");
      const text = document.createElement("div");
      text.textContent = ja ? b.doc_ja : b.doc_en;
      box.append(text);
      const example = ja ? b.example_ja : b.example_en;
      if (example) {
        const code = document.createElement("pre");
        code.className = "completion-example";
        code.textContent = example;
        box.append(code);
      }
      return box;
    };
    return {
      from: before ? before.from : context.pos,
      options: completionOptions(names, cursorLine, words, infoFor),
      validFor: WORD_ONLY,
    };
  };
}

/** Enter accepts a completion only when the key is not the input method's. */
export function acceptUnlessComposing(composition: CompositionTracker, accept: Command = acceptCompletion): Command {
  return (view) => (composition.keyBelongsToInputMethod() ? false : accept(view));
}

/**
 * Enter takes only an option the user chose in the list (the list opens with none chosen; the arrow
 * keys choose). Otherwise, and on a chosen word already typed in full, the list closes and Enter
 * starts a new line as it would without the list: finishing a line and pressing Enter never changes
 * what was typed, however long the list was open.
 */
const acceptChosen: Command = (view) => {
  const chosen = selectedCompletion(view.state);
  const head = view.state.selection.main.head;
  const typed = WORD.exec(view.state.sliceDoc(view.state.doc.lineAt(head).from, head))?.[0];
  if (!chosen || typed === chosen.label) {
    closeCompletion(view);
    return false;
  }
  return acceptCompletion(view);
};

/** How long after the list opens keys begin to reach it, so that a key pressed before the list was seen goes to the text. */
export const COMPLETION_INTERACTION_DELAY_MS = 75;

/**
 * Where completion stands, shown as the attribute data-completion of the editor: an input method
 * would take an Enter pressed now ("composing"), a query is due ("pending"), the list shows but keys
 * do not reach it yet ("opening"), the list takes keys ("open"), or no list shows ("closed").
 */
export type CompletionShown = "composing" | "pending" | "opening" | "open" | "closed";

/** Keeps the attribute data-completion of the editor up to date. */
function showCompletionState(composition: CompositionTracker) {
  return ViewPlugin.fromClass(
    class {
      private listed = false;
      private openedAt = 0;
      private timer: ReturnType<typeof setTimeout> | undefined;
      private readonly stopListening: () => void;

      constructor(private readonly view: EditorView) {
        // The input method lets go of Enter a moment after its composition ends.
        this.stopListening = composition.onEnd(() => this.show());
        this.show();
      }

      update(): void {
        this.show();
      }

      private show(): void {
        const state = this.view.state;
        clearTimeout(this.timer);
        let shown: CompletionShown;
        // When to look again: a state that ends by itself.
        let again = Infinity;
        if (completionStatus(state) === "pending") {
          // A list still shown while it is queried again keeps the time it opened.
          shown = "pending";
        } else {
          const listed = currentCompletions(state).length > 0;
          if (listed && !this.listed) this.openedAt = Date.now();
          this.listed = listed;
          const wait = this.openedAt + COMPLETION_INTERACTION_DELAY_MS - Date.now();
          shown = !listed ? "closed" : wait >= 0 ? "opening" : "open";
          if (shown === "opening") again = wait + 1;
        }
        if (composition.enterBelongsToInputMethod()) {
          shown = "composing";
          // Looked at again once that moment may have passed (it may be taken again later).
          if (!composition.composing()) again = Math.min(again, ENTER_AFTER_COMPOSITION_MS + 1);
        }
        if (again < Infinity) this.timer = setTimeout(() => this.show(), again);
        this.view.dom.setAttribute("data-completion", shown);
      }

      destroy(): void {
        clearTimeout(this.timer);
        this.stopListening();
      }
    },
  );
}

/** Completion with one source, no icons, and its keys; Enter belongs to the input method while it composes. */
export function vexlorCompletion(words: CompletionWords, composition: CompositionTracker) {
  const keys: KeyBinding[] = completionKeymap.map((binding) =>
    binding.key === "Enter" ? { ...binding, run: acceptUnlessComposing(composition, acceptChosen) } : binding,
  );
  return [
    assignedNames.field,
    definedCommands.field,
    autocompletion({
      override: [completionSource(words)],
      icons: false,
      defaultKeymap: false,
      selectOnOpen: false,
      interactionDelay: COMPLETION_INTERACTION_DELAY_MS,
    }),
    Prec.highest(keymap.of(keys)),
    showCompletionState(composition),
  ];
}
