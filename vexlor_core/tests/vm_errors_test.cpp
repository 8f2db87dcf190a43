/*
 * Checks the runtime's error and coercion helpers on their own, outside any running program. The
 * helpers covered are value descriptions and kind names in Japanese and English, the conversion of
 * a 1-based list position to a 0-based index, number coercion, table key text and saturating
 * truncation. The last two tests build a wrong-kind error and turn a run error into a check
 * diagnostic. Failures are compared through shown(), which writes the code and arguments as "E0302
 * [4, 3]".
 */
#include "runtime/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vm_test_support.h"

namespace vexlor {
namespace {

using namespace test;

// Texts are quoted with 「」 in Japanese and with double quotes in English. Up to 20 characters are
// kept whole; a 21-character text keeps its first 20 and gains "…". The count is in characters, so
// the kana row is cut after と and not in the middle of a multibyte sequence.
TEST(DescribeValue, ByKindInBothLanguages) {
    struct Row {
        Value value;
        std::string ja, en;
    };
    const Row rows[] = {
        {yes(), "はい", "yes"},
        {integer(42), "42", "42"},
        {num(2.5), "2.5", "2.5"},
        {text(""), "「」", "\"\""},
        {text("abc"), "「abc」", "\"abc\""},
        {text("12345678901234567890"), "「12345678901234567890」", "\"12345678901234567890\""},
        {text("123456789012345678901"), "「12345678901234567890…」", "\"12345678901234567890…\""},
        // Cut by characters, never inside one.
        {text("あいうえおかきくけこさしすせそたちつてとな"), "「あいうえおかきくけこさしすせそたちつてと…」",
         "\"あいうえおかきくけこさしすせそたちつてと…\""},
        {Value(), "なし", "nothing"},
        {list({integer(1)}), "リスト", "a list"},
        {table({{"a", integer(1)}}), "表", "a table"},
        {Value::date(DateValue{0, 0, false}), "日時", "a date"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(describe_value(r.value, Lang::Ja), r.ja);
        EXPECT_EQ(describe_value(r.value, Lang::En), r.en);
    }
}

// Integers and floats both read as "数" in Japanese, so a message cannot tell the two kinds apart.
TEST(KindName, IntegersAndNumbersShareTheirName) {
    EXPECT_EQ(kind_name(ValueKind::Int, Lang::Ja), "数");
    EXPECT_EQ(kind_name(ValueKind::Float, Lang::Ja), "数");
    EXPECT_EQ(kind_name(ValueKind::Float, Lang::En), "a number");
    EXPECT_EQ(kind_name(ValueKind::Loop, Lang::Ja), "くりかえしの途中");
    EXPECT_EQ(kind_name(ValueKind::Bool, Lang::Ja), "はい／いいえ");
}

// Each row asks list_index for position r.index in a list of length 3. Valid positions 1..3 become
// 0..2. A whole number out of range gives E0302 with the position and the length. A value that is
// not a whole number gives E0303 with the value as shown. Yes counts as 1 and no as 0, and texts
// that read as numbers are accepted. A huge whole float saturates to the int64 bound, so it still
// reports E0302, while ∞ and NaN give E0303.
TEST(ListIndex, PositionsCountFromOne) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        Value index;
        std::string expected;  // the position from 0, or the error
    };
    const Row rows[] = {
        {integer(1), "0"},
        {integer(3), "2"},
        {integer(0), "E0302 [0, 3]"},
        {integer(4), "E0302 [4, 3]"},
        {integer(-1), "E0302 [-1, 3]"},
        {num(2.0), "1"},
        {num(2.5), "E0303 [2.5]"},
        {text("2"), "1"},
        {text("x"), "E0303 [\"x\"]"},
        {yes(), "0"},
        {no(), "E0302 [0, 3]"},
        {Value(), "E0303 [nothing]"},
        {list({}), "E0303 [a list]"},
        {integer(INT64_MIN), "E0302 [-9223372036854775808, 3]"},
        // Whole floats beyond the integer range saturate rather than overflow.
        {num(1e300), "E0302 [9223372036854775807, 3]"},
        {num(-1e300), "E0302 [-9223372036854775808, 3]"},
        {num(inf), "E0303 [∞]"},
        {num(std::nan("")), "E0303 [NaN]"},
    };
    for (const Row& r : rows) {
        Result<size_t, BuiltinError> got = list_index(r.index, 3, Lang::En);
        // Success and failure are both turned into one string so that a single column of
        // expectations covers them. On a mismatch, the offending index is streamed in as well.
        std::string s = got ? std::to_string(*got) : shown(got.error());
        EXPECT_EQ(s, r.expected) << shown(r.index);
    }
}

// The two coercions disagree on yes. expect_number refuses it with E0308, while to_number_value
// turns it into the integer 1. Both accept numeric text.
TEST(ExpectNumber, YesNoIsNoNumberHereButCountsAsOneElsewhere) {
    auto got = expect_number(yes(), Lang::Ja);
    ASSERT_FALSE(got);
    EXPECT_EQ(shown(got.error()), "E0308 [はい]");
    auto n = to_number_value(yes());
    ASSERT_TRUE(n);
    EXPECT_EQ(shown(*n), "int 1");
    EXPECT_EQ(*expect_number(text("3.5"), Lang::En), 3.5);
    EXPECT_FALSE(to_number_value(list({})));
    EXPECT_EQ(shown(*to_number_value(text("7"))), "int 7");
}

TEST(KeyText, TextsStayAndOtherValuesAreShown) {
    EXPECT_EQ(key_text(text("名前"), Lang::Ja), "名前");
    EXPECT_EQ(key_text(integer(1), Lang::Ja), "1");
    EXPECT_EQ(key_text(yes(), Lang::En), "yes");
    EXPECT_EQ(key_text(yes(), Lang::Ja), "はい");
}

// Truncates toward zero and clamps to the int64 range, and NaN gives 0. For example,
// 9223372036854775808.0 is 2^63, one past INT64_MAX, so it clamps. -2^63 is exactly INT64_MIN, so
// it converts unchanged.
TEST(SaturatingTrunc, DefinedForEveryFloat) {
    struct Row {
        double x;
        int64_t expected;
    };
    const Row rows[] = {
        {0.9, 0},
        {-0.9, 0},
        {9.3e18, INT64_MAX},
        {9223372036854775808.0, INT64_MAX},
        {-9223372036854775808.0, INT64_MIN},
        {-1e19, INT64_MIN},
        {std::numeric_limits<double>::infinity(), INT64_MAX},
        {-std::numeric_limits<double>::infinity(), INT64_MIN},
        {std::nan(""), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(saturating_trunc(r.x), r.expected) << r.x;
}

// The English description passed in becomes args[1] and the kind name of Text becomes args[2]. The
// builtin's English example becomes args[3], so four arguments in all and no hint.
TEST(WrongKindError, NamesTheBuiltinAndItsExample) {
    BuiltinError e = wrong_kind_error(Builtin::Remove, "リスト", "a list", ValueKind::Text, Lang::En);
    ASSERT_EQ(e.args.size(), 4u);
    EXPECT_EQ(message_def(e.message).code, "E0317");
    EXPECT_EQ(e.args[1], "a list");
    EXPECT_EQ(e.args[2], "text");
    EXPECT_EQ(e.args[3], builtin_info(Builtin::Remove).example_en);
    EXPECT_FALSE(e.hint);
}

// Message, arguments, hint and span are all carried into the diagnostic unchanged, and no
// suggestion is added.
TEST(RunErrorDiagnostic, KeepsMessageArgumentsHintAndSpan) {
    RunError e = run_error_at(builtin_error_hint(msg::E0310, "表", "年齢", "あるのは：名前"), Span{3, 5, 9});
    CheckDiagnostic d = run_error_diagnostic(e);
    EXPECT_EQ(d.message, msg::E0310);
    EXPECT_EQ(d.args, (std::vector<std::string>{"表", "年齢"}));
    EXPECT_EQ(d.hint, "あるのは：名前");
    EXPECT_EQ(d.span, (Span{3, 5, 9}));
    EXPECT_FALSE(d.suggestion);
}

}  // namespace
}  // namespace vexlor
