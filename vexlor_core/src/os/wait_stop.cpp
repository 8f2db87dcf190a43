/*
 * Lets a thread set a stop flag for a scope, which waits poll. Scopes nest: each destructor
 * restores the flag it replaced.
 */
#include "os/wait_stop.h"

namespace vexlor::os {

namespace {

thread_local const std::atomic<bool>* wait_stop_flag = nullptr;

}  // namespace

ScopedWaitStop::ScopedWaitStop(const std::atomic<bool>* flag) : previous_(wait_stop_flag) { wait_stop_flag = flag; }

ScopedWaitStop::~ScopedWaitStop() { wait_stop_flag = previous_; }

bool wait_can_stop() { return wait_stop_flag != nullptr; }

bool wait_stop_requested() { return wait_stop_flag != nullptr && wait_stop_flag->load(std::memory_order_relaxed); }

}  // namespace vexlor::os
