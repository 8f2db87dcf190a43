/*
 * Gives the fetch deadline in milliseconds, read from an environment variable when it holds a
 * usable number.
 */
#include "os/http.h"

#include <cstdlib>
#include <string_view>

namespace vexlor::os {

long fetch_deadline_ms() {
    constexpr long kWhole = kFetchTimeoutSeconds * 1000;
    const char* raw = std::getenv(kFetchDeadlineVariable);
    if (raw == nullptr) return kWhole;
    const std::string_view text(raw);
    // At most five digits, so ms stays below 100000 and cannot overflow.
    if (text.empty() || text.size() > 5) return kWhole;
    long ms = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return kWhole;
        ms = ms * 10 + (c - '0');
    }
    return ms >= 1 && ms <= kWhole ? ms : kWhole;
}

}  // namespace vexlor::os
