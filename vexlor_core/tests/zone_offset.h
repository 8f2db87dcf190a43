// The time-zone offset a program used, seen from outside: the program prints the minute of the day of
// `now` in its zone, and the offset is that minute less the minute of the day in UTC, taken before and
// after the run; a run across the turn of a minute is repeated.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vexlor::test {

inline long utc_minute_of_day() {
    using namespace std::chrono;
    return static_cast<long>(duration_cast<minutes>(system_clock::now().time_since_epoch()).count() % 1440);
}

// The source that prints the minute of the day, in English.
inline const char* kMinuteOfDayProgram = "d = now\nsay d.hour * 60 + d.minute\n";

// The offset in minutes (0 to 1439) that `run` (which runs kMinuteOfDayProgram and gives its output)
// used; none when its output was no number.
inline std::optional<long> zone_offset_seen(const std::function<std::string()>& run) {
    for (;;) {
        long before = utc_minute_of_day();
        std::string out = run();
        if (utc_minute_of_day() != before) continue;
        try {
            return ((std::stol(out) - before) % 1440 + 1440) % 1440;
        } catch (...) {
            return std::nullopt;
        }
    }
}

}  // namespace vexlor::test
