#include "window_smoke.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <deque>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "sanitizers.h"
#include "shell_ports.h"
#include "shell_surface.h"
#include "studio_window.h"
#include "window_kit.h"

namespace vexlor::studio {
namespace {

// Runs `source` through the shell exactly as the page does and returns what came back: the run id,
// the events of that run in the order they arrived, and the rejection of an unknown command.
constexpr const char* kRunThroughShell = R"JS(
const request = (op, args) => window.webkit.messageHandlers.vexlor.postMessage({op, args});
const seen = [];
const listen = (event) => seen.push(event.detail);
window.addEventListener("vexlor-shell-event", listen);
try {
  const runId = await request("invoke", {command: "run_code", args: {source, lang: "en"}});
  const until = Date.now() + 60000;
  const finished = () => seen.some((e) => e.name === "vexlor://finished" && e.payload.runId === runId);
  while (!finished() && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
  let unknown = null;
  try {
    await request("invoke", {command: "no_such_command", args: {}});
  } catch (failure) {
    unknown = failure instanceof Error ? failure.message : String(failure);
  }
  return JSON.stringify({runId, events: seen.filter((e) => e.payload && e.payload.runId === runId), unknown});
} finally {
  window.removeEventListener("vexlor-shell-event", listen);
}
)JS";

// Tries what the page's rules forbid and reports, for each, whether it was refused.
constexpr const char* kProbeRules = R"JS(
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const out = {};
try { eval("1"); out.eval = "ran"; } catch { out.eval = "refused"; }
try { new Function("return 1")(); out.function = "ran"; } catch { out.function = "refused"; }
window.__smokeInline = false;
const script = document.createElement("script");
script.textContent = "window.__smokeInline = true";
document.head.append(script);
await pause(100);
out.inlineScript = window.__smokeInline ? "ran" : "refused";
script.remove();
const frame = document.createElement("iframe");
frame.src = location.href;
document.body.append(frame);
await pause(500);
let framed = false;
try { framed = !!(frame.contentDocument && frame.contentDocument.querySelector("script")); } catch {}
out.frame = framed ? "loaded" : "refused";
frame.remove();
out.popup = window.open(location.href) === null ? "refused" : "opened";
const before = location.href;
for (const [key, target] of [["navigation", "about:blank"], ["navigationAway", "http://127.0.0.1:47/"]]) {
  location.href = target;
  await pause(400);
  out[key] = location.href === before ? "refused" : "went";
}
document.title = "題名 - Vexlor Studio";
await pause(100);
return JSON.stringify(out);
)JS";

// Runs each program of `cases` (a JSON list of [program, misspelt word]) in the page as a user does and
// measures, in the report it shows, where the misspelt word of the quoted line and the carets under it
// stand, and on how many rows the quoted line is drawn.
constexpr const char* kMeasureCarets = R"JS(
const k = window.__keys;
const stopped = () => document.getElementById("btn-stop").disabled;
document.getElementById("welcome-skip")?.click();
const out = [];
for (const [source, word] of JSON.parse(cases)) {
  // The editor holds the program, and the run of the program before has ended (Run during a run
  // stops it first and keeps its report).
  if (!(await k.replaceDoc(source)) || !(await k.until(stopped)))
    return JSON.stringify({failed: `the editor did not take the program of ${word}, or the run before went on`});
  document.getElementById("btn-run").click();
  // This program's report: its quoted line holds the word, and the run has ended.
  if (!(await k.until(() => stopped() && document.querySelector("#output .out-error-body")?.textContent.includes(word))))
    return JSON.stringify({failed: `no report for ${word}`});
  const pre = document.querySelector("#output .out-error-body");
  const find = (what) => {
    const walk = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      const at = node.data.indexOf(what);
      if (at >= 0) return [node, at];
    }
    return [null, -1];
  };
  const box = (what) => {
    const [node, at] = find(what);
    if (!node) return null;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + what.length);
    const r = range.getClientRects()[0];
    return {left: r.left, right: r.right, top: r.top, bottom: r.bottom};
  };
  const wide = !/^[\x00-\x7f]+$/.test(word);
  const [node, at] = find(" | ");
  const line = document.createRange();
  line.setStart(node, node.data.lastIndexOf("\n", at) + 1);
  line.setEnd(node, node.data.indexOf("\n", at));
  out.push({word, quoted: box(word), carets: box("^".repeat(word.length * (wide ? 2 : 1))),
            rows: new Set(Array.from(line.getClientRects(), (r) => Math.round(r.top))).size,
            font: getComputedStyle(pre).fontFamily});
}
return JSON.stringify({reports: out});
)JS";

// Changes the document as typing would, and waits until the page shows it unsaved.
constexpr const char* kMakeUnsaved = R"JS(
const content = document.querySelector(".cm-content");
content.focus();
document.execCommand("insertText", false, "x");
const until = Date.now() + 60000;
while (!document.title.startsWith("● ") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
return JSON.stringify({title: document.title});
)JS";

// Waits for the page's question about unsaved changes, reads its buttons, and (once the caller has
// its picture) answers with the button `choice`.
constexpr const char* kReadQuestion = R"JS(
const until = Date.now() + 60000;
while (!document.querySelector(".unsaved-dialog") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
const dialog = document.querySelector(".unsaved-dialog");
await new Promise((resolve) => requestAnimationFrame(resolve));
await new Promise((resolve) => requestAnimationFrame(resolve));
return JSON.stringify({buttons: dialog ? Array.from(dialog.querySelectorAll("button"), (b) => b.textContent) : null});
)JS";

constexpr const char* kAnswerQuestion = R"JS(
document.getElementById(choice).click();
await new Promise((resolve) => setTimeout(resolve, 0));
return JSON.stringify({open: document.querySelector(".unsaved-dialog") !== null});
)JS";

// Skips the welcome tour, puts `source` into the editor as typing would, presses Run and waits for the
// first output.
constexpr const char* kStartSmokeFlood = R"JS(
const k = window.__keys;
document.getElementById("welcome-skip")?.click();
if (!(await k.replaceDoc(source)) || !(await k.until(() => document.getElementById("btn-stop").disabled)))
  return JSON.stringify({printing: false, doc: k.doc()});
// The characters of output the page has received, counted as they come.
window.__floodChars = 0;
window.addEventListener("vexlor-shell-event", (event) => {
  if (event.detail.name === "vexlor://output") window.__floodChars += String(event.detail.payload?.text ?? "").length;
});
document.getElementById("btn-run").click();
return JSON.stringify({printing: await k.until(() => document.querySelector("#output .out-text"))});
)JS";

// Waits until the page has received `chars` characters of output since the printing program started,
// for as long as more keeps coming: on a busy machine the page draws fewer frames and takes less output
// a second, but it takes a batch at least every second even without a frame, so output that stops
// for a minute has stopped. Says how many characters it has received, in how long, and how long
// the last of them had been waited for.
constexpr const char* kFloodReceived = R"JS(
const started = Date.now();
let seen = window.__floodChars, seenAt = started;
while (window.__floodChars < chars && Date.now() - seenAt < 60000) {
  await new Promise((resolve) => setTimeout(resolve, 50));
  if (window.__floodChars !== seen) [seen, seenAt] = [window.__floodChars, Date.now()];
}
return JSON.stringify({chars: window.__floodChars, ms: Date.now() - started, quietMs: Date.now() - seenAt});
)JS";

// Waits until the last line of the output is another than `after` and two frames have been drawn
// since; then says what the pane holds and where it is.
constexpr const char* kNextLines = R"JS(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const lastLine = () => {
  const chunks = document.querySelectorAll("#output .out-text");
  const text = chunks.length ? chunks[chunks.length - 1].textContent : "";
  return text.split("\n").filter((line) => line).at(-1) ?? "";
};
const until = Date.now() + 60000;
while (lastLine() === after && Date.now() < until) await frame();
await frame();
await frame();
const out = document.getElementById("output");
const box = out.getBoundingClientRect();
const style = getComputedStyle(out);
return JSON.stringify({
  last: lastLine(),
  pane: {x: box.left, y: box.top, width: box.width, height: box.height},
  lineHeight: parseFloat(style.lineHeight),
  padding: parseFloat(style.paddingLeft),
  following: out.scrollHeight - out.scrollTop - out.clientHeight < 40,
});
)JS";

// Presses Stop and waits for the end line.
constexpr const char* kStopSmokeFlood = R"JS(
document.getElementById("btn-stop").click();
const until = Date.now() + 60000;
while (!document.querySelector("#output .out-end.is-stopped") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
return JSON.stringify({stopped: !!document.querySelector("#output .out-end.is-stopped")});
)JS";

// The centre of the element `id`, in the view's coordinates.
constexpr const char* kCentreOf = R"JS(
const box = document.getElementById(id).getBoundingClientRect();
return JSON.stringify({x: box.left + box.width / 2, y: box.top + box.height / 2});
)JS";

// Opens the menu of the button `id` as a click on it does, and says, once it is drawn, whether it is open.
constexpr const char* kOpenMenu = R"JS(
document.getElementById(id).click();
await new Promise((resolve) => requestAnimationFrame(resolve));
await new Promise((resolve) => requestAnimationFrame(resolve));
return JSON.stringify({open: document.querySelector(".menu:not([hidden])") !== null});
)JS";

// A click beside the menus closes them.
constexpr const char* kCloseMenus = R"JS(
document.getElementById("statusbar").click();
return JSON.stringify({open: document.querySelector(".menu:not([hidden])") !== null});
)JS";

// Puts the focus in the editor's text, as a click there would, with the pointer away from every button.
constexpr const char* kFocusEditor = R"JS(
document.querySelector(".cm-content").focus();
await new Promise((resolve) => requestAnimationFrame(resolve));
await new Promise((resolve) => requestAnimationFrame(resolve));
return JSON.stringify({editor: document.activeElement?.closest(".cm-content") !== null});
)JS";

// Waits until the keys sent have moved the focus out of the editor, then says where it is and how the
// page shows it (drawn a frame later).
constexpr const char* kFocusAfterKeys = R"JS(
const until = Date.now() + 60000;
while (document.activeElement?.closest(".cm-content") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
await new Promise((resolve) => requestAnimationFrame(resolve));
await new Promise((resolve) => requestAnimationFrame(resolve));
const at = document.activeElement;
const style = getComputedStyle(at);
const box = at.getBoundingClientRect();
return JSON.stringify({id: at.id, visible: at.matches(":focus-visible"), outline: style.outlineStyle,
                       width: parseFloat(style.outlineWidth),
                       box: {x: box.left - 4, y: box.top, width: box.width + 8, height: box.height}});
)JS";

// A program that prints without end, each line numbered.
constexpr const char* kFloodProgram = "i = 0\nずっと くりかえす\n  i += 1\n  「{i} 行目 むげん」と表示\nおわり\n";

// Programs whose reports the caret check shows, each with its misspelt word: a Japanese line, and a
// line wider than the output pane.
constexpr const char* kCaretPrograms = R"([["点数 = 75\n「あと {80 - 点数} 点」と表事\n", "表事"],
  ["say \"This is a rather long line of text that a beginner might write to greet everyone at school\" + nmae\n", "nmae"]])";

// --- dialogs, the window's Tab cycle and a report's caret, by real keys ---------------------------

// What the scripts of the smoke test share, kept on the page from its first program typed on: waits for
// a state, the document as the editor shows it and its replacement as typing does it, the caret as the
// status bar says it, where the focus is, and where a report's misspelt word and its carets stand in
// the quoted line's visible part.
constexpr const char* kKeyHelpers = R"JS(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
window.__keys = {
  async until(ready, ms = 60000) {
    const end = Date.now() + ms;
    while (!ready() && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 20));
    // Two frames more: what the state changed is drawn, and what the engine does after it has happened.
    await frame();
    await frame();
    return !!ready();
  },
  doc: () => Array.from(document.querySelectorAll(".cm-content .cm-line"), (line) => line.textContent).join("\n"),
  // Replaces the program as typing over all of it would; whether the editor then holds `text`.
  async replaceDoc(text) {
    for (const end = Date.now() + 60000; Date.now() < end; ) {
      document.querySelector(".cm-content").focus();
      // The editor takes the selection from the page's selection change, which comes after this turn.
      let selected = false;
      document.addEventListener("selectionchange", () => (selected = true), {once: true});
      document.execCommand("selectAll", false);
      await this.until(() => selected);
      document.execCommand("insertText", false, text);
      // The change seen may have been that of the focus, still on its way on a busy machine: the text
      // then went in beside the program, and the next round selects all of it again.
      if (await this.until(() => this.doc() === text, 5000)) return true;
    }
    return false;
  },
  cursor: () => document.getElementById("sb-cursor")?.textContent ?? "",
  focus() {
    const at = document.activeElement;
    return {id: at?.closest(".cm-content") ? "editor" : at?.id ?? "", visible: !!at?.matches(":focus-visible"),
            inDialog: !!at?.closest("#welcome .dialog"), dialog: !!document.querySelector("#welcome .dialog")};
  },
  report(word) {
    const quote = document.querySelector("#output .out-error-quote");
    if (!quote) return null;
    const text = quote.firstChild;
    const feed = text.data.indexOf("\n");
    const box = (from, length) => {
      const range = document.createRange();
      range.setStart(text, from);
      range.setEnd(text, from + length);
      const r = range.getBoundingClientRect();
      return {left: r.left, right: r.right};
    };
    const shown = quote.getBoundingClientRect();
    const out = document.getElementById("output");
    return {word: box(text.data.lastIndexOf(word, feed), word.length), carets: box(text.data.indexOf("^", feed), word.length),
            shown: {left: shown.left, right: shown.left + quote.clientWidth}, scrollLeft: quote.scrollLeft,
            pane: {top: out.scrollTop, bottom: out.scrollHeight - out.scrollTop - out.clientHeight, height: out.scrollHeight},
            size: document.documentElement.style.getPropertyValue("--code-size"), lang: document.documentElement.lang};
  },
};
return "{}";
)JS";

// The program of the report: many lines of output, then a run-time error in a line wider than the
// pane, the carets under `items[5]` near its end.
constexpr const char* kReportProgram =
    "60回くりかえす\n  「行」と表示\nおわり\nitems = [1, 2]\n"
    "say \"This is a rather long line of text that a beginner might write to greet everyone at school\" + items[5]\n";
constexpr const char* kReportWord = "items[5]";

// Puts `source` into the editor as typing would, runs it and waits for its report.
constexpr const char* kShowReport = R"JS(
const k = window.__keys;
document.getElementById("welcome-skip")?.click();
await k.replaceDoc(source);
document.getElementById("btn-run").click();
await k.until(() => document.querySelector("#output .out-error-quote") && document.getElementById("btn-stop").disabled);
return JSON.stringify(k.report(word));
)JS";

