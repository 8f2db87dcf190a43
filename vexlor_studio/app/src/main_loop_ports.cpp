#include "main_loop_ports.h"

#include <glib.h>

#include <utility>

namespace vexlor::studio {

void run_on_main_loop(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

MainLoopResponder::MainLoopResponder(Reply reply) : reply_(std::move(reply)) {}

MainLoopResponder::~MainLoopResponder() { finish({false, std::string(kNoAnswerText)}); }

void MainLoopResponder::answer(Json value) {
    std::string text;
    try {
        text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
        finish({false, std::string("internal error: ") + e.what()});
        return;
    }
    finish({true, std::move(text)});
}

void MainLoopResponder::reject(std::string text) { finish({false, std::move(text)}); }

void MainLoopResponder::finish(Outcome outcome) {
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        if (!reply_) return;
        reply = std::exchange(reply_, nullptr);
    }
    // The reply (and whatever it holds of WebKit) lives and dies on the main loop.
    run_on_main_loop([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
        reply(std::move(outcome));
        reply = nullptr;
    });
}

std::shared_ptr<MainLoopEventSink> MainLoopEventSink::create(Deliver deliver) {
    return std::shared_ptr<MainLoopEventSink>(new MainLoopEventSink(std::move(deliver)));
}

void MainLoopEventSink::emit(std::string_view name, Json payload) {
    // Invalid UTF-8 in a payload is replaced rather than thrown: an event is never lost for it.
    emit_raw({std::string(name), payload.dump(-1, ' ', false, Json::error_handler_t::replace)});
}

void MainLoopEventSink::emit_raw(ShellEvent event) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
    if (scheduled_) return;
    scheduled_ = true;
    run_on_main_loop([self = shared_from_this()] { self->drain(); });
}

void MainLoopEventSink::drain() {
    std::vector<ShellEvent> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        scheduled_ = false;
    }
    if (!batch.empty() && deliver_) deliver_(std::move(batch));
}

void MainLoopEventSink::detach() { deliver_ = nullptr; }

}  // namespace vexlor::studio
