// The check pipeline: a whole program lexed, parsed, nested into blocks and checked, its problems
// finished for one language. Every function here is a pure function of its arguments and the constant
// tables; several threads may call them at once.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "lang.h"
#include "messages/catalogue.h"
#include "messages/diagnostic.h"
#include "parser/tree.h"

namespace vexlor {

// Reports kept for one source line, the first ones by column. Every report quotes its whole line, so
// a line of thousands of unclosed brackets would otherwise give thousands of copies of itself (for a
// line of n brackets, about n * n characters); past the first few, more reports of one line only
// bury the first.
inline constexpr uint64_t MAX_REPORTS_PER_LINE = 10;

// A checked program. The statements and names are complete even when there are errors (a line that
// could not be parsed stands in as a line of the same shape), but only a program without error-level
// diagnostics may be compiled.
struct CheckResult {
    std::vector<Stmt> statements;
    NameTable names;
    // Finished for the language, sorted by (line, first column), without repeats, at most
    // MAX_REPORTS_PER_LINE on one line.
    std::vector<CheckDiagnostic> diagnostics;
};

// Lexes, parses, nests and checks the whole program. Never fails: every problem is a diagnostic. A check
// asked to give up (check_stop.h) gives none.
CheckResult check_source(std::string_view source, Lang lang);

// Where reading a program goes wrong, by line, as the check reads it before any name is looked at.
struct ReadingFaults {
    // Lines that do not read as written: a lexical error, a line that does not parse, a one-word line
    // taken for a misspelt end.
    std::set<uint64_t> unreadable;
    // Lines where the blocks do not match up: an opening line whose block is never closed, an end with
    // nothing to close, an else or else-if without its if, a second else.
    std::set<uint64_t> unmatched;
};
ReadingFaults reading_faults(std::string_view source);

// Every problem of the program, errors and warnings alike, as finished reports in the language, in the
// order of check_source.
std::vector<Diagnostic> check_reports(std::string_view source, Lang lang);

}  // namespace vexlor
