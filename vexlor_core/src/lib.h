// The entry points of the language core: check a whole program, and report its problems in one
// language. Every function here is a pure function of its arguments and the constant tables; several
// threads may call them at once.
#pragma once

#include <string_view>
#include <vector>

#include "check.h"
#include "compile/bytecode.h"
#include "lang.h"
#include "lib/lines.h"
#include "messages/catalogue.h"
#include "messages/diagnostic.h"
#include "parser/tree.h"
#include "result.h"

namespace vexlor {

// A checked program. The statements and names are complete even when there are errors (a line that
// could not be parsed stands in as a line of the same shape), but only a program without error-level
// diagnostics may be compiled.
struct CheckResult {
    std::vector<Stmt> statements;
    NameTable names;
    // Finished for the language, sorted by (line, first column), without repeats.
    std::vector<CheckDiagnostic> diagnostics;
};

// Lexes, parses, nests and checks the whole program. Never fails: every problem is a diagnostic.
CheckResult check_source(std::string_view source, Lang lang);

// The program's bytecode, or the report of its first error by position (warnings never stop it).
// A fault of the compiler on a program that passed the check throws InternalFailure; the caller's
// boundary turns it into the internal-error diagnostic.
Result<Program, Diagnostic> compile_source(std::string_view source, Lang lang);

// Every problem of the program, errors and warnings alike, as finished reports in the language, in the
// order of check_source.
std::vector<Diagnostic> check_reports(std::string_view source, Lang lang);

}  // namespace vexlor
