/*
 * Parses a time-zone offset in minutes from text, and builds a date value from an instant, an
 * offset and a date-only flag. The two functions share no state.
 */
#include "runtime/time.h"

#include <limits>

#include "utf8.h"
#include "value/text_steps.h"

namespace vexlor {

std::optional<int32_t> parse_tz_offset(std::string_view text) {
    // Sanitizing alters only malformed UTF-8, so any difference rejects the text before it is
    // trimmed or read.
    if (utf8_sanitize(text) != text) return std::nullopt;
    std::string_view t = trim_whitespace(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    // Accumulate toward the sign so that the most negative value fits on the way.
    int64_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checking after every digit keeps a long run of digits from overflowing int64_t. The
        // bound 2147483648 lets "-2147483648" through, and the range check below then rejects
        // "+2147483648".
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

Value date_value(int64_t epoch_ms, int32_t offset_minutes, bool date_only) {
    return Value::date(DateValue{epoch_ms, offset_minutes, date_only});
}

}  // namespace vexlor
