// The multi-line report a user sees for one problem: header, quoted source line behind a line-number
// gutter, carets under the reported columns, message, and the optional suggestion and hint lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lang.h"
#include "span.h"

namespace vexlor {

// Columns of a terminal or editor cell: 2 for the wide CJK, Hangul, full-width and emoji ranges the
// reports line up under, 1 for everything else (half-width katakana and combining marks included).
// A fixed list on purpose: reports must line up the same way on every platform.
int display_width(char32_t c);

// The report text, lines separated by single line feeds, no trailing white space.
std::string render_report(bool warning, Lang lang, Span span, std::string_view source_line,
                          std::string_view message, std::optional<std::string_view> suggestion,
                          std::optional<std::string_view> hint);

// What stands before a hint in a report: "ヒント：" (full-width colon, no space) or "Hint: ".
std::string_view hint_label(Lang lang);

// The part of a line before its first comment marker ("#", "＃", "//" or "※"), trimmed at both ends.
// A heuristic for hints, not a lexer: markers inside quoted text count too.
std::string_view strip_comment(std::string_view line);

}  // namespace vexlor
