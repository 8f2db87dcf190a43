// Runs a test's work on a thread with a stack of a chosen size. The studio runs programs on a 64 MiB
// thread; with it, the nesting bounds that depend on the stack are the same in every build (the
// sanitizers' frames are several times larger than an optimised build's). Smaller stacks show what a
// check on a small worker thread meets.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

#include "stack.h"

namespace vexlor::test {

inline constexpr size_t kStudioRunStack = kProgramStackBytes;

inline void on_stack_of(size_t bytes, std::function<void()> work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

inline void on_big_stack(std::function<void()> work) { on_stack_of(kStudioRunStack, std::move(work)); }

}  // namespace vexlor::test
