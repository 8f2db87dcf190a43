// A file operation of a running program may wait for another program for as long as that one likes: a
// pipe without a reader (or without a writer) waits for one, a device may give bytes without end. In a
// terminal Ctrl+C ends such a wait; in the studio Stop must. While a run's scope lives on a thread,
// the waits of this thread's file operations (os/os.h) look at its stop flag as they go, and end with
// EINTR once it is set; without one they wait as the system does.
#pragma once

#include <atomic>

namespace vexlor::os {

class ScopedWaitStop {
public:
    explicit ScopedWaitStop(const std::atomic<bool>* flag);
    ~ScopedWaitStop();
    ScopedWaitStop(const ScopedWaitStop&) = delete;
    ScopedWaitStop& operator=(const ScopedWaitStop&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Whether a wait on this thread can be stopped at all (a scope with a flag lives).
bool wait_can_stop();
// Whether the wait on this thread is to end now.
bool wait_stop_requested();

}  // namespace vexlor::os
