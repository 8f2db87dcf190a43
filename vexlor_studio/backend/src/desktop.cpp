/*
 * Answers the back end's desktop queries through GLib and GIO. The folder lookups read GLib's XDG
 * directories. show_in_folder first asks the file manager over D-Bus to select the file; if that
 * fails it opens the file's parent folder with the default application. GObjects and GLib strings
 * are held in owning pointers, so they are freed on every return path, and take_error frees each
 * GError after copying its text.
 */
#include "desktop.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>

namespace vexlor::studio {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GString = std::unique_ptr<char, GFree>;

// The error's message, and the error freed; the fallback when there is none.
std::string take_error(GError* error, const char* fallback) {
    if (error == nullptr) return fallback;
    // An error without a message still gives text: the fallback.
    std::string text = error->message != nullptr ? error->message : fallback;
    g_error_free(error);
    return text;
}

DesktopStatus ask_file_manager(const char* uri) {
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) return err(take_error(error, "no session bus"));
    // The "^as" format wants a null-terminated array of URIs. The second argument, the startup id,
    // is left empty.
    const char* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(kShowItemsTimeout.count()), nullptr, &error);
    if (reply == nullptr) return err(take_error(error, "the file manager did not answer"));
    // The reply carries nothing that is used, so it is only released.
    g_variant_unref(reply);
    return std::monostate{};
}

DesktopStatus open_folder(GFile* file) {
    GObjectPtr<GFile> parent(g_file_get_parent(file));
    // A file with no parent, such as "/", has its own URI opened instead.
    GString uri(g_file_get_uri(parent ? parent.get() : file));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &error))
        return err(take_error(error, "the folder could not be opened"));
    return std::monostate{};
}

}  // namespace

std::optional<std::filesystem::path> user_documents_folder() {
    // An empty Documents setting is treated as unknown, so the lookup falls back to $HOME.
    if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); documents && *documents)
        return std::filesystem::path(documents);
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::filesystem::path(home) / "Documents";
}

std::filesystem::path user_drafts_folder() {
    return std::filesystem::path(g_get_user_data_dir()) / "vexlor-studio" / "drafts";
}

std::filesystem::path user_recent_file() {
    return std::filesystem::path(g_get_user_data_dir()) / "vexlor-studio" / "recent.json";
}

DesktopStatus show_in_folder(const std::string& path) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GString uri(g_file_get_uri(file.get()));
    // The D-Bus error text is dropped, so a failure reports only the fallback's error.
    if (ask_file_manager(uri.get()).ok()) return std::monostate{};
    return open_folder(file.get());
}

}  // namespace vexlor::studio
