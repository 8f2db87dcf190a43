#include "studio_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>

#include "desktop.h"
#include "page_assets.h"
#include "page_requests.h"
#include "page_values.h"
#include "shell_surface.h"
#include "window_drafts.h"
#include "window_files.h"
#include "window_output.h"
#include "window_smoke.h"

namespace vexlor::studio {
namespace {

// Events reach the page through one function call per batch; `events` is a JSON list of
// [name, payload] pairs, parsed in the page (never assembled into script text), and `batch` the
// batch's number, which the page gives back once it has taken the batch.
constexpr const char* kDeliverEvents =
    "for (const [name, payload] of JSON.parse(events))\n"
    "  window.dispatchEvent(new CustomEvent('vexlor-shell-event', {detail: {name, payload, batch}}));";

template <typename T>
struct GUnref {
    void operator()(T* p) const { g_object_unref(p); }
};

bool starts_with(const char* text, std::string_view prefix) {
    return text && std::string_view(text).starts_with(prefix);
}

// The page's own origin, followed by a path: nothing else is ours.
bool is_page_uri(const char* uri) {
    return starts_with(uri, std::string(kPageOrigin) + "/");
}

std::string glob_any_case(const std::string& ext) {
    std::string pattern = "*.";
    for (char c : ext) {
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, glob_any_case(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// The work area of the monitor the window opens on (the primary one, else the first); none when the
// display names no monitor.
std::optional<WindowSize> work_area() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return WindowSize{area.width, area.height};
}

// Test only (report_size): a responder whose answer nobody waits for.
struct Unanswered final : Responder {
    void answer(Json) override {}
    void reject(std::string) override {}
};

// Test only (report_size): prints "NAME WxH", the size of `widget` on the display, once it is shown and
// GTK has given it its own size; then runs `next` on a later turn of the main loop.
void report_when_shown(GtkWidget* widget, const char* name, std::function<void()> next) {
    struct Report {
        const char* name;
        std::function<void()> next;
    };
    g_signal_connect_data(
        widget, "map-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) {
            auto* report = static_cast<Report*>(data);
            // A dialog sizes itself as it is mapped: its size is read once that has settled.
            g_idle_add_full(
                G_PRIORITY_LOW,
                [](gpointer data) {
                    auto* pair = static_cast<std::pair<GtkWidget*, Report>*>(data);
                    GdkWindow* shown = gtk_widget_get_window(pair->first);
                    std::printf("%s %dx%d\n", pair->second.name, gdk_window_get_width(shown),
                                gdk_window_get_height(shown));
                    std::fflush(stdout);
                    pair->second.next();
                    return G_SOURCE_REMOVE;
                },
                new std::pair<GtkWidget*, Report>(w, *report),
                [](gpointer data) { delete static_cast<std::pair<GtkWidget*, Report>*>(data); });
            return FALSE;
        }),
        new Report{name, std::move(next)}, [](gpointer data, GClosure*) { delete static_cast<Report*>(data); },
        GConnectFlags(0));
}

// Test only (report_size): reports the file dialog open over `parent` (whatever made it), then closes it
// as Cancel would and runs `next`.
void report_chooser(GtkWindow* parent, const char* name, std::function<void()> next) {
    GtkWidget* chooser = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next) {
        GtkWindow* shown = GTK_WINDOW(item->data);
        if (GTK_IS_FILE_CHOOSER(shown) && gtk_window_get_transient_for(shown) == parent && gtk_widget_get_visible(GTK_WIDGET(shown)))
            chooser = GTK_WIDGET(shown);
    }
    g_list_free(all);
    if (!chooser) {
        std::printf("%s none\n", name);
        return next();
    }
    report_when_shown(chooser, name, [chooser, next = std::move(next)] {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        next();
    });
}

}  // namespace

struct StudioWindow::State final : WindowOps {
    WindowOptions options;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<MainLoopEventSink> events;
    CommandHandler commands;
    int exit_status = 0;

    // What the close request depends on: the page owns it only while it can answer.
    bool page_loaded = false;      // the current page finished loading without failure
    bool page_has_talked = false;  // it sent a request since it loaded: its shell is alive
    bool web_process_gone = false;

