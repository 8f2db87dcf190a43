// From a program's source text to its bytecode: the compile stage that every place which runs or
// builds programs goes through.
#pragma once

#include <string_view>

#include "compile/bytecode.h"
#include "lang.h"
#include "messages/catalogue.h"
#include "result.h"

namespace vexlor {

// The program's bytecode, or the report of its first error in the checker's order, rendered in the
// language (warnings never stop it). A fault of the implementation throws (InternalFailure or
// another exception); the caller's boundary turns it into the internal-error report.
Result<Program, Diagnostic> compile_source(std::string_view source, Lang lang);

}  // namespace vexlor
