// The program's lines as the reports and the indentation hints count them.
#pragma once

#include <string_view>
#include <vector>

namespace vexlor {

// Cut after every line feed; a line loses its line feed and a carriage return just before it. A final
// empty piece is no line, so an empty text has none. A carriage return elsewhere stays in its line.
// Line n of a Span is element n - 1. The views point into text.
std::vector<std::string_view> collect_lines(std::string_view text);

}  // namespace vexlor
