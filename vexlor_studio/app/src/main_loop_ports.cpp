/*
 * Carries results from any thread to the GLib main loop. run_on_main_loop queues a heap-held
 * function as a one-shot idle source. MainLoopResponder uses it to deliver one Outcome per
 * invocation. MainLoopEventSink uses it to drain the EventPacer, with a flag so that many emits
 * between turns share one pending turn.
 */
#include "main_loop_ports.h"

#include <glib.h>

#include <utility>

namespace vexlor::studio {

void run_on_main_loop(std::function<void()> fn) {
    // g_idle_add_full carries a single pointer, so the function is boxed on the heap; the destroy
    // notify deletes it once the source is removed, whether or not it ran.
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

// If the invocation was already answered, reply_ is empty and finish returns at once, so nothing
// more is sent.
MainLoopResponder::~MainLoopResponder() { finish({false, std::string(kNoAnswerText)}); }

void MainLoopResponder::answer(Json value) {
    std::string text;
    try {
        // Compact text; invalid UTF-8 in a string becomes U+FFFD instead of throwing.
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
        // Emptying reply_ under the lock makes the first finish the only one that sends; every
        // later call finds it empty.
        reply = std::exchange(reply_, nullptr);
    }
    // The reply (and whatever it holds of WebKit) lives and dies on the main loop.
    run_on_main_loop([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
        reply(std::move(outcome));
        reply = nullptr;
    });
}

std::shared_ptr<MainLoopEventSink> MainLoopEventSink::create(Deliver deliver) {
    // The constructor is private, so std::make_shared cannot reach it; the sink is built with new.
    return std::shared_ptr<MainLoopEventSink>(new MainLoopEventSink(std::move(deliver)));
}

void MainLoopEventSink::emit(std::string_view name, Json payload) {
    if (pacer_.push(name, std::move(payload))) schedule();
}

void MainLoopEventSink::emit_output(std::string_view name, Json payload, OutputReceipt receipt) {
    if (pacer_.push(name, std::move(payload), std::move(receipt))) schedule();
}

void MainLoopEventSink::taken(uint64_t batch, size_t room) {
    pacer_.taken(batch, room);
    // Always schedules, because what the page has taken may free output the pacer was holding
    // back.
    schedule();
}

void MainLoopEventSink::page_changed() {
    pacer_.forget_page();
    schedule();
}

void MainLoopEventSink::schedule() {
    std::lock_guard lock(mutex_);
    // Only one turn is pending at a time; emits that come before it runs are picked up by that
    // same drain.
    if (scheduled_) return;
    scheduled_ = true;
    run_on_main_loop([self = shared_from_this()] { self->drain(); });
}

void MainLoopEventSink::drain() {
    {
        std::lock_guard lock(mutex_);
        // Cleared before taking, so an emit that lands while draining schedules a fresh turn
        // instead of staying queued.
        scheduled_ = false;
    }
    while (std::optional<PacedBatch> batch = pacer_.take()) {
        std::vector<ShellEvent> events;
        events.reserve(batch->events.size());
        // Invalid UTF-8 in a payload is replaced rather than thrown: an event is never lost for it.
        for (auto& [name, payload] : batch->events)
            events.push_back({std::move(name), payload.dump(-1, ' ', false, Json::error_handler_t::replace)});
        if (deliver_)
            deliver_(batch->number, std::move(events));
        else
            pacer_.taken(batch->number);
    }
}

void MainLoopEventSink::detach() {
    pacer_.close();
    deliver_ = nullptr;
}

}  // namespace vexlor::studio
