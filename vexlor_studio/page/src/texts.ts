// The page's texts in Japanese and English, one record per language with the same keys. A text is
// looked up each time it is shown, so rebuilding the page after a language change shows the new one.

import type { UiLang } from "./backend.js";
import { EN_FILE_TEXTS, JA_FILE_TEXTS, type FileTexts } from "./fileTexts.js";

export type FixedKey =
  | "run"
  | "runTip"
  | "stop"
  | "stopTip"
  | "buildExe"
  | "buildExeTip"
  | "exeFiles"
  | "defaultExeName"
  | "building"
  | "buildDoneTitle"
  | "buildDoneBody"
  | "buildDoneNote"
  | "openFolder"
  | "close"
  | "buildFailed"
  | "new"
  | "newTip"
  | "open"
  | "openTip"
  | "recent"
  | "noRecent"
  | "save"
  | "saveTip"
  | "saveAs"
  | "samples"
  | "samplesTip"
  | "translate"
  | "translateTip"
  | "toEnglish"
  | "toJapanese"
  | "format"
  | "settings"
  | "fontSize"
  | "smaller"
  | "bigger"
  | "theme"
  | "light"
  | "dark"
  | "uiLang"
  | "help"
  | "output"
  | "clearOutput"
  | "idle"
  | "running"
  | "waitingInput"
  | "done"
  | "stopped"
  | "failed"
  | "notRewritten"
  | "rewriteOutdated"
  | "blocksUnmatched"
  | "notRead"
  | "send"
  | "inputPlaceholder"
  | "untitled"
  | "unsaved"
  | "saved"
  | "line"
  | "col"
  | "errorsNone"
  | "hint"
  | "suggestion"
  | "diagError"
  | "diagWarning"
  | "confirmDiscard"
  | "confirmTitle"
  | "saveChanges"
  | "discardChanges"
  | "cancel"
  | "folderFailed"
  | "openFailed"
  | "saveFailed"
  | "needApp"
  | "mockNotice"
  | "vxFiles"
  | "welcomeTitle"
  | "next"
  | "back"
  | "start"
  | "skip"
  | "firstProgram"
  | "pressRun"
  | "programEnded"
  | "programStopped"
  | "saveDialogTitle"
  | "problemList"
  | "dividerLabel";

export type CountKey = "errors" | "warnings" | "preRunWarnings" | "preRunMore" | "buildRefused";

/** A piece of simple markup in the welcome tour: text, a line break, bold (maybe unbroken) or code. */
export type RichPart = string | { br: true } | { bold: string; nowrap?: boolean } | { code: string };

export interface WelcomeStep {
  title: string;
  body: RichPart[];
}

/** The notice at the top of a cut output pane: whole lines not shown, and characters not shown of the first line. */
export type HiddenOutputText = (lines: number, chars: number) => string;

/** Texts put together from parts, each with its language's punctuation. */
export interface Composed {
  /** The cursor position: "4 行、1 文字目" / "Ln 4, Col 1". */
  cursorAt(line: number, column: number): string;
  /** A note about a line: "4 行：…" / "Line 4: …". */
  lineNote(line: number, text: string): string;
  /** A line named on its own: "4 行目" / "Line 4". */
  lineAt(line: number): string;
  /** A label and what it is about: "保存しました：x.vx" / "Saved: x.vx". */
  labelled(label: string, text: string): string;
  /** A file name in quotes: 「x.exe」 / "x.exe". */
  quoted(name: string): string;
  /** Items of a short list: "a、b" / "a, b". */
  joined(items: string[]): string;
  /** Sentences read one after another: "a。b" / "a. b" (a sentence keeps the full stop it has). */
  sentences(items: string[]): string;
}

