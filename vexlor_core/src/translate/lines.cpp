/*
 * Splits source lines into indentation, content and trailing text, and groups lexer tokens by the
 * source line each starts on. It also splits a line's tokens at semicolons and joins pieces back
 * into an output line. group_tokens_by_line marks lines that continue a statement across line
 * breaks, which the formatter indents one level further.
 */
#include "translate/lines.h"

#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor {

namespace {

// Full-width space, counted as indentation alongside spaces and tabs.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

// Byte offset just past the last code point of s[from..] that is not Unicode white space; `from`
// itself when all of it is white space.
size_t end_without_white_space(std::string_view s, size_t from) {
    size_t end = from;
    size_t i = from;
    while (i < s.size()) {
        char32_t c = utf8_next(s, i);
        if (!unicode::is_white_space(static_cast<uint32_t>(c))) end = i;
    }
    return end;
}

// Byte offset of the first code point at or after from that is not Unicode white space, or
// s.size() when there is none.
size_t start_without_white_space(std::string_view s, size_t from) {
    size_t i = from;
    while (i < s.size()) {
        size_t at = i;
        char32_t c = utf8_next(s, i);
        if (!unicode::is_white_space(static_cast<uint32_t>(c))) return at;
    }
    return s.size();
}

}  // namespace

// Lines without tokens get one shared empty vector, so the returned reference stays valid for
// every line number.
const std::vector<Token>& LineTable::on_line(uint64_t line) const {
    static const std::vector<Token> kNone;
    auto it = tokens.find(line);
    return it == tokens.end() ? kNone : it->second;
}

LineTable group_tokens_by_line(const std::vector<Token>& tokens) {
    LineTable table;
    bool in_line = false;  // false at the start and after each Newline
    uint64_t start_line = 0;
    for (const Token& t : tokens) {
        if (t.kind.is(TokenTag::Newline)) {
            in_line = false;
            continue;
        }
        uint64_t line = t.span.line;
        if (!in_line) {
            in_line = true;
            start_line = line;
        } else if (line != start_line) {
            table.continuation.insert(line);
            table.multi_line.insert(start_line);
            table.multi_line.insert(line);
        }
        table.tokens[line].push_back(t);
    }
    return table;
}

// Only space, tab and U+3000 count as indentation. Any other Unicode white space at the start
// stays part of the content.
std::string_view leading_indent(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
        } else if (line.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
            i += kIdeographicSpace.size();
        } else {
            break;
        }
    }
    return line.substr(0, i);
}

std::string_view line_content(std::string_view line) {
    size_t start = leading_indent(line).size();
    size_t end = end_without_white_space(line, start);
    return line.substr(start, end - start);
}

// Skips col_end − 1 code points (none when col_end is 0 or 1), then trims white space at both
// ends. For example, col_end 4 on "abc  # x" skips "abc" and returns "# x". A column past the
// line's end gives an empty string.
std::string line_tail(std::string_view line, uint64_t col_end) {
    size_t i = 0;
    for (uint64_t skip = col_end > 0 ? col_end - 1 : 0; skip > 0 && i < line.size(); --skip) utf8_next(line, i);
    size_t start = start_without_white_space(line, i);
    size_t end = end_without_white_space(line, start);
    return std::string(line.substr(start, end - start));
}

std::vector<std::span<const Token>> semicolon_pieces(std::span<const Token> line_tokens) {
    std::vector<std::span<const Token>> pieces;
    size_t start = 0;
    // i runs one past the end so that the last piece is flushed. Empty pieces are dropped, so
    // ";a;;b;" gives the pieces a and b.
    for (size_t i = 0; i <= line_tokens.size(); ++i) {
        if (i < line_tokens.size() && !line_tokens[i].kind.is(TokenTag::Semicolon)) continue;
        if (i > start) pieces.push_back(line_tokens.subspan(start, i - start));
        start = i + 1;
    }
    return pieces;
}

// Empty when the line begins with a semicolon or has no tokens.
std::span<const Token> first_piece(std::span<const Token> line_tokens) {
    size_t n = 0;
    while (n < line_tokens.size() && !line_tokens[n].kind.is(TokenTag::Semicolon)) ++n;
    return line_tokens.first(n);
}

std::string assemble_line(std::string_view indent, const std::vector<std::string>& pieces, std::string_view tail) {
    std::string out(indent);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += "; ";
        out += pieces[i];
    }
    // The tail is set off by two spaces only when it is non-empty, and every assembled line ends
    // with a line feed.
    if (!tail.empty()) {
        out += "  ";
        out += tail;
    }
    out += '\n';
    return out;
}

// It only ever removes a line feed, never adds one: output whose source lacks a final line feed
// loses its last one.
void match_final_line_feed(std::string& out, std::string_view source) {
    bool source_ends = !source.empty() && source.back() == '\n';
    if (!source_ends && !out.empty() && out.back() == '\n') out.pop_back();
}

}  // namespace vexlor
