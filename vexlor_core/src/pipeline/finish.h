// Finishing a diagnostic for the chosen language: the producers do not know the message language and
// leave some suggestions and hints open; this fills in what depends on the language and on the whole
// program. What stays empty, the catalogue fills when the report is made.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "lang.h"
#include "messages/diagnostic.h"
#include "parser/blocks.h"

namespace vexlor {

// The words that count as an end when the indentation hint looks for where a block was closed.
inline constexpr std::array<std::string_view, 9> BLOCK_CLOSERS{"おわり", "終わり", "終り",    "おわる", "終わる",
                                                               "おしまい", "end",    "endif", "}"};

// What the indentation hint needs of each source line, worked out once per program so that many
// blocks without an end do not each read the lines after them again.
struct LineShape {
    bool blank = false;  // nothing but white space and a comment
    uint64_t indent = 0;
};
std::vector<LineShape> line_shapes(std::span<const std::string_view> lines);

// A block the nesting reports without an end (E0201), whose end stands at its own indentation, had
// it taken by a block inside it: the report moves to the first block inside it whose indented lines
// end without one. openings are every line that opened a block, in order; shapes are those of lines.
void place_missing_ends(std::vector<CheckDiagnostic>& structural, std::span<const BlockOpening> openings,
                        std::span<const std::string_view> lines, std::span<const LineShape> shapes);

// lines are the program's lines (collect_lines); line n of a span is element n - 1.
void finish_diagnostic(CheckDiagnostic& diag, Lang lang, const NameTable& names,
                       std::span<const std::string_view> lines);
// The same with the shapes of the same lines.
void finish_diagnostic(CheckDiagnostic& diag, Lang lang, const NameTable& names,
                       std::span<const std::string_view> lines, std::span<const LineShape> shapes);

}  // namespace vexlor