/** What the page says about a file that is not UTF-8 text (saved in another encoding, such as Shift_JIS). */
export interface NotUtf8Texts {
  notUtf8Title: string;
  /** On opening it: its name and the line of its first byte that is not UTF-8. */
  notUtf8Opened(name: string, line: number): string;
  /** Before the first save over it. */
  notUtf8SaveOver(name: string): string;
  saveAsNewFile: string;
  saveAsUtf8: string;
  /** Beside the file's name while the document still stands for such a file. */
  notUtf8Badge: string;
}

export type Texts = Record<FixedKey, string> &
  Record<CountKey, (n: number) => string> &
  Composed &
  NotUtf8Texts &
  FileTexts & {
    /**
     * The welcome tour while the first program is in the editor; `welcomeStepsOwn` for any other. Each
     * as the window shows the output beside the program, and (`…Below`) in a narrow window, where the
     * output stands below it.
     */
    welcomeSteps: WelcomeStep[];
    welcomeStepsOwn: WelcomeStep[];
    welcomeStepsBelow: WelcomeStep[];
    welcomeStepsOwnBelow: WelcomeStep[];
    outputHidden: HiddenOutputText;
  };

const BR = { br: true } as const;

/** The English plural of a counted noun: "1 note", "2 notes". */
const counted = (n: number, noun: string) => `${n} ${noun}${n === 1 ? "" : "s"}`;

/** A count as the notice of a cut output pane writes it: 12,345. */
const grouped = (n: number) => n.toLocaleString("en-US");
/** The first step of the welcome tour, whatever program is in the editor. */
const JA_INTRO: WelcomeStep = {
  title: "Vexlor（ヴェクスロー）とは",
  body: ["日本語でそのまま書けるプログラミング言語です。", BR, "「こんにちは！」と表示 ― と書けば、そのとおりに動きます。", { bold: "書けば、従う。", nowrap: true }],
};

const EN_INTRO: WelcomeStep = {
  title: "What is Vexlor?",
  body: ["A programming language you can write in plain words.", BR, "Write ", { code: 'say "Hello!"' }, " and it does exactly that. ", { bold: "Write it, and it obeys.", nowrap: true }],
};

/** The second step's title; its body says where the program and the output are. */
const JA_RUN_TITLE = "▶ 実行 を押してみよう";
const EN_RUN_TITLE = "Press ▶ Run";

/** The last step, for the first program and for any other. */
const JA_CHANGE_FIRST: WelcomeStep = {
  title: "書きかえてみよう",
  body: [
    "「こんにちは！」の中を自分の名前に変えて、もう一度 ▶ を押してみましょう。",
    BR,
    "困ったら ",
    { bold: "サンプル" },
    " からお手本を開けます。間違いには波線が出て、マウスを乗せるか F8 キーを押すと直し方がわかります。",
  ],
};

const JA_CHANGE_OWN: WelcomeStep = {
  title: "書きかえてみよう",
  body: [
    "プログラムを書きかえて、もう一度 ▶ を押してみましょう。",
    BR,
    "困ったら ",
    { bold: "サンプル" },
    " からお手本を開けます。間違いには波線が出て、マウスを乗せるか F8 キーを押すと直し方がわかります。",
  ],
};

const EN_CHANGE_FIRST: WelcomeStep = {
  title: "Change it",
  body: [
    "Put your own name inside the quotes and press ▶ again.",
    BR,
    "Open ",
    { bold: "Samples" },
    " for more examples. Mistakes get a wavy underline — hover over it or press F8 to see how to fix them.",
  ],
};

const EN_CHANGE_OWN: WelcomeStep = {
  title: "Change it",
  body: [
    "Change the program and press ▶ again.",
    BR,
    "Open ",
    { bold: "Samples" },
    " for more examples. Mistakes get a wavy underline — hover over it or press F8 to see how to fix them.",
  ],
};

