/*
 * Tells whether a code point lies in a table of sorted, disjoint ranges by binary search; an empty
 * table always gives false.
 */
#include "unicode/tables.h"

namespace vexlor::unicode {

bool in_ranges(const CodeRange* ranges, size_t count, uint32_t c) {
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (c < ranges[mid].first) hi = mid;
        else if (c > ranges[mid].last) lo = mid + 1;
        else return true;
    }
    return false;
}

}  // namespace vexlor::unicode
