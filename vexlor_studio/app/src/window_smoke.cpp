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
  const until = Date.now() + 30000;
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
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
document.getElementById("welcome-skip")?.click();
const out = [];
for (const [source, word] of JSON.parse(cases)) {
  document.querySelector(".cm-content").focus();
  // The editor takes the selection from the page's selection change, which comes after this turn.
  const selected = new Promise((resolve) => document.addEventListener("selectionchange", resolve, {once: true}));
  document.execCommand("selectAll", false);
  await Promise.race([selected, pause(10000)]);
  document.execCommand("insertText", false, source);
  // The editor has taken the text once its cursor stands at the text's end (the status bar says so).
  const end = `${source.split("\n").length} 行、1 文字目`;
  const until = Date.now() + 10000;
  while (document.getElementById("sb-cursor").textContent !== end && Date.now() < until) await pause(20);
  document.getElementById("btn-run").click();
  while (!document.querySelector("#output .out-error") && Date.now() < until + 10000) await pause(20);
  const pre = document.querySelector("#output .out-error-body");
  if (!pre) return JSON.stringify({failed: `no report for ${word}`});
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
const until = Date.now() + 10000;
while (!document.title.startsWith("● ") && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
return JSON.stringify({title: document.title});
)JS";

// Waits for the page's question about unsaved changes, reads its buttons, and (once the caller has
// its picture) answers with the button `choice`.
constexpr const char* kReadQuestion = R"JS(
const until = Date.now() + 10000;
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
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
document.getElementById("welcome-skip")?.click();
document.querySelector(".cm-content").focus();
// The editor takes the selection from the page's selection change, which comes after this turn.
const selected = new Promise((resolve) => document.addEventListener("selectionchange", resolve, {once: true}));
document.execCommand("selectAll", false);
await Promise.race([selected, pause(10000)]);
document.execCommand("insertText", false, source);
// The editor has taken the text once its cursor stands at the text's end (the status bar says so).
const end = `${source.split("\n").length} 行、1 文字目`;
const typed = Date.now() + 10000;
while (document.getElementById("sb-cursor").textContent !== end && Date.now() < typed) await pause(20);
// The characters of output the page has received, counted as they come.
window.__floodChars = 0;
window.addEventListener("vexlor-shell-event", (event) => {
  if (event.detail.name === "vexlor://output") window.__floodChars += String(event.detail.payload?.text ?? "").length;
});
document.getElementById("btn-run").click();
const until = Date.now() + 20000;
while (!document.querySelector("#output .out-text") && Date.now() < until) await pause(20);
return JSON.stringify({printing: !!document.querySelector("#output .out-text")});
)JS";

// Waits (up to a minute) until the page has received `chars` characters of output since the printing
// program started, and says how many it has received.
constexpr const char* kFloodReceived = R"JS(
const until = Date.now() + 60000;
while (window.__floodChars < chars && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 50));
return JSON.stringify({chars: window.__floodChars});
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
const until = Date.now() + 20000;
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
const until = Date.now() + 20000;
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
const until = Date.now() + 10000;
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

