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

extern const CodeRange kCased[];
extern const size_t kCased_count;
extern const CodeRange kCaseIgnorable[];
extern const size_t kCaseIgnorable_count;

// One code point's full case mapping (one to three code points; unused places are 0). Sorted by code;
// code points that map to themselves have no row.
struct CaseMapping {
    uint32_t code;
    uint32_t to[3];
    uint8_t count;
};

extern const CaseMapping kUpperMap[];
extern const size_t kUpperMap_count;
extern const CaseMapping kLowerMap[];  // context-free: the final sigma rule is applied by its user
extern const size_t kLowerMap_count;

bool in_ranges(const CodeRange* ranges, size_t count, uint32_t c);

// ASCII, by far the commonest in source text, is answered without the tables (the same answers).
inline bool is_alphabetic(uint32_t c) {
    return c < 0x80 ? (c | 0x20) - 'a' < 26 : in_ranges(kAlphabetic, kAlphabetic_count, c);
}
inline bool is_numeric(uint32_t c) { return c < 0x80 ? c - '0' < 10 : in_ranges(kNumeric, kNumeric_count, c); }
inline bool is_white_space(uint32_t c) {
    return c < 0x80 ? c == ' ' || c - 9 < 5 : in_ranges(kWhiteSpace, kWhiteSpace_count, c);
}
inline bool is_cased(uint32_t c) { return in_ranges(kCased, kCased_count, c); }
inline bool is_case_ignorable(uint32_t c) { return in_ranges(kCaseIgnorable, kCaseIgnorable_count, c); }

// The row for the code point, or null when it maps to itself.
const CaseMapping* find_case_mapping(const CaseMapping* rows, size_t count, uint32_t c);

}  // namespace vexlor::unicode
