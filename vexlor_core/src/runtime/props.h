// Reading a named part of a value: a key of a table, a property of a web page, a part of a date, or
// the name of a builtin applied to the value ("長さ" of a list is its length). The machine's GetProp
// and its indexing of tables and pages end here.
#pragma once

#include <array>
#include <string_view>

#include "lang.h"
#include "runtime/errors.h"
#include "value/value.h"

namespace vexlor {

// Indexed by weekday, 0 = Sunday.
extern const std::array<std::string_view, 7> WEEKDAY_NAMES_JA;
extern const std::array<std::string_view, 7> WEEKDAY_NAMES_EN;

// A table key hides a builtin of the same name, and so do a page property and a date part. When no
// name fits, E0310 with a hint that lists what would have worked (E0318 for a page).
BuiltinOutcome get_property(const Value& object, std::string_view name, Lang lang);

}  // namespace vexlor
