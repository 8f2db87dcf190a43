// The window's layout: tool bar, work area (code pane, divider, output pane), status bar, toast and
// overlay, written into the page's one element "app". The flows find the elements by these ids.

import type { UiLang } from "../backend.js";
import { icon } from "../icons.js";
import { SPLIT_MAX, SPLIT_MIN, type Theme } from "../settings.js";
import { t } from "../state.js";
import { button, el } from "./dom.js";
import { bindMenu, itemText, menuBox, menuItem } from "./menus.js";

/** What the tool bar, the panes and the menus do; the page supplies it. */
export interface PageActions {
  run(): void;
  stop(): void;
  buildExe(): void;
  newDoc(): void;
  open(): void;
  save(): void;
  saveAs(): void;
  fillRecent(menu: HTMLElement): void;
  fillSamples(menu: HTMLElement): void;
  translate(to: UiLang): void;
  format(): void;
  fontStep(delta: number): void;
  setTheme(theme: Theme): void;
  /** `byPointer`: chosen with the mouse (the settings menu then stays open). */
  setLang(lang: UiLang, byPointer: boolean): void;
  help(): void;
  clearOutput(): void;
  submitInput(): void;
  startSplitDrag(event: PointerEvent): void;
  /** A key on the divider: the arrow keys, Page Up/Down, Home and End move it. True when the key was one of them. */
  splitKey(key: string): boolean;
  /** The status bar's count of problems: the list of problems. */
  showProblems(): void;
}

/** The names of the UI languages, each in its own language. */
const LANGUAGE_NAMES: ReadonlyArray<[UiLang, string]> = [
  ["ja", "日本語"],
  ["en", "English"],
];

const separator = () => el("span", { className: "tb-sep", role: "separator" });


function toolbar(a: PageActions): HTMLElement {
  const texts = t();
  const brand = el("div", { className: "brand" }, el("span", { className: "brand-mark", textContent: "V" }), el("span", { className: "brand-name", textContent: "Vexlor Studio" }));

  const runGroup = el(
    "div",
    { className: "tb-group" },
    button({ id: "btn-run", className: "btn-run", title: texts.runTip }, "play", texts.run, () => a.run()),
    button({ id: "btn-stop", className: "btn-stop", title: texts.stopTip, disabled: true }, "stop", texts.stop, () => a.stop()),
    button({ id: "btn-build", title: texts.buildExeTip }, "box", texts.buildExe, () => a.buildExe()),
  );

  const openMenuButton = button({ id: "btn-open-menu", className: "btn-caret", title: texts.recent }, "chevron", null);
  const open = el(
    "div",
    { className: "menu-anchor split-button" },
    button({ id: "btn-open", className: "hide-narrow", title: texts.openTip }, "folder", texts.open, () => a.open()),
    openMenuButton,
    menuBox("menu-recent", texts.recent),
  );
  bindMenu(openMenuButton, "menu-recent", (m) => a.fillRecent(m));

  const saveButton = button({ id: "btn-save", className: "hide-narrow", title: texts.saveTip }, "save", texts.save, () => a.save());
  saveButton.append(el("span", { id: "dirty-dot", className: "dirty-dot", hidden: true }));
  const saveMenuButton = button({ id: "btn-save-menu", className: "btn-caret", title: texts.saveAs }, "chevron", null);
  const save = el(
    "div",
    { className: "menu-anchor split-button" },
    saveButton,
    saveMenuButton,
    menuBox("menu-save", texts.saveAs, menuItem({ id: "save-as" }, [itemText(texts.saveAs), el("kbd", { className: "key-hint", textContent: "Ctrl+Shift+S" })], () => a.saveAs())),
  );
  bindMenu(saveMenuButton, "menu-save");

  const samplesButton = button({ id: "btn-samples", title: texts.samplesTip }, "book", texts.samples);
  samplesButton.append(icon("chevron"));
  bindMenu(samplesButton, "menu-samples", (m) => a.fillSamples(m));

  const translateButton = button({ id: "btn-translate", title: texts.translateTip }, "translate", texts.translate);
  translateButton.append(icon("chevron"));
  bindMenu(translateButton, "menu-translate");
  const translateMenu = menuBox(
    "menu-translate",
    texts.translate,
    menuItem({ id: "to-en" }, [icon("translate"), itemText(texts.toEnglish)], () => a.translate("en")),
    menuItem({ id: "to-ja" }, [icon("translate"), itemText(texts.toJapanese)], () => a.translate("ja")),
    menuItem({ id: "format" }, [icon("wand"), itemText(texts.format)], () => a.format()),
  );

  const settingsButton = button({ id: "btn-settings", title: texts.settings }, "gear", texts.settings);
  bindMenu(settingsButton, "menu-settings");
  // Each row a group named by its label; the theme and the language are choices of one of several.
  const settingsRow = (id: string, label: string, ...controls: Node[]) =>
    el(
      "div",
      { className: "settings-row", role: "group" },
      el("span", { id, className: "settings-label", textContent: label }),
      el("div", { className: "settings-controls" }, ...controls),
    );
  const item = { role: "menuitem", tabIndex: -1 };
  const choice = { className: "choice", role: "menuitemradio", tabIndex: -1 };
  const settingsMenu = menuBox(
    "menu-settings",
    texts.settings,
    settingsRow(
      "settings-font",
      texts.fontSize,
      button({ id: "btn-font-down", title: texts.smaller, ariaLabel: texts.smaller, ...item }, "textSmaller", null, () => a.fontStep(-1)),
      el("span", { id: "font-size", className: "font-size", ariaLive: "polite" }),
      button({ id: "btn-font-up", title: texts.bigger, ariaLabel: texts.bigger, ...item }, "textBigger", null, () => a.fontStep(1)),
    ),
    settingsRow(
      "settings-theme",
      texts.theme,
      button({ id: "btn-theme-light", ...choice }, "sun", texts.light, () => a.setTheme("light")),
      button({ id: "btn-theme-dark", ...choice }, "moon", texts.dark, () => a.setTheme("dark")),
    ),
    settingsRow(
      "settings-lang",
      texts.uiLang,
      ...LANGUAGE_NAMES.map(([lang, name]) => button({ id: `btn-lang-${lang}`, lang, ...choice }, null, name, (event) => a.setLang(lang, event.detail > 0))),
    ),
  );
  for (const row of settingsMenu.querySelectorAll(".settings-row")) row.setAttribute("aria-labelledby", row.querySelector(".settings-label")!.id);

  return el(
    "header",
    { id: "toolbar" },
    brand,
    runGroup,
    separator(),
    button({ id: "btn-new", className: "hide-narrow", title: texts.newTip }, "file", texts.new, () => a.newDoc()),
    open,
    save,
    separator(),
    el("div", { className: "menu-anchor" }, samplesButton, menuBox("menu-samples", texts.samples)),
    el("div", { className: "menu-anchor" }, translateButton, translateMenu),
    el("span", { className: "tb-spacer" }),
    el("div", { className: "menu-anchor" }, settingsButton, settingsMenu),
    button({ id: "btn-help", className: "hide-narrow", title: texts.help }, "help", texts.help, () => a.help()),
  );
}

