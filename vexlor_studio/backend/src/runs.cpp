/*
 * Keeps the run registry. Each method holds mutex_ for its whole body, so registering, sending
 * input, stopping and removing never interleave. Stopping only sets a run's atomic flag. An entry
 * leaves the map when its run removes itself or when a newer run is registered.
 */
#include "runs.h"

#include <utility>

namespace vexlor::studio {

namespace {

void request_stop(const StopFlag& flag) {
    if (flag) flag->store(true, std::memory_order_relaxed);
}

}  // namespace

void Runs::register_run(uint32_t id, RunEntry entry) {
    std::lock_guard lock(mutex_);
    // Swapping the map out leaves active_ empty, so the new run's entry is the only one
    // afterwards. Earlier entries are destroyed by clear while the lock is still held.
    std::unordered_map<uint32_t, RunEntry> earlier = std::exchange(active_, {});
    for (auto& [earlier_id, earlier_entry] : earlier) request_stop(earlier_entry.stop_flag);
    earlier.clear();
    active_.insert_or_assign(id, std::move(entry));
}

void Runs::send_input(uint32_t id, std::string line) {
    std::lock_guard lock(mutex_);
    auto found = active_.find(id);
    if (found != active_.end()) found->second.input.send(std::move(line));
}

void Runs::stop(uint32_t id) {
    std::lock_guard lock(mutex_);
    auto found = active_.find(id);
    if (found != active_.end()) request_stop(found->second.stop_flag);
}

void Runs::stop_all() {
    std::lock_guard lock(mutex_);
    for (auto& [id, entry] : active_) request_stop(entry.stop_flag);
}

void Runs::remove(uint32_t id) {
    std::lock_guard lock(mutex_);
    active_.erase(id);
}

}  // namespace vexlor::studio
