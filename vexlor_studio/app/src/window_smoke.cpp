#include "window_smoke.h"

#include <cairo.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "shell_ports.h"
#include "shell_surface.h"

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

// Puts a report of a mistake on a Japanese line into the output pane as the page shows it, and
// measures where the misspelt word and the caret line under it stand.
constexpr const char* kMeasureCaret = R"JS(
const request = (op, args) => window.webkit.messageHandlers.vexlor.postMessage({op, args});
const [report] = await request("invoke", {command: "check_code", args: {source, lang: "ja"}});
const block = document.createElement("div");
block.className = "out-error";
const pre = document.createElement("pre");
pre.className = "out-error-body";
pre.textContent = report.rendered;
block.append(pre);
document.getElementById("output").append(block);
const node = pre.firstChild;
const box = (from, length) => {
  const range = document.createRange();
  range.setStart(node, from);
  range.setEnd(node, from + length);
  const r = range.getBoundingClientRect();
  return [r.left, r.right];
};
const text = node.data;
const out = {word: box(text.indexOf(word), 2), carets: box(text.indexOf("^^"), 4), font: getComputedStyle(pre).fontFamily};
block.remove();
return JSON.stringify(out);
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
return JSON.stringify({buttons: dialog ? Array.from(dialog.querySelectorAll("button"), (b) => b.textContent) : null});
)JS";

constexpr const char* kAnswerQuestion = R"JS(
document.getElementById(choice).click();
await new Promise((resolve) => setTimeout(resolve, 0));
return JSON.stringify({open: document.querySelector(".unsaved-dialog") !== null});
)JS";

// The program whose report the caret check shows, and its misspelt word.
constexpr const char* kCaretProgram = "点数 = 75\n「あと {80 - 点数} 点」と表事\n";
constexpr const char* kCaretWord = "表事";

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

// Saves what the window shows to `png`; `then` gets the failure's text (empty on success) and the size.
using Saved = std::function<void(const std::string& failure, int width, int height)>;

void save_snapshot(WebKitWebView* view, const std::string& png, Saved then) {
    struct Pending {
        std::string png;
        Saved then;
    };
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!surface) {
                const std::string why = error ? error->message : "no picture";
                if (error) g_error_free(error);
                return pending->then("snapshot failed: " + why, 0, 0);
            }
            char* folder = g_path_get_dirname(pending->png.c_str());
            g_mkdir_with_parents(folder, 0755);
            g_free(folder);
            const cairo_status_t written = cairo_surface_write_to_png(surface, pending->png.c_str());
            const int width = cairo_image_surface_get_width(surface);
            const int height = cairo_image_surface_get_height(surface);
            cairo_surface_destroy(surface);
            if (written != CAIRO_STATUS_SUCCESS) return pending->then("cannot write " + pending->png, 0, 0);
            pending->then("", width, height);
        },
        new Pending{png, std::move(then)});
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

// Waits for the program that the studio was started with, skips the welcome tour, counts the frames
// of the page at rest, presses Run and waits for the first output.
constexpr const char* kStartFlood = R"JS(
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = Date.now() + 60000;
const editor = () => document.querySelector(".cm-content")?.textContent ?? "";
while (!editor().includes(expect) && Date.now() < until) await pause(20);
document.getElementById("welcome-skip")?.click();
const fps = await window.__countFrames();
document.getElementById("btn-run").click();
while (!document.querySelector("#output .out-text") && Date.now() < until) await pause(20);
return JSON.stringify({printing: !!document.querySelector("#output .out-text"), fps});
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

struct Flood {
    WebKitWebView* view;
    GtkWindow* window;
    int seconds;
    std::string folder;
    std::function<void(int)> set_status;
    bool started = false;
    bool over = false;

    void say(const std::string& line) {
        std::printf("flood: %s\n", line.c_str());
        std::fflush(stdout);
    }

    void fail(const std::string& why) {
        if (over) return;
        over = true;
        say("FAIL " + why);
        set_status(1);
        if (window) gtk_widget_destroy(GTK_WIDGET(window));
    }