function workspace(a: PageActions): HTMLElement {
  const texts = t();
  const codePane = el(
    "section",
    { className: "pane code-pane" },
    el("div", { className: "pane-head" }, el("div", { id: "file-title", className: "file-title" })),
    el("div", { id: "editor", className: "editor-host" }),
  );
  // A tab stop that the keys move as the pointer does: a separator with its place as its value.
  const divider = el("div", {
    id: "divider",
    className: "divider",
    role: "separator",
    tabIndex: 0,
    ariaOrientation: "vertical",
    ariaLabel: texts.dividerLabel,
    ariaValueMin: String(SPLIT_MIN * 100),
    ariaValueMax: String(SPLIT_MAX * 100),
  });
  divider.addEventListener("pointerdown", (event) => a.startSplitDrag(event));
  divider.addEventListener("keydown", (event) => {
    if (!event.ctrlKey && !event.altKey && !event.metaKey && a.splitKey(event.key)) event.preventDefault();
  });

  const inputBox = el("input", { id: "input-box", type: "text", placeholder: texts.inputPlaceholder, autocomplete: "off", spellcheck: false });
  inputBox.addEventListener("keydown", (event) => {
    // Enter that ends an input method's composition chooses its candidate; it does not send.
    if (event.key === "Enter" && !event.isComposing && event.keyCode !== 229) {
      event.preventDefault();
      a.submitInput();
    }
  });
  const inputRow = el(
    "div",
    { id: "input-row", className: "input-row", hidden: true },
    el("label", { id: "input-prompt", className: "input-prompt", htmlFor: "input-box" }),
    el("div", { className: "input-line" }, inputBox, button({ id: "btn-send", className: "btn-send" }, "send", texts.send, () => a.submitInput())),
  );
  const outputPane = el(
    "section",
    { className: "pane output-pane" },
    el(
      "div",
      { className: "pane-head" },
      el("span", { className: "pane-title", textContent: texts.output }),
      el("span", { id: "run-status", className: "run-status is-idle" }),
      el("span", { className: "tb-spacer" }),
      button({ id: "btn-clear", className: "btn-quiet", title: texts.clearOutput }, "trash", texts.clearOutput, () => a.clearOutput()),
    ),
    // A tab stop, so that the keys scroll it.
    el("div", { id: "output", className: "output", role: "log", tabIndex: 0, ariaLabel: texts.output }),
    inputRow,
  );
  return el("main", { id: "workspace" }, codePane, divider, outputPane);
}

/** Writes the whole layout into `app`, replacing what was there. */
export function writeLayout(app: HTMLElement, actions: PageActions): void {
  app.replaceChildren(
    toolbar(actions),
    workspace(actions),
    el(
      "footer",
      { id: "statusbar" },
      button({ id: "sb-diag", className: "sb-diag" }, null, null, () => actions.showProblems()),
      // What F8 finds, read out by screen readers (the same message shows beside the mistake).
      el("span", { id: "problem-note", className: "visually-hidden", role: "status", ariaLive: "polite" }),
      el("span", { id: "sb-mode", className: "sb-mode" }),
      el("span", { className: "tb-spacer" }),
      el("span", { id: "sb-cursor", className: "sb-cursor" }),
    ),
    el("div", { id: "toast", className: "toast", hidden: true, role: "status" }),
    el("div", { id: "welcome", className: "overlay", hidden: true }),
  );
}

/** Whether the window shows the output below the program (a narrow window) rather than beside it. */
export function outputBelowCode(): boolean {
  const code = document.querySelector(".code-pane")?.getBoundingClientRect();
  const output = document.querySelector(".output-pane")?.getBoundingClientRect();
  return code !== undefined && output !== undefined && output.top >= code.bottom;
}
