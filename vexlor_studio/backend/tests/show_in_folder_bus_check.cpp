// show_in_folder against a file manager of our own on a private session bus (the test runs under
// dbus-run-session): the request reaches org.freedesktop.FileManager1.ShowItems with the file's URI.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"

namespace vexlor::studio {
namespace {

// Introspection data for the one interface served: ShowItems takes an array of URI strings and a
// startup id string; serve() registers interfaces[0] of this node.
constexpr const char* kInterfaceXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
    "<arg type='s' name='StartupId' direction='in'/></method>"
    "</interface></node>";

// Owns the file manager's name on a connection of its own and records what it was asked to show.
class FakeFileManager {
public:
    // Blocks until serve() settles the state to Owned or Failed, so ready() gives the outcome of
    // the name request as soon as construction returns.
    FakeFileManager() {
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_ != State::Starting; });
    }

    // loop_ is read under the mutex because serve() sets it under the same lock; after a failed
    // start it stays null, serve() has already returned and join() does not wait.
    ~FakeFileManager() {
        {
            std::lock_guard lock(mutex_);
            if (loop_) g_main_loop_quit(loop_);
        }
        thread_.join();
    }

    bool ready() {
        std::lock_guard lock(mutex_);
        return state_ == State::Owned;
    }

    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    enum class State { Starting, Owned, Failed };

    // Only the first outcome counts, so a name lost after it was owned does not turn Owned into
    // Failed.
    void settle(State state) {
        std::lock_guard lock(mutex_);
        if (state_ == State::Starting) state_ = state;
        changed_.notify_all();
    }

    // Every call is answered with an empty reply, whatever the method; only ShowItems records
    // anything.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* fake = static_cast<FakeFileManager*>(self);
        if (std::string(method) == "ShowItems") {
            const gchar** uris = nullptr;
            const gchar* startup = nullptr;
            // The ^a&s and &s formats borrow the strings from parameters, so only the pointer
            // array itself is freed, with g_free below.
            g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
            {
                std::lock_guard lock(fake->mutex_);
                for (const gchar** uri = uris; uri && *uri; ++uri) fake->shown_.emplace_back(*uri);
            }
            g_free(uris);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // A fresh context pushed as this thread's default makes the connection, the name callbacks and
    // the method calls all dispatch on the loop run below.
    void serve() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // A connection of its own, rather than the shared session bus, so this name and object
        // live apart from the connection that show_in_folder uses.
        GDBusConnection* bus = address == nullptr ? nullptr
            : g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &error);
        g_free(address);
        if (bus == nullptr) {
            if (error) g_error_free(error);
            settle(State::Failed);
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
            return;
        }
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
        // Static because the registration keeps a pointer to the vtable for as long as the object
        // stays registered.
        static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        // Captureless lambdas convert to the plain callbacks GIO expects; self is this, and the
        // first callback to run settles the state.
        const guint owner = g_bus_own_name_on_connection(
            bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeFileManager*>(self)->settle(State::Owned); },
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeFileManager*>(self)->settle(State::Failed); },
            this, nullptr);
        {
            std::lock_guard lock(mutex_);
            loop_ = g_main_loop_new(context, FALSE);
        }
        g_main_loop_run(loop_);
        // Teardown runs on this thread after the loop returns: the name is released and the
        // connection closed before the objects they use are freed.
        g_bus_unown_name(owner);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_dbus_node_info_unref(info);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Starting;
    GMainLoop* loop_ = nullptr;
    std::vector<std::string> shown_;
};

TEST(ShowInFolder, AsksTheFileManagerToShowTheFilesUri) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    FakeFileManager file_manager;
    ASSERT_TRUE(file_manager.ready());
    // A path with a space and non-ASCII characters, so the check covers percent-encoding in the
    // URI that is sent.
    const DesktopStatus shown = show_in_folder("/tmp/a folder/プログラム.exe");
    EXPECT_TRUE(shown.ok()) << (shown.ok() ? "" : shown.error());
    EXPECT_EQ(file_manager.shown(),
              std::vector<std::string>{"file:///tmp/a%20folder/%E3%83%97%E3%83%AD%E3%82%B0%E3%83%A9%E3%83%A0.exe"});
}

}  // namespace
}  // namespace vexlor::studio
