// Dates as the running program makes them: the clock's instant with the time-zone offset in force.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "value/value.h"

namespace vexlor {

// The name of the environment variable that overrides the system's time zone, in minutes east of UTC.
inline constexpr const char* kTzOffsetVariable = "VEXLOR_TZ_OFFSET";

// Reads an offset as the variable holds it: white space at both ends ignored, then an optional sign
// and one or more ASCII digits, nothing else, within the signed 32-bit range. No range check beyond
// that (99999 is accepted). None for anything else ("+09:00", "5.5", a lone sign, an empty text, or
// text that is not valid UTF-8), so that the caller falls back to the system's zone.
std::optional<int32_t> parse_tz_offset(std::string_view text);

// A date value of the instant, shown in the given offset; date_only shows it without its time of day.
Value date_value(int64_t epoch_ms, int32_t offset_minutes, bool date_only);

}  // namespace vexlor
