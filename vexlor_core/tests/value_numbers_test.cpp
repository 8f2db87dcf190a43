/*
 * Checks how texts, doubles and JSON trees become the interpreter's numeric values. text_to_number
 * reads a text into an Int, a Float or no value at all. number_value turns integral doubles into
 * Int below a magnitude bound. value_as_number yields a double from numbers and number-like texts.
 * json_to_value converts a JSON document, keeping member order. Each table-driven test runs its
 * rows through one function, checks the resulting kind and then the value, and streams the input
 * into every failure message so that the failing row can be identified.
 */
#include "value/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "value/display.h"

namespace vexlor {
namespace {

// Picks the check a row gets: None expects no value, Int checks kind Int and as_int, and Float
// checks kind Float and as_float.
enum class Want { None, Int, Float };

// The field i is read only by Int rows and f only by Float rows; both default to zero so that None
// rows can leave them out.
struct NumberRow {
    const char* text;
    Want want;
    int64_t i = 0;
    double f = 0;
};

TEST(TextToNumber, WhenATextReadsAsANumber) {
    // The lowest int64 is named here because writing -9223372036854775808 as a C++ literal applies
    // minus to 9223372036854775808, which does not fit int64.
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Together the rows show several rules. A whole value within int64 becomes Int even when
    // written with an exponent or a fraction: "1e3" gives 1000 and "1." gives 1. An integer text
    // past int64 becomes Float, and the exponent forms 1e16 and 9e15 are Float while the
    // written-out digits stay Int. Underflow gives Int 0, overflow gives no value, and comma,
    // underscore and U+3001 are group separators that are dropped, so "1,5" reads as 15.
    const NumberRow rows[] = {
        {"42", Want::Int, 42},
        {"  42 \t\n", Want::Int, 42},
        {"\u3000" "42\u00A0", Want::Int, 42},  // ideographic and no-break spaces are white space
        {"1,000", Want::Int, 1000},
        {"1_000", Want::Int, 1000},
        {"1,5", Want::Int, 15},  // a comma is never a decimal point
        {"1\u3001" "000", Want::Int, 1000},
        {"\uFF14\uFF12", Want::Int, 42},  // full-width digits
        {"\u2212" "5", Want::Int, -5},
        {"\uFF0D\uFF13", Want::Int, -3},
        {"+1", Want::Int, 1},
        {"-0", Want::Int, 0},
        {"007", Want::Int, 7},
        {"1.0", Want::Int, 1},
        {"1.", Want::Int, 1},
        {"2.5", Want::Float, 0, 2.5},
        {".5", Want::Float, 0, 0.5},
        {"-.5", Want::Float, 0, -0.5},
        {"1e3", Want::Int, 1000},
        {"1E3", Want::Int, 1000},
        {"1e+3", Want::Int, 1000},
        {"\uFF11\uFF45\uFF13", Want::Int, 1000},
        {"2.5e-1", Want::Float, 0, 0.25},
        {"1e16", Want::Float, 0, 1e16},
        {"9e15", Want::Float, 0, 9e15},
        {"9000000000000000", Want::Int, 9000000000000000},  // an integer text stays exact
        {"-9223372036854775808", Want::Int, min},
        {"9223372036854775807", Want::Int, std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", Want::Float, 0, 9223372036854775808.0},
        {"99999999999999999999", Want::Float, 0, 1e20},
        {"1e-400", Want::Int, 0},  // below the float range: zero
        {"-1e-400", Want::Int, 0},
        {"0e999999999999999999999", Want::Int, 0},
        {"5e-324", Want::Float, 0, 5e-324},
        {"1e400", Want::None},
        {"-1e400", Want::None},
        {"1e999999999999999999999", Want::None},
        {"inf", Want::None},
        {"infinity", Want::None},
        {"NaN", Want::None},
        {"0x10", Want::None},
        {"1 000", Want::None},
        {"1\u3002" "5", Want::None},
        {"", Want::None},
        {"   ", Want::None},
        {",", Want::None},
        {".", Want::None},
        {"e5", Want::None},
        {"1e", Want::None},
        {"1e+", Want::None},
        {"1.2.3", Want::None},
        {"--1", Want::None},
        {"+-1", Want::None},
        {"-", Want::None},
        {"12a", Want::None},
        {"1e5.0", Want::None},
    };
    // Int and Float rows use ASSERT so that v is never dereferenced when it is empty; a failed
    // ASSERT ends the whole test at that row.
    for (const NumberRow& r : rows) {
        auto v = text_to_number(r.text);
        switch (r.want) {
            case Want::None: EXPECT_FALSE(v.has_value()) << r.text; break;
            case Want::Int:
                ASSERT_TRUE(v.has_value()) << r.text;
                ASSERT_EQ(v->kind(), ValueKind::Int) << r.text;
                EXPECT_EQ(v->as_int(), r.i) << r.text;
                break;
            case Want::Float:
                ASSERT_TRUE(v.has_value()) << r.text;
                ASSERT_EQ(v->kind(), ValueKind::Float) << r.text;
                // Doubles are compared exactly, so each parsed text must give the same double that
                // the compiler gives for the row's literal.
                EXPECT_EQ(v->as_float(), r.f) << r.text;
                break;
        }
    }
}

// A text that folds to itself is read without folding, and one that cannot start a number is refused
// at its first byte: both must give what folding gives. Leading white space is trimmed before
// anything else, so a text behind an ideographic space always takes the folding way.
TEST(TextToNumber, TheShortWaysAgreeWithFolding) {
    // Every ASCII byte from 1 to 127 is combined with each of the 11 tails, giving 1397 texts, and
    // then ten further texts are added.
    std::vector<std::string> texts;
    const char* tails[] = {"", "5", "5.0", "-5", "1e3", "1,000", "_1", "x", " 5", "0x10", "9223372036854775808"};
    for (int c = 1; c < 128; ++c) {
        for (const char* tail : tails) texts.push_back(std::string(1, static_cast<char>(c)) + tail);
    }
    for (const char* t : {"42", "-0", "+.5", "1e400", "1e-400", ".", "e5", "\uFF15", "\u00A05", "\u2212" "5"}) {
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        std::optional<Value> direct = text_to_number(t);
        // Both results are compared by kind and by their English display, so one check covers Int
        // and Float results alike.
        std::optional<Value> folded = text_to_number("\u3000" + t);
        ASSERT_EQ(direct.has_value(), folded.has_value()) << "[" << t << "]";
        if (direct) {
            EXPECT_EQ(direct->kind(), folded->kind()) << t;
            EXPECT_EQ(value_to_text(*direct, Lang::En), value_to_text(*folded, Lang::En)) << t;
        }
    }
}

// The bound sits between 8999999999999999, which becomes Int, and 9e15, which stays Float, on both
// signs. -0.0 becomes Int 0, while infinity and NaN stay Float.
TEST(NumberValue, IntegralFloatsBelow9e15BecomeIntegers) {
    struct Row { double in; Want want; int64_t i; };
    const Row rows[] = {
        {3.0, Want::Int, 3},
        {-0.0, Want::Int, 0},
        {8999999999999999.0, Want::Int, 8999999999999999},
        {-8999999999999999.0, Want::Int, -8999999999999999},
        {9e15, Want::Float, 0},
        {-9e15, Want::Float, 0},
        {2.5, Want::Float, 0},
        {1e300, Want::Float, 0},
        {std::numeric_limits<double>::infinity(), Want::Float, 0},
        {std::nan(""), Want::Float, 0},
    };
    for (const Row& r : rows) {
        Value v = number_value(r.in);
        if (r.want == Want::Int) {
            ASSERT_EQ(v.kind(), ValueKind::Int) << r.in;
            EXPECT_EQ(v.as_int(), r.i);
        } else {
            ASSERT_EQ(v.kind(), ValueKind::Float) << r.in;
        }
    }
}

// Texts count as numbers by the same reading as text_to_number ("1,5" gives 15). Booleans,
// nothing, dates and lists give no number. Failures name the row index, not the Value.
TEST(ValueAsNumber, ByKind) {
    struct Row { Value v; std::optional<double> out; };
    const Row rows[] = {
        {Value::integer(-4), -4.0},
        {Value::number(2.5), 2.5},
        {text_value_from_str("12"), 12.0},
        {text_value_from_str("1,5"), 15.0},
        {text_value_from_str("x"), std::nullopt},
        {Value::boolean(true), std::nullopt},
        {Value::nothing(), std::nullopt},
        {Value::date(DateValue{0, 0, false}), std::nullopt},
        {list_value({Value::integer(1)}), std::nullopt},
    };
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(value_as_number(rows[i].v), rows[i].out) << "row " << i;
}

TEST(JsonToValue, KindsOrderAndNumberForms) {
    JsonObject inner;
    inner.push_back({"k", JsonValue::string("v")});
    inner.push_back({"k", JsonValue::unsigned_int(2)});  // a repeated key replaces the value in place
    inner.push_back({"z", JsonValue::object({})});
    JsonObject members;
    members.push_back({"b", JsonValue::unsigned_int(1)});
    members.push_back({"a", JsonValue::array({JsonValue::boolean(true), JsonValue::null(), JsonValue::signed_int(-5),
                                              JsonValue::floating(2.0), JsonValue::floating(2.5),
                                              JsonValue::string("x y")})});
    members.push_back({"big", JsonValue::unsigned_int(18446744073709551615ULL)});
    members.push_back({"max", JsonValue::unsigned_int(9223372036854775807ULL)});
    members.push_back({"min", JsonValue::signed_int(std::numeric_limits<int64_t>::min())});
    members.push_back({"inner", JsonValue::object(std::move(inner))});
    Value v = json_to_value(JsonValue::object(std::move(members)));

    // The expected display shows that members keep the order they were pushed in, and that the
    // repeated "k" keeps its first place but takes the value 2. An unsigned value above int64 max
    // becomes a Float, while int64 max itself stays Int. Floating 2.0 shows as 2.
    EXPECT_EQ(value_to_text(v, Lang::En),
              "{b: 1, a: [yes, nothing, -5, 2, 2.5, x y], big: 1.8446744073709552e19, max: 9223372036854775807, "
              "min: -9223372036854775808, inner: {k: 2, z: {}}}");
    auto t = read_table(v);
    struct Row { const char* key; ValueKind kind; };
    const Row rows[] = {{"b", ValueKind::Int}, {"a", ValueKind::List}, {"big", ValueKind::Float},
                        {"max", ValueKind::Int}, {"min", ValueKind::Int}, {"inner", ValueKind::Table}};
    for (const Row& r : rows) {
        const Value* x = table_get(*t, r.key);
        ASSERT_NE(x, nullptr) << r.key;
        EXPECT_EQ(x->kind(), r.kind) << r.key;
    }
    auto items = read_list(*table_get(*t, "a"));
    // The kinds match the display: JSON true becomes Bool, null becomes Nothing, and floating 2.0
    // becomes Int while 2.5 stays Float.
    const ValueKind kinds[] = {ValueKind::Bool, ValueKind::Nothing, ValueKind::Int,
                               ValueKind::Int,  ValueKind::Float,   ValueKind::Text};
    ASSERT_EQ(items->size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ((*items)[i].kind(), kinds[i]) << i;
}

TEST(JsonToValue, Scalars) {
    EXPECT_EQ(json_to_value(JsonValue::null()).kind(), ValueKind::Nothing);
    // A negative zero from JSON becomes Int, as number_value does with -0.0.
    EXPECT_EQ(json_to_value(JsonValue::floating(-0.0)).kind(), ValueKind::Int);
    EXPECT_EQ(json_to_value(JsonValue::string("\u3042")).text(), "\u3042");
    EXPECT_EQ(value_to_text(json_to_value(JsonValue::array({})), Lang::En), "[]");
}

TEST(JsonToValue, DeepDocumentsConvertWithoutRecursion) {
    JsonValue doc = JsonValue::unsigned_int(7);
    for (int i = 0; i < 2000; ++i) {
        JsonArray items;
        items.push_back(std::move(doc));
        doc = JsonValue::array(std::move(items));
    }
    Value v = json_to_value(doc);
    // The document is unwrapped one level per step. Exactly 2000 lists must be passed through
    // before the Int 7 is reached.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(v.kind(), ValueKind::List);
        Value inner = (*read_list(v))[0];
        v = inner;
    }
    EXPECT_EQ(v.as_int(), 7);
}

}  // namespace
}  // namespace vexlor
