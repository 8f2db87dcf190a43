// What the real window's test scenarios share (window_smoke.h, window_files.h): calls into the page,
// what the screen shows, keys as the keyboard sends them, waits on the main loop, and the base of a
// scenario with its log lines, its end with a failure, and calls that go quiet once it is over.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>
#include <string>

#include "shell_ports.h"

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

}  // namespace vexlor::studio
