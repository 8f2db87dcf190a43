/*
 * Lets a check poll a stop flag owned elsewhere: each ScopedCheckStop installs a flag for this
 * thread and restores the previous one, so the scopes nest.
 */
#include "check_stop.h"

namespace vexlor {

namespace {

thread_local const std::atomic<bool>* stop_flag = nullptr;

}  // namespace

ScopedCheckStop::ScopedCheckStop(const std::atomic<bool>& flag) : previous_(stop_flag) { stop_flag = &flag; }

ScopedCheckStop::~ScopedCheckStop() { stop_flag = previous_; }

bool check_stop_requested() { return stop_flag != nullptr && stop_flag->load(std::memory_order_relaxed); }

}  // namespace vexlor
