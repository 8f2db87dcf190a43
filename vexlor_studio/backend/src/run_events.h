// The events of a run and the output a run holds back between them. One RunEvents per run,
// shared by the run's worker, its flusher and its host.
//
// Order: every event of one run is emitted while the run's event lock is held, and output is taken
// from the buffer under that same lock, so the events reach the sink in the order of the operations
// that caused them (an output taken before a clear is emitted before the clear). The finished event
// is the run's last: once it is out, anything else the run would emit is dropped.
//
// Held output: the text in the buffer plus the text of every output event whose receipt the carrier
// has not settled yet (the page has not taken it). A program that prints faster than the page takes
// its output waits for room (wait_for_room) instead of piling it up; only output, never the other
// events, is held back this way.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host.h"
#include "messages/catalogue.h"
#include "shell_ports.h"

namespace vexlor::studio {

inline constexpr std::string_view kOutputEvent = "vexlor://output";
inline constexpr std::string_view kClearEvent = "vexlor://clear";
inline constexpr std::string_view kInputRequestEvent = "vexlor://input-request";
inline constexpr std::string_view kFinishedEvent = "vexlor://finished";

// The most output one run holds while the page is behind: the program waits rather than grow it.
inline constexpr size_t kHeldOutputLimitBytes = size_t{1} << 20;
// A program waiting for room looks at its stop flag at least this often.
inline constexpr std::chrono::milliseconds kRoomWaitStep{10};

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
    // Waits until `bytes` more fit within kHeldOutputLimitBytes, or until nothing is held; false at
    // once when the stop flag is set, also while waiting (looked at every kRoomWaitStep).
    bool wait_for_room(size_t bytes, const StopFlag& stop);
    // The output the run holds now: its buffer and the output events the page has not taken yet.
    size_t held_output() const;
    // Sends everything the buffer holds as one output event; nothing when it is empty. The buffer is
    // left without storage.
    void flush_output();
    // Drops what the buffer holds without sending it: the run was stopped.
    void drop_output();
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
    // The buffer and what the page has not taken; shared with the receipts of the run's output events,
    // which may outlive the run.
    struct Held {
        mutable std::mutex mutex;  // taken after event_mutex_, never before; nothing is locked inside it
        std::condition_variable room;
        std::string buffer;   // guarded by mutex
        size_t unsettled = 0;  // bytes of output events not taken yet; guarded by mutex
    };

    // With event_mutex_ held. A failure of the sink is ignored: the run goes on without that event.
    void emit_locked(std::string_view name, Json payload);
    void emit_output_locked(Json payload, OutputReceipt receipt);

    std::shared_ptr<EventSink> sink_;
    const uint32_t run_id_;
    // Held across taking from the buffer and emitting, and for every other event.
    std::mutex event_mutex_;
    bool finished_ = false;  // guarded by event_mutex_
    const std::shared_ptr<Held> held_ = std::make_shared<Held>();
    std::atomic<bool> done_{false};
};

}  // namespace vexlor::studio
