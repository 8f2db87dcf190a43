// A minimal page that puts the modules together: the back end (bridge or offline), the editor with its
// word lists, samples, a run with output and input, the theme and the two languages. The full window
// with its tool bar, menus, files and settings is built on the same modules.

import "./theme.css";
import "./main.css";
import { failureText, isWarning, type Backend, type Diagnostic, type UiLang } from "./backend.js";
import { makeBridge } from "./bridge.js";
import { createEditor, type VexlorEditor } from "./editor/editor.js";
import { icon, type IconName } from "./icons.js";
import { makeOfflineBackend } from "./offline/backend.js";
import { builtinWordLists } from "./offline/words.js";
import { SAMPLES } from "./samples.js";
import { findShell } from "./shell.js";
import { editorPlaceholder, textsFor, type Texts } from "./texts.js";

const state = {
  backend: makeOfflineBackend() as Backend,
  lang: "ja" as UiLang,
  words: builtinWordLists(),
  editor: null as VexlorEditor | null,
  running: false,
  waiting: false,
};

function t(): Texts {
  return textsFor(state.lang);
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, props: Record<string, unknown> = {}, ...children: Array<Node | string>): HTMLElementTagNameMap[K] {
  const node: HTMLElementTagNameMap[K] = document.createElement(tag);
  Object.assign(node, props);
  node.append(...children);
  return node;
}

function button(id: string, iconName: IconName | null, label: string, onClick: () => void): HTMLButtonElement {
  const b = el("button", { id, type: "button" });
  if (iconName) b.append(icon(iconName));
  b.append(el("span", { textContent: label }));
  b.addEventListener("click", onClick);
  return b;
}

const app = document.getElementById("app")!;
let output: HTMLElement;
let inputRow: HTMLElement;
let inputBox: HTMLInputElement;
let statusDiag: HTMLElement;
let statusCursor: HTMLElement;

function append(text: string, className = "out-text"): void {
  const last = output.lastElementChild;
  if (className === "out-text" && last?.className === "out-text") last.textContent += text;
  else output.append(el("span", { className, textContent: text }));
  output.scrollTop = output.scrollHeight;
}

function showDiagnostics(list: Diagnostic[]): void {
  const errors = list.filter((d) => !isWarning(d)).length;
  const warnings = list.length - errors;
  statusDiag.replaceChildren(icon(list.length === 0 ? "check" : "alert"));
  const parts = [...(errors ? [t().errors(errors)] : []), ...(warnings ? [t().warnings(warnings)] : [])];
  statusDiag.append(list.length === 0 ? t().errorsNone : parts.join("、"));
  statusDiag.title = list.map((d) => `${d.line}: ${d.message}`).join("\n");
}

function setRunning(running: boolean): void {
  state.running = running;
  (document.getElementById("btn-run") as HTMLButtonElement).disabled = running;
  (document.getElementById("btn-stop") as HTMLButtonElement).disabled = !running;
}

async function run(): Promise<void> {
  const editor = state.editor;
  if (state.running || !editor) return;
  setRunning(true);
  editor.markRuntimeError(null);
  output.replaceChildren();
  try {
    await state.backend.run(editor.getDoc(), null, state.lang, {
      output: (text) => append(text),
      clear: () => output.replaceChildren(),
      inputRequest: (prompt) => {
        state.waiting = true;
        inputRow.hidden = false;
        if (prompt) append(`${prompt}\n`, "out-prompt");
        inputBox.placeholder = prompt || t().waitingInput;
        inputBox.focus();
      },
      finished: (end) => {
        state.waiting = false;
        inputRow.hidden = true;
        setRunning(false);
        if (end.error) {
          append(end.error.rendered || end.error.message, "out-error");
          editor.markRuntimeError(end.error.line || null);
        } else {
          append(end.stopped ? t().programStopped : t().programEnded, end.stopped ? "out-end is-stopped" : "out-end");
        }
        editor.view.focus();
      },
    });
  } catch (failure) {
    setRunning(false);
    append(`${failureText(failure)}\n`, "out-system-error");
  }
}

