#include "runtime/errors.h"

#include <cmath>

#include "messages/catalogue.h"
#include "utf8.h"
#include "value/display.h"
#include "value/numbers.h"
#include "value/uint_text.h"

namespace vexlor {

namespace {

struct KindNames {
    std::string_view ja;
    std::string_view en;
};

// Indexed by ValueKind. Integers and numbers are both "a number" to a beginner.
constexpr KindNames KIND_NAMES[] = {
    {"なし", "nothing"},
    {"はい／いいえ", "yes/no"},
    {"数", "a number"},
    {"数", "a number"},
    {"文字", "text"},
    {"リスト", "a list"},
    {"表", "a table"},
    {"ページ", "a page"},
    {"日時", "a date"},
    {"くりかえしの途中", "a loop"},
};

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

RunError run_error_at(BuiltinError error, Span span) {
    return RunError{error.message, std::move(error.args), std::move(error.hint), span};
}

CheckDiagnostic run_error_diagnostic(const RunError& error) {
    CheckDiagnostic d = diagnostic_new(error.message, error.span, error.args);
    d.hint = error.hint;
    return d;
}

BuiltinError builtin_error(MessageId message, std::vector<std::string> args) {
    return BuiltinError{message, std::move(args), std::nullopt};
}

BuiltinError builtin_error_hint(MessageId message, std::string arg0, std::string arg1, std::string hint) {
    return BuiltinError{message, {std::move(arg0), std::move(arg1)}, std::move(hint)};
}

BuiltinError wrong_kind_error(Builtin builtin, std::string_view expected_ja, std::string_view expected_en,
                              ValueKind given, Lang lang) {
    const BuiltinDef& row = builtin_info(builtin);
    bool ja = lang == Lang::Ja;
    return builtin_error(msg::E0317, {std::string(ja ? builtin_phrase_ja(builtin) : builtin_phrase_en(builtin)),
                                      std::string(ja ? expected_ja : expected_en),
                                      std::string(kind_name(given, lang)),
                                      std::string(ja ? row.example_ja : row.example_en)});
}

std::string pick_lang_text(Lang lang, std::string_view ja, std::string_view en) {
    return std::string(lang == Lang::Ja ? ja : en);
}

std::string_view kind_name(ValueKind kind, Lang lang) {
    auto i = static_cast<size_t>(kind);
    if (i >= std::size(KIND_NAMES)) i = 0;
    return lang == Lang::Ja ? KIND_NAMES[i].ja : KIND_NAMES[i].en;
}

std::string describe_value(const Value& value, Lang lang) {
    switch (value.kind()) {
        case ValueKind::Bool:
        case ValueKind::Int:
        case ValueKind::Float:
            return value_to_text(value, lang);
        case ValueKind::Text: {
            std::string_view text = value.text();
            size_t pos = 0;
            size_t chars = 0;
            while (pos < text.size() && chars < kDescribeMaxChars) {
                utf8_next(text, pos);
                ++chars;
            }
            std::string shown(text.substr(0, pos));
            if (pos < text.size()) shown += kEllipsis;
            return lang == Lang::Ja ? "「" + shown + "」" : "\"" + shown + "\"";
        }
        default:
            return std::string(kind_name(value.kind(), lang));
    }
}

std::optional<Value> to_number_value(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Int:
        case ValueKind::Float:
            return value;
        case ValueKind::Bool:
            return Value::integer(value.as_bool() ? 1 : 0);
        case ValueKind::Text:
            return text_to_number(value.text());
        default:
            return std::nullopt;
    }
}

Result<double, BuiltinError> expect_number(const Value& value, Lang lang) {
    if (auto x = value_as_number(value)) return *x;
    return err(builtin_error(msg::E0308, {describe_value(value, lang)}));
}

int64_t saturating_trunc(double x) {
    if (std::isnan(x)) return 0;
    // 2^63 is exact as a double; everything at or above it (and at or below -2^63) saturates.
    if (x >= 9223372036854775808.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

Result<size_t, BuiltinError> list_index(const Value& index, size_t length, Lang lang) {
    std::optional<Value> n = to_number_value(index);
    int64_t position = 0;
    if (n && n->kind() == ValueKind::Int) {
        position = n->as_int();
    } else if (n && n->kind() == ValueKind::Float && std::isfinite(n->as_float()) &&
               std::trunc(n->as_float()) == n->as_float()) {
        position = saturating_trunc(n->as_float());
    } else {
        return err(builtin_error(msg::E0303, {describe_value(index, lang)}));
    }
    if (position >= 1 && static_cast<uint64_t>(position) <= length) return static_cast<size_t>(position - 1);
    return err(builtin_error(msg::E0302, {format_integer(position), uint_to_string(length)}));
}

std::string key_text(const Value& value, Lang lang) {
    if (value.kind() == ValueKind::Text) return std::string(value.text());
    return value_to_text(value, lang);
}

}  // namespace vexlor
