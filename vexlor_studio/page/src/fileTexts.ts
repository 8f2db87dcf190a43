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
  /** Said when the file is no longer there. */
  fileGone(name: string): string;
  /** The question when a file is opened for which an ended window left unsaved changes. */
  keptDraftTitle: string;
  keptDraftFound(name: string): string;
  restoreDraft: string;
  dropDraft: string;
  later: string;
  /** Said at a start when unsaved work of other documents stays kept. */
  draftsKept(n: number): string;
  /** The Open menu's heading above that work. */
  keptDrafts: string;
  /** Said (once) when the window's document cannot be kept as its draft. */
  draftNotKept: string;
  /** The tooltip of a control character in the editor (a carriage return alone, shown as a mark). */
  controlCharacter: string;
}

export const JA_FILE_TEXTS: FileTexts = {
  outsideTitle: "ほかのプログラムでの変更",
  outsideChanged: (name) =>
    `「${name}」は、ほかのプログラムで変更されました。ここでの変更は、まだ保存していません。どうしますか？`,
  reloadFile: "ファイルを読み直す（ここでの変更はやめる）",
  overwriteFile: "ここでの変更で上書き保存",
  fileReloaded: (name) => `「${name}」がほかのプログラムで変更されたので、読み直しました`,
  fileGone: (name) => `「${name}」が見つかりません。ほかのプログラムで削除されたか、移動されたようです。保存すると、もう一度作ります`,
  keptDraftTitle: "保存していない変更",
  keptDraftFound: (name) =>
    `「${name}」には、保存しないまま残った変更があります（Vexlor Studio が途中で終わったときのものです）。その変更を表示しますか？`,
  restoreDraft: "変更を表示する",
  dropDraft: "変更をやめて、ファイルのまま開く",
  later: "あとで",
  draftsKept: (n) => `保存していない変更が、ほかに ${n} 件残っています。「開く」の ▾ から開けます`,
  keptDrafts: "保存していない変更",
  draftNotKept: "このプログラムの変更を、下書きとして残せませんでした。ファイルに保存してください",
  controlCharacter: "制御文字",
};

export const EN_FILE_TEXTS: FileTexts = {
  outsideTitle: "Changed by another program",
  outsideChanged: (name) => `"${name}" was changed by another program, and your changes here are not saved yet. What do you want to do?`,
  reloadFile: "Reload the file (drop my changes)",
  overwriteFile: "Save mine over it",
  fileReloaded: (name) => `"${name}" was changed by another program, so it was reloaded`,
  fileGone: (name) => `"${name}" is gone: another program deleted or moved it. Saving writes it again`,
  keptDraftTitle: "Unsaved changes",
  keptDraftFound: (name) => `"${name}" has changes that were never saved (Vexlor Studio ended before they were). Show them?`,
  restoreDraft: "Show my changes",
  dropDraft: "Drop them and open the file",
  later: "Later",
  draftsKept: (n) => `Unsaved changes of ${programs(n)} are kept: open them from ▾ beside Open`,
  keptDrafts: "Unsaved changes",
  draftNotKept: "The changes to this program could not be kept as a draft: save it to a file",
  controlCharacter: "Control character",
};
