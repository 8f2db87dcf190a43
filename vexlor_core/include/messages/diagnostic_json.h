// The JSON form of a finished report, shared by the command line and the studio: its members in a
// fixed order, absent hint and suggestion written as null, compact text. Built on Linux only: the
// Windows build of the core leaves it out, since nothing there writes JSON and its JSON library is
// not installed for the Windows toolchain.
#pragma once

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "messages/catalogue.h"

namespace vexlor {

// One Diagnostic object, members in the order code, severity, line, col_start, col_end, message, hint,
// suggestion, rendered; for an array element or a member of a larger value.
nlohmann::ordered_json diagnostic_json(const Diagnostic& diag);

// The compact JSON text of a value. Bytes that are not UTF-8 become U+FFFD instead of failing, so
// a report that quotes a damaged source line is still written.
std::string json_text(const nlohmann::ordered_json& value);

// "[" the objects separated by commas "]"; "[]" for none.
std::string diagnostics_json_text(std::span<const Diagnostic> diags);

}  // namespace vexlor