// What the scripts of these steps share, kept on the page: waits for a state, the document as the
// editor shows it, the caret as the status bar says it, where the focus is, and where a report's
// misspelt word and its carets stand in the quoted line's visible part.
constexpr const char* kKeyHelpers = R"JS(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
window.__keys = {
  async until(ready, ms = 15000) {
    const end = Date.now() + ms;
    while (!ready() && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 20));
    // Two frames more: what the state changed is drawn, and what the engine does after it has happened.
    await frame();
    await frame();
    return !!ready();
  },
  doc: () => Array.from(document.querySelectorAll(".cm-content .cm-line"), (line) => line.textContent).join("\n"),
  // Replaces the program as typing over all of it would.
  async replaceDoc(text) {
    document.querySelector(".cm-content").focus();
    // The editor takes the selection from the page's selection change, which comes after this turn.
    let selected = false;
    document.addEventListener("selectionchange", () => (selected = true), {once: true});
    document.execCommand("selectAll", false);
    await this.until(() => selected);
    document.execCommand("insertText", false, text);
    return this.until(() => this.doc() === text);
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

// Calls an async function body in the page; `then` gets its JSON answer, parsed, or the failure's text.
using PageAnswer = std::function<void(const Json& answer, const std::string& failure)>;

void call_page(WebKitWebView* view, const char* body, GVariant* args, PageAnswer then) {
    webkit_web_view_call_async_javascript_function(
        view, body, -1, args, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PageAnswer> then(static_cast<PageAnswer*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                const std::string why = error ? error->message : "no value";
                if (error) g_error_free(error);
                return (*then)(Json(), "script failed: " + why);
            }
            char* text = jsc_value_to_string(value);
            Json answer = Json::parse(text ? text : "", nullptr, false);
            g_free(text);
            g_object_unref(value);
            if (answer.is_discarded()) return (*then)(Json(), "script answered no JSON");
            (*then)(answer, "");
        },
        new PageAnswer(std::move(then)));
}

// --- what the screen shows ------------------------------------------------------------------------
// Read back from the X server over the window: what the user sees, with whatever stands above the
// page (a tooltip window, a dialog). WebKit's own snapshot draws the page anew and shows neither a
// tooltip nor what the window really drew.

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// The screen over the window's view; null when it cannot be read.
GdkPixbuf* grab_screen(WebKitWebView* view) {
    GtkWidget* widget = GTK_WIDGET(view);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return nullptr;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkAllocation at{};
    gtk_widget_get_allocation(widget, &at);
    if (!gtk_widget_get_has_window(widget)) x += at.x, y += at.y;
    return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, at.width, at.height);
}

// Saves the screen over the view to `png`; the failure's text, or empty.
std::string save_screen(WebKitWebView* view, const std::string& png) {
    GdkPixbuf* image = grab_screen(view);
    if (!image) return "cannot read the screen";
    char* folder = g_path_get_dirname(png.c_str());
    g_mkdir_with_parents(folder, 0755);
    g_free(folder);
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(image, png.c_str(), "png", &error, nullptr);
    g_object_unref(image);
    if (saved) return "";
    const std::string why = error ? error->message : "unknown";
    if (error) g_error_free(error);
    return "cannot write " + png + ": " + why;
}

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

// Moves the pointer, as a user's hand would, to the point (x, y) of the view; the view gets its motion.
void move_pointer(WebKitWebView* view, double x, double y) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    int left = 0, top = 0;
    gdk_window_get_origin(window, &left, &top);
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), gdk_window_get_screen(window),
                    left + static_cast<int>(x), top + static_cast<int>(y));
}

// Calls `ready` every `every_ms` on the main loop until it is true, then `then`; after `limit_ms`
// `timed_out` instead.
void poll_until(guint every_ms, guint limit_ms, std::function<bool()> ready, std::function<void()> then,
                std::function<void()> timed_out) {
    struct Poll {
        std::function<bool()> ready;
        std::function<void()> then, timed_out;
        gint64 until;
    };
    auto* poll = new Poll{std::move(ready), std::move(then), std::move(timed_out),
                          g_get_monotonic_time() + static_cast<gint64>(limit_ms) * 1000};
    g_timeout_add(every_ms, [](gpointer data) -> gboolean {
        auto* poll = static_cast<Poll*>(data);
        const bool ready = poll->ready();
        if (!ready && g_get_monotonic_time() < poll->until) return G_SOURCE_CONTINUE;
        std::unique_ptr<Poll> done(poll);
        ready ? done->then() : done->timed_out();
        return G_SOURCE_REMOVE;
    }, poll);
}

// Asks the window to close as a user would; the page answers (a confirmation if it must ask).
void close_through_page(GtkWindow* window, std::function<void(const std::string&)> fail) {
    gtk_window_close(window);
    auto* pending = new std::function<void(const std::string&)>(std::move(fail));
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, 15,
        [](gpointer data) {
            (*static_cast<std::function<void(const std::string&)>*>(data))("the page did not close the window");
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::function<void(const std::string&)>*>(data); });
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

