// The editor's look: the highlight style of the mode's tokens and the editor theme. Every colour is a
// CSS variable of the page's theme (theme.css), so light and dark need no second editor theme.

import { HighlightStyle } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tagHighlighter, tags, type Tag } from "@lezer/highlight";

/** One style per token kind of the mode; `name` is how tests and class highlighters call it. */
export const HIGHLIGHTS: ReadonlyArray<{ name: string; tag: Tag; color: string; fontWeight?: string; fontStyle?: string }> = [
  { name: "keyword", tag: tags.keyword, color: "var(--hl-keyword)", fontWeight: "700" },
  { name: "builtin", tag: tags.standard(tags.variableName), color: "var(--hl-builtin)", fontWeight: "600" },
  { name: "interp", tag: tags.special(tags.string), color: "var(--hl-interp)", fontWeight: "600" },
  { name: "string", tag: tags.string, color: "var(--hl-string)" },
  { name: "number", tag: tags.number, color: "var(--hl-number)" },
  { name: "comment", tag: tags.comment, color: "var(--hl-comment)", fontStyle: "italic" },
  { name: "name", tag: tags.variableName, color: "var(--hl-name)" },
  { name: "operator", tag: tags.operator, color: "var(--hl-operator)" },
];

export const vexlorHighlightStyle = HighlightStyle.define(HIGHLIGHTS.map(({ name: _name, ...spec }) => spec));

/** A highlighter that gives each token the class "hl-" and its style name (for tests and tools). */
export const namedHighlighter = tagHighlighter(HIGHLIGHTS.map((h) => ({ tag: h.tag, class: `hl-${h.name}` })));

export const vexlorEditorTheme = EditorView.theme({
  "&": { height: "100%", backgroundColor: "var(--code-bg)", color: "var(--code-fg)" },
  ".cm-scroller": { fontFamily: "var(--font-code)", lineHeight: "1.7" },
  ".cm-content": { padding: "12px 0", caretColor: "var(--accent)" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--accent)", borderLeftWidth: "2px" },
  ".cm-gutters": { backgroundColor: "var(--code-gutter-bg)", color: "var(--code-gutter-fg)", border: "none" },
  ".cm-activeLine, .cm-activeLineGutter": { backgroundColor: "var(--code-active-line)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection": {
    backgroundColor: "var(--code-selection)",
  },
  ".cm-placeholder": { color: "var(--code-gutter-fg)" },
  ".cm-tooltip": {
    backgroundColor: "var(--panel)",
    color: "var(--fg)",
    border: "1px solid var(--border)",
    borderRadius: "10px",
    boxShadow: "var(--shadow)",
  },
  ".cm-tooltip.cm-tooltip-autocomplete > ul": { fontFamily: "var(--font-code)", maxHeight: "16em" },
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li": { padding: "4px 10px" },
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]": { backgroundColor: "var(--accent)", color: "var(--accent-fg)" },
  ".cm-completionDetail": { opacity: "0.75" },
  // On the chosen item the detail is read on the accent colour, where three quarters of its text colour is too faint.
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected] .cm-completionDetail": { opacity: "1" },
  ".cm-completionInfo": { padding: "8px 12px", maxWidth: "26em" },
  ".cm-lintRange-error": { backgroundImage: "var(--wavy-error)" },
  ".cm-lintRange-warning": { backgroundImage: "var(--wavy-warning)" },
  ".cm-lint-marker": { width: "0.9em", height: "0.9em" },
  ".cm-runtime-error-line": { backgroundColor: "var(--error-line)" },
  // The diagnostic box has its own coloured edge: the editor's is not drawn beside it.
  ".cm-diagnostic.cm-diagnostic-error, .cm-diagnostic.cm-diagnostic-warning": { borderLeft: "none", padding: "0" },
  // The list of problems (the status bar's count, Ctrl+Shift+M): in the window's own colours and text.
  ".cm-panels": { backgroundColor: "var(--panel-2)", color: "var(--fg)", fontFamily: "var(--font-ui)", fontSize: "15px" },
  ".cm-panels-bottom": { borderTop: "1px solid var(--border)" },
  ".cm-panel.cm-panel-lint ul": { maxHeight: "30vh" },
  // The problem chosen in the list is selected in the editor, which shows it; the editor's own mark for
  // it (amber, in the dark theme too dark under the coloured words) is not drawn as well.
  ".cm-lintRange-active": { backgroundColor: "transparent" },
  ".cm-panel.cm-panel-lint ul [aria-selected], .cm-panel.cm-panel-lint ul:focus [aria-selected]": {
    backgroundColor: "var(--accent-soft)",
    color: "var(--fg)",
    boxShadow: "inset 4px 0 var(--accent)",
  },
  ".cm-panel.cm-panel-lint ul:focus-visible": { outline: "2px solid var(--accent)", outlineOffset: "-2px" },
  ".cm-panel.cm-panel-lint .cm-diagnostic": { padding: "2px 8px 2px 12px" },
  ".cm-panel.cm-panel-lint [name=close]": { color: "var(--fg)", height: "auto", padding: "2px 8px", fontSize: "18px" },
});
