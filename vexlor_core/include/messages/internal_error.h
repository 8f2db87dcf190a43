// The report of a fault inside the implementation: an ordinary Diagnostic that tells the user, in the
// user's language, that something went wrong inside Vexlor and that it may not be the program's
// fault. The only report whose code ("E0000") is no row of the catalogue.
#pragma once

#include <string_view>

#include "lang.h"
#include "messages/catalogue.h"

namespace vexlor {

// Code "E0000", an error at line 0 and columns 0 (no source position: nothing is marked), no
// suggestion; the message and the hint in the language; rendered as the message, a line feed, the
// hint label and the hint, a line feed, then the detail between ASCII parentheses. The detail (the
// fault's own text, or what failed) is inserted unchanged, line feeds included, and may be empty.
Diagnostic internal_error_diagnostic(Lang lang, std::string_view detail);

}  // namespace vexlor