// Presses and releases the key `keyval` (with the modifiers `state` held) as the keyboard would, into
// the window that has the focus: the events go where GTK puts what the display sends.
void press_key(GtkWidget* toplevel, guint keyval, guint state = 0) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    GdkDisplay* display = gdk_window_get_display(window);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    const guint16 code = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = FALSE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = state;
        event->key.keyval = keyval;
        event->key.hardware_keycode = code;
        event->key.length = 0;
        event->key.string = g_strdup("");
        gdk_event_set_device(event, keyboard);
        gdk_event_put(event);
        gdk_event_free(event);
    }
}

// The keys typed into the editor during each flood: a letter and its erasure, in turns, so that the
// program stays as it was.
constexpr int kKeysTyped = 8;

// What every scenario of this program shares: its window and page, its lines in the log, its end
// with a failure, and calls into the page and on the main loop that go quiet once it is over.
template <typename Self>
struct Scenario {
    WebKitWebView* view;
    GtkWindow* window;
    const char* log_name;
    std::function<void(int)> set_status;
    bool started = false;
    bool over = false;

    void say(const std::string& line) {
        std::printf("%s: %s\n", log_name, line.c_str());
        std::fflush(stdout);
    }

    void fail(const std::string& why) {
        if (over) return;
        over = true;
        say("FAIL " + why);
        set_status(1);
        if (window) gtk_widget_destroy(GTK_WIDGET(window));
    }