    // WebKit shows an element's title as the view's GTK tooltip, a window above everything else, which
    // stays until the pointer moves. None shows while the page is covered by a menu or a dialog of its
    // own (it says so) or while a file dialog of ours is open.
    bool page_allows_tooltips = true;
    int choosers_open = 0;

    bool page_can_answer() const {
        return page_loaded && page_has_talked && !web_process_gone &&
               webkit_web_view_get_is_web_process_responsive(view);
    }

    // --- events to the page ---------------------------------------------------------------------------

    void deliver(uint64_t number, std::vector<ShellEvent> batch) {
        // No page to take it: the batch counts as taken, so that nothing waits for it.
        if (!view || web_process_gone) return events->taken(number);
        // Appended piece by piece: GCC 12 warns, wrongly, about the temporaries of a chain of "+".
        std::string list = "[";
        for (const auto& event : batch) {
            if (list.size() > 1) list += ',';
            list += '[';
            list += Json(event.name).dump();
            list += ',';
            list += event.payload;
            list += ']';
        }
        list += ']';
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&args, "{sv}", "events", g_variant_new_string(list.c_str()));
        g_variant_builder_add(&args, "{sv}", "batch", g_variant_new_double(static_cast<double>(number)));
        // Held here and let go after the call: WebKit reads the arguments but leaves a floating one
        // unowned, and it stayed in memory with its batch (20 MB in 20 s of a printing program).
        GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
        webkit_web_view_call_async_javascript_function(view, kDeliverEvents, -1, arguments, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
        g_variant_unref(arguments);
    }

    // --- tooltips -------------------------------------------------------------------------------------

    bool tooltips_allowed() const { return page_allows_tooltips && choosers_open == 0; }

    // GTK asks again at once, and hides the tooltip it shows when the answer is no.
    void tooltips_changed() {
        if (view) gtk_widget_trigger_tooltip_query(GTK_WIDGET(view));
    }