// After a step of the text size (by keys): waits until the page has taken it, and measures the report.
constexpr const char* kReportAfterSize = R"JS(
const k = window.__keys;
await k.until(() => document.documentElement.style.getPropertyValue("--code-size") !== size);
return JSON.stringify(k.report(word));
)JS";

// Scrolls the output pane to its middle or its end, switches the page's language as the settings menu
// does, and measures the report and the pane in the new page.
constexpr const char* kReportAfterLanguage = R"JS(
const k = window.__keys;
const out = document.getElementById("output");
out.scrollTop = where === "end" ? out.scrollHeight : Math.round((out.scrollHeight - out.clientHeight) / 2);
await k.until(() => false, 100);
const before = {top: out.scrollTop, bottom: out.scrollHeight - out.scrollTop - out.clientHeight};
document.getElementById(`btn-lang-${lang}`).click();
// The new page is written, and its editor has measured its lines (the line numbers stand beside them).
const numbered = () => {
  const lines = document.querySelectorAll(".cm-content .cm-line");
  // (The gutter's hidden spacer, which holds the widest number, is not one of them.)
  const numbers = Array.from(document.querySelectorAll(".cm-lineNumbers .cm-gutterElement"))
    .filter((n) => n.textContent && getComputedStyle(n).visibility !== "hidden");
  const top = (node) => node.getBoundingClientRect().top;
  return lines.length > 0 && numbers.length === lines.length && Math.abs(top(numbers.at(-1)) - top(lines[lines.length - 1])) < 1;
};
const settled = await k.until(() => document.documentElement.lang === lang && document.getElementById("output") !== out && numbered());
return JSON.stringify({before, after: k.report(word), settled});
)JS";

// Puts a program of three lines into the editor as typing would; it is then unsaved.
constexpr const char* kDialogDocument = R"JS(
const k = window.__keys;
await k.replaceDoc(text);
await k.until(() => document.title.startsWith("● "));
return JSON.stringify({doc: k.doc(), cursor: k.cursor(), focus: k.focus()});
)JS";

// Waits until the status bar shows the caret at `cursor`.
constexpr const char* kCaretAt = R"JS(
const k = window.__keys;
await k.until(() => k.cursor() === cursor);
return JSON.stringify({cursor: k.cursor(), focus: k.focus()});
)JS";

// Waits for the dialog `selector` with the focus inside it.
constexpr const char* kDialogShown = R"JS(
const k = window.__keys;
await k.until(() => document.querySelector(selector) && k.focus().inDialog);
return JSON.stringify({shown: !!document.querySelector(selector), focus: k.focus()});
)JS";

// Where the focus is once the key sent has moved it away from `from`.
constexpr const char* kFocusMoved = R"JS(
const k = window.__keys;
await k.until(() => k.focus().id !== from);
const at = document.activeElement;
const box = at.getBoundingClientRect();
return JSON.stringify({...k.focus(), box: {x: box.left - 4, y: box.top - 4, width: box.width + 8, height: box.height + 8}});
)JS";

// Waits until no dialog shows and the editor has the focus: says where its caret is.
constexpr const char* kBackInEditor = R"JS(
const k = window.__keys;
await k.until(() => !document.querySelector("#welcome .dialog") && k.focus().id === "editor");
return JSON.stringify({cursor: k.cursor(), focus: k.focus()});
)JS";

// Waits until the document is another than `doc` (a key was typed), and says what it is now.
constexpr const char* kTyped = R"JS(
const k = window.__keys;
await k.until(() => k.doc() !== doc);
return JSON.stringify({doc: k.doc(), cursor: k.cursor()});
)JS";

// Opens the welcome tour from Help, as a click does.
constexpr const char* kOpenTour = R"JS(
const k = window.__keys;
document.getElementById("btn-help").click();
await k.until(() => document.querySelector(".welcome-dialog") && k.focus().id === "welcome-next");
return JSON.stringify({focus: k.focus()});
)JS";

// Waits until the tour shows its step `step` (from 1).
constexpr const char* kTourStep = R"JS(
const k = window.__keys;
const current = () => Array.from(document.querySelectorAll(".welcome-step")).findIndex((s) => s.classList.contains("is-current")) + 1;
await k.until(() => String(current()) === step);
return JSON.stringify({step: current(), focus: k.focus()});
)JS";

// Presses Make exe as a click does (its save dialog comes next).
constexpr const char* kMakeExe = R"JS(
document.getElementById("btn-build").click();
return "{}";
)JS";

// Puts the focus on the element `id`, as the keyboard would have.
constexpr const char* kFocusOn = R"JS(
const k = window.__keys;
document.getElementById(id).focus({focusVisible: true});
await k.until(() => document.activeElement?.id === id);
return JSON.stringify(k.focus());
)JS";


// --- what the screen shows ------------------------------------------------------------------------
// Read back from the X server over the window: what the user sees, with whatever stands above the
// page (a tooltip window, a dialog). WebKit's own snapshot draws the page anew and shows neither a
// tooltip nor what the window really drew.

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};


// The colour of one pixel, 0xRRGGBB.
uint32_t pixel(GdkPixbuf* image, int x, int y) {
    const guchar* p = gdk_pixbuf_read_pixels(image) + static_cast<ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(image) +
                      static_cast<ptrdiff_t>(x) * gdk_pixbuf_get_n_channels(image);
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Two colours a reader tells apart at once (text on its background), not shades of one.
bool clearly_differ(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d > 64 || d < -64) return true;
    }
    return false;
}

// `area` cut to the image.
Area inside(GdkPixbuf* image, Area area) {
    const int right = std::min(area.x + area.width, gdk_pixbuf_get_width(image));
    const int bottom = std::min(area.y + area.height, gdk_pixbuf_get_height(image));
    area.x = std::max(area.x, 0), area.y = std::max(area.y, 0);
    area.width = std::max(0, right - area.x), area.height = std::max(0, bottom - area.y);
    return area;
}

// The share of `area` drawn in another colour than most of it has: text on a background.
double ink_share(GdkPixbuf* image, Area area) {
    area = inside(image, area);
    std::map<uint32_t, long> colours;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) ++colours[pixel(image, x, y)];
    if (colours.empty()) return 0;
    uint32_t background = 0;
    long most = 0;
    for (const auto& [colour, count] : colours)
        if (count > most) background = colour, most = count;
    long ink = 0;
    for (const auto& [colour, count] : colours)
        if (clearly_differ(colour, background)) ink += count;
    return static_cast<double>(ink) / (static_cast<double>(area.width) * area.height);
}

// The share of `area` whose colour clearly changed from one picture to the other.
double changed_share(GdkPixbuf* before, GdkPixbuf* after, Area area) {
    area = inside(before, inside(after, area));
    if (area.width == 0 || area.height == 0) return 0;
    long changed = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) changed += clearly_differ(pixel(before, x, y), pixel(after, x, y));
    return static_cast<double>(changed) / (static_cast<double>(area.width) * area.height);
}

Area area_of(const Json& rect) {
    return {static_cast<int>(rect.value("x", 0.0)), static_cast<int>(rect.value("y", 0.0)),
            static_cast<int>(rect.value("width", 0.0)), static_cast<int>(rect.value("height", 0.0))};
}

// Types one key into `window` (x, or BackSpace when `erase`) and calls `then` with the milliseconds
// until the screen over `caret` changed (at most 5 s), or with -1 when the screen cannot be read.
void time_key_to_screen(GtkWidget* window, WebKitWebView* view, Area caret, bool erase, std::function<void(long)> then) {
    GdkPixbuf* before = grab_screen(view);
    if (!before) return then(-1);
    const gint64 sent = g_get_monotonic_time();
    press_key(window, erase ? GDK_KEY_BackSpace : GDK_KEY_x);
    auto shown = [view, before, caret] {
        std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> now(grab_screen(view), g_object_unref);
        return now && changed_share(before, now.get(), caret) > 0;
    };
    auto done = [before, sent, then] {
        g_object_unref(before);
        then(static_cast<long>((g_get_monotonic_time() - sent) / 1000));
    };
    poll_until(4, 5000, shown, done, done);
}

// Whether GTK shows a tooltip window now (WebKit shows an element's title as the view's tooltip).
bool tooltip_shown() {
    bool shown = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_TOOLTIP && gtk_widget_get_mapped(GTK_WIDGET(window)))
            shown = true;
    }
    g_list_free(all);
    return shown;
}

// --- the endless printing loop, measured (bench/studio_flood) -------------------------------------

// The frames the page draws per second, counted for two seconds.
constexpr const char* kCountFrames = R"JS(
window.__countFrames = async () => {
  const started = performance.now();
  let frames = 0;
  while (performance.now() - started < 2000) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    frames++;
  }
  return frames / ((performance.now() - started) / 1000);
};
return "{}";
)JS";

// Waits for the program that the studio was started with, skips the welcome tour, keeps the editor's
// caret from blinking (a blink would count as the screen's answer to a key) and counts the frames of
// the page at rest.
constexpr const char* kPrepareFlood = R"JS(
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = Date.now() + 60000;
const editor = () => document.querySelector(".cm-content")?.textContent ?? "";
while (!editor().includes(expect) && Date.now() < until) await pause(20);
document.getElementById("welcome-skip")?.click();
const steady = document.createElement("style");
steady.textContent = ".cm-cursorLayer { animation: none !important; }";
document.head.append(steady);
const fps = await window.__countFrames();
return JSON.stringify({ready: editor().includes(expect), fps});
)JS";

// Presses Run and waits for the first output.
constexpr const char* kRunFlood = R"JS(
document.getElementById("btn-run").click();
const until = Date.now() + 60000;
while (!document.querySelector("#output .out-text") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
return JSON.stringify({printing: !!document.querySelector("#output .out-text")});
)JS";

// Focuses the editor and says where its caret and the output pane are (the view's coordinates).
constexpr const char* kFloodPlaces = R"JS(
document.querySelector(".cm-content").focus();
await new Promise((resolve) => requestAnimationFrame(resolve));
await new Promise((resolve) => requestAnimationFrame(resolve));
const caret = document.querySelector(".cm-cursor")?.getBoundingClientRect();
const out = document.getElementById("output");
const pane = out.getBoundingClientRect();
const style = getComputedStyle(out);
return JSON.stringify({
  caret: caret ? {x: caret.left - 24, y: caret.top, width: 48, height: caret.height} : null,
  pane: {x: pane.left, y: pane.top, width: pane.width, height: pane.height},
  lineHeight: parseFloat(style.lineHeight),
  padding: parseFloat(style.paddingLeft),
});
)JS";

// Counts the frames drawn while the program prints, presses Stop, and measures until the end line
// is drawn.
constexpr const char* kStopFlood = R"JS(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const fps = await window.__countFrames();
const chars = document.getElementById("output").textContent.length;
const pressed = performance.now();
document.getElementById("btn-stop").click();
const until = Date.now() + 60000;
while (!document.querySelector("#output .out-end.is-stopped") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 2));
await frame();
const stopMs = performance.now() - pressed;
const end = document.querySelector("#output .out-end.is-stopped")?.textContent ?? "";
return JSON.stringify({fps, chars, stopMs, end});
)JS";

// Resident memory of a process in KiB (0 when it cannot be read).
long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return 0;
}

// Bytes of this process's memory that its heap has handed out and not had back, in KiB. A leak shows
// here at once; the resident size grows only once the leaked blocks have taken up the memory the
// heap holds free (a leak of 7 MB over a flood left it where it was).
long heap_in_use_kb() {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
}

// The page's web process: the studio's child that WebKit names so (0 when there is none).
pid_t web_process() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state parent ...; the name may hold spaces, the parent follows its last ")".
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid()) return static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
    }
    return 0;
}

// The value of `name` in the environment that process `pid` started with (none when it is not set or
// cannot be read).
std::optional<std::string> environment_value(pid_t pid, std::string_view name) {
    std::ifstream environment("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string prefix = std::string(name) + "=";
    for (std::string entry; std::getline(environment, entry, '\0');)
        if (entry.starts_with(prefix)) return entry.substr(prefix.size());
    return std::nullopt;
}


// The keys typed into the editor during each flood: a letter and its erasure, in turns, so that the
// program stays as it was.
constexpr int kKeysTyped = 8;


struct Flood : Scenario<Flood> {
    int seconds;
    int floods;
    std::string folder;

    int round = 0;
    gint64 round_started = 0;
    Json places{};
    std::vector<long> key_ms{};
    int key = 0;

    void start() {
        if (started) return;
        started = true;
        say("pid " + std::to_string(getpid()));
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "expect", g_variant_new_string("くりかえす"));
        call(kCountFrames, nullptr, &Flood::ignore);
        call(kPrepareFlood, g_variant_builder_end(&args), &Flood::prepared);
    }

    void ignore(const Json&) {}

    void prepared(const Json& answer) {
        if (answer.value("ready", false) != true) return fail("the program never reached the editor");
        char line[80];
        std::snprintf(line, sizeof line, "%.1f frames/s at rest", answer.value("fps", 0.0));
        say(line);
        start_round();
    }

    void start_round() {
        ++round;
        key = 0;
        key_ms.clear();
        round_started = g_get_monotonic_time();
        call(kRunFlood, nullptr, &Flood::printing);
    }

    void printing(const Json& answer) {
        if (answer.value("printing", false) != true) return fail("the program printed nothing");
        say("flood " + std::to_string(round) + " printing");
        later(2000, &Flood::find_places);
    }

    void find_places() { call(kFloodPlaces, nullptr, &Flood::have_places); }

    void have_places(const Json& answer) {
        if (!answer["caret"].is_object()) return fail("the editor shows no caret");
        places = answer;
        next_key();
    }

    // The screen over the caret, the key, and the time until the screen over the caret changes.
    void next_key() {
        if (key == kKeysTyped) return keys_done();
        time_key_to_screen(GTK_WIDGET(window), view, area_of(places["caret"]), key % 2 != 0, [this](long ms) {
            if (ms < 0) return fail("cannot read the screen");
            key_ms.push_back(ms);
            ++key;
            later(300, &Flood::next_key);
        });
    }

    void keys_done() {
        if (round == 1) {
            const std::string path = folder + "/flood-running.png";
            if (const std::string failure = save_screen(view, path); !failure.empty()) return fail(failure);
            say("screenshot " + path);
        }
        count_screen_changes();
    }

    // How often the last lines of the pane change on the screen, over two seconds.
    void count_screen_changes() {
        const Area pane = area_of(places["pane"]);
        const int padding = static_cast<int>(places.value("padding", 0.0));
        const int line = static_cast<int>(places.value("lineHeight", 0.0));
        const Area last_lines{pane.x + padding, pane.y + pane.height - padding - 3 * line, pane.width - 2 * padding - 16,
                              3 * line};
        struct Count {
            Flood* self;
            Area area;
            GdkPixbuf* last;
            int changes;
            gint64 until;
        };
        auto* count = new Count{this, last_lines, grab_screen(view), 0, g_get_monotonic_time() + 2'000'000};
        g_timeout_add(10, [](gpointer data) -> gboolean {
            auto* c = static_cast<Count*>(data);
            GdkPixbuf* now = grab_screen(c->self->view);
            if (now && c->last && changed_share(c->last, now, c->area) > 0) ++c->changes;
            if (c->last) g_object_unref(c->last);
            c->last = now;
            if (g_get_monotonic_time() < c->until && !c->self->over) return G_SOURCE_CONTINUE;
            std::unique_ptr<Count> done(c);
            if (done->last) g_object_unref(done->last);
            if (!done->self->over) done->self->screen_counted(done->changes / 2.0);
            return G_SOURCE_REMOVE;
        }, count);
    }

    double screen_changes_per_second = 0;

    void screen_counted(double per_second) {
        screen_changes_per_second = per_second;
        const gint64 left = round_started + static_cast<gint64>(seconds) * 1'000'000 - g_get_monotonic_time();
        later(static_cast<guint>(std::max<gint64>(0, left / 1000)), &Flood::stop_round);
    }

    void stop_round() { call(kStopFlood, nullptr, &Flood::stopped); }

    void stopped(const Json& answer) {
        std::string keys;
        for (long ms : key_ms) {
            if (!keys.empty()) keys += ' ';
            keys += std::to_string(ms);
        }
        char line[400];
        std::snprintf(line, sizeof line,
                      "flood %d: keys to screen %s ms; %.1f frames/s; the pane's last lines changed %.1f times/s on the "
                      "screen; %lld characters in the pane; Stop showed after %.0f ms",
                      round, keys.c_str(), answer.value("fps", 0.0), screen_changes_per_second,
                      answer.value("chars", 0LL), answer.value("stopMs", 0.0));
        say(line);
        if (answer.value("end", "").empty()) return fail("the end line never showed");
        // Memory once the end has been drawn and the page has had a moment to let go of what it held.
        later(3000, &Flood::settled);
    }

    void settled() {
        const pid_t web = web_process();
        char line[160];
        std::snprintf(line, sizeof line, "flood %d stopped: studio %ld KiB, web process %ld KiB", round,
                      resident_kb(getpid()), web ? resident_kb(web) : 0L);
        say(line);
        if (round == 1) {
            const std::string path = folder + "/flood-stopped.png";
            if (const std::string failure = save_screen(view, path); !failure.empty()) return fail(failure);
            say("screenshot " + path);
        }
        if (round < floods) return start_round();
        set_status(0);
        close_through_page(window, [this](const std::string& why) { fail(why); });
    }
};

