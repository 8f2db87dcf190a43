// The registry of runs: which runs are alive, how to reach their input and their stop flag. Shared by
// the commands and every run's worker. Only one run is meant to be alive: registering a new one stops
// and releases every run still registered.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host.h"
#include "input_channel.h"

namespace vexlor::studio {

struct RunEntry {
    InputSender input;  // released with the entry, which closes the run's input
    StopFlag stop_flag;
};

class Runs {
public:
    // `last_id` is the counter's start: the first run gets last_id + 1 (tests start near the wrap).
    explicit Runs(uint32_t last_id = 0) : next_id_(last_id) {}

    // The next run id: 1, 2, ... and after 4,294,967,295 comes 0 (unsigned 32-bit arithmetic).
    uint32_t new_run_id() { return next_id_.fetch_add(1, std::memory_order_relaxed) + 1; }

    // Sets the stop flag of every registered run and releases its entry, then registers this one (an
    // entry with the same id, possible only after the counter wrapped, is replaced).
    void register_run(uint32_t id, RunEntry entry);
    // Queues the line for the run; an unknown id does nothing.
    void send_input(uint32_t id, std::string line);
    // Sets the run's stop flag; the entry stays until the run removes it. An unknown id does nothing.
    void stop(uint32_t id);
    // Sets the stop flag of every registered run; the entries stay.
    void stop_all();
    // Removes the run's entry if it is still there.
    void remove(uint32_t id);

private:
    std::mutex mutex_;
    std::unordered_map<uint32_t, RunEntry> active_;  // guarded by mutex_
    std::atomic<uint32_t> next_id_;
};

}  // namespace vexlor::studio