const ja: Texts = {
  ...JA_FILE_TEXTS,
  run: "実行",
  runTip: "プログラムを動かします（F5 または Ctrl+Enter）",
  stop: "停止",
  stopTip: "動いているプログラムを止めます（Esc または Shift+F5）",
  buildExe: "exe を作る",
  buildExeTip: "プログラムを、ダブルクリックで動くファイル（exe）にします。Vexlor が入っていないパソコンでも動きます",
  exeFiles: "ダブルクリックで動くファイル（exe）",
  defaultExeName: "プログラム",
  building: "exe を作っています…",
  buildDoneTitle: "できました！",
  buildDoneBody: "ができました。ダブルクリックすると、このプログラムが動きます。Vexlor が入っていないパソコンに渡しても動きます。",
  buildDoneNote: "ファイルを読んだり保存したりするプログラムは、exe と同じフォルダのファイルを使います。",
  openFolder: "フォルダを開く",
  close: "閉じる",
  buildFailed: "exe を作れませんでした",
  new: "新規",
  newTip: "新しいプログラムを書きはじめます（Ctrl+N）",
  open: "開く",
  openTip: "保存したプログラムを開きます（Ctrl+O）",
  recent: "最近のファイル",
  noRecent: "まだありません",
  save: "保存",
  saveTip: "プログラムを保存します（Ctrl+S）",
  saveAs: "名前をつけて保存…",
  samples: "サンプル",
  samplesTip: "お手本のプログラムを開きます",
  translate: "日⇄英 書き換え",
  translateTip: "プログラムを日本語と英語で書き換えます",
  toEnglish: "英語に書き換える",
  toJapanese: "日本語に書き換える",
  format: "字下げを整える",
  settings: "設定",
  fontSize: "文字の大きさ",
  smaller: "小さく",
  bigger: "大きく",
  theme: "明るさ",
  light: "明るい",
  dark: "暗い",
  uiLang: "画面の言葉",
  help: "使い方",
  output: "出力",
  clearOutput: "出力を消す",
  idle: "▶ 実行 を押すと、ここに結果が出ます",
  running: "動いています…",
  waitingInput: "答えを入力してください",
  done: "おわりました",
  stopped: "止めました",
  failed: "うまく動きませんでした",
  notRewritten: "書き換えられなかった行（元のままです）",
  rewriteOutdated: "書き換えているあいだにプログラムが変わったので、書き換えませんでした。もう一度選んでください",
  blocksUnmatched: "始めと終わりが合っていないブロック（字下げは元のままです）",
  notRead: "まちがいのある行（字下げは元のままです）",
  send: "送る",
  inputPlaceholder: "ここに入力して Enter",
  untitled: "名前なし",
  unsaved: "保存していません",
  saved: "保存しました",
  line: "行",
  col: "文字目",
  errorsNone: "間違いは見つかっていません",
  hint: "ヒント",
  suggestion: "もしかして",
  diagError: "エラー：直すと動きます",
  diagWarning: "注意：このままでも動きます",
  confirmDiscard: "保存していない変更があります。保存しますか？",
  confirmTitle: "確認",
  saveChanges: "保存する",
  discardChanges: "保存しない",
  cancel: "キャンセル",
  folderFailed: "フォルダを開けませんでした",
  openFailed: "ファイルを開けませんでした",
  saveFailed: "保存できませんでした",
  needApp: "この機能はアプリ版（Vexlor Studio）で使えます",
  mockNotice: "ブラウザ用の簡易版で動いています（表示・聞く・くりかえす などだけ）",
  vxFiles: "Vexlor のプログラム",
  welcomeTitle: "ようこそ、Vexlor Studio へ",
  next: "つぎへ",
  back: "もどる",
  start: "はじめる",
  skip: "とばす",
  firstProgram: "「こんにちは！」と表示\n",
  pressRun: "▶ を押してみよう",
  programEnded: "― おわり ―",
  programStopped: "― 止めました ―",
  saveDialogTitle: "名前を付けて保存",
  problemList: "間違いと注意",
  dividerLabel: "プログラムと出力の境目",
  errors: (n) => `間違いが ${n} 個あります`,
  warnings: (n) => `注意が ${n} 個あります`,
  preRunWarnings: (n) => `注意が ${n} 個あります（このまま動かします）`,
  preRunMore: (n) => `ほかに ${n} 個。左の黄色い波線にマウスを乗せるか、F8 キーを押すと説明が出ます`,
  outputHidden: (lines, chars) =>
    chars === 0
      ? `― ここより前の ${grouped(lines)} 行は表示していません ―`
      : lines === 0
        ? `― 次の行の最初の ${grouped(chars)} 文字は表示していません ―`
        : `― ここより前の ${grouped(lines)} 行と、次の行の最初の ${grouped(chars)} 文字は表示していません ―`,
  buildRefused: (n) => `プログラムに ${n} 個の間違いがあるので、exe を作るのをやめました。直してから、もう一度作ってください。`,
  cursorAt: (line, column) => `${line} 行、${column} 文字目`,
  lineNote: (line, text) => `${line} 行：${text}`,
  lineAt: (line) => `${line} 行目`,
  labelled: (label, text) => `${label}：${text}`,
  quoted: (name) => `「${name}」`,
  joined: (items) => items.join("、"),
  sentences: (items) => items.map((i) => (/[。！？]$/.test(i) ? i : `${i}。`)).join(""),
  notUtf8Title: "UTF-8 ではないファイル",
  notUtf8Opened: (name, line) =>
    `「${name}」は UTF-8 のテキストではありません（${line} 行目から、読めない文字があります）。` +
    "Shift_JIS など、ほかの文字コードで保存されたファイルのようです。読めない文字は � で表示しています。このファイルに上書き保存する前に、確認します。",
  notUtf8SaveOver: (name) =>
    `「${name}」は UTF-8 のテキストではありません。上書きすると UTF-8 で保存され、読めなかった文字（�）の元の中身は、もう元にもどせません。`,
  saveAsNewFile: "別のファイルに保存…",
  saveAsUtf8: "UTF-8 で上書き保存",
  notUtf8Badge: "UTF-8 ではありません",
  welcomeSteps: [
    JA_INTRO,
    {
      title: JA_RUN_TITLE,
      body: ["左にはもう 1 行のプログラムが入っています。", BR, "上の大きな ", { bold: "▶ 実行" }, " ボタンを押すと、右の「出力」に結果が出ます。"],
    },
    JA_CHANGE_FIRST,
  ],
  welcomeStepsOwn: [
    JA_INTRO,
    {
      title: JA_RUN_TITLE,
      body: ["左のプログラムを動かすには、上の大きな ", { bold: "▶ 実行" }, " ボタンを押します。", BR, "右の「出力」に結果が出ます。"],
    },
    JA_CHANGE_OWN,
  ],
  welcomeStepsBelow: [
    JA_INTRO,
    {
      title: JA_RUN_TITLE,
      body: ["上半分にはもう 1 行のプログラムが入っています。", BR, "上の大きな ", { bold: "▶ 実行" }, " ボタンを押すと、下半分の「出力」に結果が出ます。"],
    },
    JA_CHANGE_FIRST,
  ],
  welcomeStepsOwnBelow: [
    JA_INTRO,
    {
      title: JA_RUN_TITLE,
      body: ["上半分のプログラムを動かすには、上の大きな ", { bold: "▶ 実行" }, " ボタンを押します。", BR, "下半分の「出力」に結果が出ます。"],
    },
    JA_CHANGE_OWN,
  ],
};