struct Smoke : Scenario<Smoke> {
    std::string png;

    void call_with(const char* key, const char* value, const char* body, void (Smoke::*then)(const Json&)) {
        call(body, args_of(key, value), then);
    }

    static GVariant* args_of(const char* key, const char* value) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(value));
        return g_variant_builder_end(&builder);
    }

    void start() {
        if (started) return;
        started = true;
        say("page loaded: " + std::string(webkit_web_view_get_uri(view)));
        // Without collections of the whole heap, the web process grows with every minute of printing.
        const auto& [variable, value] = kWholeHeapCollections;
        const pid_t web = web_process();
        if (!web) return fail("the page's web process was not found");
        if (environment_value(web, variable) != value)
            return fail(std::string("the page's web process does not run with ") + variable + "=" + value);
        call(kRunThroughShell, args_of("source", kSmokeProgram), &Smoke::check_run);
    }

    void check_run(const Json& answer) {
        const Json& events = answer.value("events", Json::array());
        say("run " + answer.value("runId", Json()).dump() + " events " + events.dump());
        std::string output;
        size_t finished = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            const std::string name = events[i].value("name", "");
            if (name == "vexlor://output") output += events[i]["payload"].value("text", "");
            if (name == "vexlor://finished") {
                ++finished;
                if (i + 1 != events.size()) return fail("an event came after finished");
                if (events[i]["payload"].value("ok", false) != true) return fail("the run did not end ok");
            }
        }
        if (!answer["runId"].is_number_unsigned()) return fail("run_code answered no run id");
        if (finished != 1) return fail("expected one finished event, saw " + std::to_string(finished));
        if (output != kSmokeOutput) return fail("unexpected output " + Json(output).dump());
        const std::string expected_unknown = "Command no_such_command not found";
        if (answer.value("unknown", Json()) != expected_unknown)
            return fail("unknown command answered " + answer.value("unknown", Json()).dump());
        say("output and finished arrived in order; unknown command rejected");
        call(kProbeRules, nullptr, &Smoke::check_rules);
    }

    void check_rules(const Json& answer) {
        say("rules " + answer.dump());
        for (const char* rule : {"eval", "function", "inlineScript", "frame", "popup", "navigation", "navigationAway"}) {
            if (answer.value(rule, "") != "refused") return fail(std::string(rule) + " was not refused");
        }
        const std::string title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
        if (title != "題名 - Vexlor Studio") return fail("the document's title did not reach the window: " + title);
        call(kKeyHelpers, nullptr, &Smoke::measure_carets);
    }

    void measure_carets(const Json&) { call(kMeasureCarets, args_of("cases", kCaretPrograms), &Smoke::check_caret); }

    // In each report the carets stand under the misspelt word of the quoted line, in this engine's
    // fonts, and a quoted line wider than the pane is not wrapped.
    void check_caret(const Json& answer) {
        if (answer.contains("failed")) return fail(answer.value("failed", ""));
        const Json reports = answer.value("reports", Json::array());
        if (reports.size() != 2) return fail("no reports to measure");
        for (const Json& report : reports) {
            say("caret " + report.dump());
            const Json word = report.value("quoted", Json());
            const Json carets = report.value("carets", Json());
            if (!word.is_object() || !carets.is_object()) return fail("no word or carets in a report");
            for (const char* side : {"left", "right"}) {
                const double gap = word.value(side, 0.0) - carets.value(side, 0.0);
                if (gap > 1 || gap < -1) return fail("the caret line does not stand under " + report.value("word", ""));
            }
            if (carets.value("top", 0.0) < word.value("bottom", 0.0) - 1) return fail("the carets are not under the line");
            if (report.value("rows", 0) != 1) return fail("the quoted line wraps");
        }
        // Give the page a moment to draw what it received before the picture is taken.
        g_timeout_add(600, [](gpointer data) {
            auto* self = static_cast<Smoke*>(data);
            self->snapshot(self->png, &Smoke::start_flood);
            return G_SOURCE_REMOVE;
        }, this);
    }

    // --- a program that prints without pause: the pane shows its latest lines as they come -----------

    // The screen shows what the page drew once the window has drawn it, in its own time, and when the
    // window's process is kept waiting (the sanitizer build on two busy cores) that can be after the
    // page has drawn its next lines: a look after the page's first lines and one after its next found
    // the same picture (0.0 % changed, 8.8 s apart). So the screen is looked at each time the page has
    // drawn newer lines, until it shows lines of the program, then other ones. On such a machine that
    // took at most 3 looks; a pane that is not drawn again while the program prints never shows them,
    // however many lines the page draws.
    static constexpr int kFloodLooks = 20;

    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> flood_screen{nullptr, g_object_unref};
    std::string flood_first{};
    std::string flood_last{};
    int flood_looks = 0;
    gint64 flood_looks_since = 0;

    void start_flood() { call(kStartSmokeFlood, args_of("source", kFloodProgram), &Smoke::flood_started); }

    void flood_started(const Json& answer) {
        if (answer.value("printing", false) != true) return fail("the printing program printed nothing: " + answer.dump());
        flood_looks_since = g_get_monotonic_time();
        call(kNextLines, args_of("after", ""), &Smoke::flood_drawn);
    }

    // Where the pane's last three lines are (inside its padding, beside its scroll bar).
    static Area last_lines(const Json& answer) {
        const Area pane = area_of(answer.value("pane", Json::object()));
        const int padding = static_cast<int>(answer.value("padding", 0.0));
        const int line = static_cast<int>(answer.value("lineHeight", 0.0));
        const int scrollbar = 16;
        return {pane.x + padding, pane.y + pane.height - padding - 3 * line, pane.width - 2 * padding - scrollbar, 3 * line};
    }

    // The page has drawn newer lines: a look at the pane's last three lines on the screen.
    void flood_drawn(const Json& answer) {
        const std::string last = answer.value("last", "");
        if (last == flood_last) return fail("the program's output did not go on");
        if (answer.value("following", false) != true) return fail("the pane does not follow its end");
        flood_last = last;
        ++flood_looks;
        std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> screen(grab_screen(view), g_object_unref);
        if (!screen) return fail("cannot read the screen");
        const Area band = last_lines(answer);
        // A line of text covers several percent of its band; an empty pane none.
        const double ink = ink_share(screen.get(), band);
        const char* moment = flood_screen ? "later" : "printing";
        if (ink >= 0.01 && !flood_screen) {
            say_flood_moment(moment, ink);
            flood_screen = std::move(screen);
            flood_first = last;
            flood_looks = 0;
            flood_looks_since = g_get_monotonic_time();
        } else if (ink >= 0.01) {
            // Newer lines in place of the ones before: their numbers at least are drawn anew. Output comes
            // in batches of a like number of lines, so the numbers can differ in one digit only: a screen
            // that was not drawn again changes nothing at all.
            const double changed = changed_share(flood_screen.get(), screen.get(), band);
            if (changed >= ink / 40) return flood_shown(std::move(screen), ink, changed);
        }
        if (flood_looks < kFloodLooks) return call(kNextLines, args_of("after", last.c_str()), &Smoke::flood_drawn);
        say_flood_moment(moment, ink);
        char looks[100];
        std::snprintf(looks, sizeof looks, " (%d looks in %.1f s, each after newer lines)", flood_looks, seconds_since(flood_looks_since));
        if (ink < 0.01) return fail(std::string(moment) + ": the screen shows no lines in the output pane" + looks);
        fail("the lines on the screen did not change while the program printed from \"" + flood_first + "\" to \"" +
             last + "\"" + looks);
    }

    static double seconds_since(gint64 since) { return static_cast<double>(g_get_monotonic_time() - since) / 1e6; }

    void say_flood_moment(const char* moment, double ink) {
        char text[200];
        std::snprintf(text, sizeof text, "%s: last line \"%s\", %.1f%% of the pane's last lines drawn in text (look %d)",
                      moment, flood_last.c_str(), ink * 100, flood_looks);
        say(text);
    }

    void flood_shown(std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> later, double ink, double changed) {
        say_flood_moment("later", ink);
        char text[160];
        std::snprintf(text, sizeof text, "%.1f%% of the pane's last lines changed on the screen, %.1f s later", changed * 100,
                      seconds_since(flood_looks_since));
        say(text);
        for (auto [image, suffix] : {std::pair{flood_screen.get(), "-flood.png"}, std::pair{later.get(), "-flood-later.png"}}) {
            const std::string path = png_named(suffix);
            GError* error = nullptr;
            if (!gdk_pixbuf_save(image, path.c_str(), "png", &error, nullptr)) {
                if (error) g_error_free(error);
                return fail("cannot write " + path);
            }
            say("screenshot " + path);
        }
        flood_screen.reset();
        measure_memory();
    }

    // --- the studio's memory while a program prints: every batch of events is let go -----------------

    // Each batch of output reaches the page as the arguments of a call into it, which the studio holds
    // until the call is made. Kept, they hold at least a byte for each character printed: 2 million
    // characters after the warm-up would keep 2 MB and more (3.5 MB when they were kept), where the
    // studio that lets them go holds no more than before (its heap settles during the warm-up).
    static constexpr double kWarmUpChars = 1'000'000;
    static constexpr double kMeasuredChars = 2'000'000;
    static constexpr long kMeasuredGrowthLimitKb = 1024;

    double measured_from_chars = 0;
    long measured_from_heap_kb = 0;
    long measured_from_resident_kb = 0;

    static GVariant* chars_arg(double chars) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&builder, "{sv}", "chars", g_variant_new_double(chars));
        return g_variant_builder_end(&builder);
    }

    void measure_memory() {
#if defined(VEXLOR_ADDRESS_SANITIZER)
        // The sanitizer's heap is its own and keeps what was freed for a while: it says nothing of
        // leaks here, which its leak check reports at exit.
        say("the studio's memory is not measured in this build");
        call(kStopSmokeFlood, nullptr, &Smoke::flood_stopped);
#else
        call(kFloodReceived, chars_arg(kWarmUpChars), &Smoke::warmed_up);
#endif
    }

    void warmed_up(const Json& answer) {
        say("warm-up: " + answer.dump());
        measured_from_chars = answer.value("chars", 0.0);
        if (measured_from_chars < kWarmUpChars) return fail("the printing program's output stopped coming: " + answer.dump());
        measured_from_heap_kb = heap_in_use_kb();
        measured_from_resident_kb = resident_kb(getpid());
        call(kFloodReceived, chars_arg(measured_from_chars + kMeasuredChars), &Smoke::measured);
    }

    void measured(const Json& answer) {
        say("measured: " + answer.dump());
        const double chars = answer.value("chars", 0.0) - measured_from_chars;
        if (chars < kMeasuredChars) return fail("the printing program's output stopped coming: " + answer.dump());
        const long heap_kb = heap_in_use_kb(), resident = resident_kb(getpid());
        char text[240];
        std::snprintf(text, sizeof text,
                      "the studio while %.1f million characters were printed: heap in use %ld KiB, then %ld KiB (%+ld KiB); "
                      "resident %ld KiB, then %ld KiB",
                      chars / 1e6, measured_from_heap_kb, heap_kb, heap_kb - measured_from_heap_kb,
                      measured_from_resident_kb, resident);
        say(text);
        if (heap_kb - measured_from_heap_kb > kMeasuredGrowthLimitKb)
            return fail("the studio kept more than " + std::to_string(kMeasuredGrowthLimitKb) +
                        " KiB while the program printed: what it sends the page is not let go");
        call(kStopSmokeFlood, nullptr, &Smoke::flood_stopped);
    }

    void flood_stopped(const Json& answer) {
        if (answer.value("stopped", false) != true) return fail("Stop did not end the printing program");
        call_with("id", "btn-samples", kCentreOf, &Smoke::hover_menu_button);
    }

    // --- tooltips: none over an open menu or a dialog of the page -------------------------------------

    // Points at `centre` (coming from the middle of the editor) and waits for its tooltip, moving the
    // pointer by a pixel now and then as a hand does: WebKit takes the title under the pointer from the
    // page at its own pace, and a tooltip waits for the pointer to rest after a move.
    void hover(const Json& centre, void (Smoke::*then)(), const char* what) {
        const double x = centre.value("x", 0.0), y = centre.value("y", 0.0);
        move_pointer(view, 300, 400);
        move_pointer(view, x, y);
        auto polls = std::make_shared<int>(0);
        poll_until(
            20, 60000,
            [this, x, y, polls] {
                if (tooltip_shown()) return true;
                if (++*polls % 25 == 0) move_pointer(view, x + (*polls / 25 % 2), y);
                return false;
            },
            [this, then] {
                if (!over) (this->*then)();
            },
            [this, what] { fail(std::string("no tooltip showed over ") + what); });
    }

    void hover_menu_button(const Json& centre) { hover(centre, &Smoke::open_menu, "Samples"); }

    void open_menu() { call_with("id", "btn-samples", kOpenMenu, &Smoke::menu_opened); }

    // The button's tooltip was shown when its menu opened: it is gone, and none covers the menu.
    void menu_opened(const Json& answer) {
        if (answer.value("open", false) != true) return fail("the Samples menu did not open");
        if (tooltip_shown()) return fail("a tooltip stays over the open menu");
        say("the menu opened under the pointer without a tooltip");
        const std::string path = png_named("-menu.png");
        if (const std::string failure = save_screen(view, path); !failure.empty()) return fail(failure);
        say("screenshot " + path);
        call(kCloseMenus, nullptr, &Smoke::menus_closed);
    }

    // With the menu closed, tooltips show again: one over Make exe stays up until the page's question.
    void menus_closed(const Json& answer) {
        if (answer.value("open", true)) return fail("a click beside the menu did not close it");
        call_with("id", "btn-build", kCentreOf, &Smoke::hover_build);
    }

    void hover_build(const Json& centre) { hover(centre, &Smoke::focus_editor, "Make exe once the menu closed"); }

    // --- by keyboard: a focus ring on the next tab stop, and the save dialog's title -------------------

    GdkPixbuf* before_tab = nullptr;

    void focus_editor() {
        move_pointer(view, 300, 400);
        call(kFocusEditor, nullptr, &Smoke::leave_editor);
    }

    // Escape, then Tab, leaves the editor for the next tab stop, the divider, which shows its ring.
    void leave_editor(const Json& answer) {
        if (answer.value("editor", false) != true) return fail("the editor did not take the focus");
        before_tab = grab_screen(view);
        if (!before_tab) return fail("cannot read the screen");
        press_key(GTK_WIDGET(window), GDK_KEY_Escape);
        press_key(GTK_WIDGET(window), GDK_KEY_Tab);
        call(kFocusAfterKeys, nullptr, &Smoke::check_ring);
    }

    void check_ring(const Json& answer) {
        say("focus after Escape and Tab " + answer.dump());
        if (answer.value("id", "") != "divider") return fail("Tab from the editor did not reach the divider");
        if (answer.value("visible", false) != true || answer.value("outline", "") == "none" || answer.value("width", 0.0) < 2)
            return fail("the divider shows no focus ring");
        // The window draws the page in its own time: the ring shows on the screen a moment later.
        const Area place = area_of(answer["box"]);
        auto changed = std::make_shared<double>(0);
        poll_until(
            20, 60000,
            [this, place, changed] {
                std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> now(grab_screen(view), g_object_unref);
                *changed = now ? changed_share(before_tab, now.get(), place) : 0;
                return *changed >= 0.1;
            },
            [this, changed] {
                g_clear_object(&before_tab);
                if (over) return;
                char text[80];
                std::snprintf(text, sizeof text, "%.0f%% of the divider's place changed on the screen", *changed * 100);
                say(text);
                snapshot(png_named("-focus.png"), &Smoke::save_as_by_keys);
            },
            [this] {
                g_clear_object(&before_tab);
                fail("the screen shows no ring around the divider");
            });
    }

    // Ctrl+Shift+S opens the save dialog, titled in the page's language.
    void save_as_by_keys() {
        press_key(GTK_WIDGET(window), GDK_KEY_S, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        poll_until(
            20, 60000, [this] { return shown_chooser() != nullptr; },
            [this] {
                if (!over) check_save_dialog();
            },
            [this] { fail("Ctrl+Shift+S opened no save dialog"); });
    }

    // The file dialog shown over the window, or null.
    GtkWidget* shown_chooser() const {
        GtkWidget* found = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* item = all; item; item = item->next) {
            GtkWindow* shown = GTK_WINDOW(item->data);
            if (GTK_IS_FILE_CHOOSER(shown) && gtk_window_get_transient_for(shown) == window &&
                gtk_widget_get_mapped(GTK_WIDGET(shown)))
                found = GTK_WIDGET(shown);
        }
        g_list_free(all);
        return found;
    }

    void check_save_dialog() {
        GtkWidget* chooser = shown_chooser();
        const char* title = chooser ? gtk_window_get_title(GTK_WINDOW(chooser)) : nullptr;
        say(std::string("save dialog titled ") + (title ? title : "(none)"));
        if (!title || std::string_view(title) != "名前を付けて保存") return fail("the save dialog is not titled 名前を付けて保存");
        // A moment for the dialog to be drawn before the picture.
        g_timeout_add(400, [](gpointer data) {
            auto* self = static_cast<Smoke*>(data);
            if (self->over) return G_SOURCE_REMOVE;
            self->snapshot(self->png_named("-save-as.png"), &Smoke::cancel_save_dialog);
            return G_SOURCE_REMOVE;
        }, this);
    }

    void cancel_save_dialog() {
        if (GtkWidget* chooser = shown_chooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        start_key_steps();
    }

    // --- dialogs, the window's Tab cycle and a report's caret, by real keys -------------------------
    // What the real window does with real key events differs from a browser driven by a test: here the
    // caret and the selection outlive a dialog, Shift+Tab stays inside every dialog, Tab goes round the
    // window without a stop that shows nothing, and a report's carets stay under their word.

    void press(guint keyval, guint state = 0) { press_key(GTK_WIDGET(window), keyval, state); }

    // A member of a page's answer (an empty object when it is missing).
    static Json part(const Json& answer, const char* key) { return answer.is_object() ? answer.value(key, Json::object()) : Json::object(); }

    void call_args(const char* body, std::initializer_list<std::pair<const char*, std::string>> args,
                   void (Smoke::*then)(const Json&)) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        for (const auto& [key, value] : args) g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(value.c_str()));
        call(body, g_variant_builder_end(&builder), then);
    }

    // The carets of the report stand under its word, and both are in the visible part of the quoted line.
    bool carets_shown(const Json& report, const std::string& moment) {
        say("report " + moment + " " + report.dump());
        if (!report.is_object()) return fail(moment + ": no report"), false;
        const auto at = [&](const char* box, const char* side) { return part(report, box).value(side, 0.0); };
        if (std::abs(at("word", "left") - at("carets", "left")) > 1 || std::abs(at("word", "right") - at("carets", "right")) > 1)
            return fail(moment + ": the carets do not stand under " + kReportWord), false;
        if (at("carets", "left") < at("shown", "left") - 1 || at("carets", "right") > at("shown", "right") + 1)
            return fail(moment + ": the carets are out of view in the quoted line"), false;
        return true;
    }

    void start_key_steps() {
        call_args(kShowReport, {{"source", kReportProgram}, {"word", kReportWord}}, &Smoke::report_shown);
    }

    std::string size_before{};

    // Ctrl+= makes the text bigger: the carets stay under their word, in view.
    void report_shown(const Json& answer) {
        if (!carets_shown(answer, "as shown")) return;
        size_before = answer.value("size", "");
        press(GDK_KEY_equal, GDK_CONTROL_MASK);
        call_args(kReportAfterSize, {{"size", size_before}, {"word", kReportWord}}, &Smoke::report_bigger);
    }

    void report_bigger(const Json& answer) {
        if (answer.value("size", "") == size_before) return fail("Ctrl+= did not change the text size");
        if (!carets_shown(answer, "after Ctrl+=")) return;
        snapshot(png_named("-report-bigger.png"), &Smoke::report_to_english);
    }

    // A switch to English with the output pane at its end (where the report is): it stays at its end.
    void report_to_english() {
        call_args(kReportAfterLanguage, {{"lang", "en"}, {"where", "end"}, {"word", kReportWord}}, &Smoke::report_english);
    }

    void report_english(const Json& answer) {
        if (answer.value("settled", false) != true) return fail("the page in English did not settle");
        if (!carets_shown(part(answer, "after"), "after switching to English")) return;
        if (part(part(answer, "after"), "pane").value("bottom", 99.0) > 2) return fail("switching the language took the output pane from its end");
        snapshot(png_named("-report-english.png"), &Smoke::report_to_japanese);
    }

    // And back, with the output pane scrolled half way: it stays where it was.
    void report_to_japanese() {
        call_args(kReportAfterLanguage, {{"lang", "ja"}, {"where", "middle"}, {"word", kReportWord}}, &Smoke::report_japanese);
    }

    void report_japanese(const Json& answer) {
        if (answer.value("settled", false) != true) return fail("the page in Japanese did not settle");
        if (!carets_shown(part(answer, "after"), "after switching back to Japanese")) return;
        const double before = part(answer, "before").value("top", 0.0), after = part(part(answer, "after"), "pane").value("top", 0.0);
        if (before < 1) return fail("the output pane has nothing to scroll");
        if (std::abs(before - after) > 2) return fail("switching the language moved the output pane from " +
                                                      std::to_string(before) + " to " + std::to_string(after));
        say("the report's carets and the output pane's place outlived a text size step and two language switches");
        call_args(kDialogDocument, {{"text", kDialogText}}, &Smoke::caret_home);
    }

    static constexpr const char* kDialogText = "say 1\nsay 2\n#";

    // The caret at the end of the program (Ctrl+End, from its start), then the question about the
    // unsaved changes (Ctrl+N) and Escape: typing goes on at the end.
    void caret_home(const Json& answer) {
        if (answer.value("doc", "") != kDialogText) return fail("the program did not reach the editor: " + answer.dump());
        press(GDK_KEY_Home, GDK_CONTROL_MASK);
        call_args(kCaretAt, {{"cursor", "1 行、1 文字目"}}, &Smoke::caret_end);
    }

    void caret_end(const Json& answer) {
        if (answer.value("cursor", "") != "1 行、1 文字目") return fail("Ctrl+Home did not take the caret to the start");
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        call_args(kCaretAt, {{"cursor", "3 行、2 文字目"}}, &Smoke::ask_new);
    }

    void ask_new(const Json& answer) {
        if (answer.value("cursor", "") != "3 行、2 文字目") return fail("Ctrl+End did not take the caret to the end");
        press(GDK_KEY_n, GDK_CONTROL_MASK);
        call_args(kDialogShown, {{"selector", ".unsaved-dialog"}}, &Smoke::escape_question);
    }

    void escape_question(const Json& answer) {
        if (answer.value("shown", false) != true) return fail("Ctrl+N did not ask about the unsaved changes");
        press(GDK_KEY_Escape);
        call(kBackInEditor, nullptr, &Smoke::type_after_escape);
    }

    void type_after_escape(const Json& answer) {
        say("caret at 3 行、2 文字目 before Escape on the question, at " + answer.value("cursor", "") + " after it");
        if (part(answer, "focus").value("id", "") != "editor") return fail("Escape did not give the focus back to the editor");
        press(GDK_KEY_z);
        call_args(kTyped, {{"doc", kDialogText}}, &Smoke::typed_after_escape);
    }

    void typed_after_escape(const Json& answer) {
        say("typed after Escape: " + answer.dump());
        if (answer.value("doc", "") != std::string(kDialogText) + "z") return fail("after Escape on the question a key did not land at the end");
        // A selection this time (the z just typed), and Shift+Tab in the question.
        press(GDK_KEY_Left, GDK_SHIFT_MASK);
        call_args(kCaretAt, {{"cursor", "3 行、2 文字目"}}, &Smoke::ask_new_again);
    }

    void ask_new_again(const Json& answer) {
        if (answer.value("cursor", "") != "3 行、2 文字目") return fail("Shift+Left did not select the z");
        press(GDK_KEY_n, GDK_CONTROL_MASK);
        call_args(kDialogShown, {{"selector", ".unsaved-dialog"}}, &Smoke::shift_tab_question);
    }

    // Shift+Tab from the first button reaches the last (Cancel), which shows its ring; Enter answers.
    void shift_tab_question(const Json& answer) {
        if (part(answer, "focus").value("id", "") != "unsaved-save") return fail("the question's first button has not the focus: " + answer.dump());
        press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        call_args(kFocusMoved, {{"from", "unsaved-save"}}, &Smoke::question_cancel_focused);
    }

    void question_cancel_focused(const Json& answer) {
        say("Shift+Tab in the question: " + answer.dump());
        if (answer.value("id", "") != "unsaved-cancel" || answer.value("visible", false) != true)
            return fail("Shift+Tab from the question's first button did not reach Cancel");
        snapshot(png_named("-shift-tab.png"), &Smoke::enter_cancel);
    }

    void enter_cancel() {
        press(GDK_KEY_Return);
        call(kBackInEditor, nullptr, &Smoke::type_over_selection);
    }

    void type_over_selection(const Json& answer) {
        if (part(answer, "focus").value("id", "") != "editor") return fail("Cancel did not give the focus back to the editor");
        press(GDK_KEY_q);
        call_args(kTyped, {{"doc", std::string(kDialogText) + "z"}}, &Smoke::typed_over_selection);
    }

    void typed_over_selection(const Json& answer) {
        say("typed after Cancel: " + answer.dump());
        if (answer.value("doc", "") != std::string(kDialogText) + "q")
            return fail("after Cancel on the question a key did not replace the selection");
        call(kOpenTour, nullptr, &Smoke::tour_tab);
    }

    // The tour: Tab from Next goes round to Skip, Shift+Tab back to Next, and Enter goes to step 2.
    void tour_tab(const Json& answer) {
        if (part(answer, "focus").value("id", "") != "welcome-next") return fail("Help opened no tour with the focus on Next");
        press(GDK_KEY_Tab);
        call_args(kFocusMoved, {{"from", "welcome-next"}}, &Smoke::tour_shift_tab);
    }

    void tour_shift_tab(const Json& answer) {
        if (answer.value("id", "") != "welcome-skip") return fail("Tab from Next did not go round to Skip: " + answer.dump());
        press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        call_args(kFocusMoved, {{"from", "welcome-skip"}}, &Smoke::tour_enter);
    }

    void tour_enter(const Json& answer) {
        say("Shift+Tab in the tour: " + answer.dump());
        if (answer.value("id", "") != "welcome-next" || answer.value("visible", false) != true)
            return fail("Shift+Tab from the tour's first button did not reach Next");
        press(GDK_KEY_Return);
        call_args(kTourStep, {{"step", "2"}}, &Smoke::tour_close);
    }

    void tour_close(const Json& answer) {
        if (answer.value("step", 0) != 2) return fail("Enter on Next did not go to the tour's second step");
        press(GDK_KEY_Escape);
        call(kBackInEditor, nullptr, &Smoke::make_exe);
    }

    // The result of making an exe: Shift+Tab from its first button (Close) reaches the last and back;
    // Enter on Close closes it and typing goes on where it was.
    void make_exe(const Json& answer) {
        if (part(answer, "focus").value("id", "") != "editor") return fail("Escape on the tour did not give the focus back to the editor");
        call(kMakeExe, nullptr, &Smoke::accept_exe_path);
    }

    // The save dialog of the exe (not the one of Save as, which may still be going: titled as the
    // button), once it knows the file it offers (its folder is read after it shows).
    GtkWidget* exe_chooser() const {
        GtkWidget* chooser = shown_chooser();
        const char* title = chooser ? gtk_window_get_title(GTK_WINDOW(chooser)) : nullptr;
        if (!title || std::string_view(title) != "exe を作る") return nullptr;
        char* offered = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        g_free(offered);
        return offered ? chooser : nullptr;
    }

    void accept_exe_path(const Json&) {
        poll_until(
            20, 60000, [this] { return exe_chooser() != nullptr; },
            [this] {
                if (over) return;
                gtk_dialog_response(GTK_DIALOG(exe_chooser()), GTK_RESPONSE_ACCEPT);
                call_args(kDialogShown, {{"selector", ".result-dialog"}}, &Smoke::result_tab);
            },
            [this] { fail("Make exe opened no save dialog"); });
    }

    void result_tab(const Json& answer) {
        if (answer.value("shown", false) != true) return fail("the exe's result did not show");
        if (part(answer, "focus").value("id", "") != "btn-open-folder") return fail("the result's Open folder has not the focus");
        press(GDK_KEY_Tab);
        call_args(kFocusMoved, {{"from", "btn-open-folder"}}, &Smoke::result_shift_tab);
    }

    void result_shift_tab(const Json& answer) {
        if (answer.value("id", "") != "btn-result-close") return fail("Tab from Open folder did not go round to Close: " + answer.dump());
        press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        call_args(kFocusMoved, {{"from", "btn-result-close"}}, &Smoke::result_back_to_close);
    }

    void result_back_to_close(const Json& answer) {
        say("Shift+Tab in the exe's result: " + answer.dump());
        if (answer.value("id", "") != "btn-open-folder" || answer.value("visible", false) != true)
            return fail("Shift+Tab from the result's first button did not reach Open folder");
        press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        call_args(kFocusMoved, {{"from", "btn-open-folder"}}, &Smoke::result_close);
    }

    void result_close(const Json& answer) {
        if (answer.value("id", "") != "btn-result-close") return fail("Shift+Tab from Open folder did not reach Close");
        press(GDK_KEY_Return);
        call(kBackInEditor, nullptr, &Smoke::type_after_result);
    }

    void type_after_result(const Json& answer) {
        if (part(answer, "focus").value("id", "") != "editor") return fail("Close did not give the focus back to the editor");
        press(GDK_KEY_w);
        call_args(kTyped, {{"doc", std::string(kDialogText) + "q"}}, &Smoke::typed_after_result);
    }

    void typed_after_result(const Json& answer) {
        say("typed after the exe's result: " + answer.dump());
        if (answer.value("doc", "") != std::string(kDialogText) + "qw") return fail("after the exe's result a key did not land where the caret was");
        // The window's own save dialog, cancelled: the caret stays too.
        press(GDK_KEY_S, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        poll_until(
            20, 60000, [this] { return shown_chooser() != nullptr; },
            [this] {
                if (over) return;
                gtk_dialog_response(GTK_DIALOG(shown_chooser()), GTK_RESPONSE_CANCEL);
                call(kBackInEditor, nullptr, &Smoke::type_after_save_dialog);
            },
            [this] { fail("Ctrl+Shift+S opened no save dialog"); });
    }

    void type_after_save_dialog(const Json& answer) {
        if (part(answer, "focus").value("id", "") != "editor") return fail("the cancelled save dialog did not give the focus back to the editor");
        press(GDK_KEY_v);
        call_args(kTyped, {{"doc", std::string(kDialogText) + "qw"}}, &Smoke::typed_after_save_dialog);
    }

    void typed_after_save_dialog(const Json& answer) {
        say("typed after the cancelled save dialog: " + answer.dump());
        if (answer.value("doc", "") != std::string(kDialogText) + "qwv")
            return fail("after the cancelled save dialog a key did not land where the caret was");
        call_args(kFocusOn, {{"id", "sb-diag"}}, &Smoke::tab_from_last);
    }

    // The window's Tab cycle: from its last stop (the status bar's count) Tab goes to its first (Run),
    // and Shift+Tab back, with nothing in between that shows no focus.
    void tab_from_last(const Json& answer) {
        if (answer.value("id", "") != "sb-diag") return fail("the status bar's count did not take the focus");
        press(GDK_KEY_Tab);
        call_args(kFocusMoved, {{"from", "sb-diag"}}, &Smoke::shift_tab_from_first);
    }

    void shift_tab_from_first(const Json& answer) {
        say("Tab from the status bar's count: " + answer.dump());
        if (answer.value("id", "") != "btn-run" || answer.value("visible", false) != true)
            return fail("Tab from the status bar's count did not reach Run");
        press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        call_args(kFocusMoved, {{"from", "btn-run"}}, &Smoke::tab_cycle_closed);
    }

    void tab_cycle_closed(const Json& answer) {
        say("Shift+Tab from Run: " + answer.dump());
        if (answer.value("id", "") != "sb-diag") return fail("Shift+Tab from Run did not reach the status bar's count");
        start_replacing();
    }

    // --- another document while a program runs or asks, and one long line of output ----------------
    // Ctrl+O and Ctrl+N during a run and during a question (by real keys, through the question about
    // the unsaved program and the window's own open dialog): the new document comes with an idle
    // output pane and no run, nothing of the old program shows under it, and its question is gone.
    // Then a program that prints one line of 3,000,000 characters: Escape stops it on its way, and run
    // to its end the pane never lays out more than a piece of it at a time (laid out again whole at
    // every piece, the line took 4 times as long as as much output in lines of 100 characters and
    // more); the screen shows its end.

    // The program that runs, the key, and what the editor holds after it.
    struct Replacing {
        const char* what;
        const char* program;
        bool question;
        guint key;
    };
    static constexpr const char* kCounting = "i = 0\nforever\n  i += 1\n  say i\nend\n";
    static constexpr const char* kAsking = "name = ask \"Your name?\"\nsay \"Hello, \" + name\n";
    static constexpr const char* kOtherFile = "say \"the other file\"\n";
    static constexpr Replacing kReplacings[] = {
        {"Ctrl+O during a run", kCounting, false, GDK_KEY_o},
        {"Ctrl+N during a run", kCounting, false, GDK_KEY_n},
        {"Ctrl+O during a question", kAsking, true, GDK_KEY_o},
        {"Ctrl+N during a question", kAsking, true, GDK_KEY_n},
    };

    // Puts `source` into the editor as typing would (it is then unsaved), with the focus in the editor.
    static constexpr const char* kProgramTyped = R"JS(
const k = window.__keys;
await k.replaceDoc(source);
document.querySelector(".cm-content").focus();
await k.until(() => document.title.startsWith("● ") && k.focus().id === "editor");
return JSON.stringify({doc: k.doc(), focus: k.focus()});
)JS";

    // After F5: waits until the program prints or (`question` "yes") asks, the focus in the answer's box.
    static constexpr const char* kRunUnderWay = R"JS(
