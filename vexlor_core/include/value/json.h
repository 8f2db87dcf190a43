// The JSON document as the JSON reader delivers it: members in document order, and the three number
// forms kept apart (unsigned integers, negative integers, floats) so that no integer loses digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "result.h"

namespace vexlor {

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;  // document order; a repeated key is kept as written

// Documents nest at most this deep when written: the writer refuses deeper ones, so the recursive walks
// over a document stay far from the end of the stack.
constexpr size_t kJsonMaxDepth = 512;
// The reader accepts at most this many arrays and objects inside one another; one more is refused with
// "recursion limit exceeded".
constexpr size_t kJsonReadMaxDepth = 128;

struct JsonValue {
    enum class Kind : uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
    using Data = std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, JsonArray, JsonObject>;

    Data data;

    Kind kind() const { return static_cast<Kind>(data.index()); }
    static JsonValue null();
    static JsonValue boolean(bool b);
    static JsonValue unsigned_int(uint64_t n);
    // Only for negative integers; the reader classifies every integer that is not negative as unsigned.
    static JsonValue signed_int(int64_t n);
    static JsonValue floating(double x);
    static JsonValue string(std::string s);
    static JsonValue array(JsonArray items);
    static JsonValue object(JsonObject members);
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Defined here, where JsonMember is complete: making a value needs its destructor.
inline JsonValue JsonValue::null() { return JsonValue{}; }
inline JsonValue JsonValue::boolean(bool b) { return JsonValue{Data(std::in_place_index<1>, b)}; }
inline JsonValue JsonValue::unsigned_int(uint64_t n) { return JsonValue{Data(std::in_place_index<2>, n)}; }
inline JsonValue JsonValue::signed_int(int64_t n) { return JsonValue{Data(std::in_place_index<3>, n)}; }
inline JsonValue JsonValue::floating(double x) { return JsonValue{Data(std::in_place_index<4>, x)}; }
inline JsonValue JsonValue::string(std::string s) { return JsonValue{Data(std::in_place_index<5>, std::move(s))}; }
inline JsonValue JsonValue::array(JsonArray items) { return JsonValue{Data(std::in_place_index<6>, std::move(items))}; }
inline JsonValue JsonValue::object(JsonObject members) { return JsonValue{Data(std::in_place_index<7>, std::move(members))}; }

// Why a text is no JSON document: one of the reader's fixed sentences and where it stopped (the line
// from 1; the column counts the bytes of that line up to the offending byte, 0 before the first).
struct JsonReadError {
    std::string_view sentence;
    size_t line = 1;
    size_t column = 0;
    // "SENTENCE at line L column C".
    std::string text() const;
};

// One JSON value with optional white space (blank, tab, line feed, carriage return) around it. Object
// members keep their order; a repeated key keeps its first place and takes the later value.
Result<JsonValue, JsonReadError> json_read(std::string_view text);

// The pretty form: two spaces of indentation per level, members in document order. Fails (gives false)
// only for a document nested deeper than kJsonMaxDepth or holding a non-finite float.
// Floats are written in their shortest exact form: plain from 1e-5 up to below 1e16 (a whole number
// with ".0"), otherwise with an exponent ("1e16", "1.5e-7").
bool json_write_pretty(const JsonValue& value, std::string& out);
// The same text for an array (object false) or an object of `count` entries that entry(i) makes one
// at a time (an array's entries leave the key empty), so that only one entry's document is held at
// once. False when entry fails (it gives false) or where json_write_pretty would fail.
bool json_write_pretty_entries(bool object, size_t count, const std::function<bool(size_t, JsonMember&)>& entry,
                               std::string& out);
// The text of one finite float in that form.
std::string json_float_text(double x);

}  // namespace vexlor
