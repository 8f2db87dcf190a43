/*
 * Drives a real studio window from outside, as a user and the display would, for the window tests:
 * calls into the page, reads the screen, waits, closes, and sends keys and mouse buttons. Each
 * async call or timer gets its callback state on the heap, and frees it exactly once when the call
 * completes or the timer source is removed. The screen is read from the root window over the
 * view's area. Key and button events are built here and queued into GDK's own event queue, so GTK
 * delivers them as if the display had sent them.
 */
#include "window_kit.h"

#include <memory>
#include <utility>

namespace vexlor::studio {

void call_page(WebKitWebView* view, const char* body, GVariant* args, PageAnswer then) {
    webkit_web_view_call_async_javascript_function(
        view, body, -1, args, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back ownership of the PageAnswer allocated at the call, so it is freed on
            // every return path below; each path calls it exactly once.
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
            // Parsed without exceptions: text that is not JSON, or a null string read as empty,
            // comes back discarded instead of throwing.
            Json answer = Json::parse(text ? text : "", nullptr, false);
            g_free(text);
            g_object_unref(value);
            if (answer.is_discarded()) return (*then)(Json(), "script answered no JSON");
            (*then)(answer, "");
        },
        new PageAnswer(std::move(then)));
}

GdkPixbuf* grab_screen(WebKitWebView* view) {
    GtkWidget* widget = GTK_WIDGET(view);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return nullptr;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkAllocation at{};
    gtk_widget_get_allocation(widget, &at);
    // A widget without its own GdkWindow shares its parent's, so the allocation offset is added;
    // e.g. origin (100, 50) with the view at (0, 40) reads from (100, 90).
    if (!gtk_widget_get_has_window(widget)) x += at.x, y += at.y;
    // Reads from the root window, so whatever covers the view on screen is what gets saved.
    return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, at.width, at.height);
}

std::string save_screen(WebKitWebView* view, const std::string& png) {
    GdkPixbuf* image = grab_screen(view);
    if (!image) return "cannot read the screen";
    char* folder = g_path_get_dirname(png.c_str());
    // A failure to create the folder is not checked here; it shows up as the save's error text.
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
        // `ready` is checked before the deadline, so a check that first holds on the last tick
        // still counts as ready.
        if (!ready && g_get_monotonic_time() < poll->until) return G_SOURCE_CONTINUE;
        std::unique_ptr<Poll> done(poll);
        ready ? done->then() : done->timed_out();
        return G_SOURCE_REMOVE;
    }, poll);
}

void close_through_page(GtkWindow* window, std::function<void(const std::string&)> fail) {
    // Asks for the close as the window's close button would, so the page gets to answer or ask
    // first.
    gtk_window_close(window);
    auto* pending = new std::function<void(const std::string&)>(std::move(fail));
    // If the page has not closed the window within 15 s, `fail` is told; the destroy notify
    // deletes the callback once the timer source is removed.
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, 15,
        [](gpointer data) {
            (*static_cast<std::function<void(const std::string&)>*>(data))("the page did not close the window");
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::function<void(const std::string&)>*>(data); });
}

void press_key(GtkWidget* toplevel, guint keyval, guint state) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    GdkDisplay* display = gdk_window_get_display(window);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    // Uses the first key that gives `keyval` on this keymap, or keycode 0 when no key gives it.
    const guint16 code = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // The event holds its own reference on the window, which gdk_event_free drops;
        // gdk_event_put queues a copy, so the event can be freed right after.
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

// Moves the pointer, as a user's hand would, to the point (x, y) of the view; the view gets its motion.
void move_pointer(WebKitWebView* view, double x, double y) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    int left = 0, top = 0;
    gdk_window_get_origin(window, &left, &top);
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), gdk_window_get_screen(window),
                    left + static_cast<int>(x), top + static_cast<int>(y));
}

// Presses and releases the first mouse button at the point (x, y) of the view, as a user's hand would.
void click_at(WebKitWebView* view, double x, double y) {
    GtkWidget* widget = GTK_WIDGET(view);
    GdkWindow* window = gtk_widget_get_window(widget);
    GtkAllocation at{};
    gtk_widget_get_allocation(widget, &at);
    // Button coordinates are relative to the GdkWindow, so the allocation offset is added when the
    // view draws into its parent's window.
    const double left = gtk_widget_get_has_window(widget) ? x : x + at.x, top = gtk_widget_get_has_window(widget) ? y : y + at.y;
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(window, &origin_x, &origin_y);
    // The pointer is warped to the point first, so the view gets the motion before the press.
    move_pointer(view, x, y);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.send_event = FALSE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = left;
        event->button.y = top;
        event->button.x_root = origin_x + left;
        event->button.y_root = origin_y + top;
        event->button.button = 1;
        // The release carries the first button's mask, since that button is still down when it is
        // released.
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        gdk_event_set_device(event, pointer);
        gdk_event_put(event);
        gdk_event_free(event);
    }
}

}  // namespace vexlor::studio