const k = window.__keys;
const printing = () => document.querySelector("#output .out-text") && document.body.classList.contains("is-running");
const asking = () => !document.getElementById("input-row").hidden && document.activeElement?.id === "input-box";
await k.until(() => (question === "yes" ? asking() : printing()));
return JSON.stringify({ready: !!(question === "yes" ? asking() : printing()), status: document.getElementById("run-status").textContent});
)JS";

    // Waits until the document is `doc` and no program runs, then a few frames more (output of the old
    // program would show by then), and says what the window shows.
    static constexpr const char* kReplaced = R"JS(
const k = window.__keys;
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
// An empty document shows the placeholder, which is no text of it.
const text = () => (document.querySelector(".cm-content .cm-placeholder") ? "" : k.doc());
await k.until(() => text() === doc && document.getElementById("btn-stop").disabled);
for (let i = 0; i < 5; i++) await frame();
const out = document.getElementById("output");
return JSON.stringify({doc: text(), running: document.body.classList.contains("is-running"), stopDisabled: document.getElementById("btn-stop").disabled,
                       idle: !!out.querySelector(".output-idle"), output: out.textContent.slice(0, 200),
                       status: document.getElementById("run-status").className, statusText: document.getElementById("run-status").textContent,
                       inputHidden: document.getElementById("input-row").hidden, title: document.title, focus: k.focus()});
)JS";

    size_t replacing = 0;
    std::string other_file{};

    void start_replacing() {
        other_file = std::string(g_get_home_dir()) + "/other.vx";
        std::ofstream(other_file, std::ios::binary) << kOtherFile;
        next_replacing();
    }

    void next_replacing() {
        if (replacing == std::size(kReplacings)) return start_long_line();
        call_args(kProgramTyped, {{"source", kReplacings[replacing].program}}, &Smoke::replacing_typed);
    }

    // F5, as a real key in the editor, runs it.
    void replacing_typed(const Json& answer) {
        const Replacing& r = kReplacings[replacing];
        if (answer.value("doc", "") != r.program || part(answer, "focus").value("id", "") != "editor")
            return fail(std::string(r.what) + ": the program did not reach the editor: " + answer.dump());
        press(GDK_KEY_F5);
        call_args(kRunUnderWay, {{"question", r.question ? "yes" : "no"}}, &Smoke::replacing_ready);
    }

    void replacing_ready(const Json& answer) {
        const Replacing& r = kReplacings[replacing];
        say(std::string(r.what) + ": before the key " + answer.dump());
        if (answer.value("ready", false) != true) return fail(std::string(r.what) + ": the program did not " + (r.question ? "ask" : "print"));
        press(r.key, GDK_CONTROL_MASK);
        call_args(kDialogShown, {{"selector", ".unsaved-dialog"}}, &Smoke::replacing_asked);
    }

    // The program is not saved: Don't save, by keys (Tab from Save, then Enter).
    void replacing_asked(const Json& answer) {
        const Replacing& r = kReplacings[replacing];
        if (answer.value("shown", false) != true || part(answer, "focus").value("id", "") != "unsaved-save")
            return fail(std::string(r.what) + ": no question about the unsaved program: " + answer.dump());
        press(GDK_KEY_Tab);
        call_args(kFocusMoved, {{"from", "unsaved-save"}}, &Smoke::replacing_dont_save);
    }

    void replacing_dont_save(const Json& answer) {
        const Replacing& r = kReplacings[replacing];
        if (answer.value("id", "") != "unsaved-discard") return fail(std::string(r.what) + ": Tab did not reach Don't save");
        press(GDK_KEY_Return);
        if (r.key != GDK_KEY_o) return call_args(kReplaced, {{"doc", ""}}, &Smoke::replaced);
        // Ctrl+O: the window's open dialog, with the other file chosen in it.
        poll_until(
            20, 60000, [this] { return shown_chooser() != nullptr; },
            [this] {
                if (over) return;
                GtkFileChooser* chooser = GTK_FILE_CHOOSER(shown_chooser());
                gtk_file_chooser_set_filename(chooser, other_file.c_str());
                poll_until(
                    20, 60000,
                    [this, chooser] {
                        char* chosen = gtk_file_chooser_get_filename(chooser);
                        const bool ready = chosen && other_file == chosen;
                        g_free(chosen);
                        return ready;
                    },
                    [this, chooser] {
                        if (over) return;
                        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                        call_args(kReplaced, {{"doc", kOtherFile}}, &Smoke::replaced);
                    },
                    [this] { fail("the open dialog did not take the other file"); });
            },
            [this] { fail(std::string(kReplacings[replacing].what) + ": no open dialog"); });
    }

    void replaced(const Json& answer) {
        const Replacing& r = kReplacings[replacing];
        say(std::string(r.what) + ": then " + answer.dump());
        if (answer.value("doc", "") != (r.key == GDK_KEY_o ? kOtherFile : "")) return fail(std::string(r.what) + ": the new document did not come");
        if (answer.value("running", true) || answer.value("stopDisabled", false) != true)
            return fail(std::string(r.what) + ": the program goes on running under the new document");
        if (answer.value("idle", false) != true) return fail(std::string(r.what) + ": the output pane shows the old program's output");
        if (answer.value("status", "") != "run-status is-idle") return fail(std::string(r.what) + ": the status still speaks of the old program");
        if (answer.value("inputHidden", false) != true) return fail(std::string(r.what) + ": the old program's question stays under the new document");
        if (replacing == 0) return snapshot(png_named("-open-during-run.png"), &Smoke::replacing_done);
        replacing_done();
    }

    void replacing_done() {
        ++replacing;
        next_replacing();
    }

    // --- one line of 3,000,000 characters ---------------------------------------------------------

    static constexpr const char* kLongLine = "t = \"\"\nrepeat 300000\n  t += \"0123456789\"\nend\nsay t\n";
    static constexpr const char* kShortLines = "repeat 30000\n  say \"%s\"\nend\n";

    // Puts `source` into the editor, presses Run and waits until the page has received `chars`
    // characters of output ("end": until the program ended); says how long that took from Run.
    static constexpr const char* kPrintFor = R"JS(
