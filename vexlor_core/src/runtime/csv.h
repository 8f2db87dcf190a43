// CSV as programs read and write it: text to a list of tables (one per data line, keyed by the
// header), and values to lines of cells.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "value/value.h"

namespace vexlor {

// The rows of the text, fields unquoted; empty lines are left out (a line of "" is a row of one empty
// field). Never fails.
std::vector<std::vector<std::string>> csv_rows(std::string_view text);

// The header names that the first row of the text gives (each trimmed; an empty one becomes its column
// number), or none when the text has no row.
std::optional<std::vector<std::string>> csv_header(std::string_view text);

// Just past the line feed that ends the text's first row (the header), or none when no row of the
// text is ended by a line feed: the text, the start of a file, may then need more of the file.
std::optional<size_t> csv_header_end(std::string_view text);

// A list with one table per data line. Cells that read as numbers become numbers, except those with a
// leading zero ("007" stays text, "0" and "0.5" do not count); short lines get empty texts.
Value csv_read(std::string_view text);

// One line: cells with a comma, a double quote or a line break quoted (inner quotes doubled), joined
// with commas, ended with a line feed. A lone empty cell is written "", so that the line is not empty.
std::string csv_line(const std::vector<std::string>& cells);
// The same line, appended to out.
void append_csv_line(std::string& out, const std::vector<std::string>& cells);

// The CSV text of a value (cells as value_plain_text shows them). A list of tables is written under
// the union of their keys, a table as its values; `with_header` adds the keys' line before them.
//
// `existing_header` is the header of a file being appended to: the cells of tables then follow its
// columns, so every value lands under its own name; keys it lacks follow as extra cells after them.
std::string csv_write(const Value& value, bool with_header, Lang lang,
                      const std::vector<std::string>* existing_header = nullptr);

}  // namespace vexlor
