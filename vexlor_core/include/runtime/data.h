// The data formats of program files: how the bytes of a file become text, and how values go to and
// come from JSON documents. CSV lives in runtime/csv.h.
#pragma once

#include <string>
#include <string_view>

#include "lang.h"
#include "result.h"
#include "runtime/errors.h"
#include "value/json.h"
#include "value/value.h"

namespace vexlor {

// The bytes of a file as text: every invalid UTF-8 sequence becomes U+FFFD and one leading byte order
// mark is dropped. Line ends stay as they are.
std::string decode_file_text(std::string_view bytes);

// Why a value has no JSON form.
enum class JsonWriteProblem : unsigned char {
    HoldsItself,  // a list or table inside itself (shared containers make this possible)
    TooDeep,      // more than kJsonMaxDepth lists and tables inside one another
    TooLarge,     // more than kJsonMaxValues values in all (one list held many times over counts each time)
};

// The most values one document may hold; past it a value shared many times over would take more
// memory than any real data file.
inline constexpr size_t kJsonMaxValues = size_t{1} << 23;

// The reason in the user's language, and what to check.
std::string json_write_problem_text(JsonWriteProblem problem, Lang lang);
std::string json_write_problem_hint(JsonWriteProblem problem, Lang lang);

// The document of a value: NaN and the infinities as the strings "NaN", "∞", "-∞"; a page as its JSON
// data, or its text when it has none; dates and loop states as their display text.
Result<JsonValue, JsonWriteProblem> value_to_json(const Value& value, Lang lang);

// The pretty text of a value for a JSON file (no line feed after the last bracket). A page given on its
// own is written as the value its JSON data makes (so 1.0 becomes 1).
Result<std::string, JsonWriteProblem> json_text(const Value& value, Lang lang);

// The value of a JSON text, or E0316 naming the file as the program wrote it.
Result<Value, BuiltinError> json_read_value(std::string_view text, std::string_view path_text);

}  // namespace vexlor
