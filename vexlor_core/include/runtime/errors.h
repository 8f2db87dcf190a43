// What a running program's failures are made of: the outcome of every engine operation that can
// fail, the error record that names a catalogue row, and the few conversions that decide how a value
// is named inside a message and how a position or a count is read from a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "builtins.h"
#include "lang.h"
#include "lexer/token.h"
#include "messages/diagnostic.h"
#include "result.h"
#include "span.h"
#include "value/value.h"

namespace vexlor {

// One failure of an operation, before the machine knows where it happened. The texts are made in the
// run's language when the error is made.
struct BuiltinError {
    MessageId message = 0;
    std::vector<std::string> args;  // in placeholder order, {0}, {1}, ...
    // Absent: the catalogue row's own hint applies, filled from args.
    std::optional<std::string> hint;

    friend bool operator==(const BuiltinError&, const BuiltinError&) = default;
};

// The failure of a whole run: the error and the span of the instruction that failed.
struct RunError {
    MessageId message = 0;
    std::vector<std::string> args;
    std::optional<std::string> hint;
    Span span;

    friend bool operator==(const RunError&, const RunError&) = default;
};

RunError run_error_at(BuiltinError error, Span span);
// A builtin named in an error by its first word ("length") where the program wrote another of its
// names ("count of 5"): that word as the line writes it inside the span, so the message names what the
// user wrote; none when the span holds no other name of that builtin.
std::optional<std::string> builtin_word_as_written(std::string_view named, std::string_view source_line, Span span,
                                                   Lang lang);
// Whether the line holds anywhere a name of the builtin other than `named` in the language: when it
// does not, builtin_word_as_written gives none for every span of the line. A token's text is its
// characters folded, or a text's as written, so a name the folded line does not hold is no token's;
// the look costs far less than lexing the line, which builds the whole dictionary of words first.
bool builtin_may_be_written_otherwise(std::string_view named, std::string_view source_line, Lang lang);
// The same as builtin_word_as_written over the tokens of the line lexed alone (tokenize of that one
// line), for a caller that asks of many spans of one line and lexes it once.
std::optional<std::string> builtin_word_as_written(std::string_view named, std::span<const Token> line_tokens, Span span,
                                                   Lang lang);
// The checker's record of the same problem (no suggestion), ready for make_report.
CheckDiagnostic run_error_diagnostic(const RunError& error);
// The same, with the builtin of a wrong-kind error named as the source line writes it.
CheckDiagnostic run_error_diagnostic(const RunError& error, std::span<const std::string_view> lines, Lang lang);

// The result of an operator, a property access or a builtin.
class BuiltinOutcome {
public:
    struct StoppedTag {};

    static BuiltinOutcome done(Value value) { return BuiltinOutcome(Data(std::in_place_index<0>, std::move(value))); }
    // Done, giving nothing: a builtin that acts and has no value to give.
    static BuiltinOutcome done_nothing() { return done(Value()); }
    static BuiltinOutcome stopped() { return BuiltinOutcome(Data(std::in_place_index<1>)); }
    static BuiltinOutcome failed(BuiltinError error) {
        return BuiltinOutcome(Data(std::in_place_index<2>, std::move(error)));
    }
    BuiltinOutcome(Err<BuiltinError> e) : data_(std::in_place_index<2>, std::move(e.error)) {}

    bool is_done() const { return data_.index() == 0; }
    bool is_stopped() const { return data_.index() == 1; }
    bool is_failed() const { return data_.index() == 2; }

    const Value& value() const& { return std::get<0>(data_); }
    Value&& value() && { return std::get<0>(std::move(data_)); }
    const BuiltinError& error() const& { return std::get<2>(data_); }
    BuiltinError&& error() && { return std::get<2>(std::move(data_)); }

private:
    using Data = std::variant<Value, StoppedTag, BuiltinError>;
    explicit BuiltinOutcome(Data d) : data_(std::move(d)) {}
    Data data_;
};

// ---- record builders ----------------------------------------------------------------------------

BuiltinError builtin_error(MessageId message, std::vector<std::string> args = {});
// The hint of removing from a list by something that is no position: the example of "remove", in the
// form of the catalogue's own position hint. Native executables carry the same text.
std::string remove_position_hint(Lang lang);
// The hint of E0306 for an address that carries a name and password, which a fetch never sends.
// Native executables carry the same text.
std::string fetch_credentials_hint(Lang lang);
BuiltinError builtin_error_hint(MessageId message, std::string arg0, std::string arg1, std::string hint);
// E0317: the builtin's word, the kind it wanted, the kind it got, and its usage example (whose line the
// catalogue hint shows).
BuiltinError wrong_kind_error(Builtin builtin, std::string_view expected_ja, std::string_view expected_en,
                              ValueKind given, Lang lang);

// ---- texts by language --------------------------------------------------------------------------

std::string pick_lang_text(Lang lang, std::string_view ja, std::string_view en);
std::string_view kind_name(ValueKind kind, Lang lang);
inline std::string_view kind_name(const Value& value, Lang lang) { return kind_name(value.kind(), lang); }

// Texts longer than this many characters are cut in messages, so a long text never floods one.
inline constexpr size_t kDescribeMaxChars = 20;
// How a value appears inside a message: numbers and yes/no as shown, a text quoted and cut, every
// other kind by its kind name (the contents of a list or table never appear).
std::string describe_value(const Value& value, Lang lang);

// ---- conversions --------------------------------------------------------------------------------

// An integer or number value: numbers as they are, yes 1 and no 0, a text that reads as a number.
std::optional<Value> to_number_value(const Value& value);
// A number for arithmetic (yes/no is no number here); E0308 naming the value otherwise.
Result<double, BuiltinError> expect_number(const Value& value, Lang lang);
// A position counted from 0 for a user's position counted from 1 among `length` items: E0303 when
// the index is no whole number, E0302 when it is outside 1..length.
Result<size_t, BuiltinError> list_index(const Value& index, size_t length, Lang lang);
// The key under which an index value reads or writes a table.
std::string key_text(const Value& value, Lang lang);

// A float as a signed 64-bit integer with its fraction dropped, saturating at both ends; NaN gives 0.
int64_t saturating_trunc(double x);

}  // namespace vexlor
