// Every text colour of the theme against every background it is drawn on, in both themes: at least
// 4.5:1 (WCAG AA), 3:1 for large text. The colours are read from the theme's style sheet; the pairs
// are where the style sheets put them, and every colour the style sheets give text must be in a pair.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "./support/limited.js";

const SRC = path.join(process.cwd(), "src");
const read = (file: string) => readFileSync(path.join(SRC, file), "utf8");

interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

function parseHex(hex: string): Rgba {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(hex.trim());
  if (!m) throw new Error(`not a colour: ${hex}`);
  let digits = m[1]!;
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join("");
  const byte = (i: number) => (digits.length > i ? parseInt(digits.slice(i, i + 2), 16) : 255);
  return { r: byte(0), g: byte(2), b: byte(4), a: byte(6) / 255 };
}

/** `top` drawn over the opaque `base`. */
function over(top: Rgba, base: Rgba): Rgba {
  const mix = (t: number, b: number) => t * top.a + b * (1 - top.a);
  return { r: mix(top.r, base.r), g: mix(top.g, base.g), b: mix(top.b, base.b), a: 1 };
}

function luminance(c: Rgba): number {
  const channel = (v: number) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

function contrast(a: Rgba, b: Rgba): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

/** The variables of one block of theme.css (`selector {` … `}`). */
function block(css: string, selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  assert.ok(start >= 0, `theme.css has ${selector}`);
  const body = css.slice(start, css.indexOf("}", start));
  return new Map(Array.from(body.matchAll(/(--[\w-]+):\s*([^;]+);/g), (m) => [m[1]!, m[2]!.trim()]));
}

type Theme = "light" | "dark";

function themes(): Record<Theme, Map<string, string>> {
  const css = read("theme.css");
  const light = block(css, ":root");
  return { light, dark: new Map([...light, ...block(css, ':root[data-theme="dark"]')]) };
}

/**
 * A colour as the pairs write it: a variable's name ("fg") or a literal ("#fff"), optionally at an
 * opacity ("fg@0.75"); a background may be layers, the first opaque, each later one drawn over it
 * ("code-bg+code-active-line").
 */
function colour(spec: string, vars: Map<string, string>): Rgba {
  const [name, opacity] = spec.split("@") as [string, string | undefined];
  const value = name.startsWith("#") ? name : vars.get(`--${name}`);
  assert.ok(value, `the theme has --${name}`);
  const c = parseHex(value);
  return opacity === undefined ? c : { ...c, a: c.a * Number(opacity) };
}

function background(spec: string, vars: Map<string, string>): Rgba {
  const [first, ...layers] = spec.split("+");
  let bg = colour(first!, vars);
  assert.equal(bg.a, 1, `${spec}: the first layer is opaque`);
  for (const layer of layers) bg = over(colour(layer, vars), bg);
  return bg;
}

/** Text and what it is drawn on. `large`: at least 24 px, or bold and at least 18.66 px. */
interface Pair {
  fg: string;
  on: string[];
  where: string;
  large?: boolean;
}

const CODE = ["code-bg", "code-bg+code-active-line", "code-bg+code-selection", "code-bg+error-line"];
const HIGHLIGHTS = ["keyword", "builtin", "string", "interp", "number", "comment", "name", "operator"].map((n) => `hl-${n}`);

const PAIRS: Pair[] = [
  { fg: "fg", on: ["bg", "panel", "panel-2", "accent-soft", "warning-bg"], where: "text of the window, menus, dialogs, tooltips" },
  { fg: "fg@0.75", on: ["panel"], where: "the detail of a completion" },
  { fg: "fg-soft", on: ["panel", "panel-2", "accent-soft", "code-bg", "warning-bg"], where: "quiet text: labels, notes, hints, the status bar, echoed input, the end line" },
  { fg: "accent", on: ["panel", "panel-2", "accent-soft", "code-bg", "warning-bg"], where: "suggestions, prompts, the input status" },
  { fg: "accent-fg", on: ["accent"], where: "primary buttons, chosen settings, the chosen completion and its detail" },
  { fg: "ok", on: ["panel", "panel-2"], where: "no mistakes, a finished run" },
  { fg: "error", on: ["panel", "panel-2", "code-bg", "error-bg"], where: "mistakes in the status bar, a failed run, system errors" },
  { fg: "warning", on: ["panel", "panel-2", "code-bg", "warning-bg"], where: "warnings, the unsaved badge, a stopped run, notes before a run" },
  { fg: "warning", on: ["panel"], where: "the title of a question", large: true },
  { fg: "ok", on: ["panel"], where: "the title of the exe's result", large: true },
  { fg: "on-strong", on: ["run", "run-hover", "stop", "stop-hover", "error", "ok", "warning"], where: "Run, Stop, the coach, toasts and the tags of problems" },
  { fg: "bg", on: ["fg"], where: "an information toast" },
  { fg: "code-fg", on: [...CODE, "error-bg", "warning-bg"], where: "the program, its output, reports of mistakes" },
  ...HIGHLIGHTS.map((fg) => ({ fg, on: CODE, where: "the program's coloured words" })),
  { fg: "code-gutter-fg", on: ["code-gutter-bg", "code-gutter-bg+code-active-line", "code-bg", "code-bg+code-active-line"], where: "line numbers and the editor's placeholder" },
];

/** Colours the style sheets give what is not text: the brand's letter (a logotype) and the idle output's play icon. */
const NOT_TEXT = new Set(["#fff", "run"]);

test("every text colour of the theme stands out enough from what it is drawn on, in both themes", () => {
  const failures: string[] = [];
  for (const [theme, vars] of Object.entries(themes())) {
    for (const pair of PAIRS) {
      const needed = pair.large ? 3 : 4.5;
      for (const on of pair.on) {
        const bg = background(on, vars);
        const fg = over(colour(pair.fg, vars), bg);
        const ratio = contrast(fg, bg);
        if (ratio < needed) failures.push(`${theme}: ${pair.fg} on ${on} is ${ratio.toFixed(2)}:1, needs ${needed}:1 (${pair.where})`);
      }
    }
  }
  assert.deepEqual(failures, []);
});

test("every colour the style sheets give text is held to the contrast above", () => {
  const css = `${read("theme.css")}\n${read("main.css")}`;
  const used = new Set<string>();
  for (const m of css.matchAll(/(?<![\w-])color:\s*([^;]+);/g)) used.add(m[1]!.trim());
  for (const m of read("editor/theme.ts").matchAll(/(?<![\w-])color: "([^"]+)"/g)) used.add(m[1]!.trim());
  const paired = new Set(PAIRS.map((p) => p.fg.split("@")[0]!));
  const unpaired = [...used]
    .map((value) => /^var\(--([\w-]+)\)$/.exec(value)?.[1] ?? value)
    .filter((name) => !paired.has(name) && !NOT_TEXT.has(name) && name !== "inherit" && name !== "currentColor");
  assert.deepEqual(unpaired, [], "text colours without a pair");
});

test("the contrast arithmetic", () => {
  const cases: Array<[string, string, number]> = [
    ["#000", "#fff", 21],
    ["#fff", "#fff", 1],
    ["#777777", "#fff", 4.48],
    ["#8d8778", "#fffefb", 3.55],
  ];
  for (const [fg, bg, expected] of cases) assert.equal(Math.round(contrast(parseHex(fg), parseHex(bg)) * 100) / 100, expected, `${fg} on ${bg}`);
  // Black at 128/255 over white leaves 127 of each channel.
  const grey = over(parseHex("#00000080"), parseHex("#fff"));
  assert.deepEqual([grey.r, grey.g, grey.b].map(Math.round), [127, 127, 127]);
});
