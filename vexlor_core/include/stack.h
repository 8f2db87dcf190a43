// How much of the calling thread's stack is still free. The recursive stages of the language (the
// parser, the checker, the compiler, the translator) bound how deep they go by it, so that a deeply
// nested program gets a diagnostic instead of overflowing a small thread's stack. The studio runs
// programs on a 64 MiB thread, but a check may run on a small worker thread.
#pragma once

#include <cstddef>
#include <optional>

#include "sanitizers.h"

// Whether this build's stack frames are several times larger than an optimised build's: without
// optimisation, or with AddressSanitizer.
#if defined(VEXLOR_ADDRESS_SANITIZER) || !defined(__OPTIMIZE__)
#define VEXLOR_LARGE_FRAMES 1
#else
#define VEXLOR_LARGE_FRAMES 0
#endif

namespace vexlor {

// The stack of every thread that checks, compiles, runs or builds a program (the studio's runs and
// workers, the vexlor command, the console runner), so that a program nests as deep in one as in the
// others: the bounds of nesting follow the stack.
inline constexpr size_t kProgramStackBytes = size_t{64} << 20;

// Bytes between the caller's frame and the end of the thread's stack (its guard area excluded), or
// none when the platform does not tell. The bounds are looked up once per thread.
std::optional<size_t> stack_room();

// Whether the stack is known to have less than `bytes` left.
inline bool stack_short(size_t bytes) {
    std::optional<size_t> room = stack_room();
    return room && *room < bytes;
}

}  // namespace vexlor
