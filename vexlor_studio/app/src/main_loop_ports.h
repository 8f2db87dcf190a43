// The back end's ports as the window implements them: whatever thread answers a command or emits an
// event, the result reaches the window on the GLib main loop (the GTK main thread), where WebKit may be
// touched. Needs GLib only, not GTK.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell_ports.h"

namespace vexlor::studio {

// Runs `fn` on the default main context at its next turn, from any thread. Never runs it at once, even
// on the main thread, so a caller is never re-entered.
void run_on_main_loop(std::function<void()> fn);

// How one invocation ended: `ok` with the answer as JSON text, or not `ok` with the rejection text.
struct Outcome {
    bool ok = false;
    std::string text;
};

// Answers an invocation on the main loop. The first of answer / reject counts; a later one is ignored.
// Destroyed without either, it rejects with kNoAnswerText. `reply` runs on the main loop, exactly once,
// and is destroyed there.
class MainLoopResponder final : public Responder {
public:
    using Reply = std::function<void(Outcome)>;

    explicit MainLoopResponder(Reply reply);
    ~MainLoopResponder() override;
    void answer(Json value) override;
    void reject(std::string text) override;

private:
    void finish(Outcome outcome);
    std::mutex mutex_;
    Reply reply_;  // empty once used
};

// One event as the page gets it: its name and its payload as JSON text.
struct ShellEvent {
    std::string name;
    std::string payload;
};

// Collects events from any thread and hands them to `deliver` on the main loop, in the order they were
// emitted (one queue for all threads), in batches: every event queued before a turn of the loop goes
// in that turn's batch. Held by shared_ptr: a pending turn keeps the sink alive.
class MainLoopEventSink final : public EventSink, public std::enable_shared_from_this<MainLoopEventSink> {
public:
    using Deliver = std::function<void(std::vector<ShellEvent>)>;
    static std::shared_ptr<MainLoopEventSink> create(Deliver deliver);

    void emit(std::string_view name, Json payload) override;
    // Events of the window itself (the close request) go through the same queue, behind earlier ones.
    void emit_raw(ShellEvent event);
    // Main thread: from now on events are dropped (the window is gone; back-end threads may go on).
    void detach();

private:
    explicit MainLoopEventSink(Deliver deliver) : deliver_(std::move(deliver)) {}
    void drain();

    Deliver deliver_;
    std::mutex mutex_;
    std::vector<ShellEvent> queue_;
    bool scheduled_ = false;
};

}  // namespace vexlor::studio
