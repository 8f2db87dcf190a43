// Completion of the program's own names and commands, the builtins and the keywords.

import {
  acceptCompletion,
  autocompletion,
  closeCompletion,
  completionKeymap,
  selectedCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
  type CompletionSource,
} from "@codemirror/autocomplete";
import { Prec } from "@codemirror/state";
import { keymap, type Command, type KeyBinding } from "@codemirror/view";
import type { BuiltinInfo } from "../backend.js";
import type { CompositionTracker } from "./composition.js";

const WORD = /[\p{L}\p{N}_]+$/u;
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

/** The options for the word before the cursor, each label once (the first source wins). */
export function completionOptions(
  lines: string[],
  cursorLine: number, // index into `lines`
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
  lines.forEach((text, i) => {
    const m = ASSIGNMENT.exec(text);
    if (m && i !== cursorLine) offer({ label: m[1]!, detail: ja ? "名前" : "name", boost: 2 });
  });
  for (const text of lines) {
    const m = DEFINITION.exec(text);
    if (m) offer({ label: m[1]!, detail: ja ? "やること" : "function", boost: 2 });
  }
  for (const b of words.builtins()) {
    for (const name of b.ja) offer({ label: name, detail: b.en[0] ?? "", info: infoFor(b) });
    for (const name of b.en) offer({ label: name, detail: b.ja[0] ?? "", info: infoFor(b) });
  }
  for (const k of words.keywords()) offer({ label: k, boost: -1 });
  return options;
}

/** The completion source: nothing for an empty word unless asked for explicitly. */
export function completionSource(words: CompletionWords): CompletionSource {
  return (context: CompletionContext): CompletionResult | null => {
    const before = context.matchBefore(WORD);
    if (!before && !context.explicit) return null;
    const doc = context.state.doc;
    const lines = doc.toString().split("\n");
    const cursorLine = doc.lineAt(context.pos).number - 1;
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
      options: completionOptions(lines, cursorLine, words, infoFor),
      validFor: WORD_ONLY,
    };
  };
}

/** Enter accepts a completion only when the key is not the input method's. */
export function acceptUnlessComposing(composition: CompositionTracker, accept: Command = acceptCompletion): Command {
  return (view) => (composition.keyBelongsToInputMethod() ? false : accept(view));
}

/**
 * Enter on a word already typed in full leaves the list, which has nothing to add, and starts a new
 * line as it would without the list ("end" then Enter must not depend on whether the list was quick).
 */
const acceptUnlessTyped: Command = (view) => {
  const chosen = selectedCompletion(view.state);
  const head = view.state.selection.main.head;
  const typed = WORD.exec(view.state.sliceDoc(view.state.doc.lineAt(head).from, head))?.[0];
  if (chosen && typed === chosen.label) {
    closeCompletion(view);
    return false;
  }
  return acceptCompletion(view);
};

/** Completion with one source, no icons, and its keys; Enter belongs to the input method while it composes. */
export function vexlorCompletion(words: CompletionWords, composition: CompositionTracker) {
  const keys: KeyBinding[] = completionKeymap.map((binding) =>
    binding.key === "Enter" ? { ...binding, run: acceptUnlessComposing(composition, acceptUnlessTyped) } : binding,
  );
  return [
    autocompletion({ override: [completionSource(words)], icons: false, defaultKeymap: false }),
    Prec.highest(keymap.of(keys)),
  ];
}
