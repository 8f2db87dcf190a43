// Unicode properties as sorted, disjoint code point ranges (generated; see tools/gen_unicode_tables.sh).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlor::unicode {

struct CodeRange {
    uint32_t first;
    uint32_t last;
};

extern const CodeRange kAlphabetic[];
extern const size_t kAlphabetic_count;
extern const CodeRange kNumeric[];  // general category N: Nd, Nl, No
extern const size_t kNumeric_count;
extern const CodeRange kWhiteSpace[];
extern const size_t kWhiteSpace_count;

bool in_ranges(const CodeRange* ranges, size_t count, uint32_t c);

inline bool is_alphabetic(uint32_t c) { return in_ranges(kAlphabetic, kAlphabetic_count, c); }
inline bool is_numeric(uint32_t c) { return in_ranges(kNumeric, kNumeric_count, c); }
inline bool is_white_space(uint32_t c) { return in_ranges(kWhiteSpace, kWhiteSpace_count, c); }

}  // namespace vexlor::unicode
