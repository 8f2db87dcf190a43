// The highlighting mode "vexlor": a stream language that colours exactly the tokens the language's
// lexer makes (lexer.ts), and indents the line after one that opens a block.
// Token names are the stream parser's own: keyword, builtin, string, string-2 (an embedded
// expression), number, comment, variable (a name), operator; particles get no style.

import { StreamLanguage, type IndentContext, type StreamParser, type StringStream } from "@codemirror/language";
import { LEXICON } from "./lexicon.js";
import { copyLineState, lexLine, makeWords, startLineState, type KeywordName, type LexToken, type LexedLine, type LineState, type Words } from "./lexer.js";

export interface ModeState {
  lex: LineState;
  /** The rest of the current line: where each piece ends (UTF-16) and its style. */
  pending: Array<{ to: number; style: string | null }>;
  /** The indentation of the opening line of every block still open, innermost last. */
  blocks: number[];
  /** The indentation of the last line with code, and whether that line opened (or went on with) a block. */
  lastIndent: number;
  lastOpens: boolean;
}

const STYLE: Record<LexToken["cls"], string | null> = {
  keyword: "keyword",
  builtin: "builtin",
  noun: "builtin",
  particle: null,
  name: "variable",
  number: "number",
  text: "string",
  operator: "operator",
};

/** Lines that open a block, by their first word, or by then as their last. */
const OPEN_FIRST = new Set<KeywordName>(["KwRepeat", "KwFor", "KwWhile", "KwForever", "KwFunction", "KwTo"]);
/**
 * Words that make a loop's opening of any other line wherever they stand, as the language reads such
 * a line: 10回くりかえす, x < 10 の間, k を リスト から ひとつずつ.
 */
const OPEN_ANYWHERE = new Set<KeywordName>(["KwRepeat", "KwWhile", "KwOneByOne", "KwTimes"]);
/** Words that go on with the block of the if above (else, elif). */
const MIDDLE = new Set<KeywordName>(["KwElse", "KwElif"]);

type LineRole = "opens" | "middle" | "closes" | "plain";

/** What a line does to the blocks, read from its tokens. */
export function lineRole(tokens: readonly LexToken[]): LineRole {
  const first = tokens[0]?.kw;
  const last = tokens[tokens.length - 1]?.kw;
  if (first === "KwEnd") return "closes";
  if (first !== undefined && MIDDLE.has(first)) return "middle";
  if (first !== undefined && OPEN_FIRST.has(first)) return "opens";
  if (first === "KwIf") {
    // もし x なら 「a」と表示: a statement after the condition makes a one-line if, which opens nothing.
    const then = tokens.findIndex((t) => t.kw === "KwThen");
    return then < 0 || then === tokens.length - 1 ? "opens" : "plain";
  }
  if (last === "KwThen") return "opens";
  if (tokens.some((t) => t.kw !== undefined && OPEN_ANYWHERE.has(t.kw))) return "opens";
  return "plain";
}

/** The words that end a block or go on with one, as typed at the start of a line: typing one re-indents it. */
export function dedentPattern(): RegExp {
  const closers = [...LEXICON.jaKeywords, ...LEXICON.enKeywords].filter(([, kw]) => kw === "KwEnd" || MIDDLE.has(kw)).map(([w]) => w);
  const escaped = closers.sort((a, b) => b.length - a.length).map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"));
  return new RegExp(`^\\s*(?:${escaped.join("|")}|\\})$`, "i");
}

/** UTF-16 offsets of the characters of a line, and of its end. */
function offsets(line: string): number[] {
  const out = [0];
  for (const ch of line) out.push(out[out.length - 1]! + ch.length);
  return out;
}

/** The line cut into styled pieces that cover it from start to end. */
function pieces(line: string, lexed: LexedLine): ModeState["pending"] {
  const at = offsets(line);
  const out: ModeState["pending"] = [];
  let pos = 0;
  const add = (from: number, to: number, style: string | null) => {
    if (from > pos) out.push({ to: from, style: null });
    if (to > from) out.push({ to, style });
    pos = Math.max(pos, to);
  };
  for (const t of lexed.tokens) {
    if (t.cls === "text" && t.embedded && t.embedded.length > 0) {
      let from = t.from;
      for (const [a, b] of t.embedded) {
        add(at[from]!, at[a]!, "string");
        add(at[a]!, at[b]!, "string-2");
        from = b;
      }
      add(at[from]!, at[t.to]!, "string");
    } else {
      add(at[t.from]!, at[t.to]!, STYLE[t.cls]);
    }
  }
  if (lexed.comment !== null) add(at[lexed.comment]!, line.length, "comment");
  if (pos < line.length) out.push({ to: line.length, style: null });
  return out;
}

function readLine(words: Words, stream: StringStream, state: ModeState): void {
  const lexed = lexLine(words, state.lex, stream.string);
  state.pending = pieces(stream.string, lexed);
  if (lexed.tokens.length === 0) return;
  const indent = stream.indentation();
  const role = lineRole(lexed.tokens);
  if (role === "closes") state.blocks.pop();
  if (role === "opens") state.blocks.push(indent);
  state.lastIndent = indent;
  state.lastOpens = role === "opens" || role === "middle";
}

export function vexlorStreamParser(words: Words): StreamParser<ModeState> {
  return {
    name: "vexlor",
    startState: () => ({ lex: startLineState(), pending: [], blocks: [], lastIndent: 0, lastOpens: false }),
    copyState: (s) => ({ ...s, lex: copyLineState(s.lex), pending: [...s.pending], blocks: [...s.blocks] }),
    languageData: { commentTokens: { line: "#" }, indentOnInput: dedentPattern() },
    token(stream, state) {
      if (stream.sol()) readLine(words, stream, state);
      const next = state.pending.shift();
      if (!next || next.to <= stream.pos) {
        stream.skipToEnd();
        return null;
      }
      stream.pos = next.to;
      return next.style;
    },
    blankLine(state) {
      lexLine(words, state.lex, "");
    },
    indent(state, textAfter, cx: IndentContext) {
      const first = lexLine(words, copyLineState(state.lex), textAfter).tokens;
      const role = lineRole(first);
      if (role === "closes" || role === "middle") return state.blocks[state.blocks.length - 1] ?? Math.max(0, state.lastIndent - cx.unit);
      return state.lastIndent + (state.lastOpens ? cx.unit : 0);
    },
  };
}

/** The language for the editor, for a program that defines these names. */
export function vexlorLanguage(userNames: ReadonlySet<string>): StreamLanguage<ModeState> {
  return StreamLanguage.define(vexlorStreamParser(makeWords(userNames)));
}
