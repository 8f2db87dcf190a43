#include "value/numbers.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>
#include <type_traits>

#include "unicode/chars.h"
#include "unicode/tables.h"
#include "utf8.h"

namespace vexlor {

namespace {

// Steps 1-3 of reading a number: trim, fold every character, drop grouping marks, trim again.
std::string fold_number_text(std::string_view text) {
    std::u32string chars = utf8_decode(text);
    size_t b = 0, e = chars.size();
    while (b < e && unicode::is_white_space(chars[b])) ++b;
    while (e > b && unicode::is_white_space(chars[e - 1])) --e;
    std::u32string folded;
    for (size_t i = b; i < e; ++i) {
        char32_t c = normalize_char(chars[i]);
        if (c == U',' || c == U'_') continue;
        folded += c;
    }
    b = 0;
    e = folded.size();
    while (b < e && unicode::is_white_space(folded[b])) ++b;
    while (e > b && unicode::is_white_space(folded[e - 1])) --e;
    return utf8_encode(std::u32string_view(folded).substr(b, e - b));
}

std::optional<int64_t> read_integer(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k)
        if (!is_ascii_digit(s[k])) return std::nullopt;
    // Read with the sign attached so that the most negative integer is in range.
    std::string digits = negative ? "-" : "";
    digits.append(s.substr(i));
    int64_t n = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
    return n;
}

// The usual decimal form: [sign] digits [. digits] [e [sign] digits], with digits on at least one side
// of the point. Correctly rounded; a magnitude beyond the float range gives none, one below it zero.
std::optional<double> read_decimal(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t int_begin = i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    std::string_view int_digits = s.substr(int_begin, i - int_begin);
    std::string_view frac_digits;
    if (i < s.size() && s[i] == '.') {
        size_t frac_begin = ++i;
        while (i < s.size() && is_ascii_digit(s[i])) ++i;
        frac_digits = s.substr(frac_begin, i - frac_begin);
    }
    if (int_digits.empty() && frac_digits.empty()) return std::nullopt;
    bool exp_negative = false;
    std::string_view exp_digits;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
        size_t exp_begin = i;
        while (i < s.size() && is_ascii_digit(s[i])) ++i;
        exp_digits = s.substr(exp_begin, i - exp_begin);
        if (exp_digits.empty()) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;

    // A canonical spelling that every from_chars accepts.
    std::string canon = negative ? "-" : "";
    canon += int_digits.empty() ? std::string_view("0") : int_digits;
    canon += '.';
    canon += frac_digits.empty() ? std::string_view("0") : frac_digits;
    if (!exp_digits.empty()) {
        canon += exp_negative ? "e-" : "e";
        canon += exp_digits;
    }
    double x = 0;
    auto r = std::from_chars(canon.data(), canon.data() + canon.size(), x);
    if (r.ec == std::errc() && r.ptr == canon.data() + canon.size()) {
        if (!std::isfinite(x)) return std::nullopt;
        return x;
    }
    if (r.ec != std::errc::result_out_of_range) return std::nullopt;

    // Out of range: overflow or underflow, told apart by the decimal exponent of the first non-zero digit.
    int64_t exp = 0;
    for (char c : exp_digits) {
        if (exp > 1'000'000'000) break;  // saturate: the verdict no longer changes
        exp = exp * 10 + (c - '0');
    }
    if (exp_negative) exp = -exp;
    int64_t lead = 0;
    bool found = false;
    for (size_t k = 0; k < int_digits.size() && !found; ++k)
        if (int_digits[k] != '0') {
            lead = static_cast<int64_t>(int_digits.size() - 1 - k);
            found = true;
        }
    for (size_t k = 0; k < frac_digits.size() && !found; ++k)
        if (frac_digits[k] != '0') {
            lead = -static_cast<int64_t>(k + 1);
            found = true;
        }
    if (found && lead + exp >= 0) return std::nullopt;
    return negative ? -0.0 : 0.0;
}

bool is_json_container(const JsonValue& j) {
    return j.kind() == JsonValue::Kind::Array || j.kind() == JsonValue::Kind::Object;
}

Value json_leaf(const JsonValue& j) {
    switch (j.kind()) {
        case JsonValue::Kind::Null: return Value::nothing();
        case JsonValue::Kind::Bool: return Value::boolean(std::get<bool>(j.data));
        case JsonValue::Kind::Unsigned: {
            uint64_t u = std::get<uint64_t>(j.data);
            if (u <= static_cast<uint64_t>(INT64_MAX)) return Value::integer(static_cast<int64_t>(u));
            return number_value(static_cast<double>(u));
        }
        case JsonValue::Kind::Signed: return Value::integer(std::get<int64_t>(j.data));
        case JsonValue::Kind::Float: return number_value(std::get<double>(j.data));
        case JsonValue::Kind::String: return text_value_from_str(std::get<std::string>(j.data));
        default: return Value::nothing();
    }
}

// One array or object being converted: the next member to take and what has been made so far. J is
// JsonValue when the document is used up as it is converted, const JsonValue otherwise.
template <class J>
struct JsonFrame {
    explicit JsonFrame(J* n) : node(n) {}
    J* node;
    size_t next = 0;
    std::vector<Value> items;
    Table table;
};

size_t json_size(const JsonValue& j) {
    if (j.kind() == JsonValue::Kind::Array) return std::get<JsonArray>(j.data).size();
    return std::get<JsonObject>(j.data).size();
}

template <class J>
void json_attach(JsonFrame<J>& f, Value v) {
    if (f.node->kind() == JsonValue::Kind::Array) f.items.push_back(std::move(v));
    else table_insert(f.table, std::get<JsonObject>(f.node->data)[f.next].key, std::move(v));
    ++f.next;
}

// A leaf's value; a document being used up gives its texts away.
Value json_leaf_of(const JsonValue& j) { return json_leaf(j); }
Value json_leaf_of(JsonValue& j) {
    if (j.kind() == JsonValue::Kind::String) return text_value_from_string(std::move(std::get<std::string>(j.data)));
    return json_leaf(j);
}

// Iterative, so that the depth of a document costs heap, not stack. A document being used up frees
// each array and object as soon as its value is made, so that it and its values are not held whole
// at the same time.
template <class J>
Value json_convert(J& json) {
    constexpr bool kConsume = !std::is_const_v<J>;
    if (!is_json_container(json)) return json_leaf_of(json);
    std::vector<JsonFrame<J>> stack;
    stack.emplace_back(&json);
    for (;;) {
        JsonFrame<J>& f = stack.back();
        if (f.next == json_size(*f.node)) {
            Value done = f.node->kind() == JsonValue::Kind::Array ? list_value(std::move(f.items))
                                                                  : table_value(std::move(f.table));
            if constexpr (kConsume) *f.node = JsonValue::null();
            stack.pop_back();
            if (stack.empty()) return done;
            json_attach(stack.back(), std::move(done));
            continue;
        }
        J& child = f.node->kind() == JsonValue::Kind::Array ? std::get<JsonArray>(f.node->data)[f.next]
                                                            : std::get<JsonObject>(f.node->data)[f.next].value;
        if (is_json_container(child)) stack.emplace_back(&child);
        else json_attach(f, json_leaf_of(child));
    }
}

}  // namespace

namespace {

// Whether folding surely leaves the text as it is: no byte outside ASCII, no control character or
// blank (white space), no grouping mark. Other ASCII characters fold to themselves.
bool folds_to_itself(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80 || c <= 0x20 || c == ',' || c == '_') return false;
    }
    return true;
}

