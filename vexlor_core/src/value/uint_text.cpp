/*
 * Writes an unsigned 64-bit count as decimal digits using std::to_chars.
 */
#include "value/uint_text.h"

#include <charconv>

namespace vexlor {

std::string uint_to_string(uint64_t n) {
    // The largest uint64_t has 20 digits, so 24 bytes always fit.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

}  // namespace vexlor