const k = window.__keys;
await k.replaceDoc(source);
let received = 0;
const count = (event) => {
  if (event.detail.name === "vexlor://output") received += String(event.detail.payload?.text ?? "").length;
};
window.addEventListener("vexlor-shell-event", count);
// The longest block of output the pane held at any frame: what one append may have to lay out again.
let longest = 0;
let looking = true;
const look = () => {
  for (const chunk of document.querySelectorAll("#output > .out-text")) longest = Math.max(longest, chunk.textContent.length);
  if (looking) requestAnimationFrame(look);
};
requestAnimationFrame(look);
const ended = () => document.querySelector("#output .out-end") && document.getElementById("btn-stop").disabled;
const started = performance.now();
document.getElementById("btn-run").click();
const want = Number(chars);
await k.until(() => ended() || (chars !== "end" && received >= want), 300000);
const ms = performance.now() - started;
looking = false;
window.removeEventListener("vexlor-shell-event", count);
const out = document.getElementById("output");
const box = out.getBoundingClientRect();
const style = getComputedStyle(out);
return JSON.stringify({ms, received, longest, ended: !!ended(), end: document.querySelector("#output .out-end")?.className ?? "",
                       notice: document.querySelector("#output .out-cut")?.textContent ?? "", shown: out.textContent.length,
                       pane: {x: box.left, y: box.top, width: box.width, height: box.height},
                       lineHeight: parseFloat(style.lineHeight), padding: parseFloat(style.paddingLeft)});
)JS";

    void start_long_line() {
        call_args(kPrintFor, {{"source", kLongLine}, {"chars", "300000"}}, &Smoke::long_line_printing);
    }

    // On its way: Escape (a real key, the focus in the editor) stops it.
    void long_line_printing(const Json& answer) {
        say("one long line, on its way: " + answer.dump());
        if (answer.value("ended", true)) return fail("the long line ended before it could be stopped");
        press(GDK_KEY_Escape);
        call(kStopShown, nullptr, &Smoke::long_line_stopped);
    }

    static constexpr const char* kStopShown = R"JS(
