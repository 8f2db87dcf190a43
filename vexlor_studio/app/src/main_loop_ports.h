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

#include "event_pacer.h"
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
// emitted (one queue for all threads), in numbered batches paced to the page (event_pacer.h): after a
// batch with output, more output goes only once the page has said, through taken(), that it took that
// batch; every other event goes at the next turn of the loop. Held by shared_ptr: a pending turn keeps
// the sink alive.
class MainLoopEventSink final : public EventSink, public std::enable_shared_from_this<MainLoopEventSink> {
public:
    using Deliver = std::function<void(uint64_t batch, std::vector<ShellEvent>)>;
    static std::shared_ptr<MainLoopEventSink> create(Deliver deliver);

    // Also the window's own events (the close request): they queue behind earlier ones.
    void emit(std::string_view name, Json payload) override;
    void emit_output(std::string_view name, Json payload, OutputReceipt receipt) override;
    // Main thread: the page has taken every batch up to `batch`, and would take `room` bytes of output
    // in the next (0: as before; EventPacer::taken).
    void taken(uint64_t batch, size_t room = 0);
    // Main thread: the page was loaded anew; what the old one had not taken counts as taken.
    void page_changed();
    // Main thread: from now on events are dropped (the window is closing; back-end threads may go on).
    void detach();

private:
    explicit MainLoopEventSink(Deliver deliver) : deliver_(std::move(deliver)) {}
    void schedule();
    void drain();

    Deliver deliver_;  // main thread only
    EventPacer pacer_;
    std::mutex mutex_;
    bool scheduled_ = false;  // guarded by mutex_
};

}  // namespace vexlor::studio