    // Calls an async function body in the page; `then` gets its JSON answer, parsed.
    void call(const char* body, GVariant* args, void (Self::*then)(const Json&)) {
        call_page(view, body, args, [this, then](const Json& answer, const std::string& failure) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            (static_cast<Self*>(this)->*then)(answer);
        });
    }

    // Runs `next` after `ms` milliseconds on the main loop.
    void later(guint ms, void (Self::*next)()) {
        struct Next {
            Self* self;
            void (Self::*next)();
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, ms,
            [](gpointer data) {
                auto* n = static_cast<Next*>(data);
                if (!n->self->over) (n->self->*n->next)();
                return G_SOURCE_REMOVE;
            },
            new Next{static_cast<Self*>(this), next}, [](gpointer data) { delete static_cast<Next*>(data); });
    }
};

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
        const Area caret = area_of(places["caret"]);
        GdkPixbuf* before = grab_screen(view);
        if (!before) return fail("cannot read the screen");
        const guint keyval = key % 2 == 0 ? GDK_KEY_x : GDK_KEY_BackSpace;
        const gint64 sent = g_get_monotonic_time();
        press_key(GTK_WIDGET(window), keyval);
        auto shown = [this, before, caret] {
            std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> now(grab_screen(view), g_object_unref);
            return now && changed_share(before, now.get(), caret) > 0;
        };
        auto done = [this, before, sent] {
            g_object_unref(before);
            key_ms.push_back((g_get_monotonic_time() - sent) / 1000);
            ++key;
            later(300, &Flood::next_key);
        };
        poll_until(4, 5000, shown, done, done);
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
        call(kMeasureCarets, args_of("cases", kCaretPrograms), &Smoke::check_caret);
    }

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

    GdkPixbuf* flood_screen = nullptr;
    std::string flood_last{};

    void start_flood() { call(kStartSmokeFlood, args_of("source", kFloodProgram), &Smoke::flood_started); }

    void flood_started(const Json& answer) {
        if (answer.value("printing", false) != true) return fail("the printing program printed nothing");
        call(kNextLines, args_of("after", ""), &Smoke::first_moment);
    }

    // Where the pane's last three lines are (inside its padding, beside its scroll bar).
    static Area last_lines(const Json& answer) {
        const Area pane = area_of(answer.value("pane", Json::object()));
        const int padding = static_cast<int>(answer.value("padding", 0.0));
        const int line = static_cast<int>(answer.value("lineHeight", 0.0));
        const int scrollbar = 16;
        return {pane.x + padding, pane.y + pane.height - padding - 3 * line, pane.width - 2 * padding - scrollbar, 3 * line};
    }

    // The last lines of the pane, as the screen shows them: text in the pane's last three lines.
    bool shows_lines(GdkPixbuf* screen, const Json& answer, const char* moment) {
        const double ink = ink_share(screen, last_lines(answer));
        char line_text[160];
        std::snprintf(line_text, sizeof line_text, "%s: last line \"%s\", %.1f%% of the pane's last lines drawn in text",
                      moment, answer.value("last", "").c_str(), ink * 100);
        say(line_text);
        if (answer.value("following", false) != true) return fail(std::string(moment) + ": the pane does not follow its end"), false;
        // A line of text covers several percent of its band; an empty pane none.
        if (ink < 0.01) return fail(std::string(moment) + ": the screen shows no lines in the output pane"), false;
        return true;
    }

    void first_moment(const Json& answer) {
        flood_screen = grab_screen(view);
        if (!flood_screen) return fail("cannot read the screen");
        if (!shows_lines(flood_screen, answer, "printing")) return;
        flood_last = answer.value("last", "");
        call(kNextLines, args_of("after", flood_last.c_str()), &Smoke::second_moment);
    }

    // A moment later, the pane shows other lines: the newer ones.
    void second_moment(const Json& answer) {
        std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> before(flood_screen, g_object_unref);
        flood_screen = nullptr;
        std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> after(grab_screen(view), g_object_unref);
        if (!after) return fail("cannot read the screen");
        if (!shows_lines(after.get(), answer, "later")) return;
        if (answer.value("last", "") == flood_last) return fail("the program's output did not go on");
        const double ink = ink_share(after.get(), last_lines(answer));
        const double changed = changed_share(before.get(), after.get(), last_lines(answer));
        char text[100];
        std::snprintf(text, sizeof text, "%.1f%% of the pane's last lines changed on the screen", changed * 100);
        say(text);
        // Newer lines in place of the ones before: their numbers at least are drawn anew.
        if (changed < ink / 10) return fail("the lines on the screen did not change while the program printed");
        for (auto [image, suffix] : {std::pair{before.get(), "-flood.png"}, std::pair{after.get(), "-flood-later.png"}}) {
            const std::string path = png_named(suffix);
            GError* error = nullptr;
            if (!gdk_pixbuf_save(image, path.c_str(), "png", &error, nullptr)) {
                if (error) g_error_free(error);
                return fail("cannot write " + path);
            }
            say("screenshot " + path);
        }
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
        measured_from_chars = answer.value("chars", 0.0);
        if (measured_from_chars < kWarmUpChars) return fail("the printing program's output stopped coming: " + answer.dump());
        measured_from_heap_kb = heap_in_use_kb();
        measured_from_resident_kb = resident_kb(getpid());
        call(kFloodReceived, chars_arg(measured_from_chars + kMeasuredChars), &Smoke::measured);
    }

    void measured(const Json& answer) {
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
            20, 10000,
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
            20, 10000,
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
            20, 10000, [this] { return shown_chooser() != nullptr; },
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

    void start_key_steps() { call(kKeyHelpers, nullptr, &Smoke::show_report); }

    void show_report(const Json&) {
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
            20, 15000, [this] { return exe_chooser() != nullptr; },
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
            20, 15000, [this] { return shown_chooser() != nullptr; },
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
        g_timeout_add_seconds(15, [](gpointer data) {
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

// Once the window is gone, the scenario is over.
template <typename Scenario>
void end_with_window(GtkWindow* window, Scenario* scenario) {
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<Scenario*>(data);
                         self->window = nullptr;
                         self->over = true;
                     }),
                     scenario);
}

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
    g_timeout_add_seconds(400, [](gpointer data) {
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