function submitInput(): void {
  if (!state.waiting) return;
  state.waiting = false;
  const text = inputBox.value;
  inputBox.value = "";
  inputRow.hidden = true;
  append(`› ${text}\n`, "out-echo");
  void state.backend.sendInput(text);
}

function build(doc: string): void {
  state.editor?.destroy();
  document.documentElement.lang = state.lang;
  const samples = el("select", { id: "samples", title: t().samplesTip });
  samples.append(el("option", { value: "", textContent: t().samples }));
  for (const s of SAMPLES) samples.append(el("option", { value: s.file, textContent: s.title }));
  samples.addEventListener("change", () => {
    const s = SAMPLES.find((x) => x.file === samples.value);
    if (s) state.editor?.setDoc(s.source);
    samples.value = "";
  });
  const toggleTheme = () => {
    const root = document.documentElement;
    root.dataset.theme = root.dataset.theme === "dark" ? "light" : "dark";
  };
  const toggleLang = () => {
    if (state.running) return;
    state.lang = state.lang === "ja" ? "en" : "ja";
    build(state.editor?.getDoc() ?? "");
  };
  const editorHost = el("div", { id: "editor" });
  output = el("div", { id: "output" }, el("span", { className: "output-idle", textContent: t().idle }));
  inputBox = el("input", { id: "input-box", placeholder: t().inputPlaceholder });
  inputBox.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.isComposing) submitInput();
  });
  inputRow = el("div", { id: "input-row", hidden: true }, inputBox, button("btn-send", "send", t().send, submitInput));
  statusDiag = el("span", { id: "sb-diag" });
  statusCursor = el("span", { id: "sb-cursor" });
  const mode = el("span", { id: "sb-mode", textContent: state.backend.kind === "mock" ? t().mockNotice : "" });
  app.replaceChildren(
    el(
      "div",
      { id: "toolbar" },
      button("btn-run", "play", t().run, () => void run()),
      button("btn-stop", "stop", t().stop, () => void state.backend.stop().catch((e) => append(`${failureText(e)}\n`, "out-system-error"))),
      samples,
      button("btn-theme", "moon", t().theme, toggleTheme),
      button("btn-lang", "translate", t().uiLang, toggleLang),
    ),
    el("div", { id: "workspace" }, editorHost, el("div", { id: "output-pane" }, output, inputRow)),
    el("div", { id: "statusbar" }, statusDiag, mode, statusCursor),
  );
  setRunning(false);
  showDiagnostics([]);
  const editor = createEditor(
    editorHost,
    doc,
    {
      check: (text) => state.backend.check(text, state.lang),
      onDiagnostics: showDiagnostics,
      onChange: () => undefined,
      onCursor: (line, col) => (statusCursor.textContent = `${line} ${t().line}、${col} ${t().col}`),
      labels: () => ({ hint: t().hint, suggestion: t().suggestion, error: t().diagError, warning: t().diagWarning }),
      placeholder: () => editorPlaceholder(state.lang),
    },
    () => state.lang === "ja",
  );
  editor.setWordLists(state.words.builtins, state.words.keywords);
  state.editor = editor;
  statusCursor.textContent = `1 ${t().line}、1 ${t().col}`;
  editor.view.focus();
}

async function start(): Promise<void> {
  document.documentElement.dataset.theme = matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  const shell = findShell();
  if (shell) {
    try {
      const bridge = makeBridge(shell);
      state.backend = bridge;
      const [builtins, keywords] = await Promise.all([bridge.builtins(), bridge.keywords()]);
      if (builtins.length > 0) state.words.builtins = builtins;
      if (keywords.length > 0) state.words.keywords = keywords;
    } catch {
      console.error("言語本体につながりませんでした");
    }
  }
  build(t().firstProgram);
}

void start();