    static gboolean on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer data) {
        if (static_cast<State*>(data)->tooltips_allowed()) return FALSE;  // WebKit's own handler answers
        // Connected before WebKit's class handler, which would show the text it holds: it is not asked.
        g_signal_stop_emission_by_name(widget, "query-tooltip");
        return FALSE;
    }

    // --- requests from the page -----------------------------------------------------------------------

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<State*>(data);
        // The handler exists in every frame of the view; only our page in its main frame may use it.
        // Frames cannot load (CSP frame-src 'none', and responses of other frames are refused), and the
        // view never leaves our origin, so a message comes from our page or is refused here.
        if (!is_page_uri(webkit_web_view_get_uri(self->view))) {
            webkit_script_message_reply_return_error_message(reply, "refused: not the studio's page");
            return TRUE;
        }
        self->page_has_talked = true;

        Result<Json, std::string> message = page_message_of(value);
        JSCContext* context = jsc_value_get_context(value);
        g_object_ref(context);
        webkit_script_message_reply_ref(reply);
        auto responder = std::make_unique<MainLoopResponder>([context, reply](Outcome outcome) {
            if (outcome.ok) {
                JSCValue* answer = jsc_value_new_from_json(context, outcome.text.c_str());
                webkit_script_message_reply_return_value(reply, answer);
                g_object_unref(answer);
            } else {
                webkit_script_message_reply_return_error_message(reply, outcome.text.c_str());
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
        if (!message.ok()) return responder->reject(std::move(message).error()), TRUE;
        try {
            handle_page_request(message.value(), std::move(responder), self->commands, *self);
        } catch (const std::exception& e) {
            // Nothing may unwind into WebKit's C code; the request's responder rejected as it went.
            std::fprintf(stderr, "vexlor-studio: internal error in a request: %s\n", e.what());
        }
        return TRUE;
    }

    // --- WindowOps ------------------------------------------------------------------------------------

    void open_dialog(const std::string& title, const std::vector<FileFilter>& filters, const std::string& folder,
                     std::unique_ptr<Responder> responder) override {
        GtkFileChooser* chooser = new_chooser(title, GTK_FILE_CHOOSER_ACTION_OPEN);
        gtk_file_chooser_set_select_multiple(chooser, FALSE);
        add_filters(chooser, filters);
        if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        show_chooser(chooser, std::move(responder));
    }

    void save_dialog(const std::string& folder, const std::string& name, const std::vector<FileFilter>& filters,
                     const std::string& title, std::unique_ptr<Responder> responder) override {
        GtkFileChooser* chooser = new_chooser(title, GTK_FILE_CHOOSER_ACTION_SAVE);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        add_filters(chooser, filters);
        if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
        show_chooser(chooser, std::move(responder));
    }

    std::optional<std::filesystem::path> documents_folder() const override { return user_documents_folder(); }

    struct Pending {
        std::unique_ptr<Responder> responder;
        State* state;
    };

    // GTK's file dialog, with the buttons and title GTK's own texts give them in the user's language.
    // Not the "native" chooser: that one makes this same dialog here but keeps it out of reach, and it
    // must be kept within the screen (see show_chooser).
    GtkFileChooser* new_chooser(const std::string& title, GtkFileChooserAction action) {
        const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
        const char* shown = !title.empty() ? title.c_str() : g_dgettext("gtk30", save ? "Save File" : "Open File");
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            shown, GTK_WINDOW(window), action, g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL,
            g_dgettext("gtk30", save ? "_Save" : "_Open"), GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        return chooser;
    }

    void show_chooser(GtkFileChooser* chooser, std::unique_ptr<Responder> responder) {
        GtkWindow* dialog = GTK_WINDOW(chooser);
        gtk_window_set_modal(dialog, TRUE);
        // Its own size comes from the text size (822 px high with the Japanese fonts): never more than
        // the screen's work area, or its buttons are off the screen.
        if (const std::optional<WindowSize> area = work_area()) {
            GtkRequisition least{};
            gtk_widget_get_preferred_size(GTK_WIDGET(dialog), &least, nullptr);
            GdkGeometry hints{};
            hints.max_width = std::max(area->width, least.width);
            hints.max_height = std::max(area->height, least.height);
            gtk_window_set_geometry_hints(dialog, nullptr, &hints, GDK_HINT_MAX_SIZE);
        }
        auto* pending = new Pending{std::move(responder), this};
        ++choosers_open;
        tooltips_changed();
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                             std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                             --pending->state->choosers_open;
                             pending->state->tooltips_changed();
                             Json answer = nullptr;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                                     answer = path;
                                     g_free(path);
                                 }
                             }
                             pending->responder->answer(std::move(answer));
                             gtk_widget_destroy(GTK_WIDGET(d));
                         }),
                         pending);
        gtk_window_present(dialog);
    }

    void set_title(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(window), title.c_str()); }

    void allow_tooltips(bool allowed) override {
        page_allows_tooltips = allowed;
        tooltips_changed();
    }

    void events_taken(uint64_t batch, size_t room) override { events->taken(batch, room); }

    void close() override {
        // The window is closing: no event of any run reaches the page any more.
        events->detach();
        // Not inside the message's signal: the view goes away on the next turn (once, however often
        // the page asks).
        run_on_main_loop([this] {
            if (window) gtk_widget_destroy(window);
        });
    }

    // --- the page's files -----------------------------------------------------------------------------

    static void serve(WebKitURISchemeRequest* request, gpointer) {
        const PageFile* file =
            is_page_uri(webkit_uri_scheme_request_get_uri(request)) ? find_page_file(webkit_uri_scheme_request_get_path(request)) : nullptr;
        std::optional<std::string> bytes = file ? decompress(*file) : std::nullopt;
        if (!bytes) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s",
                                        webkit_uri_scheme_request_get_path(request));
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        const gsize size = bytes->size();
        auto* heap = new std::string(std::move(*bytes));
        GBytes* data = g_bytes_new_with_free_func(heap->data(), size,
                                                  [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
        g_bytes_unref(data);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        g_object_unref(stream);
        const std::string type(content_type_for(file->path));
        webkit_uri_scheme_response_set_content_type(response, type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", type.c_str());
        soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
        soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
        soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
        soup_message_headers_append(headers, "Cache-Control", "no-cache");
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
    }

    // --- where the view may go ------------------------------------------------------------------------

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (is_page_uri(uri)) {
                    webkit_policy_decision_use(decision);
                } else {
                    webkit_policy_decision_ignore(decision);
                }
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                webkit_policy_decision_ignore(decision);
                return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                // Only the main frame loads a document: no frame ever gets the message handler's page.
                if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
                    is_page_uri(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)))) {
                    webkit_policy_decision_use(decision);
                } else {
                    webkit_policy_decision_ignore(decision);
                }
                return TRUE;
            }
            default:
                webkit_policy_decision_ignore(decision);
                return TRUE;
        }
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
            self->page_loaded = false;
            self->page_has_talked = false;
            // The old page will never say what it took.
            self->events->page_changed();
        }
        if (event == WEBKIT_LOAD_FINISHED && is_page_uri(webkit_web_view_get_uri(self->view))) {
            self->page_loaded = true;
        }
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->page_loaded = false;
        std::fprintf(stderr, "vexlor-studio: the page did not load (%s): %s\n", uri, error->message);
        return FALSE;
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->web_process_gone = true;
        self->events->page_changed();
        std::fprintf(stderr, "vexlor-studio: the page's process ended (%s)\n",
                     reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed");
    }

    static void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* self = static_cast<State*>(data);
        const char* title = webkit_web_view_get_title(view);
        if (title && *title) gtk_window_set_title(GTK_WINDOW(self->window), title);
    }

    // The keyboard sends Shift+Tab as ISO_Left_Tab, which WebKit names "Unidentified" to the page (its
    // table names Tab alone): the page's dialogs could not tell Shift+Tab from any other key and let the
    // focus go out of themselves, and the editor did not unindent. The page gets Tab with Shift held,
    // as every browser gives it; WebKit's own moves of the focus go backwards as before.
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
        if (event->keyval == GDK_KEY_ISO_Left_Tab) event->keyval = GDK_KEY_Tab;
        return FALSE;
    }

    static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);
        return TRUE;
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (!self->page_can_answer()) return FALSE;  // close now
        self->events->emit(kCloseRequestedEvent, Json::object());
        return TRUE;  // the page answers with window.close when it may close
    }
};

