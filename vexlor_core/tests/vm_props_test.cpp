#include "runtime/props.h"

#include <gtest/gtest.h>

#include <memory>

#include "value/page.h"
#include "vm_test_support.h"

namespace vexlor {
namespace {

using namespace test;

// 2024-03-05 14:07:09 at UTC+9 (a Tuesday).
Value tuesday(bool date_only = false) { return Value::date(DateValue{1709615229000, 540, date_only}); }

TEST(GetProperty, NamesByKindOfValue) {
    Value person = table({{"名前", text("太郎")}, {"年", integer(12)}});
    struct Row {
        Value object;
        std::string name;
        Lang lang;
        std::string expected;
    };
    const Row rows[] = {
        {person, "名前", Lang::Ja, "text 太郎"},
        // A key hides the date part of the same name.
        {person, "年", Lang::Ja, "int 12"},
        {person, "年齢", Lang::Ja, "E0310 [表, 年齢] hint: あるのは：名前・年"},
        {person, "age", Lang::En, "E0310 [a table, age] hint: It has: 名前, 年"},
        {table({}), "x", Lang::Ja, "E0310 [表, x] hint: この表は空っぽです。"},
        {table({}), "x", Lang::En, "E0310 [a table, x] hint: This table is empty."},
        {tuesday(), "年", Lang::Ja, "int 2024"},
        {tuesday(), "month", Lang::En, "int 3"},
        {tuesday(), "日", Lang::Ja, "int 5"},
        {tuesday(), "hour", Lang::En, "int 14"},
        {tuesday(true), "時", Lang::Ja, "int 14"},
        {tuesday(), "分", Lang::Ja, "int 7"},
        {tuesday(), "second", Lang::En, "int 9"},
        {tuesday(), "曜日", Lang::Ja, "text 火曜日"},
        {tuesday(), "weekday", Lang::En, "text Tuesday"},
        {tuesday(), "週", Lang::Ja, "E0310 [日時, 週] hint: 使えるのは：年・月・日・時・分・秒・曜日"},
        {tuesday(), "week", Lang::En,
         "E0310 [a date, week] hint: You can use: year, month, day, hour, minute, second, weekday"},
        {integer(5), "年", Lang::Ja, "E0310 [5, 年] hint: 名前を確かめてください。"},
        {text("abc"), "colour", Lang::En, "E0310 [\"abc\", colour] hint: Check the name."},
        {page_value(std::make_unique<Page>()), "色", Lang::Ja, "E0318 [色]"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(shown(get_property(r.object, r.name, r.lang)), r.expected) << r.name;
    }
}

TEST(GetProperty, AStoredTableIsSharedNotCopied) {
    Value inner = list({integer(1)});
    Value outer = table({{"xs", inner}});
    BuiltinOutcome got = get_property(outer, "xs", Lang::Ja);
    ASSERT_TRUE(got.is_done());
    EXPECT_EQ(got.value().block(), inner.block());
}

}  // namespace
}  // namespace vexlor
