// Runs work on a POSIX thread with the stack that every place checking, compiling or building a
// program gives it (kProgramStackBytes), so that the nesting bounds, which follow the stack, are the
// same in a command-line tool as in the vexlor command and the studio.
#pragma once

#include <pthread.h>

#include <functional>

#include "stack.h"

namespace vexlor {

// Runs the work on such a thread and waits for it; false, with the work not run, when no such thread
// can be made.
inline bool on_program_stack(std::function<void()>& work) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attr, kProgramStackBytes) == 0 &&
                         pthread_create(&thread, &attr, [](void* arg) -> void* {
                             (*static_cast<std::function<void()>*>(arg))();
                             return nullptr;
                         }, &work) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    return started;
}

}  // namespace vexlor