const en: Texts = {
  ...EN_FILE_TEXTS,
  run: "Run",
  runTip: "Run the program (F5 or Ctrl+Enter)",
  stop: "Stop",
  stopTip: "Stop the running program (Esc or Shift+F5)",
  buildExe: "Make exe",
  buildExeTip: "Turn the program into a file (exe) that runs with a double-click, even on PCs without Vexlor",
  exeFiles: "Program you can double-click (exe)",
  defaultExeName: "program",
  building: "Making the exe…",
  buildDoneTitle: "Done!",
  buildDoneBody: "is ready. Double-click it to run this program. It also works on PCs without Vexlor.",
  buildDoneNote: "Programs that read or save files use files in the same folder as the exe.",
  openFolder: "Open folder",
  close: "Close",
  buildFailed: "Could not make the exe",
  new: "New",
  newTip: "Start a new program (Ctrl+N)",
  open: "Open",
  openTip: "Open a saved program (Ctrl+O)",
  recent: "Recent files",
  noRecent: "Nothing yet",
  save: "Save",
  saveTip: "Save the program (Ctrl+S)",
  saveAs: "Save as…",
  samples: "Samples",
  samplesTip: "Open an example program",
  translate: "Rewrite JA⇄EN",
  translateTip: "Rewrite the program in Japanese or English",
  toEnglish: "Rewrite in English",
  toJapanese: "Rewrite in Japanese",
  format: "Fix indentation",
  settings: "Settings",
  fontSize: "Text size",
  smaller: "Smaller",
  bigger: "Bigger",
  theme: "Theme",
  light: "Light",
  dark: "Dark",
  uiLang: "Language",
  help: "Help",
  output: "Output",
  clearOutput: "Clear output",
  idle: "Press ▶ Run and the result shows up here",
  running: "Running…",
  waitingInput: "Please type your answer",
  done: "Finished",
  stopped: "Stopped",
  failed: "Something went wrong",
  notRewritten: "Lines left as they were (they could not be rewritten)",
  rewriteOutdated: "The program changed while it was being rewritten, so it was left as it is. Choose it again",
  blocksUnmatched: "Blocks that do not match up (the indentation is left as it was)",
  notRead: "Lines with a mistake (the indentation is left as it was)",
  send: "Send",
  inputPlaceholder: "Type here and press Enter",
  untitled: "Untitled",
  unsaved: "Not saved",
  saved: "Saved",
  line: "Line",
  col: "Col",
  errorsNone: "No mistakes found",
  hint: "Hint",
  suggestion: "Did you mean",
  diagError: "Mistake: fix it to run",
  diagWarning: "Note: it still runs",
  confirmDiscard: "You have unsaved changes. Save them?",
  confirmTitle: "Confirm",
  saveChanges: "Save",
  discardChanges: "Don't save",
  cancel: "Cancel",
  folderFailed: "Could not open the folder",
  openFailed: "Could not open the file",
  saveFailed: "Could not save",
  needApp: "This works in the Vexlor Studio app",
  mockNotice: "Running the simple browser version (say, ask, repeat only)",
  vxFiles: "Vexlor program",
  welcomeTitle: "Welcome to Vexlor Studio",
  next: "Next",
  back: "Back",
  start: "Start",
  skip: "Skip",
  firstProgram: 'say "Hello!"\n',
  pressRun: "Press ▶",
  programEnded: "— end —",
  programStopped: "— stopped —",
  saveDialogTitle: "Save As",
  problemList: "Mistakes and notes",
  dividerLabel: "Divider between the program and the output",
  errors: (n) => counted(n, "mistake"),
  warnings: (n) => counted(n, "warning"),
  preRunWarnings: (n) => `${counted(n, "note")} (running anyway)`,
  preRunMore: (n) => `${n} more. Hover the yellow wavy lines or press F8 for details`,
  outputHidden: (lines, chars) => {
    const earlier = `${grouped(lines)} earlier line${lines === 1 ? "" : "s"}`;
    const start = `the first ${grouped(chars)} character${chars === 1 ? "" : "s"} of the next line`;
    if (chars === 0) return `— ${earlier} ${lines === 1 ? "is" : "are"} not shown —`;
    return lines === 0 ? `— ${start} ${chars === 1 ? "is" : "are"} not shown —` : `— ${earlier} and ${start} are not shown —`;
  },
  buildRefused: (n) => `Found ${counted(n, "mistake")}, so the exe was not made. Fix ${n === 1 ? "it" : "them"} and try again.`,
  cursorAt: (line, column) => `Ln ${line}, Col ${column}`,
  lineNote: (line, text) => `Line ${line}: ${text}`,
  lineAt: (line) => `Line ${line}`,
  labelled: (label, text) => `${label}: ${text}`,
  quoted: (name) => `"${name}"`,
  joined: (items) => items.join(", "),
  sentences: (items) => items.map((i) => (/[.!?]$/.test(i) ? i : `${i}.`)).join(" "),
  notUtf8Title: "Not a UTF-8 file",
  notUtf8Opened: (name, line) =>
    `"${name}" is not UTF-8 text (there are unreadable characters from line ${line} on). ` +
    "It was probably saved in another encoding, such as Shift_JIS. Unreadable characters are shown as �. You will be asked before this file is saved over.",
  notUtf8SaveOver: (name) =>
    `"${name}" is not UTF-8 text. Saving over it writes it as UTF-8, and what the unreadable characters (�) held is lost for good.`,
  saveAsNewFile: "Save as a new file…",
  saveAsUtf8: "Save over as UTF-8",
  notUtf8Badge: "Not UTF-8",
  welcomeSteps: [
    EN_INTRO,
    {
      title: EN_RUN_TITLE,
      body: ["There is already a one-line program on the left.", BR, "Press the big ", { bold: "▶ Run" }, " button and the result appears in Output."],
    },
    EN_CHANGE_FIRST,
  ],
  welcomeStepsOwn: [
    EN_INTRO,
    {
      title: EN_RUN_TITLE,
      body: ["Press the big ", { bold: "▶ Run" }, " button to run the program on the left.", BR, "The result appears in Output."],
    },
    EN_CHANGE_OWN,
  ],
  welcomeStepsBelow: [
    EN_INTRO,
    {
      title: EN_RUN_TITLE,
      body: ["There is already a one-line program in the top half.", BR, "Press the big ", { bold: "▶ Run" }, " button and the result appears in Output, in the bottom half."],
    },
    EN_CHANGE_FIRST,
  ],
  welcomeStepsOwnBelow: [
    EN_INTRO,
    {
      title: EN_RUN_TITLE,
      body: ["Press the big ", { bold: "▶ Run" }, " button to run the program in the top half.", BR, "The result appears in Output, in the bottom half."],
    },
    EN_CHANGE_OWN,
  ],
};

export const TEXTS: Readonly<Record<UiLang, Texts>> = { ja, en };

/** The text table of a language. */
export function textsFor(lang: UiLang): Texts {
  return TEXTS[lang];
}

/** The editor's placeholder, which is not part of the table. */
export function editorPlaceholder(lang: UiLang): string {
  return lang === "ja" ? "ここにプログラムを書きます　例：「こんにちは！」と表示" : 'Write your program here  e.g. say "Hello!"';
}

/** Builds simple markup as DOM nodes (text nodes only, never parsed markup). */
export function renderRich(parts: RichPart[], doc: Document): DocumentFragment {
  const out = doc.createDocumentFragment();
  for (const part of parts) {
    if (typeof part === "string") {
      out.append(doc.createTextNode(part));
    } else if ("br" in part) {
      out.append(doc.createElement("br"));
    } else if ("code" in part) {
      const code = doc.createElement("code");
      code.textContent = part.code;
      out.append(code);
    } else {
      const bold = doc.createElement("b");
      bold.textContent = part.bold;
      if (part.nowrap) {
        const span = doc.createElement("span");
        span.className = "nowrap";
        span.append(bold);
        out.append(span);
      } else {
        out.append(bold);
      }
    }
  }
  return out;
}