void prepare_page_engine() {
    // With collections of only what is new, whatever happened to be alive at one of them (the batch of
    // output on its way to the pane, the call that brought it) moves to the old generation, and that
    // is collected only once it has grown large, never while the page is idle: while a program
    // printed without pause the web process grew by 8 to 10 MB a minute and gave nothing back
    // between runs. The page's heap holds a few MB, so collecting all of it each time costs little:
    // floods drew as many frames and took keys as fast. Children the studio starts (a browser opened
    // for the user) inherit the setting too, which changes only how often they collect.
    g_setenv(kWholeHeapCollections[0], kWholeHeapCollections[1], FALSE);
}

StudioWindow::StudioWindow(WindowOptions options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    s.events = MainLoopEventSink::create(
        [state = &s](uint64_t number, std::vector<ShellEvent> batch) { state->deliver(number, std::move(batch)); });

    // Local storage and caches in the studio's own folders.
    const std::string data_dir = std::string(g_get_user_data_dir()) + "/vexlor-studio";
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/vexlor-studio";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    const std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &State::serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string handler(kMessageHandlerName);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&State::on_message), &s);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);

    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
                 "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
                 "enable-back-forward-navigation-gestures", FALSE, "enable-write-console-messages-to-stdout",
                 s.options.smoke_screenshot.empty() && s.options.typing_screenshot.empty() ? FALSE : TRUE, nullptr);
    // The page is drawn in software into the window, only where it changed. With accelerated
    // compositing, on a machine without a graphics processor (a virtual machine, a remote desktop)
    // every frame is composited whole through software OpenGL: while a program prints without pause
    // the page then drew 7 to 12 frames a second and a key took up to half a second to show.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          content, "settings", settings, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    g_object_unref(settings);
    g_signal_connect(s.view, "decide-policy", G_CALLBACK(&State::on_decide_policy), &s);
    g_signal_connect(s.view, "load-changed", G_CALLBACK(&State::on_load_changed), &s);
    g_signal_connect(s.view, "load-failed", G_CALLBACK(&State::on_load_failed), &s);
    g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(&State::on_web_process_terminated), &s);
    g_signal_connect(s.view, "notify::title", G_CALLBACK(&State::on_title), &s);
    g_signal_connect(s.view, "permission-request", G_CALLBACK(&State::on_permission), &s);
    g_signal_connect(s.view, "query-tooltip", G_CALLBACK(&State::on_query_tooltip), &s);
    for (const char* signal : {"key-press-event", "key-release-event"}) g_signal_connect(s.view, signal, G_CALLBACK(&State::on_key), nullptr);

    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(s.window), kWindowTitle);
    const WindowSize size = window_size_for(work_area());
    gtk_window_set_default_size(GTK_WINDOW(s.window), size.width, size.height);
    GdkGeometry hints{};
    hints.min_width = kWindowMinWidth;
    hints.min_height = kWindowMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
    g_signal_connect(s.window, "delete-event", G_CALLBACK(&State::on_delete), &s);
    g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<State*>(data);
                         self->events->detach();
                         self->window = nullptr;
                         self->view = nullptr;
                         gtk_main_quit();
                     }),
                     &s);

    // Reporting the window's size needs no page.
    if (!s.options.report_size) webkit_web_view_load_uri(s.view, std::string(kPageIndexUri).c_str());
}

