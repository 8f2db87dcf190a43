// Arbitrary bytes as a text that a program turns into a number (a typed answer, a CSV cell, Number
// of a text): reading must neither crash nor hang; an integer is shown as a text that reads back as
// the same integer, and any number is shown as a text that reads back as a number shown the same way
// (numbers are shown to ten places, so a tinier difference may not survive showing).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utf8.h"
#include "value/compare.h"
#include "value/display.h"
#include "value/json.h"
#include "value/numbers.h"

using namespace vexlor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = utf8_sanitize(std::string_view(reinterpret_cast<const char*>(data), size));
    std::optional<Value> number = text_to_number(text);
    if (!number) return 0;
    if (number->kind() != ValueKind::Int && number->kind() != ValueKind::Float) __builtin_trap();
    if (number->kind() == ValueKind::Float && !std::isfinite(number->as_float())) return 0;
    for (Lang lang : {Lang::Ja, Lang::En}) {
        std::string shown = value_to_text(*number, lang);
        std::optional<Value> back = text_to_number(shown);
        if (!back || value_to_text(*back, lang) != shown) __builtin_trap();
        if (number->kind() == ValueKind::Int && !value_equals(*back, *number)) __builtin_trap();
    }
    // A finite number also goes into a JSON file and comes back.
    double x = number->kind() == ValueKind::Int ? static_cast<double>(number->as_int()) : number->as_float();
    auto read = json_read(json_float_text(x));
    if (!read || read.value().kind() != JsonValue::Kind::Float || std::get<double>(read.value().data) != x)
        __builtin_trap();
    return 0;
}
