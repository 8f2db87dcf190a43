// A "//" written right after a value, as other languages divide whole numbers ("cookies // kids"):
// here it starts a comment, so the line keeps only what stands before it and says nothing of it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "messages/diagnostic.h"

namespace vexlor {

// A note (W0006) at each "//" of the lines that follows a value and is followed by one of the
// program's values, where the line reads with a division in its place. Its arguments are, for each
// language, the whole-number division of the two values in a form that reads in the line, and the
// two values with the "//" between them as written.
std::vector<CheckDiagnostic> division_comment_notes(std::span<const std::string_view> lines, const NameTable& names);

}  // namespace vexlor
