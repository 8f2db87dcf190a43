// What the page says about the file a document stands for and the unsaved work kept for it: changes
// another program made to the file, and the drafts that ended windows left (texts.ts holds the rest).

/** English counts: "1 more program", "2 more programs". */
const programs = (n: number) => `${n} more program${n === 1 ? "" : "s"}`;

export interface FileTexts {
  /** The question about a change made outside to a file whose document has unsaved changes. */
  outsideTitle: string;
  outsideChanged(name: string): string;
  reloadFile: string;
  overwriteFile: string;
  /** Said when the unedited document was read again after a change made outside. */
  fileReloaded(name: string): string;
  /** Said when the user chose to read the file again: their changes went, and how to get them back. */
  reloadedDropped(name: string): string;
  /** Said when the file is no longer there. */
  fileGone(name: string): string;
  /** The question when a file is opened for which an ended window left unsaved changes. */
  keptDraftTitle: string;
  keptDraftFound(name: string): string;
  restoreDraft: string;
  dropDraft: string;
  later: string;
  /** Said when the kept work was chosen but the user had typed on in the file meanwhile: it stays kept. */
  keptDraftStays(name: string): string;
  /** Said at a start when unsaved work of other documents stays kept. */
  draftsKept(n: number): string;
  /** The Open menu's heading above that work. */
  keptDrafts: string;
  /** Said (once) when the window's document cannot be kept as its draft. */
  draftNotKept: string;
  /** The tooltip of a control character in the editor (a carriage return alone, shown as a mark). */
  controlCharacter: string;
  /**
   * A file that could not be saved or read, with the reason (the system's, as `vexlor run` gives it,
   * or one of the window's own: see shellReason), in the words `vexlor run` reports the same failure with.
   */
  saveFailedWhy(path: string, reason: string): string;
  readFailedWhy(path: string, reason: string): string;
  /** The window's own reasons of a failure (shell.ts, file.read and file.write), by their English text. */
  shellReasons: Readonly<Record<string, string>>;
}

/**
 * The reasons the window gives of its own when it refuses a file, as it words them (text_files.h): the
 * system words the others.
 */
export const SHELL_REASONS = {
  notRegularFile: "not a regular file",
  tooLarge: "the file is larger than 64 MiB",
  nulInPath: "the path holds the character NUL (U+0000), which no file name can hold",
} as const;

export const JA_FILE_TEXTS: FileTexts = {
  outsideTitle: "ほかのプログラムでの変更",
  outsideChanged: (name) =>
    `「${name}」は、ほかのプログラムで変更されました。ここでの変更は、まだ保存していません。どうしますか？`,
  reloadFile: "ファイルを読み直す（ここでの変更はやめる）",
  overwriteFile: "ここでの変更で上書き保存",
  fileReloaded: (name) => `「${name}」がほかのプログラムで変更されたので、読み直しました`,
  reloadedDropped: (name) => `「${name}」を読み直しました。ここでの変更は、Ctrl+Z で元にもどせます`,
  fileGone: (name) => `「${name}」が見つかりません。ほかのプログラムで削除されたか、移動されたようです。保存すると、もう一度作ります`,
  keptDraftTitle: "保存していない変更",
  keptDraftFound: (name) =>
    `「${name}」には、保存しないまま残った変更があります（Vexlor Studio が途中で終わったときのものです）。その変更を表示しますか？`,
  restoreDraft: "変更を表示する",
  dropDraft: "変更をやめて、ファイルのまま開く",
  later: "あとで",
  keptDraftStays: (name) => `「${name}」で入力が続いたので、残っていた変更は表示していません。「開く」の ▾ から開けます`,
  draftsKept: (n) => `保存していない変更が、ほかに ${n} 件残っています。「開く」の ▾ から開けます`,
  keptDrafts: "保存していない変更",
  draftNotKept: "このプログラムの変更を、下書きとして残せませんでした。ファイルに保存してください",
  controlCharacter: "制御文字",
  saveFailedWhy: (path, reason) => `「${path}」を保存することができませんでした。（${reason}）`,
  readFailedWhy: (path, reason) => `「${path}」を読むことができませんでした。（${reason}）`,
  shellReasons: {
    [SHELL_REASONS.notRegularFile]: "ふつうのファイルではありません",
    [SHELL_REASONS.tooLarge]: "ファイルが 64 MiB より大きいです",
    [SHELL_REASONS.nulInPath]: "ファイルの場所に NUL（U+0000）という文字があります。この文字は、ファイルの名前に使えません",
  },
};

export const EN_FILE_TEXTS: FileTexts = {
  outsideTitle: "Changed by another program",
  outsideChanged: (name) => `"${name}" was changed by another program, and your changes here are not saved yet. What do you want to do?`,
  reloadFile: "Reload the file (drop my changes)",
  overwriteFile: "Save mine over it",
  fileReloaded: (name) => `"${name}" was changed by another program, so it was reloaded`,
  reloadedDropped: (name) => `Reloaded "${name}" and dropped your changes here: Ctrl+Z brings them back`,
  fileGone: (name) => `"${name}" is gone: another program deleted or moved it. Saving writes it again`,
  keptDraftTitle: "Unsaved changes",
  keptDraftFound: (name) => `"${name}" has changes that were never saved (Vexlor Studio ended before they were). Show them?`,
  restoreDraft: "Show my changes",
  dropDraft: "Drop them and open the file",
  later: "Later",
  keptDraftStays: (name) => `You typed on in "${name}", so the changes kept for it are not shown: open them from ▾ beside Open`,
  draftsKept: (n) => `Unsaved changes of ${programs(n)} are kept: open them from ▾ beside Open`,
  keptDrafts: "Unsaved changes",
  draftNotKept: "The changes to this program could not be kept as a draft: save it to a file",
  controlCharacter: "Control character",
  saveFailedWhy: (path, reason) => `Could not save "${path}". (${reason})`,
  readFailedWhy: (path, reason) => `Could not read "${path}". (${reason})`,
  shellReasons: {
    [SHELL_REASONS.notRegularFile]: "It is not a regular file",
    [SHELL_REASONS.tooLarge]: "The file is larger than 64 MiB",
    [SHELL_REASONS.nulInPath]: "The path holds the character NUL (U+0000), which no file name can hold",
  },
};