StudioWindow::~StudioWindow() {
    state_->events->detach();
    if (state_->window) gtk_widget_destroy(state_->window);
}

std::shared_ptr<EventSink> StudioWindow::events() const { return state_->events; }

void StudioWindow::set_command_handler(CommandHandler handler) { state_->commands = std::move(handler); }

int StudioWindow::run() {
    State& s = *state_;
    if (s.options.report_size) {
        // The sizes of the window and of its file dialogs on the display once each is shown; then the end.
        report_when_shown(s.window, "window", [&s] {
            s.open_dialog("", {}, "", std::make_unique<Unanswered>());
            report_chooser(GTK_WINDOW(s.window), "open dialog", [&s] {
                s.save_dialog("", "", {}, "", std::make_unique<Unanswered>());
                report_chooser(GTK_WINDOW(s.window), "save dialog", [&s] { gtk_widget_destroy(s.window); });
            });
        });
    }
    gtk_widget_show_all(s.window);
    if (!s.options.smoke_screenshot.empty()) {
        start_window_smoke(s.view, GTK_WINDOW(s.window), s.options.smoke_screenshot,
                           [&s](int status) { s.exit_status = status; });
    }
    if (s.options.flood_seconds > 0) {
        start_window_flood(s.view, GTK_WINDOW(s.window), s.options.flood_seconds, s.options.flood_floods,
                           s.options.flood_folder,
                           [&s](int status) { s.exit_status = status; });
    }
    if (!s.options.print_folder.empty()) {
        start_window_print(s.view, GTK_WINDOW(s.window), s.options.print_folder, [&s](int status) { s.exit_status = status; });
    }
    if (!s.options.files_step.empty()) {
        start_window_files(s.view, GTK_WINDOW(s.window), s.options.files_step, s.options.files_folder, s.options.files_file,
                           [&s](int status) { s.exit_status = status; });
    }
    if (!s.options.drafts_part.empty()) {
        start_window_drafts(s.view, GTK_WINDOW(s.window), s.options.drafts_part, s.options.drafts_folder, s.options.drafts_file,
                            [&s](int status) { s.exit_status = status; });
    }
    if (!s.options.output_folder.empty()) {
        start_window_output(s.view, GTK_WINDOW(s.window), s.options.output_folder, [&s](int status) { s.exit_status = status; });
    }
    if (!s.options.typing_screenshot.empty()) {
        start_window_typing(s.view, GTK_WINDOW(s.window), s.options.typing_screenshot, s.options.typing_programs,
                            s.options.typing_file, [&s](int status) { s.exit_status = status; });
    }
    gtk_main();
    return s.exit_status;
}

}  // namespace vexlor::studio
