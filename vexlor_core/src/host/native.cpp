// The machine operations that need nothing but the C++ library, the same on every system.
#include "host/native.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace vexlor::native {

void sleep_seconds(double seconds, const std::atomic<bool>& stop_flag) {
    if (!(seconds > 0)) return;  // zero, negative and NaN
    seconds = std::min(seconds, kMaxSleepSeconds);
    auto total = std::chrono::nanoseconds(std::llround(seconds * 1e9));
    auto deadline = std::chrono::steady_clock::now() + total;
    const auto slice = std::chrono::milliseconds(kSleepSliceMs);
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline || stop_flag.load(std::memory_order_relaxed)) return;
        auto left = deadline - now;
        std::this_thread::sleep_for(left < slice ? left : std::chrono::steady_clock::duration(slice));
    }
}

}  // namespace vexlor::native