// Whether the text may read as a number at all, by its first byte: after white space and grouping
// marks a number starts with a digit, a sign or a point, and only bytes outside ASCII (full-width
// forms) and control characters (white space) fold into one of those or are dropped.
bool may_start_number(std::string_view text) {
    if (text.empty()) return false;
    auto c = static_cast<unsigned char>(text[0]);
    return c >= 0x80 || c <= 0x20 || is_ascii_digit(static_cast<char>(c)) || c == '+' || c == '-' || c == '.' ||
           c == ',' || c == '_';
}

}  // namespace

std::optional<Value> text_to_number(std::string_view text) {
    if (!may_start_number(text)) return std::nullopt;
    std::string folded;
    std::string_view s = text;
    if (!folds_to_itself(text)) {
        folded = fold_number_text(text);
        s = folded;
    }
    if (s.empty()) return std::nullopt;
    if (auto n = read_integer(s)) return Value::integer(*n);
    for (char c : s)
        if (!is_ascii_digit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
    auto x = read_decimal(s);
    if (!x) return std::nullopt;
    return number_value(*x);
}

std::optional<double> value_as_number(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Int: return static_cast<double>(value.as_int());
        case ValueKind::Float: return value.as_float();
        case ValueKind::Text: {
            auto n = text_to_number(value.text());
            if (!n) return std::nullopt;
            return n->kind() == ValueKind::Int ? static_cast<double>(n->as_int()) : n->as_float();
        }
        default: return std::nullopt;
    }
}

Value number_value(double x) {
    if (std::isfinite(x) && std::trunc(x) == x && std::fabs(x) < kIntegralFloatLimit)
        return Value::integer(static_cast<int64_t>(x));
    return Value::number(x);
}

Value json_to_value(const JsonValue& json) { return json_convert(json); }
Value json_to_value(JsonValue&& json) { return json_convert(json); }

}  // namespace vexlor
