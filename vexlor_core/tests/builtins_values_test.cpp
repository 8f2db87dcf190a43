/*
 * Checks value_builtin, the builtins that compute a result from their arguments alone, row by row.
 * Each Row gives a builtin, its arguments and the outcome as test::shown writes it, and run_rows
 * compares them, filling in the usage example that wrong-kind errors quote. Separate tests check
 * that Sort and Reverse change the list passed while Replace builds a new one, and that sorting a
 * list holding itself finishes. They also check that the same builtins are reached as properties
 * of a value by Japanese or English names through get_property.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "builtins.h"
#include "runtime/builtins_dispatch.h"
#include "runtime/props.h"
#include "vm_test_support.h"

using namespace vexlor;
using namespace vexlor::test;

namespace {

struct Row {
    Builtin builtin;
    std::vector<Value> args;
    std::string expected;  // as test::shown writes an outcome, in English
};

// Labels each row with the builtin's debug name and shown arguments, so a failing row can be told
// from the others.
void run_rows(const std::vector<Row>& rows, Lang lang = Lang::En) {
    for (const Row& r : rows) {
        std::string label = std::string(builtin_debug_name(r.builtin)) + " (";
        for (size_t i = 0; i < r.args.size(); ++i) label += (i ? ", " : "") + shown(r.args[i]);
        label += ")";
        // "{ex}" stands for the builtin's usage example, which wrong-kind errors quote.
        std::string expected = r.expected;
        const BuiltinDef& row = builtin_info(r.builtin);
        // Only the first "{ex}" is replaced, with the example in the run's language, matching what
        // the error quotes.
        if (size_t at = expected.find("{ex}"); at != std::string::npos)
            expected.replace(at, 4, lang == Lang::Ja ? row.example_ja : row.example_en);
        EXPECT_EQ(shown(value_builtin(r.builtin, r.args, lang)), expected) << label;
    }
}

Value nothing() { return Value(); }

}  // namespace

TEST(ValueBuiltins, Text) {
    // Length counts characters of text (日本語 is 3), items of a list and entries of a table. Replace
    // works left to right without overlap, so "aa" in "aaa" is replaced once, giving "ba"; an
    // empty search leaves the text as it is, and numbers match as their text. Split without a
    // separator, or with nothing, splits on runs of blanks and drops empty pieces; with one it
    // keeps empty pieces, empty text gives none, and an empty separator splits into characters.
    // 12345 split by 3 gives [12, 45].
    run_rows({
        {Builtin::Length, {text("日本語")}, "int 3"},
        {Builtin::Length, {list({integer(1), integer(2)})}, "int 2"},
        {Builtin::Length, {table({{"a", integer(1)}})}, "int 1"},
        {Builtin::Length, {integer(5)}, "E0317 [length, text or a list, a number, {ex}]"},
        {Builtin::Replace, {text("abcabc"), text("b"), text("XY")}, "text aXYcaXYc"},
        {Builtin::Replace, {text("aaa"), text("aa"), text("b")}, "text ba"},
        {Builtin::Replace, {text("abc"), text(""), text("x")}, "text abc"},
        {Builtin::Replace, {text("a1b"), integer(1), integer(2)}, "text a2b"},
        {Builtin::Replace, {integer(5), text("5"), text("6")}, "E0317 [replace, text, a number, {ex}]"},
        {Builtin::Split, {text("a  b\tc")}, "list [a, b, c]"},
        {Builtin::Split, {text("   ")}, "list []"},
        {Builtin::Split, {text("a,b,"), text(",")}, "list [a, b, ]"},
        {Builtin::Split, {text("a,,b"), text(",")}, "list [a, , b]"},
        {Builtin::Split, {text(""), text(",")}, "list []"},
        {Builtin::Split, {text("x\r\ny\n"), text("\n")}, "list [x, y]"},
        {Builtin::Split, {text("日本"), text("")}, "list [日, 本]"},
        {Builtin::Split, {text("a b"), nothing()}, "list [a, b]"},
        {Builtin::Split, {integer(12345), integer(3)}, "list [12, 45]"},
        {Builtin::Join, {list({integer(1), num(2.5), text("x")}), text("-")}, "text 1-2.5-x"},
        {Builtin::Join, {list({integer(1), integer(2)})}, "text 12"},
        {Builtin::Join, {list({})}, "text "},
        {Builtin::Join, {text("ab")}, "E0317 [join, a list, text, {ex}]"},
        {Builtin::Contains, {text("abc"), text("")}, "bool yes"},
        {Builtin::Contains, {list({integer(1), integer(2)}), text("1")}, "bool yes"},
        {Builtin::Upper, {text("straße")}, "text STRASSE"},
        {Builtin::Lower, {text("ΟΔΟΣ")}, "text οδος"},
        {Builtin::Upper, {integer(12)}, "text 12"},
        {Builtin::Upper, {yes()}, "text YES"},
        {Builtin::ToText, {yes()}, "text yes"},
        {Builtin::ToNumber, {text("１２")}, "int 12"},
        {Builtin::ToNumber, {yes()}, "int 1"},
        {Builtin::ToNumber, {text("2.5")}, "num 2.5"},
        {Builtin::ToNumber, {list({integer(1)})}, "E0312 [a list]"},
        {Builtin::ToNumber, {text("abc")}, "E0312 [\"abc\"]"},
    });
}

TEST(ValueBuiltins, ErrorsInJapanese) {
    // Japanese runs name the builtin by its Japanese phrase and the kinds in Japanese, and quote
    // text in 「」 where English uses straight quotes.
    run_rows(
        {
            {Builtin::Keys, {list({})}, "E0317 [キー一覧, 表, リスト, {ex}]"},
            {Builtin::Average, {list({})}, "E0319 [平均]"},
            {Builtin::Sqrt, {integer(-4)}, "E0322 [平方根, -4] hint: マイナスの数の平方根は求められません。"},
            {Builtin::Max, {list({integer(1), text("a")})}, "E0321 [「a」, 1]"},
        },
        Lang::Ja);
}

TEST(ValueBuiltins, Numbers) {
    // Round takes halves away from zero; a result too large for an integer, such as 1e20, stays a
    // number. Text is converted, but yes is rejected here although Sum counts it as 1. Sqrt gives
    // an integer when the root is whole (9 gives 3) and a number otherwise.
    run_rows({
        {Builtin::Round, {num(2.5)}, "int 3"},
        {Builtin::Round, {num(-2.5)}, "int -3"},
        {Builtin::Round, {num(0.5)}, "int 1"},
        {Builtin::Round, {num(-0.4)}, "int 0"},
        {Builtin::Round, {text("3.6")}, "int 4"},
        {Builtin::Round, {num(1e20)}, "num 1e20"},
        {Builtin::Floor, {num(-0.5)}, "int -1"},
        {Builtin::Ceil, {num(-0.5)}, "int 0"},
        {Builtin::Ceil, {num(2.1)}, "int 3"},
        {Builtin::Floor, {text("x")}, "E0308 [\"x\"]"},
        {Builtin::Round, {yes()}, "E0308 [yes]"},
        {Builtin::Abs, {integer(-7)}, "int 7"},
        {Builtin::Abs, {num(-2.5)}, "num 2.5"},
        {Builtin::Abs, {text("-3")}, "int 3"},
        {Builtin::Abs, {integer(std::numeric_limits<int64_t>::max())}, "int 9223372036854775807"},
        {Builtin::Sqrt, {integer(9)}, "int 3"},
        {Builtin::Sqrt, {integer(2)}, "num 1.4142135624"},
        {Builtin::Sqrt, {integer(-4)}, "E0322 [sqrt, -4] hint: Negative numbers have no square root."},
        {Builtin::Sqrt, {text("abc")}, "E0308 [\"abc\"]"},
    });
}

TEST(ValueBuiltins, AbsOfTheMostNegativeIntegerIsANumberAsNegationGives) {
    // Negating the lowest int64 does not fit in an int64, so the result is the float 2^63 =
    // 9223372036854775808.
    BuiltinOutcome out = value_builtin(Builtin::Abs, std::vector<Value>{integer(std::numeric_limits<int64_t>::min())}, Lang::En);
    ASSERT_TRUE(out.is_done());
    ASSERT_EQ(out.value().kind(), ValueKind::Float);
    EXPECT_EQ(out.value().as_float(), 9223372036854775808.0);
}

TEST(ValueBuiltins, ListsOfMixedKinds) {
    // Sum and Average convert yes, no and numeric text; a sum past the int64 maximum becomes a
    // number. Average stays an integer only when the division is exact: 1, 2, 3 gives 2 but 1, 2,
    // 2 gives 5/3. Max and Min compare numeric text by value yet return the item as it was, so
    // "10" beats "9" and stays text, and Max of 2 and 2.0 is the integer 2. Sort puts numbers and
    // numeric text first in numeric order. First of empty text is empty text, but of an empty list
    // is E0319.
    run_rows({
        {Builtin::Sum, {list({})}, "int 0"},
        {Builtin::Sum, {list({yes(), text("2"), integer(3)})}, "int 6"},
        {Builtin::Sum, {list({num(0.1), num(0.2)})}, "num 0.3"},
        {Builtin::Sum, {list({integer(std::numeric_limits<int64_t>::max()), integer(1)})}, "num 9.223372036854776e18"},
        {Builtin::Sum, {list({integer(1), text("x")})}, "E0308 [\"x\"]"},
        {Builtin::Sum, {list({integer(1), nothing()})}, "E0308 [nothing]"},
        {Builtin::Sum, {text("12")}, "E0317 [sum, a list, text, {ex}]"},
        {Builtin::Average, {list({integer(1), integer(2), integer(2)})}, "num 1.6666666667"},
        {Builtin::Average, {list({integer(1), integer(2), integer(3)})}, "int 2"},
        {Builtin::Average, {list({integer(1), integer(2)})}, "num 1.5"},
        {Builtin::Average, {list({no(), text("4")})}, "int 2"},
        {Builtin::Average, {list({})}, "E0319 [average]"},
        {Builtin::Max, {list({integer(3), integer(9), integer(4)})}, "int 9"},
        {Builtin::Max, {list({text("10"), text("9")})}, "text 10"},
        {Builtin::Max, {list({integer(2), num(2.0)})}, "int 2"},
        {Builtin::Min, {list({text("b"), text("a")})}, "text a"},
        {Builtin::Min, {list({integer(5), text("3"), num(4.5)})}, "text 3"},
        {Builtin::Max, {list({integer(1), text("a")})}, "E0321 [\"a\", 1]"},
        {Builtin::Max, {list({})}, "E0319 [max]"},
        {Builtin::Min, {list({})}, "E0319 [min]"},
        {Builtin::First, {text("")}, "text "},
        {Builtin::First, {text("日本")}, "text 日"},
        {Builtin::Last, {text("日本")}, "text 本"},
        {Builtin::Last, {list({integer(1), integer(2)})}, "int 2"},
        {Builtin::Last, {list({})}, "E0319 [last]"},
        {Builtin::First, {list({})}, "E0319 [first]"},
        {Builtin::First, {integer(1)}, "E0317 [first, a list, a number, {ex}]"},
        {Builtin::Sort, {text("cba")}, "text abc"},
        {Builtin::Sort, {list({integer(3), text("b"), integer(1), text("a")})}, "list [1, 3, a, b]"},
        {Builtin::Sort, {list({text("10"), text("9"), integer(2)})}, "list [2, 9, 10]"},
        {Builtin::Reverse, {text("日本語")}, "text 語本日"},
        {Builtin::Reverse, {list({integer(1), integer(2), integer(3)})}, "list [3, 2, 1]"},
        {Builtin::Keys, {table({{"b", integer(1)}, {"a", integer(2)}})}, "list [b, a]"},
        {Builtin::Values, {table({{"b", integer(1)}, {"a", integer(2)}})}, "list [1, 2]"},
        {Builtin::Keys, {table({})}, "list []"},
        {Builtin::Keys, {list({})}, "E0317 [keys, a table, a list, {ex}]"},
        // Builtins with effects give nothing when reached as a property.
        {Builtin::Random, {list({integer(1)})}, "nothing nothing"},
        {Builtin::Say, {text("x")}, "nothing nothing"},
    });
}

TEST(ValueBuiltins, SortAndReverseChangeTheListPassed) {
    Value l = list({integer(3), text("b"), integer(1), text("a")});
    BuiltinOutcome sorted = value_builtin(Builtin::Sort, std::vector<Value>{l}, Lang::En);
    ASSERT_TRUE(sorted.is_done());
    // Sort returns the very list passed: its block is the same, not a copy.
    EXPECT_EQ(sorted.value().block(), l.block());
    EXPECT_EQ(shown(l), "list [1, 3, a, b]");
    value_builtin(Builtin::Reverse, std::vector<Value>{l}, Lang::En);
    EXPECT_EQ(shown(l), "list [b, a, 3, 1]");
}

TEST(ValueBuiltins, SortOfAListThatHoldsItselfFinishes) {
    Value l = list({integer(2), integer(1)});
    // l now holds itself as its third item; sorting must still finish, keeping all three items
    // with 1 first.
    write_list(l)->push_back(l);
    BuiltinOutcome sorted = value_builtin(Builtin::Sort, std::vector<Value>{l}, Lang::En);
    ASSERT_TRUE(sorted.is_done());
    EXPECT_EQ(read_list(l)->size(), 3u);
    EXPECT_EQ(shown((*read_list(l))[0]), "int 1");
    write_list(l)->clear();  // let the cycle go
}

TEST(ValueBuiltins, ReplaceInAListMakesANewList) {
    Value l = list({integer(1), integer(2), integer(2)});
    // Replace on a list returns a new list with every equal item replaced, leaving l unchanged.
    BuiltinOutcome out = value_builtin(Builtin::Replace, std::vector<Value>{l, integer(2), integer(9)}, Lang::En);
    EXPECT_EQ(shown(out), "list [1, 9, 9]");
    EXPECT_EQ(shown(l), "list [1, 2, 2]");
}

TEST(ValueBuiltins, AsPropertiesOfAValue) {
    struct Case {
        Value object;
        const char* name;
        Lang lang;
        const char* expected;
    };
    const Case cases[] = {
        {list({yes(), text("2"), integer(3)}), "合計", Lang::Ja, "int 6"},
        {list({yes(), text("2"), integer(3)}), "sum", Lang::En, "int 6"},
        {list({integer(1), integer(2), integer(2)}), "平均", Lang::Ja, "num 1.6666666667"},
        {list({}), "average", Lang::En, "E0319 [average]"},
        {list({text("10"), text("9")}), "最大", Lang::Ja, "text 10"},
        {text("straße"), "大文字", Lang::Ja, "text STRASSE"},
        {text("ΟΔΟΣ"), "lowercase", Lang::En, "text οδος"},
        {text("日本語"), "長さ", Lang::Ja, "int 3"},
        {table({{"b", integer(1)}, {"a", integer(2)}}), "keys", Lang::En, "list [b, a]"},
    };
    // get_property looks the name up in the given language and applies the builtin to the object,
    // giving the same outcomes as the rows above, errors included.
    for (const Case& c : cases) EXPECT_EQ(shown(get_property(c.object, c.name, c.lang)), c.expected) << c.name;
}
