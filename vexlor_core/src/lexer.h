// The lexer: source text to tokens and lexical diagnostics, both languages at once.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/segment.h"
#include "lexer/token.h"
#include "messages/diagnostic.h"

namespace vexlor {

// An open bracket: its character after folding and where it stands.
struct BracketEntry {
    char32_t ch = 0;
    Span span;
};

// The working state for one source text.
struct Lexer {
    std::vector<CheckDiagnostic> diagnostics;
    WordDict dict;
    std::set<std::string> user_names;
    // How many text literals with embedded expressions enclose the characters being read.
    int text_depth = 0;
    // Characters the search for the end of embedded expressions may still look at on this line. A line
    // full of unclosed "{" would otherwise cost time quadratic in its length.
    size_t brace_search_budget = SIZE_MAX;
};

LexResult tokenize(std::string_view source);

// Appends the tokens of chars[start, end) on the given line; used for whole lines and for the
// expressions embedded in text literals.
void tokenize_line(Lexer& lx, uint64_t line, std::u32string_view chars, size_t start, size_t end,
                   std::vector<Token>& out, std::vector<BracketEntry>& brackets);

// Digits, "_" and at most one "." to an Int kind, or a Float kind when there is a "." or the integer
// does not fit in 64 bits. A number too large even for a float is +infinity.
TokenKind parse_number(std::string_view text);

}  // namespace vexlor
