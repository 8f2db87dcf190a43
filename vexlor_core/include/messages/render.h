// The multi-line report a user sees for one problem: header, quoted source line behind a line-number
// gutter, carets under the reported columns, message, and the optional suggestion and hint lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "span.h"

namespace vexlor {

// Columns of a terminal or editor cell: 2 for the wide CJK, Hangul, full-width and emoji ranges the
// reports line up under, 1 for everything else (half-width katakana and combining marks included).
// A fixed list on purpose: reports must line up the same way on every platform.
int display_width(char32_t c);

// How a report writes the characters that would act on a terminal instead of showing there.
enum class Controls : uint8_t {
    AsWritten,  // as they are: for a page, which shows every character as text
    Shown,      // as "U+001B": for a console, where they would move the cursor, recolour or hide
                // what follows, or reorder the line
};

// Whether a character would act on a terminal instead of showing: the C0 controls, DEL, the C1
// controls, and the bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069).
bool is_terminal_control(char32_t c);

// "U+" and the code point in four (or more) upper-case hex digits: how a console shows a control.
std::string code_point_name(char32_t c);

// The text with every terminal control but line feed and tab written as its code point name;
// malformed UTF-8 becomes U+FFFD. What a console may show of a name or a value from a program.
std::string show_controls(std::string_view text);

// The first two lines of a report on line `line`, each ended by a line feed: the header and the
// quoted source line behind a line-number gutter; and the column (from the start of the row, the
// gutter included) where each character of the line starts as shown, then the one where the line ends.
struct QuotedLine {
    std::string head;
    std::vector<size_t> columns;  // one more than the line's characters
};
QuotedLine quote_line(bool warning, Lang lang, uint64_t line, std::string_view source_line, Controls controls);

// The caret line of a span under its quoted line: the columns before the carets, then the carets, as
// wide as the characters above them are shown (at least one).
struct Carets {
    size_t indent;
    size_t count;
};
Carets carets_under(const QuotedLine& quoted, Span span);

// The first lines of a report, each ended by a line feed: the header, the quoted source line behind a
// line-number gutter, and the carets under the reported columns (quote_line, then carets_under).
std::string render_location(bool warning, Lang lang, Span span, std::string_view source_line, Controls controls);

// The report text, lines separated by single line feeds, no trailing white space: the location, then
// the message, the suggestion and the hint, with terminal controls shown as `controls` says.
std::string render_report(bool warning, Lang lang, Span span, std::string_view source_line,
                          std::string_view message, std::optional<std::string_view> suggestion,
                          std::optional<std::string_view> hint, Controls controls);

// What stands before a hint in a report: "ヒント：" (full-width colon, no space) or "Hint: ".
std::string_view hint_label(Lang lang);

// The part of a line before its first comment marker ("#", "＃", "//" or "※"), trimmed at both ends.
// A heuristic for hints, not a lexer: markers inside quoted text count too.
std::string_view strip_comment(std::string_view line);

}  // namespace vexlor
