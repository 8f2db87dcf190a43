#include "runtime/ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "compile/bytecode.h"
#include "vm_test_support.h"

namespace vexlor {
namespace {

using namespace test;

struct OpRow {
    BinOp op;
    Value a, b;
    std::string expected;
};

void check_rows(const std::vector<OpRow>& rows, Lang lang = Lang::En) {
    for (const OpRow& r : rows) {
        EXPECT_EQ(shown(binary_op(r.op, r.a, r.b, lang)), r.expected)
            << binop_name(r.op) << " " << shown(r.a) << ", " << shown(r.b);
    }
}

TEST(Arithmetic, ExactIntegersAndTheirFallback) {
    check_rows({
        {BinOp::Add, integer(2), integer(3), "int 5"},
        {BinOp::Add, integer(INT64_MAX), integer(1), "num 9.223372036854776e18"},
        {BinOp::Sub, integer(INT64_MIN), integer(1), "num -9.223372036854776e18"},
        {BinOp::Mul, integer(INT64_MAX), integer(2), "num 1.8446744073709552e19"},
        {BinOp::Mul, integer(3037000499), integer(3037000499), "int 9223372030926249001"},
        {BinOp::Div, integer(7), integer(2), "num 3.5"},
        {BinOp::Div, integer(6), integer(3), "int 2"},
        {BinOp::Div, integer(INT64_MIN), integer(-1), "num 9.223372036854776e18"},
        {BinOp::Div, integer(INT64_MIN), integer(1), "int -9223372036854775808"},
        {BinOp::Div, integer(7), integer(0), "E0301 []"},
        {BinOp::Div, num(7.0), integer(0), "E0301 []"},
        {BinOp::Div, integer(0), integer(0), "E0301 []"},
        {BinOp::Div, num(1.0), num(-0.0), "E0301 []"},
        {BinOp::Mod, integer(7), integer(3), "int 1"},
        {BinOp::Mod, integer(-7), integer(3), "int 2"},
        {BinOp::Mod, integer(7), integer(-3), "int 1"},
        {BinOp::Mod, integer(-7), integer(-3), "int 2"},
        {BinOp::Mod, integer(INT64_MIN), integer(-1), "int 0"},
        {BinOp::Mod, integer(-1), integer(INT64_MIN), "int 9223372036854775807"},
        {BinOp::Mod, integer(INT64_MIN), integer(INT64_MIN), "int 0"},
        {BinOp::Mod, integer(5), integer(0), "E0301 []"},
        {BinOp::Mod, num(7.5), integer(-2), "num -0.5"},
        {BinOp::Mod, num(-7.5), integer(2), "num 0.5"},
        {BinOp::Mod, num(1.0), num(0.0), "E0301 []"},
        {BinOp::Pow, integer(2), integer(10), "int 1024"},
        {BinOp::Pow, integer(2), integer(-1), "num 0.5"},
        {BinOp::Pow, integer(2), integer(62), "int 4611686018427387904"},
        {BinOp::Pow, integer(2), integer(63), "num 9.223372036854776e18"},
        {BinOp::Pow, integer(-2), integer(63), "int -9223372036854775808"},
        {BinOp::Pow, integer(0), integer(0), "int 1"},
        {BinOp::Pow, integer(1), integer(int64_t{1} << 40), "int 1"},
        {BinOp::Pow, integer(10), integer(16), "int 10000000000000000"},
        {BinOp::Pow, num(10.0), integer(16), "num 1e16"},
        {BinOp::Pow, integer(2), num(0.5), "num 1.4142135624"},
        {BinOp::Pow, num(1e300), integer(2), "num ∞"},
        {BinOp::Add, num(1.5), num(1.5), "int 3"},
        {BinOp::Add, num(0.1), num(0.2), "num 0.3"},
        {BinOp::Mul, num(1.7e308), integer(10), "E0324 []"},
        {BinOp::Div, num(1e300), num(1e-300), "E0324 []"},
        {BinOp::Sub, text("3"), integer(4), "int -1"},
        {BinOp::Div, text("6"), integer(3), "int 2"},
        {BinOp::Sub, text("abc"), integer(1), "E0308 [\"abc\"]"},
        {BinOp::Add, yes(), integer(1), "E0308 [yes]"},
        {BinOp::Sub, integer(1), Value(), "E0308 [nothing]"},
        // The first operand that is no number is named, whatever the operator would do.
        {BinOp::Div, list({}), integer(0), "E0308 [a list]"},
        {BinOp::Pow, integer(0), text("x"), "E0308 [\"x\"]"},
    });
}

TEST(Arithmetic, MessagesDescribeValuesInTheRunsLanguage) {
    check_rows({{BinOp::Sub, text("abc"), integer(1), "E0308 [「abc」]"},
                {BinOp::Add, yes(), integer(1), "E0308 [はい]"}},
               Lang::Ja);
}

TEST(Joining, TextWinsOverArithmeticAndListsJoin) {
    Value left = list({integer(1), integer(2)});
    Value right = list({integer(3)});
    check_rows({
        {BinOp::Add, text("3"), integer(4), "text 34"},
        {BinOp::Add, integer(4), text("3"), "text 43"},
        {BinOp::Add, text("a"), Value(), "text anothing"},
        {BinOp::Add, left, right, "list [1, 2, 3]"},
        {BinOp::Add, left, left, "list [1, 2, 1, 2]"},
    });
    EXPECT_EQ(value_to_text(left, Lang::En), "[1, 2]");
    EXPECT_EQ(value_to_text(right, Lang::En), "[3]");
}

TEST(Repetition, TextsRepeatWithinTheLimit) {
    const double inf = std::numeric_limits<double>::infinity();
    check_rows({
        {BinOp::Mul, text("ab"), integer(3), "text ababab"},
        {BinOp::Mul, integer(3), text("ab"), "text ababab"},
        {BinOp::Mul, text("ab"), num(2.7), "text abab"},
        {BinOp::Mul, text("ab"), integer(0), "text "},
        {BinOp::Mul, text("ab"), integer(-1), "E0324 []"},
        {BinOp::Mul, text("ab"), num(-0.5), "E0324 []"},
        {BinOp::Mul, text("ab"), num(inf), "E0324 []"},
        {BinOp::Mul, text("ab"), num(std::nan("")), "E0324 []"},
        {BinOp::Mul, text("ab"), integer(INT64_MAX), "E0324 []"},
        {BinOp::Mul, text(""), num(inf), "text "},
        {BinOp::Mul, text("ab"), integer(5'000'001), "E0324 []"},
        {BinOp::Mul, text("3"), integer(2), "int 6"},
        {BinOp::Mul, text("ab"), text("cd"), "E0308 [\"ab\"]"},
    });
    BuiltinOutcome big = binary_op(BinOp::Mul, text("ab"), integer(5'000'000), Lang::En);
    ASSERT_TRUE(big.is_done());
    EXPECT_EQ(big.value().text().size(), 10'000'000u);
}

TEST(Comparison, EqualityNeverFailsOrderMayBeMissing) {
    check_rows({
        {BinOp::Eq, integer(1), text("1"), "bool yes"},
        {BinOp::Eq, text("1"), text("1.0"), "bool no"},
        {BinOp::Eq, integer(1), num(1.0), "bool yes"},
        {BinOp::Eq, list({integer(1), integer(2)}), list({integer(1), integer(2)}), "bool yes"},
        {BinOp::Eq, table({{"a", integer(1)}, {"b", integer(2)}}), table({{"b", integer(2)}, {"a", integer(1)}}),
         "bool yes"},
        {BinOp::Ne, Value(), Value(), "bool no"},
        {BinOp::Gt, text("10"), text("9"), "bool yes"},
        {BinOp::Lt, text("abc"), text("abd"), "bool yes"},
        {BinOp::Le, integer(2), integer(2), "bool yes"},
        {BinOp::Ge, integer(1), integer(2), "bool no"},
        {BinOp::Gt, yes(), no(), "bool yes"},
        {BinOp::Lt, integer(1), text("abc"), "E0321 [1, \"abc\"]"},
        {BinOp::Lt, Value(), integer(1), "E0321 [nothing, 1]"},
        {BinOp::Ge, num(std::nan("")), integer(1), "E0321 [NaN, 1]"},
    });
}

TEST(Contains, ByKindOfTheContainer) {
    check_rows({
        {BinOp::Contains, text("abc"), text(""), "bool yes"},
        {BinOp::Contains, text("abc"), text("bc"), "bool yes"},
        {BinOp::Contains, text("a1"), integer(1), "bool yes"},
        {BinOp::Contains, list({integer(1), integer(2)}), text("1"), "bool yes"},
        {BinOp::Contains, list({integer(1)}), integer(3), "bool no"},
        {BinOp::Contains, table({{"1", text("x")}}), integer(1), "bool yes"},
        {BinOp::Contains, table({{"a", integer(1)}}), integer(1), "bool no"},
        {BinOp::Contains, integer(5), integer(1),
         "E0322 [contains, a number] hint: You can check text, lists and tables."},
    });
    check_rows({{BinOp::Contains, Value(), integer(1),
                 "E0322 [含む, なし] hint: 含むかどうか調べられるのは、文字・リスト・表です。"}},
               Lang::Ja);
}

TEST(Dates, DifferenceInSeconds) {
    Value a = Value::date(DateValue{100'000, 540, false});
    Value b = Value::date(DateValue{10'000, 0, false});
    check_rows({
        {BinOp::Sub, a, b, "int 90"},
        {BinOp::Sub, b, a, "int -90"},
        {BinOp::Sub, Value::date(DateValue{1500, 0, false}), Value::date(DateValue{0, 0, false}), "num 1.5"},
        {BinOp::Sub, Value::date(DateValue{INT64_MAX, 0, false}), Value::date(DateValue{INT64_MIN, 0, false}),
         "num 1.844674407370955e16"},
        {BinOp::Sub, a, integer(1), "E0308 [a date]"},
    });
}

TEST(Unary, NegationNotAndTruth) {
    struct Row {
        UnaryOp op;
        Value v;
        std::string expected;
    };
    const Row rows[] = {
        {UnaryOp::Neg, integer(5), "int -5"},
        {UnaryOp::Neg, integer(INT64_MIN), "num 9.223372036854776e18"},
        {UnaryOp::Neg, num(2.5), "num -2.5"},
        {UnaryOp::Neg, num(2.0), "int -2"},
        {UnaryOp::Neg, text("5"), "int -5"},
        {UnaryOp::Neg, yes(), "E0308 [yes]"},
        {UnaryOp::Not, Value(), "bool yes"},
        {UnaryOp::Not, text(""), "bool yes"},
        {UnaryOp::Not, integer(3), "bool no"},
        {UnaryOp::Truthy, num(std::nan("")), "bool yes"},
        {UnaryOp::Truthy, list({}), "bool no"},
        {UnaryOp::Truthy, num(0.0), "bool no"},
    };
    for (const Row& r : rows) EXPECT_EQ(shown(unary_op(r.op, r.v, Lang::En)), r.expected) << shown(r.v);
}

TEST(AddTo, AppendsToAListInPlaceElseComputesANewValue) {
    Value xs = list({integer(1)});
    Value alias = xs;
    BuiltinOutcome r = add_to(xs, list({integer(3)}), BinOp::Add, Lang::En);
    ASSERT_TRUE(r.is_done());
    EXPECT_EQ(r.value().block(), xs.block());
    EXPECT_EQ(value_to_text(alias, Lang::En), "[1, [3]]");

    EXPECT_EQ(shown(add_to(integer(10), integer(2), BinOp::Sub, Lang::En)), "int 8");
    EXPECT_EQ(shown(add_to(xs, integer(1), BinOp::Sub, Lang::En)), "E0308 [a list]");
    EXPECT_EQ(value_to_text(xs, Lang::En), "[1, [3]]");
}

TEST(TrimFloatNoise, TenPlacesBelowTheLimit) {
    EXPECT_EQ(trim_float_noise(0.1 + 0.2), 0.3);
    EXPECT_EQ(trim_float_noise(1.00000000004), 1.0);
    EXPECT_EQ(trim_float_noise(2e15 + 0.5), 2e15 + 0.5);
    EXPECT_TRUE(std::isnan(trim_float_noise(std::nan(""))));
    EXPECT_EQ(trim_float_noise(-0.0), 0.0);
}

}  // namespace
}  // namespace vexlor