const k = window.__keys;
await k.until(() => document.querySelector("#output .out-end") && document.getElementById("btn-stop").disabled);
return JSON.stringify({end: document.querySelector("#output .out-end")?.className ?? ""});
)JS";

    void long_line_stopped(const Json& answer) {
        if (answer.value("end", "") != "out-end is-stopped") return fail("Escape did not stop the long line: " + answer.dump());
#if defined(VEXLOR_ADDRESS_SANITIZER)
        // What the long line costs is the page's, which this build does not change; its back end would
        // only make the two runs to their end slower.
        say("the long line's time is not measured in this build");
        return select_before_question();
#endif
        std::string lines(99, 'x');
        char source[256];
        std::snprintf(source, sizeof source, kShortLines, lines.c_str());
        call_args(kPrintFor, {{"source", source}, {"chars", "end"}}, &Smoke::short_lines_printed);
    }

    double short_lines_ms = 0;

    void short_lines_printed(const Json& answer) {
        say("3,000,000 characters in lines of 100: " + answer.dump());
        if (answer.value("end", "") != "out-end") return fail("the lines of 100 characters did not end");
        short_lines_ms = answer.value("ms", 0.0);
        call_args(kPrintFor, {{"source", kLongLine}, {"chars", "end"}}, &Smoke::long_line_printed);
    }

    // The most characters one block of the pane may hold: a long line is laid out in pieces, each
    // appended to apart (whole, the line was laid out again at every frame).
    static constexpr double kLongestBlock = 16384;

    void long_line_printed(const Json& answer) {
        say("3,000,000 characters in one line: " + answer.dump());
        if (answer.value("end", "") != "out-end") return fail("the long line did not end");
        const double ms = answer.value("ms", 0.0);
        char text[200];
        // Told, not held to a bound: on a busy machine the two times say more of the machine than of the
        // pane (bench/studio_long_lines holds them to their goal). What the pane lays out is held below.
        std::snprintf(text, sizeof text, "one line took %.0f ms, as many characters in lines of 100 %.0f ms: %.2f times", ms,
                      short_lines_ms, ms / std::max(1.0, short_lines_ms));
        say(text);
        if (answer.value("longest", 0.0) > kLongestBlock)
            return fail("the pane laid out a block of " + std::to_string(answer.value("longest", 0.0)) + " characters of the long line");
        if (answer.value("notice", "").empty()) return fail("the pane does not say that the start of the long line is not shown");
        // What the screen shows: the end of the line, wrapped, in the pane's last rows.
        GdkPixbuf* screen = grab_screen(view);
        if (!screen) return fail("cannot read the screen");
        const Area pane = area_of(answer.value("pane", Json::object()));
        const int padding = static_cast<int>(answer.value("padding", 0.0));
        const int line = static_cast<int>(answer.value("lineHeight", 0.0));
        const double ink = ink_share(screen, {pane.x + padding, pane.y + pane.height - padding - 6 * line, pane.width - 2 * padding - 16, 4 * line});
        g_object_unref(screen);
        std::snprintf(text, sizeof text, "%.1f%% of the rows above the end line drawn in text", ink * 100);
        say(text);
        if (ink < 0.01) return fail("the screen shows no text of the long line");
        snapshot(png_named("-long-line.png"), &Smoke::select_before_question);
    }

    // --- the selection outlives the question, Save and Escape in the save dialog -------------------

    static constexpr const char* kSelectionText = "say 1\nsay 2\nsay 3";

    void select_before_question() { call_args(kDialogDocument, {{"text", kSelectionText}}, &Smoke::select_line); }

    // The last line selected by keys (from its end, Shift+Home).
    void select_line(const Json& answer) {
        if (answer.value("doc", "") != kSelectionText) return fail("the program did not reach the editor: " + answer.dump());
        press(GDK_KEY_End, GDK_CONTROL_MASK);
        press(GDK_KEY_Home, GDK_SHIFT_MASK);
        call_args(kCaretAt, {{"cursor", "3 行、1 文字目"}}, &Smoke::ask_new_to_save);
    }

    void ask_new_to_save(const Json& answer) {
        if (answer.value("cursor", "") != "3 行、1 文字目") return fail("Shift+Home did not select the last line");
        press(GDK_KEY_n, GDK_CONTROL_MASK);
        call_args(kDialogShown, {{"selector", ".unsaved-dialog"}}, &Smoke::save_from_question);
    }

    // Enter on Save (the question's first button): the save dialog, where Escape (a real key in it)
    // cancels.
    void save_from_question(const Json& answer) {
        if (part(answer, "focus").value("id", "") != "unsaved-save") return fail("Ctrl+N did not ask about the unsaved program");
        press(GDK_KEY_Return);
        poll_until(
            20, 60000, [this] { return shown_chooser() != nullptr; },
            [this] {
                if (over) return;
                press_key(shown_chooser(), GDK_KEY_Escape);
                poll_until(
                    20, 60000, [this] { return shown_chooser() == nullptr; },
                    [this] {
                        if (!over) call(kBackInEditor, nullptr, &Smoke::type_over_kept_selection);
                    },
                    [this] { fail("Escape did not close the save dialog"); });
            },
            [this] { fail("Save in the question opened no save dialog"); });
    }

    // A key typed now replaces the selected line.
    void type_over_kept_selection(const Json& answer) {
        if (part(answer, "focus").value("id", "") != "editor") return fail("the cancelled save did not give the focus back to the editor");
        press(GDK_KEY_q);
        call_args(kTyped, {{"doc", kSelectionText}}, &Smoke::typed_over_kept_selection);
    }

    void typed_over_kept_selection(const Json& answer) {
        say("typed after the question, Save and Escape in the save dialog: " + answer.dump());
        if (answer.value("doc", "") != "say 1\nsay 2\nq")
            return fail("after the question, Save and Escape in the save dialog the selection was gone");
        call_args(kFocusOn, {{"id", "btn-settings"}}, &Smoke::open_settings);
    }

    // --- the settings panel and the list of problems, by real keys ----------------------------------

    // Where the focus is in the settings panel, whether it shows its ring, and the document.
    static constexpr const char* kSettingsFocus = R"JS(
const k = window.__keys;
const panel = document.getElementById("menu-settings");
await k.until(() => !panel.hidden && document.activeElement?.id !== from);
const at = document.activeElement;
return JSON.stringify({open: !panel.hidden, id: panel.contains(at) ? at.id : "outside", ring: !!at?.matches(":focus-visible"), doc: k.doc()});
)JS";

    static constexpr const char* kSettingsRound[] = {"btn-font-down", "btn-font-up", "btn-theme-light", "btn-theme-dark", "btn-lang-ja", "btn-lang-en"};
    size_t settings_step = 0;
    std::string settings_doc{};

    // A click (a real one) on Settings opens the panel with the focus on its first control (no ring:
    // the pointer put it there), and Tab from there on (the page moves the focus: WebKit showed no
    // ring on a control the page focused after a click, keys or not).
    void open_settings(const Json& answer) {
        if (answer.value("id", "") != "btn-settings") return fail("Settings did not take the focus");
        settings_step = 0;
        call_with("id", "btn-settings", kCentreOf, &Smoke::click_settings);
    }

    void click_settings(const Json& centre) {
        click_at(view, centre.value("x", 0.0), centre.value("y", 0.0));
        call_args(kSettingsFocus, {{"from", "btn-settings"}}, &Smoke::settings_tab);
    }

    // Tab goes round the panel's controls, each with its ring, the panel open; the editor's lines stay.
    void settings_tab(const Json& answer) {
        const char* expected = kSettingsRound[settings_step % std::size(kSettingsRound)];
        if (settings_step == 0) settings_doc = answer.value("doc", "");
        if (answer.value("open", false) != true || answer.value("id", "") != expected ||
            (settings_step > 0 && answer.value("ring", false) != true) || answer.value("doc", "") != settings_doc)
            return fail("Tab in the settings panel: expected " + std::string(expected) + " with its ring, the panel open, got " + answer.dump());
        if (settings_step == std::size(kSettingsRound)) {
            say("Tab went round the settings panel, each control with its ring");
            return snapshot(png_named("-settings-tab.png"), &Smoke::close_settings);
        }
        ++settings_step;
        press(GDK_KEY_Tab);
        call_args(kSettingsFocus, {{"from", expected}}, &Smoke::settings_tab);
    }

    void close_settings() {
        press(GDK_KEY_Escape);
        call_args(kFocusMoved, {{"from", "btn-font-down"}}, &Smoke::settings_closed);
    }

    // A program with a mistake on an indented line: F8 goes to it, Ctrl+Shift+M lists the problems,
    // Escape closes the list, and Shift+Tab then leaves the editor without a change to the line.
    static constexpr const char* kIndentedMistake = "if 1 > 0\n  sya \"x\"\nend\n";

    void settings_closed(const Json& answer) {
        if (answer.value("id", "") != "btn-settings" || answer.value("dialog", true)) return fail("Escape did not close the settings panel: " + answer.dump());
        call_args(kProgramTyped, {{"source", kIndentedMistake}}, &Smoke::mistake_typed);
    }

    static constexpr const char* kProblemList = R"JS(
const k = window.__keys;
await k.until(() => (want === "open") === !!document.querySelector(".cm-panel-lint ul[role=listbox]") && (want !== "open" || document.activeElement?.closest(".cm-panel-lint")));
return JSON.stringify({open: !!document.querySelector(".cm-panel-lint"), focus: k.focus(), doc: k.doc()});
)JS";

    void mistake_typed(const Json& answer) {
        if (answer.value("doc", "") != kIndentedMistake) return fail("the program did not reach the editor");
        // The check of the program has to have found the mistake.
        call(R"JS(const k = window.__keys; await k.until(() => document.querySelector('.cm-editor[data-lint="done"]') && document.querySelector(".cm-lintRange-error")); return "{}";)JS",
             nullptr, &Smoke::mistake_found);
    }

    void mistake_found(const Json&) {
        press(GDK_KEY_F8);
        press(GDK_KEY_M, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        call_args(kProblemList, {{"want", "open"}}, &Smoke::problems_listed);
    }

    void problems_listed(const Json& answer) {
        if (answer.value("open", false) != true) return fail("Ctrl+Shift+M did not list the problems: " + answer.dump());
        press(GDK_KEY_Escape);
        call_args(kProblemList, {{"want", "closed"}}, &Smoke::problems_closed);
    }

    void problems_closed(const Json& answer) {
        if (answer.value("open", true) || part(answer, "focus").value("id", "") != "editor")
            return fail("Escape did not close the list of problems back into the editor: " + answer.dump());
        press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
        call_args(kFocusMoved, {{"from", "editor"}}, &Smoke::left_after_problems);
    }

    void left_after_problems(const Json& answer) {
        say("Shift+Tab after the list of problems closed: " + answer.dump());
        if (answer.value("id", "editor") == "editor") return fail("Shift+Tab after the list of problems did not leave the editor");
        call(R"JS(return JSON.stringify({doc: window.__keys.doc()});)JS", nullptr, &Smoke::line_kept);
    }

    void line_kept(const Json& answer) {
        if (answer.value("doc", "") != kIndentedMistake) return fail("Shift+Tab after the list of problems changed the program: " + answer.dump());
        make_unsaved();
    }

    void make_unsaved() { call(kMakeUnsaved, nullptr, &Smoke::ask_to_close); }

    // The first close request meets unsaved changes: the page asks, in its own dialog, with three
    // choices; Cancel keeps the window.
    void ask_to_close(const Json& answer) {
        if (!answer.value("title", "").starts_with("● ")) return fail("the edit did not mark the document unsaved");
        say("asking to close the window with unsaved changes");
        gtk_window_close(window);
        call(kReadQuestion, nullptr, &Smoke::check_question);
    }

    void check_question(const Json& answer) {
        const Json expected = {"保存する", "保存しない", "キャンセル"};
        if (answer.value("buttons", Json()) != expected) return fail("the question offers " + answer.dump());
        say("the page asks: " + answer["buttons"].dump());
        if (tooltip_shown()) return fail("a tooltip stays over the page's question");
        snapshot(question_png(), &Smoke::cancel_question);
    }

    // The screenshot's name with `suffix` in place of ".png".
    std::string png_named(const char* suffix) const {
        const size_t dot = png.rfind(".png");
        return (dot == std::string::npos ? png : png.substr(0, dot)) + suffix;
    }

    std::string question_png() const { return png_named("-unsaved.png"); }

    void cancel_question() { call(kAnswerQuestion, args_of("choice", "unsaved-cancel"), &Smoke::after_cancel); }

    void after_cancel(const Json& answer) {
        if (answer.value("open", true)) return fail("Cancel did not close the question");
        if (!window) return fail("Cancel closed the window");
        say("Cancel kept the window; asking again and letting the changes go");
        gtk_window_close(window);
        call(kReadQuestion, nullptr, &Smoke::discard);
    }

    // Every check passed once the question is there again: Don't save closes the window.
    void discard(const Json& answer) {
        if (answer.value("buttons", Json()).empty()) return fail("the second close request asked nothing");
        set_status(0);
        g_timeout_add_seconds(60, [](gpointer data) {
            static_cast<Smoke*>(data)->fail("the page did not close the window");
            return G_SOURCE_REMOVE;
        }, this);
        call(kAnswerQuestion, args_of("choice", "unsaved-discard"), &Smoke::discarded);
    }

    void discarded(const Json&) {}

    void snapshot(const std::string& path, void (Smoke::*then)()) {
        if (over) return;
        if (const std::string failure = save_screen(view, path); !failure.empty()) return fail(failure);
        say("screenshot " + path);
        (this->*then)();
    }
};


}  // namespace

