#include "stack.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace vexlor {

namespace {

// The lowest usable address of this thread's stack (stacks grow down on every platform built for),
// or 0 when unknown.
uintptr_t find_stack_floor() {
#ifdef _WIN32
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    // The last pages of the reservation are the guard and the room Windows keeps for handling the
    // overflow itself.
    constexpr uintptr_t kGuard = 64 * 1024;
    return low != 0 ? static_cast<uintptr_t>(low) + kGuard : 0;
#else
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* address = nullptr;
    size_t size = 0;
    size_t guard = 0;
    bool known = pthread_attr_getstack(&attr, &address, &size) == 0;
    (void)pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    if (!known || address == nullptr) return 0;
    return reinterpret_cast<uintptr_t>(address) + guard;
#endif
}

}  // namespace

std::optional<size_t> stack_room() {
    thread_local const uintptr_t floor = find_stack_floor();
    if (floor == 0) return std::nullopt;
    // The frame's own address, not a local's: a sanitizer may keep locals in a stack of its own.
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here > floor ? here - floor : 0;
}

}  // namespace vexlor
