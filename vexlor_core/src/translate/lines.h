// The line-by-line driver shared by the formatter and the translator: source lines as the lexer counts
// them, the tokens that lie on each line, which lines continue a statement begun on an earlier line,
// and the pieces of a line (indent, tail, statements between semicolons).
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lexer/token.h"

namespace vexlor {

// Tokens by the source line of their own span (Newline tokens left out), in token order.
struct LineTable {
    std::unordered_map<uint64_t, std::vector<Token>> tokens;
    // Lines holding tokens of a statement line that began on an earlier source line (the second and
    // later lines of a list written over several lines).
    std::set<uint64_t> continuation;
    // The continuation lines together with the lines those statements began on.
    std::set<uint64_t> multi_line;

    // The tokens of a line; empty for a line without tokens (blank, or only a comment).
    const std::vector<Token>& on_line(uint64_t line) const;
};

LineTable group_tokens_by_line(const std::vector<Token>& tokens);

// The leading run of tabs, spaces and ideographic spaces (U+3000).
std::string_view leading_indent(std::string_view line);

// The line without its leading and trailing tabs, spaces and ideographic spaces and without any other
// trailing Unicode white space; empty for a line that holds nothing else.
std::string_view line_content(std::string_view line);

// What follows the last statement on a line (a comment, usually): the characters from column
// `col_end` (1-based, in code points) to the end, trimmed of Unicode white space at both ends; empty
// when the column lies beyond the line.
std::string line_tail(std::string_view line, uint64_t col_end);

// The line's tokens cut at each Semicolon; the semicolons are dropped and empty pieces skipped.
// The pieces point into `line_tokens`.
std::vector<std::span<const Token>> semicolon_pieces(std::span<const Token> line_tokens);

// The tokens before the first Semicolon.
std::span<const Token> first_piece(std::span<const Token> line_tokens);

// A rewritten line: the indent, the statements joined by "; ", then two spaces and the tail when
// there is one, then a line feed.
std::string assemble_line(std::string_view indent, const std::vector<std::string>& pieces, std::string_view tail);

// The source laid out by block depth, whatever its faults: each line re-indented by two spaces per
// block it stands in as the line classes count them, trailing white space removed. The formatter's
// layout of a program without faults, and the last step of every translation of one.
std::string lay_out_by_blocks(std::string_view source);

// A text built line by line always ends in a line feed; a source that did not end in one must not
// gain one.
void match_final_line_feed(std::string& out, std::string_view source);

}  // namespace vexlor