void start_window_smoke(WebKitWebView* view, GtkWindow* window, std::string png_path,
                        std::function<void(int)> set_status) {
    set_status(1);
    // Lives for the rest of the process: callbacks may still be queued when the window goes.
    static std::unique_ptr<Smoke> smoke;
    smoke = std::make_unique<Smoke>(Smoke{{view, window, "smoke", std::move(set_status)}, std::move(png_path)});
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         auto* self = static_cast<Smoke*>(data);
                         // Once the checks began, the view must stay on the page it loaded.
                         if (event == WEBKIT_LOAD_STARTED && self->started) return self->fail("the view left the page");
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         if (!std::string_view(webkit_web_view_get_uri(v)).starts_with(kPageOrigin)) return;
                         self->start();
                     }),
                     smoke.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                                          gpointer data) -> gboolean {
                         static_cast<Smoke*>(data)->fail(std::string("load failed: ") + uri + ": " + error->message);
                         return FALSE;
                     }),
                     smoke.get());
    end_with_window(window, smoke.get());
    // Only against a hang that no step's own wait sees: each step waits for what it needs as long as
    // that is on its way, and on a machine whose every core is busy the whole test takes several minutes.
    g_timeout_add_seconds(900, [](gpointer data) {
        static_cast<Smoke*>(data)->fail("timed out");
        return G_SOURCE_REMOVE;
    }, smoke.get());
}

void start_window_flood(WebKitWebView* view, GtkWindow* window, int seconds, int floods, std::string folder,
                        std::function<void(int)> set_status) {
    set_status(1);
    // Lives for the rest of the process: callbacks may still be queued when the window goes.
    static std::unique_ptr<Flood> flood;
    flood = std::make_unique<Flood>(
        Flood{{view, window, "flood", std::move(set_status)}, seconds, std::max(1, floods), std::move(folder)});
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         if (!std::string_view(webkit_web_view_get_uri(v)).starts_with(kPageOrigin)) return;
                         static_cast<Flood*>(data)->start();
                     }),
                     flood.get());
    end_with_window(window, flood.get());
}

// --- programs that print a lot and end, timed (bench/studio_long_lines) ----------------------------

namespace {

// Waits for the page to start, skips the welcome tour, keeps the editor's caret from blinking (a blink
// would count as the screen's answer to a key) and counts the characters of output the page receives.
constexpr const char* kPrintReady = R"JS(
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = Date.now() + 60000;
while (!document.documentElement.hasAttribute("data-started") && Date.now() < until) await pause(20);
document.getElementById("welcome-skip")?.click();
const steady = document.createElement("style");
steady.textContent = ".cm-cursorLayer { animation: none !important; }";
document.head.append(steady);
window.__printChars = 0;
window.__printBatches = new Set();
window.addEventListener("vexlor-shell-event", (event) => {
  if (event.detail.name !== "vexlor://output") return;
  window.__printChars += String(event.detail.payload?.text ?? "").length;
  window.__printBatches.add(event.detail.batch);
});
return JSON.stringify({started: document.documentElement.hasAttribute("data-started")});
)JS";

// Puts `source` into the editor as typing over all of it would, presses Run, and (`to` "end") waits
// until the page shows the end line, or (`to` "printing") until it has received `chars` characters of
// output. Says how long that took from Run and what the pane holds.
constexpr const char* kPrintRun = R"JS(
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
// The editor has taken a text once the status bar shows its cursor at the text's end: the text is
// emptied first, so that the cursor moves whatever the text before.
const cursorAt = (lines) => new RegExp(`^${lines}\\D+1\\D`).test(document.getElementById("sb-cursor").textContent);
for (const text of ["", source]) {
  document.querySelector(".cm-content").focus();
  let selected = false;
  document.addEventListener("selectionchange", () => (selected = true), {once: true});
  document.execCommand("selectAll", false);
  for (const end = Date.now() + 10000; !selected && Date.now() < end; ) await pause(20);
  if (text) document.execCommand("insertText", false, text);
  else document.execCommand("delete", false);
  for (const end = Date.now() + 10000; !cursorAt(text.split("\n").length) && Date.now() < end; ) await pause(20);
}
window.__printChars = 0;
window.__printBatches.clear();
let frames = 0;
let counting = true;
const count = () => {
  frames++;
  if (counting) requestAnimationFrame(count);
};
requestAnimationFrame(count);
const ended = () => document.querySelector("#output .out-end, #output .out-error") && document.getElementById("btn-stop").disabled;
const started = performance.now();
document.getElementById("btn-run").click();
const until = Date.now() + Number(limit);
const want = Number(chars);
while (!ended() && !(to === "printing" && window.__printChars >= want) && Date.now() < until) await pause(5);
await frame();
const ms = performance.now() - started;
counting = false;
const out = document.getElementById("output");
return JSON.stringify({ended: !!ended(), ms, received: window.__printChars, shown: out.textContent.length, frames, batches: window.__printBatches.size,
                       end: document.querySelector("#output .out-end")?.textContent ?? ""});
)JS";

// Presses Stop and measures until the page shows that the program stopped.
constexpr const char* kPrintStop = R"JS(
const pressed = performance.now();
document.getElementById("btn-stop").click();
const until = Date.now() + 60000;
while (!document.querySelector("#output .out-end") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 2));
await new Promise((resolve) => requestAnimationFrame(resolve));
return JSON.stringify({stopped: !!document.querySelector("#output .out-end.is-stopped"), ended: !!document.querySelector("#output .out-end"),
                       ms: performance.now() - pressed});
)JS";

// The bench waits this long for one program at most: the slowest ways of drawing took minutes.
constexpr guint kPrintLimitMs = 600'000;
constexpr int kPrintKeys = 4;

struct Printing : Scenario<Printing> {
    std::string folder;

    std::vector<std::pair<std::string, std::string>> programs{};  // name, source
    size_t program = 0;
    Json places{};
    std::vector<long> key_ms{};
    int key = 0;

    static GVariant* args(std::initializer_list<std::pair<const char*, std::string>> values) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        for (const auto& [name, value] : values) g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(value.c_str()));
        return g_variant_builder_end(&builder);
    }

    void start() {
        if (started) return;
        started = true;
        std::error_code error;
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".vx") found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        for (const auto& path : found) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            programs.emplace_back(path.stem().string(), text.str());
        }
        if (programs.empty()) return fail("no programs in " + folder);
        call(kPrintReady, nullptr, &Printing::ready);
    }

    void ready(const Json& answer) {
        if (answer.value("started", false) != true) return fail("the page did not start");
        run_to_end();
    }

    const std::string& name() const { return programs[program].first; }

    void run_to_end() {
        if (program == programs.size()) {
            set_status(0);
            // The programs typed in leave the document unsaved: the window goes without a question.
            over = true;
            return gtk_widget_destroy(GTK_WIDGET(window));
        }
        call(kPrintRun, args({{"source", programs[program].second}, {"to", "end"}, {"chars", "0"}, {"limit", std::to_string(kPrintLimitMs)}}),
             &Printing::ran);
    }

    double received = 0;

    void ran(const Json& answer) {
        received = answer.value("received", 0.0);
        char line[300];
        std::snprintf(line, sizeof line,
                      "%s: %s after %.0f ms; %.0f characters received in %.0f batches, %.0f frames drawn, %.0f characters in the pane; "
                      "end line \"%s\"",
                      name().c_str(), answer.value("ended", false) ? "ended" : "DID NOT END", answer.value("ms", 0.0), received,
                      answer.value("batches", 0.0), answer.value("frames", 0.0), answer.value("shown", 0.0), answer.value("end", "").c_str());
        say(line);
        if (answer.value("ended", false) != true) return fail(name() + " did not end");
        // Once more, stopped on its way.
        call(kPrintRun, args({{"source", programs[program].second}, {"to", "printing"}, {"chars", std::to_string(static_cast<long>(received / 20))},
                              {"limit", std::to_string(kPrintLimitMs)}}),
             &Printing::printing);
    }

    void printing(const Json& answer) {
        if (answer.value("ended", false)) {
            say(name() + ": ended before keys and Stop could be tried");
            return next_program();
        }
        key = 0;
        key_ms.clear();
        call(kFloodPlaces, nullptr, &Printing::have_places);
    }

    void have_places(const Json& answer) {
        if (!answer["caret"].is_object()) return fail("the editor shows no caret");
        places = answer;
        next_key();
    }

    // The screen over the caret, the key, and the time until the screen over the caret changes.
    void next_key() {
        if (key == kPrintKeys) return call(kPrintStop, nullptr, &Printing::stopped);
        time_key_to_screen(GTK_WIDGET(window), view, area_of(places["caret"]), key % 2 != 0, [this](long ms) {
            if (ms < 0) return fail("cannot read the screen");
            key_ms.push_back(ms);
            ++key;
            later(100, &Printing::next_key);
        });
    }

    void stopped(const Json& answer) {
        std::string keys;
        for (long ms : key_ms) keys += (keys.empty() ? "" : " ") + std::to_string(ms);
        char line[300];
        std::snprintf(line, sizeof line, "%s: keys to screen %s ms; Stop showed after %.0f ms", name().c_str(), keys.c_str(),
                      answer.value("ms", 0.0));
        say(line);
        if (answer.value("ended", false) && !answer.value("stopped", false)) say(name() + ": it had ended before Stop");
        else if (answer.value("stopped", false) != true) return fail(name() + ": Stop did not end it");
        next_program();
    }

    void next_program() {
        ++program;
        run_to_end();
    }
};

}  // namespace

void start_window_print(WebKitWebView* view, GtkWindow* window, std::string folder, std::function<void(int)> set_status) {
    set_status(1);
    // Lives for the rest of the process: callbacks may still be queued when the window goes.
    static std::unique_ptr<Printing> printing;
    printing = std::make_unique<Printing>(Printing{{view, window, "print", std::move(set_status)}, std::move(folder)});
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         if (!std::string_view(webkit_web_view_get_uri(v)).starts_with(kPageOrigin)) return;
                         static_cast<Printing*>(data)->start();
                     }),
                     printing.get());
    end_with_window(window, printing.get());
}

// --- typing as a user does (start_window_typing) -------------------------------------------------

namespace {

// What the typist's input method holds: the texts still to compose, in the order of their keys, and
// the text being composed (empty while it composes nothing).
struct TypistState {
    std::deque<std::string> queued;
    std::string preedit;
};

struct VexlorTypist {
    WebKitInputMethodContext parent;
    TypistState* state;
};

struct VexlorTypistClass {
    WebKitInputMethodContextClass parent_class;
};

G_DEFINE_TYPE(VexlorTypist, vexlor_typist, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

TypistState& typist_state(WebKitInputMethodContext* context) { return *reinterpret_cast<VexlorTypist*>(context)->state; }

// The input method as a Japanese one works with its user: a key that begins a queued text shows that
// text as the composition (the preedit), further keys stay with it, and Return commits it. Any other
// key is typed as it is: its character committed at once, as GTK's own simple input method does.
gboolean typist_filter_key_event(WebKitInputMethodContext* context, GdkEventKey* key) {
    TypistState& state = typist_state(context);
    if (key->type != GDK_KEY_PRESS) return FALSE;
    if (!state.preedit.empty()) {
        if (key->keyval != GDK_KEY_Return && key->keyval != GDK_KEY_KP_Enter) return TRUE;
        const std::string text = std::exchange(state.preedit, std::string());
        g_signal_emit_by_name(context, "committed", text.c_str());
        g_signal_emit_by_name(context, "preedit-finished");
        return TRUE;
    }
    const gunichar typed = gdk_keyval_to_unicode(key->keyval);
    if (!state.queued.empty() && typed == g_utf8_get_char(state.queued.front().c_str())) {
        state.preedit = state.queued.front();
        state.queued.pop_front();
        g_signal_emit_by_name(context, "preedit-started");
        g_signal_emit_by_name(context, "preedit-changed");
        return TRUE;
    }
    if ((key->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) || typed < 0x20 || typed == 0x7f) return FALSE;
    char text[8] = {};
    g_unichar_to_utf8(typed, text);
    g_signal_emit_by_name(context, "committed", text);
    return TRUE;
}

void typist_get_preedit(WebKitInputMethodContext* context, gchar** text, GList** underlines, guint* cursor_offset) {
    const std::string& preedit = typist_state(context).preedit;
    if (text) *text = g_strdup(preedit.c_str());
    if (underlines) *underlines = nullptr;
    if (cursor_offset) *cursor_offset = static_cast<guint>(g_utf8_strlen(preedit.c_str(), -1));
}

void typist_reset(WebKitInputMethodContext* context) { typist_state(context).preedit.clear(); }

void vexlor_typist_finalize(GObject* object) {
    delete reinterpret_cast<VexlorTypist*>(object)->state;
    G_OBJECT_CLASS(vexlor_typist_parent_class)->finalize(object);
}

void vexlor_typist_class_init(VexlorTypistClass* type) {
    G_OBJECT_CLASS(type)->finalize = vexlor_typist_finalize;
    WebKitInputMethodContextClass* context = &type->parent_class;
    context->filter_key_event = typist_filter_key_event;
    context->get_preedit = typist_get_preedit;
    context->reset = typist_reset;
}

void vexlor_typist_init(VexlorTypist* self) { self->state = new TypistState; }

// Waits for the startup file `name` in the editor, skips the welcome tour, puts the focus in the editor
// and follows the input method's compositions.
constexpr const char* kTypingReady = R"JS(
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const until = Date.now() + 30000;
const title = `${name} - Vexlor Studio`;
while ((!document.documentElement.hasAttribute("data-started") || document.title !== title) && Date.now() < until) await pause(20);
document.getElementById("welcome-skip")?.click();
document.querySelector(".cm-content").focus();
// Whether the input method composes: until it commits, what the editor shows is not what was typed.
window.__typingComposes = false;
document.addEventListener("compositionstart", () => { window.__typingComposes = true; }, true);
document.addEventListener("compositionend", () => { window.__typingComposes = false; }, true);
await frame();
await frame();
return JSON.stringify({title: document.title, editor: document.activeElement?.closest(".cm-content") !== null});
)JS";

// Waits (up to `limit` ms) until the editor shows what the keys sent should have made of the line the
// cursor is on, then says what it shows: the line's number, its text before the cursor, where
// completion stands, and the whole document. `mode`: "empty" (an empty document), "prefix" (the line's
// text before the cursor, without its indentation, is `expected`, and no composition is under way),
// "line" (it is `expected`, with the indentation, and completion has settled: no query due, a list
// open already taking keys, no input method that would take Enter) or "blank" (only blanks before
// the cursor, and completion has settled).
constexpr const char* kTypingState = R"JS(
const editor = document.querySelector(".cm-editor");
const read = () => {
  const at = /(\d+)\D+(\d+)/.exec(document.getElementById("sb-cursor")?.textContent ?? "") ?? [0, 0, 0];
  // The characters of each line as typed: what widgets (the placeholder) show is no text.
  const lines = Array.from(editor.querySelectorAll(".cm-line"), (el) => {
    let text = "";
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode())
      if (!node.parentElement.closest('[contenteditable="false"]')) text += node.data;
    return text;
  });
  const current = lines[Number(at[1]) - 1] ?? "";
  return {line: Number(at[1]), before: Array.from(current).slice(0, Number(at[2]) - 1).join(""), lines,
          shown: editor.getAttribute("data-completion")};
};
const settled = (s) => s.shown === "open" || s.shown === "closed";
const holds = (s) => {
  if (mode === "empty") return s.lines.length === 1 && s.lines[0] === "" && s.line === 1;
  if (s.line !== line) return false;
  if (mode === "prefix") return s.before.replace(/^[ \t]+/, "") === expected && !window.__typingComposes;
  if (mode === "line") return s.before === expected && settled(s);
  return s.before.trim() === "" && settled(s);
};
// Read again at each change of the editor (its text, its attributes) or of the status bar.
let s = read();
if (!holds(s)) {
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      s = read();
      if (holds(s)) finish();
    });
    const finish = () => {
      observer.disconnect();
      document.removeEventListener("compositionend", check, true);
      clearTimeout(timer);
      resolve();
    };
    const check = () => setTimeout(() => { s = read(); if (holds(s)) finish(); }, 0);
    const timer = setTimeout(finish, limit);
    const changes = {subtree: true, childList: true, characterData: true, attributes: true};
    observer.observe(editor, changes);
    observer.observe(document.getElementById("sb-cursor"), changes);
    document.addEventListener("compositionend", check, true);
  });
  s = read();
}
return JSON.stringify({holds: holds(s), line: s.line, before: s.before, shown: s.shown, doc: s.lines.join("\n")});
)JS";

