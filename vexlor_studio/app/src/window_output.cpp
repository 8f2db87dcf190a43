#include "window_output.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "window_kit.h"

namespace vexlor::studio {
namespace {

namespace fs = std::filesystem;

// What the page shows: whether it has started and whether the run has ended. Skips the welcome tour,
// which a fresh home shows.
constexpr const char* kOutputState = R"JS(
document.getElementById("welcome-skip")?.click();
return JSON.stringify({
  started: document.documentElement.hasAttribute("data-started"),
  ended: !!document.querySelector("#output .out-end") && document.getElementById("btn-stop").disabled,
  error: document.querySelector("#output .out-error")?.textContent ?? "",
});
)JS";

// Puts `source` into the editor as typing over all of it would; answers once the editor holds it.
constexpr const char* kSetProgram = R"JS(
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
document.querySelector(".cm-content").focus();
let selected = false;
document.addEventListener("selectionchange", () => (selected = true), {once: true});
document.execCommand("selectAll", false);
for (const end = Date.now() + 30000; !selected && Date.now() < end; ) await pause(20);
document.execCommand("insertText", false, source);
const cursor = new RegExp(`^${source.split("\n").length}\\D`);
for (const end = Date.now() + 30000; !cursor.test(document.getElementById("sb-cursor").textContent) && Date.now() < end; ) await pause(20);
return "{}";
)JS";

// Scrolls the character at unit `at` of the pane's plain output into the middle of the pane, and
// says where it and the one before it stand on the screen once two frames have been drawn: whether
// it stands right after the one before it on the same row, or starts the next row where that row is
// full (the pane's own wrap).
constexpr const char* kEdge = R"JS(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const out = document.getElementById("output");
const chunks = Array.from(out.querySelectorAll(":scope > .out-text"));
const boxOf = (unit) => {
  let rest = unit;
  for (const chunk of chunks) {
    const text = chunk.firstChild;
    if (rest < text.length) {
      const range = document.createRange();
      range.setStart(text, rest);
      range.setEnd(text, rest + 1);
      return {box: range.getBoundingClientRect(), char: text.data[rest]};
    }
    rest -= text.length;
  }
  return null;
};
const at = Number(unit);
const first = boxOf(at);
if (!first) return JSON.stringify({missing: true});
out.scrollTop += first.box.top - out.getBoundingClientRect().top - out.clientHeight / 2;
await frame();
await frame();
const before = boxOf(at - 1).box;
const after = boxOf(at).box;
const style = getComputedStyle(out);
const left = out.getBoundingClientRect().left + parseFloat(style.paddingLeft);
const right = out.getBoundingClientRect().left + out.clientWidth - parseFloat(style.paddingRight);
const sameRow = Math.abs(after.top - before.top) < 1 && Math.abs(after.left - before.right) < 1;
const rowFull = after.top > before.top && Math.abs(after.left - left) < 1 && before.right + after.width > right - 1;
const pair = [-2, -1, 0, 1].map((d) => boxOf(at + d)?.char ?? "").join("").replace(/^(..)/, "$1|");
return JSON.stringify({runsOn: sameRow || rowFull, pair, before: [before.right, before.top], after: [after.left, after.top], left, right, pieces: chunks.length});
)JS";

// The middle of the output pane, in the view's coordinates.
constexpr const char* kPaneMiddle = R"JS(
const box = document.getElementById("output").getBoundingClientRect();
return JSON.stringify({x: box.left + box.width / 2, y: box.top + box.height / 2});
)JS";


// The line printed: pieces of 8,192 units end after "MA" and after "PO".
std::string printed_line() {
    std::string japanese;
    for (int i = 0; i < 2729; ++i) japanese += "日本語";
    return std::string(8190, 'x') + "MARK" + japanese + "日POST" + std::string(3000, 'y');
}

struct Output : StepScenario<Output> {
    std::string folder;

    void page(const std::string& what, PageCheck holds) {
        add(what, [this, what, holds](Next next) { until_page(kOutputState, what, holds, next, kStepWaitMs); });
    }

