// The lexer: source text to tokens and lexical diagnostics, both languages at once.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/segment.h"
#include "lexer/token.h"
#include "messages/diagnostic.h"
#include "value/text_steps.h"

namespace vexlor {

// An open bracket: its character after folding and where it stands.
struct BracketEntry {
    char32_t ch = 0;
    Span span;
};

// The working state for one source text.
struct Lexer {
    std::vector<CheckDiagnostic> diagnostics;
    TokenTexts* texts = nullptr;  // where the tokens' texts are kept
    WordDict dict;
    std::set<std::string> user_names;
    // How many text literals with embedded expressions enclose the characters being read.
    int text_depth = 0;
    // Characters the search for the end of embedded expressions may still look at on this line. A line
    // full of unclosed "{" would otherwise cost time quadratic in its length.
    size_t brace_search_budget = SIZE_MAX;
    bool brace_warning_given = false;  // the brace-block warning is given once per source text
};

// Reads a source text one line at a time, so that a whole program's tokens need never be held at
// once. Each call of next appends the tokens of the next source line, and of the lines after it that
// an open list or table carries it over to, ending with one Newline token; false at the end of the
// text. The tokens' texts stay in texts() until it is cleared.
class TokenStream {
public:
    explicit TokenStream(std::string_view source);
    TokenStream(const TokenStream&) = delete;
    TokenStream& operator=(const TokenStream&) = delete;

    bool next(std::vector<Token>& out);
    TokenTexts& texts() { return texts_; }
    // The lexical diagnostics so far, in the order tokenize gives them.
    std::vector<CheckDiagnostic>& diagnostics() { return lx_.diagnostics; }
    Lexer& lexer() { return lx_; }

private:
    Lexer lx_;
    TokenTexts texts_;
    LineWalk walk_;
    std::optional<std::u32string> ahead_;  // the next source line, read one ahead
    uint64_t line_ = 0;                    // the number of the last line read
    std::vector<BracketEntry> brackets_;
    bool skip_next_ = false;  // the next line belongs to a text left open on this one
};

// The whole text at once: every token, the diagnostics and the names of the pre-scan.
LexResult tokenize(std::string_view source);

// Appends the tokens of chars[start, end) on the given line; used for whole lines and for the
// expressions embedded in text literals.
void tokenize_line(Lexer& lx, uint64_t line, std::u32string_view chars, size_t start, size_t end,
                   std::vector<Token>& out, std::vector<BracketEntry>& brackets);

// Characters that tokenize_line has read on this thread, each reading counted: tests read it to see that
// the check reads a line a bounded number of times, however long the line is.
uint64_t characters_lexed();

// Digits, "_" and at most one "." to an Int kind, or a Float kind when there is a "." or the integer
// does not fit in 64 bits. A number too large even for a float is +infinity.
TokenKind parse_number(std::string_view text);

}  // namespace vexlor
