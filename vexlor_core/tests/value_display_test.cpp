/*
 * Checks how values turn into text. format_integer and format_number handle single numbers, and
 * value_to_text renders every kind in Japanese and English. value_plain_text, the date layout and
 * the date_parts calendar split are covered too. Each test builds values with the value
 * constructors and compares exact strings. The later tests check the limits that keep nested,
 * self-holding or shared structures from producing unbounded text: a depth cut shown as an
 * ellipsis and a byte budget, kDisplayMaxBytes. The last test shows that rendering fails while a
 * list it reaches is under a write borrow, and works again once that borrow ends.
 */
#include "value/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "value/page.h"
#include "value/value.h"

namespace vexlor {
namespace {

// Short names so the tables of rows below stay readable.
Value text(std::string_view s) { return text_value_from_str(s); }
Value list(std::vector<Value> items) { return list_value(std::move(items)); }

// Counts non-overlapping matches of part: each search resumes just past the previous match, so
// "[[" in "[[[" counts once. The tests use it to check that every opened bracket or brace is
// closed.
size_t count_of(const std::string& s, std::string_view part) {
    size_t n = 0;
    for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + part.size())) ++n;
    return n;
}

// The rows include both int64 extremes: min has one more digit of magnitude than max can hold as a
// positive value, and it must still print in full with its sign.
TEST(FormatInteger, DecimalDigitsAndSign) {
    struct Row { int64_t in; const char* out; };
    const Row rows[] = {
        {0, "0"},
        {42, "42"},
        {-7, "-7"},
        {1000000, "1000000"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (const Row& r : rows) EXPECT_EQ(format_integer(r.in), r.out) << r.in;
}

// At most ten decimals with trailing zeros dropped: 10.0 gives "10", 1/3 cuts to ten threes and
// 2/3 rounds up to a final 7. Magnitudes under half a unit in the tenth place become "0" with no
// sign, as -0.0 does. Large values print their exact binary digits, as in 123456789012345.59375,
// until 1e16 switches to the shortest exponent form.
TEST(FormatNumber, TenPlacesOrShortestExponent) {
    struct Row { double in; const char* out; };
    const Row rows[] = {
        {2.5, "2.5"},
        {10.0, "10"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.3333333333"},
        {2.0 / 3.0, "0.6666666667"},
        {1e-11, "0"},
        {-1e-11, "0"},
        {-0.0, "0"},
        {std::ldexp(1.0, -11), "0.0004882812"},  // an exact tie goes to the even digit
        {0.000001, "0.000001"},
        {1e-10, "0.0000000001"},
        {9999999999999998.0, "9999999999999998"},
        {123456789012345.6, "123456789012345.59375"},
        {1e16, "1e16"},
        {1.5e20, "1.5e20"},
        {-2.5e300, "-2.5e300"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "\u221E"},
        {-std::numeric_limits<double>::infinity(), "-\u221E"},
    };
    // The expected text is streamed so that a failing row names itself.
    for (const Row& r : rows) EXPECT_EQ(format_number(r.in), r.out) << r.out;
}

TEST(ValueDisplay, ScalarsInBothLanguages) {
    struct Row { Value v; const char* ja; const char* en; };
    const Row rows[] = {
        {Value::nothing(), "なし", "nothing"},
        {Value::boolean(true), "はい", "yes"},
        {Value::boolean(false), "いいえ", "no"},
        {Value::integer(3), "3", "3"},
        {Value::number(3.0), "3", "3"},
        {Value::integer(std::numeric_limits<int64_t>::min()), "-9223372036854775808", "-9223372036854775808"},
        {Value::number(0.1 + 0.2), "0.3", "0.3"},
        {text("a \"quoted\"\ntext"), "a \"quoted\"\ntext", "a \"quoted\"\ntext"},
        {text(""), "", ""},
        {loop_value({Value::integer(1)}), "\u2026", "\u2026"},
    };
    // Only nothing and the booleans differ between languages; text appears raw, with no quotes or
    // escapes, and a loop shows only an ellipsis.
    for (const Row& r : rows) {
        EXPECT_EQ(value_to_text(r.v, Lang::Ja), r.ja);
        EXPECT_EQ(value_to_text(r.v, Lang::En), r.en);
    }
}

// Tables list "key: value" pairs in insertion order, separated by ", ", and nested lists and
// tables render inline with the same words for booleans and nothing.
TEST(ValueDisplay, ListsAndTables) {
    Table t = table_new();
    table_insert(t, "x", text("1"));
    table_insert(t, "y", list({text("a"), Value::boolean(true)}));
    table_insert(t, "a: b", Value::nothing());  // keys are shown as stored
    // A separate empty table, used only by the last row, to show that "{}" also appears inside a
    // list.
    Table empty = table_new();
    struct Row { Value v; const char* ja; const char* en; };
    const Row rows[] = {
        {list({}), "[]", "[]"},
        {table_value(table_new()), "{}", "{}"},
        {list({text("a"), text(""), text("b")}), "[a, , b]", "[a, , b]"},
        {list({Value::integer(1), list({Value::integer(2), Value::number(2.5)}), list({})}), "[1, [2, 2.5], []]",
         "[1, [2, 2.5], []]"},
        {table_value(t), "{x: 1, y: [a, はい], a: b: なし}", "{x: 1, y: [a, yes], a: b: nothing}"},
        {list({table_value(empty), Value::nothing()}), "[{}, なし]", "[{}, nothing]"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(value_to_text(r.v, Lang::Ja), r.ja);
        EXPECT_EQ(value_to_text(r.v, Lang::En), r.en);
    }
}

// Plain text differs from display only at the top level: nothing becomes "" there, while a nothing
// inside a list still shows its word.
TEST(ValueDisplay, PlainTextForDataOutput) {
    EXPECT_EQ(value_plain_text(Value::nothing(), Lang::En), "");
    EXPECT_EQ(value_plain_text(text("x"), Lang::En), "x");
    EXPECT_EQ(value_plain_text(Value::boolean(true), Lang::Ja), "はい");
    EXPECT_EQ(value_plain_text(list({Value::nothing()}), Lang::En), "[nothing]");
}

// The offset in minutes is added before the split into fields: 0 ms with 540 gives 09:00, and with
// -60 it gives the previous day's 23:00. Negative times count back, so -1 ms is 1969-12-31
// 23:59:59. Years use four places, and a negative year spends one of them on the sign ("-001").
TEST(ValueDisplay, DatesBeforeAndAfter1970) {
    struct Row { int64_t ms; int32_t offset; bool date_only; const char* out; };
    const Row rows[] = {
        {-1, 0, false, "1969-12-31 23:59:59"},
        {-1, 0, true, "1969-12-31"},
        {0, 540, false, "1970-01-01 09:00:00"},
        {0, -60, false, "1969-12-31 23:00:00"},
        {1709967900000, 0, false, "2024-03-09 07:05:00"},
        {1709967900000, 0, true, "2024-03-09"},
        {1709967900999, 0, false, "2024-03-09 07:05:00"},  // milliseconds are dropped, not rounded
        {1709967900000, -480, false, "2024-03-08 23:05:00"},
        {-36529790400000, 0, true, "0812-06-01"},
        {-62167305600000, 0, true, "-001-12-31"},
        {-2203891201000, 0, false, "1900-02-28 23:59:59"},
        {951782400000, 0, true, "2000-02-29"},
    };
    for (const Row& r : rows) {
        // Dates print the same in both languages.
        Value d = Value::date(DateValue{r.ms, r.offset, r.date_only});
        EXPECT_EQ(value_to_text(d, Lang::Ja), r.out) << r.ms;
        EXPECT_EQ(value_to_text(d, Lang::En), r.out) << r.ms;
    }
}

// Weekdays count from 0: 1970-01-01 gives 4 and 2024-03-09 gives 6. 86399999 is the last
// millisecond of the first day, so it stays on day 1.
TEST(DateParts, CalendarAndWeekday) {
    struct Row { int64_t ms; int32_t offset; CivilTime c; };
    const Row rows[] = {
        {0, 0, {1970, 1, 1, 0, 0, 0, 4}},
        {-1, 0, {1969, 12, 31, 23, 59, 59, 3}},
        {1709967900000, 0, {2024, 3, 9, 7, 5, 0, 6}},
        {-36529790400000, 0, {812, 6, 1, 12, 0, 0, 5}},
        {951782400000, 0, {2000, 2, 29, 0, 0, 0, 2}},
        {86399999, 0, {1970, 1, 1, 23, 59, 59, 4}},
    };
    for (const Row& r : rows) {
        CivilTime c = date_parts(r.ms, r.offset);
        EXPECT_EQ(c.year, r.c.year) << r.ms;
        EXPECT_EQ(c.month, r.c.month) << r.ms;
        EXPECT_EQ(c.day, r.c.day) << r.ms;
        EXPECT_EQ(c.hour, r.c.hour) << r.ms;
        EXPECT_EQ(c.minute, r.c.minute) << r.ms;
        EXPECT_EQ(c.second, r.c.second) << r.ms;
        EXPECT_EQ(c.weekday, r.c.weekday) << r.ms;
    }
    // The extremes of the range stay defined.
    CivilTime lo = date_parts(std::numeric_limits<int64_t>::min(), std::numeric_limits<int32_t>::min());
    CivilTime hi = date_parts(std::numeric_limits<int64_t>::max(), std::numeric_limits<int32_t>::max());
    EXPECT_LT(lo.year, -290000000);
    EXPECT_GT(hi.year, 290000000);
    // weekday is compared against an unsigned 7, so it must stay in 0..6 even at the top extreme.
    EXPECT_LT(hi.weekday, 7u);
}

// Sixty nested lists render as 51 opening brackets, an ellipsis in place of everything deeper, and
// 51 closing brackets.
TEST(ValueDisplay, DeepNestingEndsInEllipsisAtDepth51) {
    Value v = list({});
    // Fifty-nine wraps around the innermost empty list give the sixty levels.
    for (int i = 0; i < 59; ++i) v = list({v});  // 60 levels
    std::string expected(51, '[');
    expected += "\u2026";
    expected.append(51, ']');
    EXPECT_EQ(value_to_text(v, Lang::En), expected);
}

// The list holds a reference to its own block, so rendering would go on forever without the depth
// cut.
TEST(ValueDisplay, ListHoldingItselfShowsFiftyLevels) {
    Value a = list({Value::integer(1)});
    // The write borrow lasts only until the end of this statement; pushing a copies its block into
    // itself and makes a cycle.
    write_list(a)->push_back(a);
    std::string s = value_to_text(a, Lang::En);
    EXPECT_EQ(s.rfind("[1, [1, [1, ", 0), 0u);
    EXPECT_EQ(count_of(s, "["), 51u);
    EXPECT_EQ(count_of(s, "]"), 51u);
    // The list at depth 50 shows both of its items at depth 51.
    EXPECT_TRUE(s.ends_with("[1, [\u2026, \u2026]" + std::string(50, ']'))) << s;
    write_list(a)->clear();  // break the cycle so the list is freed
}

// Holding itself twice doubles the items at each level, so the depth cut alone would still give
// 2^50 items; the byte budget stops it first. The output may pass the budget, by less than 200
// bytes here, because every open level is still closed.
TEST(ValueDisplay, ListHoldingItselfTwiceStaysBounded) {
    Value a = list({});
    write_list(a)->push_back(a);
    write_list(a)->push_back(a);
    std::string s = value_to_text(a, Lang::Ja);
    EXPECT_LE(s.size(), kDisplayMaxBytes + 200);
    EXPECT_GT(s.size(), kDisplayMaxBytes);
    EXPECT_EQ(s.front(), '[');
    EXPECT_EQ(s.back(), ']');
    EXPECT_EQ(count_of(s, "["), count_of(s, "]"));  // every open level is closed
    write_list(a)->clear();
}

// Each of the 45 tables holds the one below it twice, which makes 2^45 leaves without any cycle;
// the same byte budget bounds the output.
TEST(ValueDisplay, SharedPartsWithoutCycleStayBounded) {
    Value v = list({Value::integer(7)});
    for (int i = 0; i < 45; ++i) {
        Table t = table_new();
        table_insert(t, "l", v);
        table_insert(t, "r", v);
        v = table_value(std::move(t));
    }
    std::string s = value_to_text(v, Lang::En);
    EXPECT_LE(s.size(), kDisplayMaxBytes + 400);
    EXPECT_EQ(s.back(), '}');
    EXPECT_EQ(count_of(s, "{"), count_of(s, "}"));
}

// w is a write borrow on the inner list. Rendering outer reads that list, so it must throw with a
// message that names the conflict.
TEST(ValueDisplay, ShowingAListBeingChangedIsAnInternalFailure) {
    Value a = list({Value::integer(1)});
    Value outer = list({a});
    {
        auto w = write_list(a);
        try {
            value_to_text(outer, Lang::En);
            FAIL() << "no failure";
        } catch (const InternalFailure& e) {
            EXPECT_NE(std::string(e.what()).find("list was read while it was being changed"), std::string::npos);
        }
    }
    // w went out of scope with the block, so the same render succeeds.
    EXPECT_EQ(value_to_text(outer, Lang::En), "[[1]]");
}

}  // namespace
}  // namespace vexlor