    // Calls `body` with one argument `name` = `value`; `then` gets its answer.
    void call_with(const char* body, const char* name, const std::string& value, std::function<void(const Json&)> then) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", name, g_variant_new_string(value.c_str()));
        call_page(view, body, g_variant_builder_end(&args), [this, then](const Json& answer, const std::string& failure) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            then(answer);
        });
    }

    // Waits until the edge at unit `at` runs on as the pane's rows do (each piece is placed once the
    // engine has laid out the one before it, a frame or two after it came into view).
    void edge(size_t at, Next next, gint64 until = 0) {
        if (until == 0) until = g_get_monotonic_time() + gint64{kStepWaitMs} * 1000;
        call_with(kEdge, "unit", std::to_string(at), [this, at, next, until](const Json& answer) {
            if (answer.value("runsOn", false)) {
                say("unit " + std::to_string(at) + " " + answer["pair"].get<std::string>() + ": on one row, or the next where the row is full");
                return next();
            }
            if (g_get_monotonic_time() > until) return fail("the line breaks at unit " + std::to_string(at) + ": " + answer.dump());
            edge(at, next, until);
        });
    }

    // Waits until the clipboard holds text, then `then` with it.
    void clipboard_text(std::function<void(std::string)> then, gint64 until = 0) {
        if (until == 0) until = g_get_monotonic_time() + gint64{kStepWaitMs} * 1000;
        struct Ask {
            Output* self;
            std::function<void(std::string)> then;
            gint64 until;
        };
        gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), [](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
            if (ask->self->over) return;
            if (text && *text) return ask->then(text);
            if (g_get_monotonic_time() > ask->until) return ask->self->fail("nothing was copied");
            // Again a moment later: a clipboard this window holds answers at once.
            g_timeout_add_full(G_PRIORITY_DEFAULT, 25, [](gpointer again) {
                std::unique_ptr<Ask> a(static_cast<Ask*>(again));
                if (!a->self->over) a->self->clipboard_text(a->then, a->until);
                return G_SOURCE_REMOVE;
            }, ask.release(), nullptr);
        }, new Ask{this, std::move(then), until});
    }

    void plan();
};

void Output::plan() {
    const std::string line = printed_line();
    page("the page has started", [](const Json& s) { return s["started"] == true; });
    add("a program that prints one long line, run with F5", [this, line](Next next) {
        call_with(kSetProgram, "source", "say \"" + line + "\"\n", [this, next](const Json&) {
            press(GDK_KEY_F5);
            next();
        });
    });
    page("the run has ended", [](const Json& s) { return s["ended"] == true || s["error"] != ""; });
    add("no report", [this](Next next) {
        if (last["error"] != "") return fail("the run failed: " + last["error"].get<std::string>());
        next();
    });
    add("the edge after MA", [this](Next next) { edge(8192, next); });
    add("the screen", [this](Next next) { shot((fs::path(folder) / "studio-window-long-line-joined.png").string(), next); });
    add("the edge after PO", [this](Next next) { edge(16384, next); });
    add("a click into the pane, Ctrl+A, Ctrl+C", [this](Next next) {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "", 0);
        call_page(view, kPaneMiddle, nullptr, [this, next](const Json& middle, const std::string& failure) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            click_at(view, middle["x"].get<double>(), middle["y"].get<double>());
            press(GDK_KEY_a, GDK_CONTROL_MASK);
            press(GDK_KEY_c, GDK_CONTROL_MASK);
            next();
        });
    });
    add("the clipboard holds what was printed", [this, line](Next next) {
        clipboard_text([this, line, next](std::string copied) {
            if (copied != line + "\n") {
                const size_t feed = copied.find('\n');
                return fail("the clipboard holds " + std::to_string(copied.size()) + " bytes, its first line feed after " +
                            std::to_string(feed) + " (printed: " + std::to_string(line.size()) + " bytes and a line feed); it starts " +
                            Json(copied.substr(0, 40)).dump());
            }
            next();
        });
    });
    add("done", [this](Next) {
        set_status(0);
        gtk_widget_destroy(GTK_WIDGET(window));
    });
}

}  // namespace

void start_window_output(WebKitWebView* view, GtkWindow* window, std::string folder, std::function<void(int)> set_status) {
    set_status(1);
    // Lives for the rest of the process: callbacks may still be queued when the window goes.
    static std::unique_ptr<Output> output;
    output = std::make_unique<Output>(Output{{{view, window, "output", std::move(set_status)}}, std::move(folder)});
    start_when_loaded(view, window, output.get());
}

}  // namespace vexlor::studio
