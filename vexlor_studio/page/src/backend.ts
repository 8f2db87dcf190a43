// The one back-end object the page talks to. Two implementations offer the same operations: the
// desktop bridge (bridge.ts), which turns each into a command of the studio's back end, and the
// offline back end (offline/backend.ts), which runs a small subset of the language in the page.

/** Language of the page's texts; also the `lang` of every call that produces text for the user. */
export type UiLang = "ja" | "en";

/** One reported problem, exactly as the back end writes it (check answers and a run's error). */
export interface Diagnostic {
  code: string;
  severity: string; // "Error" or "Warning"
  line: number; // from 1; 0 when the problem has no line
  col_start: number; // first column, counted in characters from 1
  col_end: number; // column after the last character
  message: string;
  hint: string | null;
  suggestion: string | null;
  rendered: string;
}

/** One builtin with its names and descriptions in both languages. */
export interface BuiltinInfo {
  ja: string[];
  en: string[];
  doc_ja: string;
  doc_en: string;
  example_ja: string;
  example_en: string;
}

/** What a finished run reports. `error` is present only when the run failed. */
export interface RunEnd {
  ok: boolean;
  stopped: boolean;
  error?: Diagnostic;
}

/** Called for the events of the run they were given with, in the order the events arrived. */
export interface RunHandlers {
  output(text: string): void;
  clear(): void;
  inputRequest(prompt: string): void;
  finished(end: RunEnd): void;
}

/**
 * A translated program, the lines (from 1) it left as written because they could not be translated, and
 * the lines where its blocks do not match up (every line then keeps its indentation as written).
 */
export interface Translation {
  text: string;
  untranslated: number[];
  unmatched: number[];
}

/**
 * A formatted program, the lines (from 1) that do not read, and the lines where its blocks do not match
 * up; with either, every line keeps its indentation as written.
 */
export interface Formatting {
  text: string;
  unreadable: number[];
  unmatched: number[];
}

/** A built executable: where it is, its size in bytes, "native" or "embedded", and a note or null. */
export interface BuiltExe {
  path: string;
  size: number;
  method: string;
  note: string | null;
}

/**
 * Every operation is asynchronous; a failure rejects with an Error whose message is the back end's
 * text (see failureText).
 */
export interface Backend {
  /** "mock" for the offline back end, "desktop" for the bridge. The page only ever tests for "mock". */
  readonly kind: string;
  check(source: string, lang: UiLang): Promise<Diagnostic[]>;
  /** Resolves when the run has started; its events then reach `handlers`. */
  run(source: string, path: string | null, lang: UiLang, handlers: RunHandlers): Promise<void>;
  sendInput(text: string): Promise<void>;
  stop(): Promise<void>;
  translate(source: string, to: UiLang): Promise<Translation>;
  format(source: string): Promise<Formatting>;
  builtins(): Promise<BuiltinInfo[]>;
  keywords(): Promise<string[]>;
  buildExe(source: string, outPath: string, lang: UiLang): Promise<BuiltExe>;
  showInFolder(path: string): Promise<void>;
}

/** The text of a failure, whatever shape the rejection took (an Error, a plain text, anything else). */
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  if (failure && typeof failure === "object" && typeof (failure as { message?: unknown }).message === "string") {
    return (failure as { message: string }).message;
  }
  return String(failure);
}

/** True when the diagnostic's severity is a warning (any letter case); everything else is an error. */
export function isWarning(d: Pick<Diagnostic, "severity">): boolean {
  return typeof d.severity === "string" && d.severity.toLowerCase() === "warning";
}
