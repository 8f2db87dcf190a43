/*
 * Queues a page's events and hands them over in numbered batches. push appends to queue_, take
 * hands over the prefix that deliverable_locked allows, and taken retires handed-over output
 * recorded in untaken_, which lets the next output batch go. While untaken_ is non-empty, only
 * events up to the last non-output one leave the queue. Every receipt to be settled is moved into
 * a local container declared before the lock, so it is destroyed after mutex_ is released.
 */
#include "event_pacer.h"

#include <algorithm>

#include "run_events.h"

namespace vexlor::studio {

namespace {

// The run an event belongs to; none for the window's own events.
std::optional<Json> run_of(const Json& payload) {
    if (!payload.is_object()) return std::nullopt;
    auto id = payload.find("runId");
    if (id == payload.end()) return std::nullopt;
    return *id;
}

// Whether the event ends the use of its run's queued output: a clear, or the finish of a stopped run.
bool drops_queued_output(std::string_view name, const Json& payload) {
    if (name == kClearEvent) return true;
    if (name != kFinishedEvent || !payload.is_object()) return false;
    auto stopped = payload.find("stopped");
    return stopped != payload.end() && *stopped == true;
}

}  // namespace

bool EventPacer::push(std::string_view name, Json payload, OutputReceipt receipt) {
    std::vector<OutputReceipt> dropped;  // settled after the lock is released
    bool ready = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            dropped.push_back(std::move(receipt));
        } else {
            if (drops_queued_output(name, payload)) {
                const std::optional<Json> run = run_of(payload);
                std::deque<Queued> kept;
                for (Queued& queued : queue_) {
                    // An event without a runId drops nothing, and queued output without a runId
                    // never matches. Non-output events of the same run are kept, so their order
                    // survives.
                    if (queued.output && run && run_of(queued.payload) == run)
                        dropped.push_back(std::move(queued.receipt));
                    else
                        kept.push_back(std::move(queued));
                }
                queue_ = std::move(kept);
            }
            Queued queued{std::string(name), std::move(payload), {}, 0, name == kOutputEvent};
            if (queued.output) {
                auto text = queued.payload.find("text");
                // A payload whose text is missing or not a string counts as zero bytes, so it
                // never moves the batch toward its limit.
                if (text != queued.payload.end() && text->is_string()) queued.output_bytes = text->get_ref<const std::string&>().size();
                queued.receipt = std::move(receipt);
            } else {
                // Receipts of non-output events are settled at once, when `dropped` is destroyed
                // after the lock is released.
                dropped.push_back(std::move(receipt));
            }
            queue_.push_back(std::move(queued));
            // A batch can be ready even while output is untaken, because a non-output event
            // carries the queue ahead of it.
            ready = deliverable_locked() > 0;
        }
    }
    return ready;
}

size_t EventPacer::deliverable_locked() const {
    size_t count = 0;
    // Everything up to the last non-output event goes now, output included, so that order is kept.
    for (size_t i = queue_.size(); i-- > 0;) {
        if (!queue_[i].output) {
            count = i + 1;
            break;
        }
    }
    if (!untaken_.empty()) return count;
    size_t bytes = 0;
    size_t i = 0;
    // Example with batch_bytes_ 32768 and three 20000-byte outputs: after two of them bytes is
    // 40000, so the loop stops at index 2 and two events go, the second crossing the mark.
    // Non-output events between them ride along.
    for (; i < queue_.size(); ++i) {
        if (!queue_[i].output) continue;
        if (bytes >= batch_bytes_) break;
        bytes += queue_[i].output_bytes;
    }
    return std::max(count, i);
}

std::optional<PacedBatch> EventPacer::take() {
    std::lock_guard lock(mutex_);
    if (closed_) return std::nullopt;
    const size_t count = deliverable_locked();
    if (count == 0) return std::nullopt;
    PacedBatch batch;
    batch.number = ++last_number_;
    Untaken untaken{batch.number, 0, {}};
    for (size_t i = 0; i < count; ++i) {
        Queued& queued = queue_.front();
        if (queued.output) {
            untaken.bytes += queued.output_bytes;
            untaken.receipts.push_back(std::move(queued.receipt));
        }
        batch.events.emplace_back(std::move(queued.name), std::move(queued.payload));
        queue_.pop_front();
    }
    // Batches without output leave no entry. taken() still retires every entry at or below the
    // number it is given, so their numbers are simply skipped.
    if (!untaken.receipts.empty()) untaken_.push_back(std::move(untaken));
    return batch;
}

void EventPacer::taken(uint64_t number, size_t room) {
    std::deque<Untaken> settled;
    {
        std::lock_guard lock(mutex_);
        // For instance, a room of 1 MiB becomes 256 KiB and a room of 1000 bytes becomes 32 KiB.
        // The new size applies from the next take().
        if (room > 0) batch_bytes_ = std::clamp(room, kBatchOutputBytes, kBatchOutputMostBytes);
        // Receipts move to `settled` and are destroyed when the function returns, after the inner
        // scope has released the lock. An empty untaken_ then lets take() hand over output again.
        while (!untaken_.empty() && untaken_.front().number <= number) {
            settled.push_back(std::move(untaken_.front()));
            untaken_.pop_front();
        }
    }
}

void EventPacer::forget_page() {
    std::deque<Untaken> settled;
    std::lock_guard lock(mutex_);
    settled.swap(untaken_);
    // `settled` is destroyed after the lock is released (declared before it).
}

void EventPacer::close() {
    std::deque<Untaken> settled;
    std::deque<Queued> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Untaken receipts and those of still-queued output are all settled after the lock is
    // released. With closed_ set, push only settles its receipt and take returns nothing.
    settled.swap(untaken_);
    dropped.swap(queue_);
}

size_t EventPacer::pending_output_bytes() const {
    std::lock_guard lock(mutex_);
    size_t bytes = 0;
    for (const Queued& queued : queue_) bytes += queued.output_bytes;
    for (const Untaken& untaken : untaken_) bytes += untaken.bytes;
    return bytes;
}

}  // namespace vexlor::studio
