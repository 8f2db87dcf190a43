// The argument operations that every builtin shares: reading an argument that a call may not carry,
// an argument as text, a list argument and a list of numbers, and printing one line.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtins.h"
#include "host.h"
#include "lang.h"
#include "result.h"
#include "runtime/errors.h"
#include "value/value.h"

namespace vexlor {

// A copy of the argument, or none when the call carries fewer values.
std::optional<Value> arg_value(std::span<const Value> args, size_t index);
// The argument, a missing one counting as nothing.
Value arg_or_nothing(std::span<const Value> args, size_t index);
// A text as it is, any other value as displayed in the language; empty when the call has fewer values.
std::string arg_text(std::span<const Value> args, size_t index, Lang lang);
// Writes the text and a line feed with one call.
void say_line(Host& host, std::string_view text);
// The list itself (shared) when the value is a list; E0317 otherwise.
Result<Value, BuiltinError> expect_list(Builtin builtin, const Value& value, Lang lang);
// Copies of a list's items, taken under a shared borrow that ends before they are used.
std::vector<Value> list_items(const Value& list);
// The items as integers and numbers (yes 1, no 0, texts that read as numbers); E0317 for no list,
// E0308 naming the first item that is no number.
Result<std::vector<Value>, BuiltinError> list_numbers(Builtin builtin, const Value& value, Lang lang);

}  // namespace vexlor
