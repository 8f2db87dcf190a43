// The machine operations that need nothing but the C++ library, the same on every system.
#include "os/os.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace vexlor::os {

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

namespace {

// Moves by the SplitMix64 constant on every call, so two draws in the same nanosecond still differ.
std::atomic<uint64_t> random_counter{0};

}  // namespace

uint64_t random_from_clock(uint64_t clock_ns) {
    constexpr uint64_t kGolden = 0x9e3779b97f4a7c15u;
    uint64_t c = random_counter.fetch_add(kGolden);
    int local = 0;
    uint64_t address = reinterpret_cast<uintptr_t>(&local);
    uint64_t a = (address << 32) | (address >> 32);
    uint64_t x = (a ^ c ^ clock_ns) + kGolden;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

}  // namespace vexlor::os
