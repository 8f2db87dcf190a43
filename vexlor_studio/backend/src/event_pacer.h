// Events on their way to a page that shows them at its own pace. A carrier (the window, the stdio
// bridge) puts every event in as it is emitted, from any thread, and hands the page numbered
// batches; the page says which batches it has taken.
//
// - Output goes out one batch at a time: a batch with output (at most kBatchOutputBytes of it, plus
//   the one event that crosses that mark) is followed by more output only once the page has taken
//   it. Until then the output events wait here with their receipts, so the run that printed them
//   counts them as held (run_events.h), and a program that prints faster than the page draws slows
//   down to the page's pace.
// - Every other event (clear, input request, finished, the window's own) never waits: it goes in the
//   next batch at once, with whatever is queued ahead of it, so the order of events is kept.
// - Output that can no longer matter is dropped instead of sent: a run's queued output when its clear
//   comes, and when its finished event says it was stopped. After close, everything is dropped.
//
// Thread-safe; receipts are settled outside the pacer's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell_ports.h"

namespace vexlor::studio {

// The output one batch carries, drawn by the page in its next frame: a frame's worth for a page that
// draws what it gets in its next frame, and says nothing of how much it could take.
inline constexpr size_t kBatchOutputBytes = 32 * 1024;
// The most output a page that draws fast may ask for in one batch (taken()). A frame of the window
// costs much the same whatever it draws, the page laying out only what comes into view: in batches of
// 32 KiB, 3 MB of output took 60 frames and 15 s in the window against 0.2 s in the console; in
// batches of 256 KiB, 10 frames and 2 s. A quarter of what a run may hold (kHeldOutputLimitBytes): the
// program goes on printing while the page takes a batch. A slow page asks for less (Stop waited for
// it to draw each batch).
inline constexpr size_t kBatchOutputMostBytes = 256 * 1024;

struct PacedBatch {
    uint64_t number = 0;  // 1, 2, ... in the order handed over
    std::vector<std::pair<std::string, Json>> events;  // name and payload, in the order emitted
};

class EventPacer {
public:
    // Queues an event. Output events ("vexlor://output") are paced and keep their receipt until the
    // page has taken them; `receipt` of any other event is settled at once. True when a batch may be
    // taken now.
    bool push(std::string_view name, Json payload, OutputReceipt receipt = {});
    // The batch to hand over now, if any: everything up to the last queued event that is not output,
    // and, when the page has taken all output handed to it, up to kBatchOutputBytes of output more.
    std::optional<PacedBatch> take();
    // The page has taken every batch up to and including `number`. `room`: the output it would take
    // in its next batches, kept within kBatchOutputBytes and kBatchOutputMostBytes; 0 leaves what it
    // asked for last (at first kBatchOutputBytes).
    void taken(uint64_t number, size_t room = 0);
    // The page went away (it was reloaded): what it had not taken counts as taken.
    void forget_page();
    // From now on every event is dropped; what is queued or untaken is dropped now.
    void close();

    // Bytes of output queued or handed over and not taken yet (for tests and measurements).
    size_t pending_output_bytes() const;

private:
    struct Queued {
        std::string name;
        Json payload;
        OutputReceipt receipt;
        size_t output_bytes = 0;
        bool output = false;
    };

    // The count of events take() hands over now; with mutex_ held.
    size_t deliverable_locked() const;

    mutable std::mutex mutex_;
    std::deque<Queued> queue_;
    // Receipts and bytes of handed-over batches with output, by number, oldest first.
    struct Untaken {
        uint64_t number;
        size_t bytes;
        std::vector<OutputReceipt> receipts;
    };
    std::deque<Untaken> untaken_;
    uint64_t last_number_ = 0;
    size_t batch_bytes_ = kBatchOutputBytes;  // the output of one batch, as the page asked
    bool closed_ = false;
};

}  // namespace vexlor::studio
