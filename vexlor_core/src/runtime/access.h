// Reading and changing a value's parts: properties by name, items by index, and the two makers of a
// run of registers (a table from key/value pairs, a text from the parts of a template). The machine's
// GetProp, SetProp, GetIndex, SetIndex, MakeTable and Concat end here.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "lang.h"
#include "runtime/errors.h"
#include "value/value.h"

namespace vexlor {

struct RunContext;  // runtime/context.h

// "{folder} の ファイル一覧" lists a folder through the host unless the name means something of the
// value itself; every other name is get_property.
BuiltinOutcome get_prop_of(const RunContext& context, const Value& obj, std::string_view name, Lang lang);
std::optional<BuiltinError> set_prop_of(const Value& obj, std::string_view name, Value value, Lang lang);
BuiltinOutcome get_index_of(const Value& obj, const Value& index, Lang lang);
// Index length + 1 of a list appends.
std::optional<BuiltinError> set_index_of(const Value& obj, const Value& index, Value value, Lang lang);

// pairs: key, value, key, value, ...
Value make_table_of(std::span<const Value> pairs, Lang lang);
Value concat_of(std::span<const Value> parts, Lang lang);

}  // namespace vexlor
