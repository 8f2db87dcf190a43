// Character tests and spans that the lexer's files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "span.h"
#include "unicode/tables.h"

namespace vexlor::scan {

inline bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A space, a carriage return or any other white space of Unicode.
inline bool is_blank(char32_t c) { return c == U' ' || c == U'\r' || unicode::is_white_space(c); }

inline bool starts_with(std::u32string_view s, std::u32string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The span of the characters [first_index, end_index) of a line, as columns counted from 1.
inline Span cols(uint64_t line, size_t first_index, size_t end_index) { return Span{line, first_index + 1, end_index + 1}; }

}  // namespace vexlor::scan