    void start() {
        if (started) return;
        started = true;
        say("pid " + std::to_string(getpid()));
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "expect", g_variant_new_string("くりかえす"));
        GVariant* start_args = g_variant_builder_end(&args);
        call_page(view, kCountFrames, nullptr, [](const Json&, const std::string&) {});
        call_page(view, kStartFlood, start_args, [this](const Json& answer, const std::string& failure) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            if (answer.value("printing", false) != true) return fail("the program printed nothing");
            char line[80];
            std::snprintf(line, sizeof line, "printing (%.1f frames/s at rest)", answer.value("fps", 0.0));
            say(line);
            later(static_cast<guint>(seconds) * 1000, &Flood::picture_while_printing);
        });
    }

    // Runs `next` after `ms` milliseconds on the main loop.
    void later(guint ms, void (Flood::*next)()) {
        struct Next {
            Flood* self;
            void (Flood::*next)();
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, ms,
            [](gpointer data) {
                auto* n = static_cast<Next*>(data);
                (n->self->*n->next)();
                return G_SOURCE_REMOVE;
            },
            new Next{this, next}, [](gpointer data) { delete static_cast<Next*>(data); });
    }

    void picture_while_printing() {
        if (over) return;
        save_snapshot(view, folder + "/flood-running.png", [this](const std::string& failure, int, int) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            say("screenshot " + folder + "/flood-running.png");
            call_page(view, kStopFlood, nullptr, [this](const Json& answer, const std::string& failure) {
                if (over) return;
                if (!failure.empty()) return fail(failure);
                char line[200];
                std::snprintf(line, sizeof line, "%.1f frames/s while printing, %lld characters in the pane, Stop showed after %.0f ms",
                              answer.value("fps", 0.0), answer.value("chars", 0LL), answer.value("stopMs", 0.0));
                say(line);
                if (answer.value("end", "").empty()) return fail("the end line never showed");
                // The picture of the end, once the last output has been drawn.
                later(500, &Flood::picture_when_stopped);
            });
        });
    }

    void picture_when_stopped() {
        if (over) return;
        save_snapshot(view, folder + "/flood-stopped.png", [this](const std::string& failure, int, int) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            say("screenshot " + folder + "/flood-stopped.png");
            set_status(0);
            close_through_page(window, [this](const std::string& why) { fail(why); });
        });
    }
};

struct Smoke {
    WebKitWebView* view;
    GtkWindow* window;
    std::string png;
    std::function<void(int)> set_status;
    bool started = false;
    bool over = false;

    void fail(const std::string& why) {
        if (over) return;
        over = true;
        std::printf("smoke: FAIL %s\n", why.c_str());
        std::fflush(stdout);
        set_status(1);
        if (window) gtk_widget_destroy(GTK_WIDGET(window));
    }

    void say(const std::string& line) {
        std::printf("smoke: %s\n", line.c_str());
        std::fflush(stdout);
    }

    // Calls an async function body in the page; `then` gets its JSON answer, parsed.
    void call(const char* body, GVariant* args, void (Smoke::*then)(const Json&)) {
        call_page(view, body, args, [this, then](const Json& answer, const std::string& failure) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            (this->*then)(answer);
        });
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
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "source", g_variant_new_string(kCaretProgram));
        g_variant_builder_add(&args, "{sv}", "word", g_variant_new_string(kCaretWord));
        call(kMeasureCaret, g_variant_builder_end(&args), &Smoke::check_caret);
    }

    // The caret line stands under the misspelt word in this engine's fonts too.
    void check_caret(const Json& answer) {
        say("caret " + answer.dump());
        const Json word = answer.value("word", Json::array());
        const Json carets = answer.value("carets", Json::array());
        if (word.size() != 2 || carets.size() != 2) return fail("no report to measure");
        for (size_t i = 0; i < 2; ++i) {
            const double gap = word[i].get<double>() - carets[i].get<double>();
            if (gap > 1 || gap < -1) return fail("the caret line does not stand under the word");
        }
        // Give the page a moment to draw what it received before the picture is taken.
        g_timeout_add(600, [](gpointer data) {
            auto* self = static_cast<Smoke*>(data);
            self->snapshot(self->png, &Smoke::make_unsaved);
            return G_SOURCE_REMOVE;
        }, this);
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
        snapshot(question_png(), &Smoke::cancel_question);
    }

    std::string question_png() const {
        const size_t dot = png.rfind(".png");
        return (dot == std::string::npos ? png : png.substr(0, dot)) + "-unsaved.png";
    }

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
        save_snapshot(view, path, [this, path, then](const std::string& failure, int width, int height) {
            if (over) return;
            if (!failure.empty()) return fail(failure);
            say("screenshot " + std::to_string(width) + "x" + std::to_string(height) + " " + path);
            (this->*then)();
        });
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
    smoke = std::make_unique<Smoke>(Smoke{view, window, std::move(png_path), std::move(set_status)});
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
    g_timeout_add_seconds(120, [](gpointer data) {
        static_cast<Smoke*>(data)->fail("timed out");
        return G_SOURCE_REMOVE;
    }, smoke.get());
}

void start_window_flood(WebKitWebView* view, GtkWindow* window, int seconds, std::string folder,
                        std::function<void(int)> set_status) {
    set_status(1);
    // Lives for the rest of the process: callbacks may still be queued when the window goes.
    static std::unique_ptr<Flood> flood;
    flood = std::make_unique<Flood>(Flood{view, window, seconds, std::move(folder), std::move(set_status)});
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         if (!std::string_view(webkit_web_view_get_uri(v)).starts_with(kPageOrigin)) return;
                         static_cast<Flood*>(data)->start();
                     }),
                     flood.get());
    end_with_window(window, flood.get());
}

}  // namespace vexlor::studio