// Where a picture is taken, once the page has drawn it with a caret that does not blink (a blink would
// be a change of the screen): `place` "list", the open completion list; "editor", the editor once its
// marks are those of the text typed.
constexpr const char* kPicturePlace = R"JS(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
if (!document.getElementById("typing-steady")) {
  const steady = document.createElement("style");
  steady.id = "typing-steady";
  steady.textContent = ".cm-cursorLayer { animation: none !important; }";
  document.head.append(steady);
}
const until = Date.now() + 10000;
if (place === "editor")
  while (!document.querySelector('.cm-editor[data-lint="done"]') && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
await frame();
await frame();
const at = document.querySelector(place === "list" ? ".cm-tooltip-autocomplete" : ".cm-editor");
const box = at?.getBoundingClientRect();
return JSON.stringify(box ? {x: box.left, y: box.top, width: box.width, height: box.height} : {});
)JS";

// Waits until the document is saved (the title no longer marks it unsaved).
constexpr const char* kTypingSaved = R"JS(
const until = Date.now() + 10000;
while (document.title.startsWith("● ") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 10));
return JSON.stringify({title: document.title});
)JS";

// Programs typed besides those of the folder: the tour's, and lines that beginners end with Enter
// while a list is open or might be. `lists` says, for each Enter, whether a list is open before it
// ('y') or not ('n'); empty: not checked.
struct OwnProgram {
    const char* name;
    const char* text;
    const char* lists;
};
constexpr OwnProgram kOwnPrograms[] = {
    {"the tour's Japanese program", "「こんにちは！」と表示\n", ""},
    {"the tour's English program", "say \"Hello!\"\n", ""},
    {"a number", "n = 1\n", "n"},
    {"numbers on names with digits", "n1 = 1\nn2 = 1\nn3 = 1\n", "nnn"},
    {"a number after a text, then a loop", "x = \"a\" + 1\nrepeat 3", "n"},
    {"a wait", "wait 1\n", "n"},
    {"a name not typed in full", "b = a\n", "y"},
    {"a command's argument begun", "say b\n", "y"},
    {"another argument begun", "say n\n", "y"},
    {"a Japanese name begun", "き = か\n", "y"},
    {"a Japanese name given a number", "合計 = 1\n", "n"},
    // The text's closing mark comes with its opening one: Enter goes before it, which the last line types over.
    {"a word inside a text", "say \"This is a line of\n\"", "n"},
    {"a block's end typed on its own line", "repeat 3\n  if x > 1\n    say x\n  end\nend\n", ""},
    // Taking the longer option swallowed the Enter, and the end went onto the body's line.
    {"a block's end after a word that a longer option holds", "for each item in items\n  say item\nend\n", "nyy"},
    {"a Japanese for-each", "k を [1] から ひとつずつ\n  k を表示\nおわり\n", ""},
};

struct TypedProgram {
    std::string name;
    std::string text;
    std::string lists;
};

// A piece of a line as it is typed: ASCII by keys, a run of anything else composed.
struct Piece {
    std::string text;
    bool composed;
};

std::vector<Piece> pieces_of(std::string_view line) {
    std::vector<Piece> out;
    for (size_t i = 0; i < line.size();) {
        const bool composed = static_cast<unsigned char>(line[i]) >= 0x80;
        size_t end = i;
        while (end < line.size() && (static_cast<unsigned char>(line[end]) >= 0x80) == composed) ++end;
        out.push_back({std::string(line.substr(i, end - i)), composed});
        i = end;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// How long the page may take to show what was typed: a state of its own, and each key on its way (a
// key took up to 200 ms on a machine with six processes for each core).
constexpr guint kStateLimitMs = 10000;
constexpr guint kKeyLimitMs = 1000;
// Typing every program takes a minute or two; a sanitizer build and a busy machine take longer.
constexpr guint kTypingLimitSeconds = 900;

struct Typing : Scenario<Typing> {
    std::string png;
    std::string folder;
    std::string file;

    WebKitInputMethodContext* typist = nullptr;
    std::vector<TypedProgram> programs{};
    size_t program = 0;
    size_t longest = 0;
    std::vector<std::string> lines{};
    size_t line = 0;
    std::vector<Piece> pieces{};
    size_t piece = 0;
    std::string typed{};
    std::string lists{};
    bool list_shot = false;
    std::chrono::steady_clock::time_point program_started{};

    // Keys sent since the page was last asked what it shows.
    guint keys_sent = 0;

    void key(guint keyval, guint state = 0) {
        press_key(GTK_WIDGET(window), keyval, state);
        ++keys_sent;
    }

    std::string png_named(const char* suffix) const {
        const size_t dot = png.rfind(".png");
        return (dot == std::string::npos ? png : png.substr(0, dot)) + suffix;
    }

    const TypedProgram& current() const { return programs[program]; }

    void start() {
        if (started) return;
        started = true;
        std::error_code error;
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".vx") found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        if (found.empty()) return fail("no programs to type in " + folder);
        for (const auto& path : found) programs.push_back({path.filename().string(), read_file(path.string()), ""});
        for (const OwnProgram& own : kOwnPrograms) programs.push_back({own.name, own.text, own.lists});
        for (size_t i = 0; i < programs.size(); ++i)
            if (lines_of(programs[i].text).size() > lines_of(programs[longest].text).size()) longest = i;
        typist = WEBKIT_INPUT_METHOD_CONTEXT(g_object_new(vexlor_typist_get_type(), nullptr));
        webkit_web_view_set_input_method_context(view, typist);
        g_object_unref(typist);
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(std::filesystem::path(file).filename().c_str()));
        call(kTypingReady, g_variant_builder_end(&args), &Typing::ready);
    }

    void ready(const Json& answer) {
        say("editor ready: " + answer.dump());
        if (answer.value("editor", false) != true) return fail("the startup file did not open in the editor with the focus");
        next_program();
    }

    // The editor's state once it holds what `mode` says (kTypingState).
    void await_state(const char* mode, const std::string& expected, void (Typing::*then)(const Json&)) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "mode", g_variant_new_string(mode));
        g_variant_builder_add(&args, "{sv}", "expected", g_variant_new_string(expected.c_str()));
        g_variant_builder_add(&args, "{sv}", "line", g_variant_new_int32(static_cast<gint32>(line + 1)));
        const guint limit = kStateLimitMs + kKeyLimitMs * std::exchange(keys_sent, 0);
        g_variant_builder_add(&args, "{sv}", "limit", g_variant_new_int32(static_cast<gint32>(limit)));
        call(kTypingState, g_variant_builder_end(&args), then);
    }

    void next_program() {
        // A composition left by a program that went wrong ends first.
        TypistState& typist_now = typist_state(typist);
        typist_now.queued.clear();
        if (!typist_now.preedit.empty()) key(GDK_KEY_Return);
        if (program == programs.size()) return finished();
        program_started = std::chrono::steady_clock::now();
        lines = lines_of(current().text);
        line = 0;
        lists.clear();
        // Everything selected and deleted, as a user starts over.
        key(GDK_KEY_a, GDK_CONTROL_MASK);
        key(GDK_KEY_Delete);
        await_state("empty", "", &Typing::cleared);
    }

    void cleared(const Json& answer) {
        if (answer.value("holds", false) != true) return fail("the editor was not emptied: " + answer.dump());
        type_line();
    }

    // The line without the indentation, which the editor gives it.
    void type_line() {
        const std::string& text = lines[line];
        pieces = pieces_of(std::string_view(text).substr(std::min(text.find_first_not_of(" \t"), text.size())));
        piece = 0;
        typed.clear();
        type_piece();
    }

    // Each piece in turn. Keys still on their way to the page would come after a composition, which
    // the input method hands over at once: before a composition the editor must show the keys typed.
    void type_piece() {
        if (piece == pieces.size()) {
            const bool blank = lines[line].find_first_not_of(" \t") == std::string::npos;
            return await_state(blank ? "blank" : "line", lines[line], &Typing::line_typed);
        }
        const Piece& p = pieces[piece++];
        typed += p.text;
        if (p.composed) {
            typist_state(typist).queued.push_back(p.text);
            key(gdk_unicode_to_keyval(g_utf8_get_char(p.text.c_str())));
            key(GDK_KEY_Return);
            return type_piece();
        }
        for (char c : p.text) key(gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
        if (piece == pieces.size()) return type_piece();
        await_state("prefix", typed, &Typing::piece_typed);
    }

    void piece_typed(const Json& answer) {
        if (answer.value("holds", false) != true)
            return wrong(", line " + std::to_string(line + 1) + ": typed " + Json(typed).dump() +
                        ", the editor shows " + answer.dump());
        type_piece();
    }

    // The line is typed and completion has settled: Enter, or the save after the last line.
    void line_typed(const Json& answer) {
        if (answer.value("holds", false) != true)
            return wrong(", line " + std::to_string(line + 1) + ": expected " + Json(lines[line]).dump() +
                        " before the cursor, the editor shows " + answer.dump());
        const bool listed = answer.value("shown", "") == "open";
        if (line + 1 < lines.size()) lists += listed ? 'y' : 'n';
        if (listed && !current().lists.empty() && !list_shot) {
            list_shot = true;
            return picture("list", png, "a list open before Enter in " + current().name);
        }
        // The longest program, its last line typed: the picture of a whole program.
        if (program == longest && line + 2 == lines.size() && !program_shot) {
            program_shot = true;
            return picture("editor", png_named("-program.png"), current().name + " typed");
        }
        next_line();
    }

    void next_line() {
        if (line + 1 == lines.size()) return save();
        key(GDK_KEY_Return);
        ++line;
        type_line();
    }

    // --- pictures of the typing: what the screen shows once it has drawn the page ----------------

    bool program_shot = false;
    std::string picture_path{};
    std::string picture_what{};

    void picture(const char* place, std::string path, std::string what) {
        picture_path = std::move(path);
        picture_what = std::move(what);
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "place", g_variant_new_string(place));
        call(kPicturePlace, g_variant_builder_end(&args), &Typing::picture_place);
    }

    // The screen over the place is drawn once it shows ink (the list's options, the program's text)
    // and two looks in a row see the same.
    void picture_place(const Json& answer) {
        const Area area = area_of(answer);
        if (area.width <= 0 || area.height <= 0) return fail("nothing to take a picture of for " + picture_what);
        auto last = std::make_shared<std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)>>(nullptr, g_object_unref);
        poll_until(
            50, 10000,
            [this, area, last] {
                std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> now(grab_screen(view), g_object_unref);
                if (!now) return false;
                const bool drawn = *last && changed_share(last->get(), now.get(), area) == 0 && ink_share(now.get(), area) > 0.01;
                *last = std::move(now);
                return drawn;
            },
            [this] {
                if (over) return;
                if (const std::string failure = save_screen(view, picture_path); !failure.empty()) return fail(failure);
                say("screenshot " + picture_path + " (" + picture_what + ")");
                next_line();
            },
            [this] { fail("the screen never showed " + picture_what); });
    }

    void save() {
        key(GDK_KEY_s, GDK_CONTROL_MASK);
        call(kTypingSaved, nullptr, &Typing::saved);
    }

    void saved(const Json& answer) {
        if (answer.value("title", "").starts_with("● ")) return wrong(": Ctrl+S did not save");
        const std::string written = read_file(file);
        const std::string& expected = current().text;
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - program_started).count());
        if (written != expected) {
            const std::vector<std::string> got = lines_of(written), want = lines_of(expected);
            size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
            return wrong(" came back otherwise, from line " + std::to_string(at + 1) + ": " +
                        Json(written).dump() + " instead of " + Json(expected).dump());
        }
        if (!current().lists.empty() && lists != current().lists)
            return wrong(": lists open before each Enter " + lists + ", expected " + current().lists);
        say(current().name + ": " + std::to_string(lines.size()) + " lines typed and saved byte for byte in " +
            std::to_string(ms) + " ms" + (lists.empty() ? "" : " (lists before Enter: " + lists + ")"));
        ++program;
        next_program();
    }

    // A program that did not come back as typed: said, and the next one typed all the same.
    std::vector<std::string> wrong_programs{};

    void wrong(const std::string& why) {
        say("WRONG " + current().name + why);
        wrong_programs.push_back(current().name);
        ++program;
        next_program();
    }

    void finished() {
        if (!wrong_programs.empty()) {
            std::string names;
            for (const std::string& name : wrong_programs) names += (names.empty() ? "" : ", ") + name;
            return fail(std::to_string(wrong_programs.size()) + " of " + std::to_string(programs.size()) +
                        " programs did not come back as typed: " + names);
        }
        if (!list_shot) return fail("no list was open before any Enter");
        say("every program came back byte for byte");
        set_status(0);
        close_through_page(window, [this](const std::string& why) { fail(why); });
    }
};

}  // namespace

void start_window_typing(WebKitWebView* view, GtkWindow* window, std::string png_path, std::string programs_folder,
                         std::string file, std::function<void(int)> set_status) {
    set_status(1);
    // Lives for the rest of the process: callbacks may still be queued when the window goes.
    static std::unique_ptr<Typing> typing;
    typing = std::make_unique<Typing>(Typing{{view, window, "typing", std::move(set_status)}, std::move(png_path),
                                             std::move(programs_folder), std::move(file)});
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         if (!std::string_view(webkit_web_view_get_uri(v)).starts_with(kPageOrigin)) return;
                         static_cast<Typing*>(data)->start();
                     }),
                     typing.get());
    end_with_window(window, typing.get());
    g_timeout_add_seconds(kTypingLimitSeconds, [](gpointer data) {
        static_cast<Typing*>(data)->fail("timed out");
        return G_SOURCE_REMOVE;
    }, typing.get());
}

}  // namespace vexlor::studio
