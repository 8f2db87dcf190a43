// Text literals: quotes of several kinds, escapes, nested Japanese quotes and embedded expressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lexer/token.h"

namespace vexlor {

struct Lexer;

// Whether c ends a literal that expects the closing quote `expected`; a straight double quote and the
// curly closing double quote stand in for each other.
bool closes_quote(char32_t expected, char32_t c);

// Reads the literal whose opening quote is chars[open], pushes one Text token and returns the index at
// which reading continues. `nested` is set only when the literal is read again up to a stray quote.
size_t scan_text(Lexer& lx, uint64_t line, std::u32string_view chars, size_t open, size_t end, char32_t expected,
                 std::vector<Token>& out, bool nested);

}  // namespace vexlor
