// When a text reads as a number, how any value is taken as a number, when a float becomes an integer
// value, and how a JSON document becomes a value.
#pragma once

#include <optional>
#include <string_view>

#include "value/json.h"
#include "value/value.h"

namespace vexlor {

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Integral floats below this magnitude become integer values; above it a float cannot count every integer.
constexpr double kIntegralFloatLimit = 9e15;

// An Int or Float value, or none when the text is no number (folded, commas and underscores dropped,
// never inf, NaN or hexadecimal, never a magnitude beyond the float range).
std::optional<Value> text_to_number(std::string_view text);
std::optional<double> value_as_number(const Value& value);
Value number_value(double x);
// Every result is a new value; objects keep their member order. The second form uses the document up
// (it is left empty), holding less at once.
Value json_to_value(const JsonValue& json);
Value json_to_value(JsonValue&& json);

}  // namespace vexlor
