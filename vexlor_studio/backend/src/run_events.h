// The four events of a run and the output a run holds back between them. One RunEvents per run,
// shared by the run's worker, its flusher and its host.
//
// Order: every event of one run is emitted while the run's event lock is held, and output is taken
// from the buffer under that same lock, so the events reach the sink in the order of the operations
// that caused them (an output taken before a clear is emitted before the clear). The finished event
// is the run's last: once it is out, anything else the run would emit is dropped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "messages/catalogue.h"
#include "shell_ports.h"

namespace vexlor::studio {

inline constexpr std::string_view kOutputEvent = "vexlor://output";
inline constexpr std::string_view kClearEvent = "vexlor://clear";
inline constexpr std::string_view kInputRequestEvent = "vexlor://input-request";
inline constexpr std::string_view kFinishedEvent = "vexlor://finished";

// How a run ended, as the page learns it.
struct FinishedEvent {
    uint32_t run_id = 0;
    bool ok = true;
    bool stopped = false;
    std::optional<Diagnostic> error;  // left out of the payload when absent
};

// {"runId", "ok", "stopped"} and "error" (a Diagnostic object) only when there is one.
Json finished_payload(const FinishedEvent& event);

class RunEvents {
public:
    RunEvents(std::shared_ptr<EventSink> sink, uint32_t run_id);

    uint32_t run_id() const { return run_id_; }

    // Appends the program's output to the buffer; returns how many bytes the buffer holds now. Takes
    // only the buffer's lock, never waits for an emission.
    size_t append_output(std::string_view text);
    // Sends everything the buffer holds as one output event; nothing when it is empty. The buffer is
    // left without storage.
    void flush_output();
    // Drops what the buffer holds (keeping its storage) and sends the clear event.
    void clear_output();
    // Sends the input-request event with the prompt (possibly empty).
    void request_input(std::string_view prompt);
    // Sends the finished event; every later event of this run is dropped.
    void finish(const FinishedEvent& event);

    // The program is over; the flusher ends at its next look.
    void set_done() { done_.store(true, std::memory_order_relaxed); }
    bool done() const { return done_.load(std::memory_order_relaxed); }

private:
    // With event_mutex_ held. A failure of the sink is ignored: the run goes on without that event.
    void emit_locked(std::string_view name, Json payload);

    std::shared_ptr<EventSink> sink_;
    const uint32_t run_id_;
    // Held across taking from the buffer and emitting, and for every other event; taken before
    // buffer_mutex_ when both are needed.
    std::mutex event_mutex_;
    bool finished_ = false;  // guarded by event_mutex_
    std::mutex buffer_mutex_;
    std::string buffer_;  // guarded by buffer_mutex_
    std::atomic<bool> done_{false};
};

}  // namespace vexlor::studio
