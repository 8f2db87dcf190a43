/*
 * Tests equality, ordering, sorting and truthiness of values. Small helpers build values of each
 * kind, and most tests are tables of rows with an expected result, checked one by one with the row
 * index in the failure message. A `Cycles` holder keeps self-containing lists and tables and
 * empties them when it is destroyed. `reference_sort` is a plain stable merge sort built on
 * `sort_compare`; `sort_values` and `sort_in_place` are checked against it, on fixed rows and on
 * random draws from `boundary_values`.
 */
#include "value/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "value/display.h"
#include "value/page.h"

namespace vexlor {
namespace {

// Thin wrappers over the value constructors, so that a row fits on one line.
Value text(std::string_view s) { return text_value_from_str(s); }
Value num(double x) { return Value::number(x); }
Value integer(int64_t n) { return Value::integer(n); }
Value list(std::vector<Value> items) { return list_value(std::move(items)); }
Value date(int64_t ms, int32_t offset = 0, bool date_only = false) {
    return Value::date(DateValue{ms, offset, date_only});
}
// Entries are inserted in the listed order, so two tables with the same pairs listed in different
// orders can be compared.
Value table(std::vector<std::pair<std::string, Value>> entries) {
    Table t = table_new();
    for (auto& [k, v] : entries) table_insert(t, k, v);
    return table_value(std::move(t));
}
// Each call makes a new page; the rows expect a page to be unequal even to itself.
Value page() { return page_value(std::make_unique<Page>()); }

// NaN is used to check that equality and ordering treat it as unequal and incomparable, even with
// itself.
const double kNaN = std::nan("");

TEST(ValueEquals, ByKind) {
    Value p = page();
    Value l = loop_value({});
    struct Row { Value a, b; bool eq; };
    // Numbers and texts that read as numbers compare by value: text "1,000" equals 1000 and " 42 "
    // equals 42. Two texts compare as texts, so "1.0" differs from "1". Yes/no never equals a
    // number. Dates with the same millisecond count are equal whatever their offset or date-only
    // flag.
    const Row rows[] = {
        {Value::nothing(), Value::nothing(), true},
        {Value::nothing(), integer(0), false},
        {Value::nothing(), text(""), false},
        {Value::boolean(true), Value::boolean(true), true},
        {Value::boolean(true), Value::boolean(false), false},
        {Value::boolean(true), integer(1), false},
        {integer(1), Value::boolean(true), false},
        {integer(1), num(1.0), true},
        {num(1.0), integer(1), true},
        {integer(1), text("1.0"), true},
        {text("1.0"), integer(1), true},
        {text("1.0"), num(1.0), true},
        {num(1.5), text("1.5"), true},
        {text("1.5"), num(1.5), true},
        {num(1.5), text(" 1.50 "), true},
        {num(1.5), text("1.6"), false},
        {text("x"), num(1.5), false},
        {num(1.5), text("x"), false},
        {text("1.0"), text("1"), false},
        {text("1,000"), integer(1000), true},
        {text(" 42 "), integer(42), true},
        {text("abc"), text("abc"), true},
        {text("abc"), text("ABC"), false},
        {text("abc"), integer(0), false},
        {text("1"), Value::boolean(true), false},
        {integer(std::numeric_limits<int64_t>::max()), integer(std::numeric_limits<int64_t>::max() - 1), false},
        {num(kNaN), num(kNaN), false},
        {num(0.0), num(-0.0), true},
        {date(1000, 0), date(1000, 540, true), true},
        {date(1000), date(1001), false},
        {date(0), integer(0), false},
        {list({integer(1), text("a")}), list({num(1.0), text("a")}), true},
        {list({integer(1), integer(2)}), list({integer(2), integer(1)}), false},
        {list({integer(1)}), list({integer(1), integer(1)}), false},
        {list({}), list({}), true},
        {list({}), table({}), false},
        {table({{"a", integer(1)}, {"b", integer(2)}}), table({{"b", integer(2)}, {"a", integer(1)}}), true},
        {table({{"a", integer(1)}, {"b", integer(2)}}), table({{"a", integer(1)}, {"b", integer(3)}}), false},
        {table({{"a", integer(1)}}), table({{"A", integer(1)}}), false},
        {table({{"a", list({})}}), table({{"a", list({})}}), true},
        {p, p, false},
        {l, l, false},
        {p, Value::nothing(), false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(value_equals(rows[i].a, rows[i].b), rows[i].eq) << "row " << i;
}

// The same list compared with itself is equal even though NaN is unequal to NaN, while a second
// list with the same contents is not. So the two sides being one shared list decides equality
// before any item is looked at.
TEST(ValueEquals, SameSharedListIsEqualEvenWithNaN) {
    Value a = list({num(kNaN)});
    Value b = list({num(kNaN)});
    EXPECT_TRUE(value_equals(a, a));
    EXPECT_FALSE(value_equals(a, b));
}

// Lists and tables that hold themselves: kept alive by the test, their cycles cut at the end.
struct Cycles {
    // Every cyclic value made here, so that the destructor can reach it.
    std::vector<Value> made;
    Value list_holding_self(std::vector<Value> extra, int self_count) {
        Value v = list(std::move(extra));
        // Appends `v` into its own list `self_count` times, so the list holds itself that many
        // times after the extra items.
        for (int i = 0; i < self_count; ++i) write_list(v)->push_back(v);
        made.push_back(v);
        return v;
    }
    // Empties lists by their items and anything else by its table slots. Only lists and tables are
    // pushed into `made` in this file, so this removes every self-reference before the values go
    // away.
    ~Cycles() {
        for (Value& v : made) {
            if (v.kind() == ValueKind::List) write_list(v)->clear();
            else write_table(v)->slots().clear();
        }
    }
};

// `a` and `b` each hold only themselves and are expected equal. `a` against `a2` differs because
// the lengths differ (1 against 2). `one` and `one_again` are equal because integer 1 equals text
// "1".
TEST(ValueEquals, SelfContainingValuesCompareAndFinish) {
    Cycles c;
    Value a = c.list_holding_self({}, 1);
    Value b = c.list_holding_self({}, 1);
    Value a2 = c.list_holding_self({}, 2);
    Value b2 = c.list_holding_self({}, 2);
    Value one = c.list_holding_self({integer(1)}, 1);
    Value two = c.list_holding_self({integer(2)}, 1);
    Value one_again = c.list_holding_self({text("1")}, 1);
    // `a` is a one-item list holding itself, so unfolding `wrapped` gives the same endless nesting
    // of one-item lists as unfolding `b`.
    Value wrapped = list({a});  // [[[...]]] from outside, the same shape as a
    struct Row { Value x, y; bool eq; };
    const Row rows[] = {
        {a, b, true},
        {a2, b2, true},
        {a, a2, false},
        {one, two, false},
        {one, one_again, true},
        {wrapped, b, true},
        {a, list({}), false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(value_equals(rows[i].x, rows[i].y), rows[i].eq) << "row " << i;

    Value t = table({{"n", integer(1)}});
    Value u = table({{"n", integer(1)}});
    table_insert(*write_table(t), "self", t);
    table_insert(*write_table(u), "self", u);
    c.made.push_back(t);
    c.made.push_back(u);
    EXPECT_TRUE(value_equals(t, u));
    // After 2 is inserted under "n" in `u`, the tables are expected to differ even though each
    // still holds itself under "self".
    table_insert(*write_table(u), "n", integer(2));
    EXPECT_FALSE(value_equals(t, u));
}

TEST(ValueEquals, DeepAndWidelySharedValuesFinish) {
    // A million levels deep: compared without recursion.
    Value a = list({}), b = list({});
    // Each pass wraps the previous list in a new two-item list, so both chains are a million lists
    // deep.
    for (int i = 0; i < 1000000; ++i) {
        a = list({a, integer(i)});
        b = list({b, integer(i)});
    }
    EXPECT_TRUE(value_equals(a, b));
    Value c = list({text("x")});
    // `c` differs from `a` only at the innermost list ([“x”] against []), so the comparison must
    // reach the bottom to find the difference.
    for (int i = 0; i < 1000000; ++i) c = list({c, integer(i)});
    EXPECT_FALSE(value_equals(a, c));

    // Each level holds the level below twice: 2^60 paths, but few distinct pairs.
    Value x = list({integer(1)}), y = list({integer(1)});
    // Both items at each level are the same shared list, so there are only 61 distinct pairs of
    // lists to compare, while walking every path would take 2^60 steps.
    for (int i = 0; i < 60; ++i) {
        x = list({x, x});
        y = list({y, y});
    }
    EXPECT_TRUE(value_equals(x, y));
}

// `a` reaches `inner` two levels down. The comparison is expected to throw when it gets there,
// because `inner` is held for writing.
TEST(ValueEquals, ComparingAListBeingChangedFailsAndLeavesNoBorrowBehind) {
    Value inner = list({integer(1)});
    Value a = list({list({inner}), integer(2)});
    Value b = list({list({list({integer(1)})}), integer(2)});
    {
        // The write access lasts until the end of this block, so it covers the whole
        // `value_equals` call.
        auto w = write_list(inner);
        EXPECT_THROW(value_equals(a, b), InternalFailure);
    }
    // The outer lists were borrowed on the way down; each borrow has ended.
    write_list(a)->push_back(integer(3));
    write_list(b)->push_back(integer(3));
    EXPECT_TRUE(value_equals(a, b));
}

TEST(ValueOrder, ByKindPairs) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    struct Row { Value a, b; Ordering r; };
    // Integers compare exactly, even where max and max-1 would round to the same double. Texts
    // that both read as numbers compare numerically ("10" > "9"); otherwise they compare bytewise
    // ("10" < "9a"). Dates compare by instant, not by offset. Nothing, lists, tables, pages and
    // mismatched kinds are expected to be incomparable.
    const Row rows[] = {
        {Value::boolean(false), Value::boolean(true), Ordering::Less},
        {Value::boolean(true), Value::boolean(true), Ordering::Equal},
        {integer(max), integer(max - 1), Ordering::Greater},  // exact beyond the float's precision
        {integer(std::numeric_limits<int64_t>::min()), integer(max), Ordering::Less},
        {text("10"), text("9"), Ordering::Greater},
        {text("10"), text("9a"), Ordering::Less},
        {text("1.0"), text("1"), Ordering::Equal},
        {text("a"), text("ab"), Ordering::Less},
        {text("b"), text("a"), Ordering::Greater},
        {text("\u00E9"), text("z"), Ordering::Greater},  // bytes compare unsigned
        {text(""), text("a"), Ordering::Less},
        {date(5, 0), date(5, 300), Ordering::Equal},
        {date(-1), date(0), Ordering::Less},
        {integer(2), num(2.5), Ordering::Less},
        {num(3.0), integer(3), Ordering::Equal},
        {integer(12), text("12"), Ordering::Equal},
        {text("13"), integer(12), Ordering::Greater},
        {num(kNaN), integer(1), Ordering::Incomparable},
        {num(kNaN), num(kNaN), Ordering::Incomparable},
        {Value::nothing(), Value::nothing(), Ordering::Incomparable},
        {list({}), list({}), Ordering::Incomparable},
        {table({}), table({}), Ordering::Incomparable},
        {Value::boolean(true), integer(1), Ordering::Incomparable},
        {text("a"), integer(1), Ordering::Incomparable},
        {date(0), integer(0), Ordering::Incomparable},
        {page(), page(), Ordering::Incomparable},
    };
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(value_order(rows[i].a, rows[i].b), rows[i].r) << "row " << i;
}

// Renders each value in the given language; the mixed-kind sort order is judged by these texts.
std::vector<std::string> shown(const std::vector<Value>& items, Lang lang) {
    std::vector<std::string> out;
    for (const Value& v : items) out.push_back(value_to_text(v, lang));
    return out;
}

TEST(SortValues, NumbersByValueTextsByBytesMixedByDisplay) {
    struct Row { std::vector<Value> in; Lang lang; std::vector<std::string> out; };
    // Incomparable kinds fall back to their display texts, so the language matters. In English,
    // "nothing" comes before "{}" because 'n' (0x6E) is below '{' (0x7B). In Japanese, "{}" comes
    // first because "なし" starts with byte 0xE3.
    const Row rows[] = {
        {{integer(3), text("b"), integer(1), text("a")}, Lang::En, {"1", "3", "a", "b"}},
        {{text("10"), text("9"), num(9.5), integer(-1)}, Lang::En, {"-1", "9", "9.5", "10"}},
        {{list({integer(2)}), Value::nothing(), list({integer(1)}), table({})}, Lang::En,
         {"[1]", "[2]", "nothing", "{}"}},
        {{list({integer(2)}), Value::nothing(), list({integer(1)}), table({})}, Lang::Ja, {"[1]", "[2]", "{}", "なし"}},
        {{date(86400000), date(0, 0, true)}, Lang::En, {"1970-01-01", "1970-01-02 00:00:00"}},
        {{}, Lang::En, {}},
        {{text("only")}, Lang::En, {"only"}},
    };
    for (const Row& r : rows) {
        // The row is const and `sort_values` takes its vector by move, so a copy is sorted.
        std::vector<Value> in = r.in;
        EXPECT_EQ(shown(sort_values(std::move(in), r.lang), r.lang), r.out);
    }
}

TEST(SortValues, EqualItemsKeepTheirOrder) {
    // 1 and "1.0" compare equal, as do "2", 2.0 and 2. The expected output keeps each group in its
    // input order: 1, "1.0", "2", 2.0, 2.
    std::vector<Value> in = {text("2"), integer(1), num(2.0), text("1.0"), integer(2)};
    std::vector<Value> out = sort_values(in, Lang::En);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].kind(), ValueKind::Int);
    EXPECT_EQ(out[1].kind(), ValueKind::Text);
    EXPECT_EQ(out[1].text(), "1.0");
    EXPECT_EQ(out[2].kind(), ValueKind::Text);
    EXPECT_EQ(out[2].text(), "2");
    EXPECT_EQ(out[3].kind(), ValueKind::Float);
    EXPECT_EQ(out[4].kind(), ValueKind::Int);
}

TEST(SortValues, InconsistentComparisonsStillGiveAPermutation) {
    // Mixed kinds make the comes-before test intransitive (1 < "1a" by text, "1a" < "2" by bytes...);
    // the sort must stay in bounds, finish, and lose or repeat nothing.
    std::mt19937 rng(12345);
    std::vector<Value> in;
    for (int i = 0; i < 2000; ++i) {
        switch (rng() % 7) {
            case 0: in.push_back(integer(static_cast<int64_t>(rng() % 50))); break;
            case 1: in.push_back(num(kNaN)); break;
            case 2: in.push_back(text(std::to_string(rng() % 50) + "a")); break;
            case 3: in.push_back(text(std::to_string(rng() % 50))); break;
            case 4: in.push_back(list({integer(static_cast<int64_t>(rng() % 5))})); break;
            case 5: in.push_back(Value::boolean(rng() % 2)); break;
            default: in.push_back(date(static_cast<int64_t>(rng() % 3) * 86400000)); break;
        }
    }
    std::vector<Value> out = sort_values(in, Lang::En);
    ASSERT_EQ(out.size(), in.size());
    std::vector<std::string> a = shown(in, Lang::En), b = shown(out, Lang::En);
    // Sorting both lists of display texts makes order irrelevant, so equal vectors mean the output
    // holds exactly the input items, as displayed.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

// The sort as it is specified: a stable bottom-up merge sort by sort_compare, made of nothing but
// the general comparison (value_order at every comparison, display texts for incomparable pairs).
std::vector<Value> reference_sort(std::vector<Value> items, Lang lang) {
    // Each pass merges adjacent runs of length `width` into `buffer`. For n=5: width 1 merges
    // [0,1], [2,3] and leaves [4]; width 2 merges [0..3] with [4]. A right-hand item is taken only
    // when it comes strictly before the left-hand one, so equal items keep their order.
    SortCompare before = sort_compare(lang);
    const size_t n = items.size();
    std::vector<Value> buffer(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = before(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid) buffer[k++] = items[i++];
            while (j < hi) buffer[k++] = items[j++];
        }
        // Every index from 0 to n is written during a pass, so after the swap `items` holds the
        // whole merged pass and `buffer` can be overwritten freely.
        items.swap(buffer);
    }
    return items;
}

// The kind and exact contents, so that 2 and 2.0, or "2" and 2, never pass for each other.
std::vector<std::string> exactly(const std::vector<Value>& items) {
    std::vector<std::string> out;
    // The numeric kind is prefixed so that values with the same display text but different kinds
    // stay distinct.
    for (const Value& v : items) out.push_back(std::to_string(static_cast<int>(v.kind())) + ":" + value_to_text(v, Lang::En));
    return out;
}

// Values where the orderings meet their edge cases: integers at the ends of their range and around
// 2^53, where integers and floats compare as doubles; zeros, NaN and infinities; texts that read as
// numbers (and their forms) or not, with shared and unshared blocks; dates, yes/no, lists, nothing.
std::vector<Value> boundary_values() {
    const int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
    const int64_t big = int64_t{1} << 53;
    Value shared = text("shared");
    // `shared` appears twice as the same value and once as an equal text built separately.
    // "9007199254740993" is 2^53+1, which no double holds exactly.
    return {integer(min), integer(max), integer(-1), integer(0), integer(1), integer(big - 1), integer(big),
            integer(big + 1), num(0.0), num(-0.0), num(kNaN), num(std::numeric_limits<double>::infinity()),
            num(-std::numeric_limits<double>::infinity()), num(9007199254740992.0), num(9.5), num(-0.5),
            text("9007199254740993"), text("9007199254740992"), text("-1"), text("0"), text(" 7 "), text("1,000"),
            text("\uFF17"), text("7a"), text("a7"), text(""), text("b"), text("ab"), text("\u00E9"), shared, shared,
            text("shared"), text("1e3"), text("0.5"), text("+3"), Value::boolean(true), Value::boolean(false),
            date(0), date(86400000), Value::nothing(), list({integer(1)}), list({}), table({})};
}

// The full boundary set is checked once. Then 200 rounds draw up to 39 items with repetition and
// check them in both languages.
TEST(SortValues, EqualsTheSortMadeOfTheGeneralComparison) {
    std::vector<Value> values = boundary_values();
    EXPECT_EQ(exactly(sort_values(values, Lang::En)), exactly(reference_sort(values, Lang::En)));
    std::mt19937 rng(2024);
    for (int round = 0; round < 200; ++round) {
        std::vector<Value> in;
        size_t n = rng() % 40;
        for (size_t i = 0; i < n; ++i) in.push_back(values[rng() % values.size()]);
        for (Lang lang : {Lang::En, Lang::Ja}) {
            EXPECT_EQ(exactly(sort_values(in, lang)), exactly(reference_sort(in, lang))) << "round " << round;
        }
    }
}

TEST(SortInPlace, SortsIntegersAndPlainTextsAsTheGeneralSortDoes) {
    const int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
    Value shared = text("b");
    struct Row {
        const char* what;
        std::vector<Value> items;
        bool in_place;
    };
    // An in-place sort is expected only for all-integer lists or for texts that do not read as
    // numbers, not even after folding, as with full-width "９". Otherwise `sort_in_place` is
    // expected to return false and leave the items untouched.
    const Row rows[] = {
        {"integers", {integer(3), integer(min), integer(-1), integer(0), integer(max), integer(-1), integer(1)}, true},
        {"texts by their bytes", {text("b"), text("ab"), text("a"), text(""), text("\u00E9"), text("B"), shared, shared}, true},
        {"nothing to sort", {}, true},
        {"a text that reads as a number", {text("b"), text("10"), text("9")}, false},
        {"a text that reads as a number once folded", {text("b"), text("\uFF19")}, false},
        {"a number among integers", {integer(2), num(1.5)}, false},
        {"texts and integers", {text("a"), integer(1)}, false},
    };
    for (const Row& r : rows) {
        ListItems items(r.items.begin(), r.items.end());
        bool sorted = sort_in_place(items);
        EXPECT_EQ(sorted, r.in_place) << r.what;
        std::vector<Value> got(items.begin(), items.end());
        EXPECT_EQ(exactly(got), exactly(sorted ? reference_sort(r.items, Lang::En) : r.items)) << r.what;
    }
}

TEST(SortCompare, ComesBefore) {
    // Comes-before is strict: equal integers give false. Values of different kinds are ordered by
    // their display texts.
    SortCompare before = sort_compare(Lang::En);
    EXPECT_TRUE(before(integer(1), integer(2)));
    EXPECT_FALSE(before(integer(2), integer(2)));
    EXPECT_TRUE(before(integer(3), text("a")));   // "3" < "a"
    EXPECT_TRUE(before(list({}), Value::nothing()));  // "[]" < "nothing"
}

TEST(ValueIsTruthy, ByKind) {
    Value p = page();
    struct Row { Value v; bool truthy; };
    // Nothing, no, zero (including -0.0), and empty texts, lists and tables are expected to be
    // falsy. NaN, "0", " ", a list holding nothing, a page, a date and a loop are expected to be
    // truthy.
    const Row rows[] = {
        {Value::nothing(), false},
        {Value::boolean(false), false},
        {Value::boolean(true), true},
        {integer(0), false},
        {integer(-1), true},
        {num(0.0), false},
        {num(-0.0), false},
        {num(kNaN), true},
        {num(0.5), true},
        {text(""), false},
        {text("0"), true},
        {text(" "), true},
        {list({}), false},
        {list({Value::nothing()}), true},
        {table({}), false},
        {table({{"k", Value::nothing()}}), true},
        {p, true},
        {date(0), true},
        {loop_value({}), true},
    };
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(value_is_truthy(rows[i].v), rows[i].truthy) << "row " << i;
}

}  // namespace
}  // namespace vexlor
