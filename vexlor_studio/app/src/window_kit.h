// What the real window's test scenarios share (window_smoke.h, window_files.h): calls into the page,
// what the screen shows, keys as the keyboard sends them, waits on the main loop, and the base of a
// scenario with its log lines, its end with a failure, and calls that go quiet once it is over.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell_ports.h"
#include "shell_surface.h"

namespace vexlor::studio {

// Calls an async function body in the page; `then` gets its JSON answer, parsed, or the failure's text.
using PageAnswer = std::function<void(const Json& answer, const std::string& failure)>;

void call_page(WebKitWebView* view, const char* body, GVariant* args, PageAnswer then);

// The screen over the window's view; null when it cannot be read.
GdkPixbuf* grab_screen(WebKitWebView* view);

// Saves the screen over the view to `png`; the failure's text, or empty.
std::string save_screen(WebKitWebView* view, const std::string& png);

// Calls `ready` every `every_ms` on the main loop until it is true, then `then`; after `limit_ms`
// `timed_out` instead.
void poll_until(guint every_ms, guint limit_ms, std::function<bool()> ready, std::function<void()> then,
                std::function<void()> timed_out);

// Asks the window to close as a user would; the page answers (a confirmation if it must ask).
void close_through_page(GtkWindow* window, std::function<void(const std::string&)> fail);

// Presses and releases the key `keyval` (with the modifiers `state` held) as the keyboard would, into
// the window that has the focus: the events go where GTK puts what the display sends.
void press_key(GtkWidget* toplevel, guint keyval, guint state = 0);

// Moves the pointer, as a user's hand would, to the point (x, y) of the view; the view gets its motion.
void move_pointer(WebKitWebView* view, double x, double y);

// Presses and releases the first mouse button at the point (x, y) of the view, as a user's hand would.
void click_at(WebKitWebView* view, double x, double y);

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

// How long a step of a scenario waits for what the page or the disk shows before it fails: longer
// than the slowest step takes on a busy machine, reached only when what is waited for never comes.
inline constexpr guint kStepWaitMs = 180000;

// A scenario played as a list of steps in order, each named in the log and given what runs the next,
// with waits for what the page shows and for a state outside it.
template <typename Self>
struct StepScenario : Scenario<Self> {
    using Next = std::function<void()>;
    using Step = std::function<void(Next)>;
    using PageCheck = std::function<bool(const Json&)>;

    std::vector<std::pair<std::string, Step>> steps{};
    size_t at = 0;
    // The page's last answer to an until_page.
    Json last{};

    // Plans the steps (Self::plan) and plays them; once only.
    void start() {
        if (this->started) return;
        this->started = true;
        static_cast<Self*>(this)->plan();
        run_next();
    }

    void add(std::string name, Step step) { steps.emplace_back(std::move(name), std::move(step)); }

    void run_next() {
        if (this->over || at == steps.size()) return;
        auto& [name, step] = steps[at++];
        this->say(name);
        step([this] { run_next(); });
    }

    // Asks the page `body` (an async function body answering JSON) every 50 ms until `holds` is
    // true of its answer; fails with `what` and the last answer after `limit_ms`.
    void until_page(const char* body, const std::string& what, PageCheck holds, Next next, guint limit_ms) {
        ask_until(body, what, std::move(holds), std::move(next), g_get_monotonic_time() + gint64{limit_ms} * 1000);
    }

    void ask_until(const char* body, const std::string& what, PageCheck holds, Next next, gint64 until) {
        call_page(this->view, body, nullptr, [=, this](const Json& answer, const std::string& failure) {
            if (this->over) return;
            if (!failure.empty()) return this->fail(failure);
            last = answer;
            if (holds(answer)) return next();
            if (g_get_monotonic_time() > until) return this->fail(what + "; the page shows " + answer.dump());
            struct Again {
                StepScenario* self;
                const char* body;
                std::string what;
                PageCheck holds;
                Next next;
                gint64 until;
            };
            g_timeout_add_full(G_PRIORITY_DEFAULT, 50, [](gpointer data) {
                auto* a = static_cast<Again*>(data);
                if (!a->self->over) a->self->ask_until(a->body, a->what, a->holds, a->next, a->until);
                return G_SOURCE_REMOVE;
            }, new Again{this, body, what, holds, next, until}, [](gpointer data) { delete static_cast<Again*>(data); });
        });
    }

    // Looks every `every_ms` until `holds()`; fails with `what` after `limit_ms`.
    void until_true(const std::string& what, std::function<bool()> holds, Next next, guint limit_ms, guint every_ms = 25) {
        poll_until(every_ms, limit_ms, std::move(holds), [this, next] { if (!this->over) next(); },
                   [this, what] { this->fail(what); });
    }

    void press(guint keyval, guint state = 0) { press_key(GTK_WIDGET(this->window), keyval, state); }

    // Saves what the screen shows over the view to `png`, once the page has drawn what it holds.
    void shot(const std::string& png, Next next) {
        gtk_window_present(this->window);
        call_page(this->view, kTwoFrames, nullptr, [this, png, next](const Json&, const std::string& failure) {
            if (this->over) return;
            if (!failure.empty()) return this->fail(failure);
            if (const std::string why = save_screen(this->view, png); !why.empty()) return this->fail(why);
            this->say("screenshot " + png);
            next();
        });
    }

    // Resolves once the page has drawn two frames: what it shows is on the screen.
    static constexpr const char* kTwoFrames = R"JS(
await new Promise((resolve) => requestAnimationFrame(resolve));
await new Promise((resolve) => requestAnimationFrame(resolve));
return "{}";
)JS";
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

// Starts `scenario` (its start()) once the view has loaded the page, and ends it with the window.
template <typename Scenario>
void start_when_loaded(WebKitWebView* view, GtkWindow* window, Scenario* scenario) {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         if (!std::string_view(webkit_web_view_get_uri(v)).starts_with(kPageOrigin)) return;
                         static_cast<Scenario*>(data)->start();
                     }),
                     scenario);
    end_with_window(window, scenario);
}

}  // namespace vexlor::studio
