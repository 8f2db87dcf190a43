/*
 * Checks the value model: tables, sharing, borrows and freeing. Tables keep keys in order of first
 * insertion and replace the value when a key repeats. Lists and tables are shared by reference, so
 * a change through one Value shows through every copy. The read and write functions return borrow
 * guards, and these throw InternalFailure when a read and a write overlap. Freeing very deep or
 * shared structures must finish, and a part lives until its last holder is gone.
 */
#include "value/value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "value/display.h"
#include "value/page.h"

namespace vexlor {
namespace {

Value text(std::string_view s) { return text_value_from_str(s); }

// Returns the keys as a copy, in table order.
std::vector<std::string> keys_of(const Table& t) { return t.keys(); }

// Inserting "a" again changes only its value, and "a" keeps its first place. Lookups need an exact
// match: a different case, the empty key and a trailing space all miss.
TEST(Table, InsertKeepsFirstPositionAndReplacesValue) {
    Table t = table_new();
    table_insert(t, "a", Value::integer(1));
    table_insert(t, "b", Value::integer(2));
    table_insert(t, "a", Value::integer(3));
    EXPECT_EQ(keys_of(t), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(t.values().size(), 2u);
    EXPECT_EQ(t.values()[0].as_int(), 3);
    EXPECT_EQ(t.values()[1].as_int(), 2);

    struct Row { const char* key; std::optional<int64_t> found; };
    const Row rows[] = {{"a", 3}, {"b", 2}, {"A", std::nullopt}, {"", std::nullopt}, {"a ", std::nullopt}};
    for (const Row& r : rows) {
        const Value* v = table_get(t, r.key);
        if (r.found) {
            ASSERT_NE(v, nullptr) << r.key;
            EXPECT_EQ(v->as_int(), *r.found) << r.key;
        } else {
            EXPECT_EQ(v, nullptr) << r.key;
        }
    }
}

// Keys go in from 999 down to 0, so table order is insertion order, not sorted order. Every
// seventh key is inserted again with its value negated and keeps its place. table_get must return
// the address of the same slot that values() shows.
TEST(Table, ManyKeysKeepInsertionOrder) {
    Table t = table_new();
    for (int i = 999; i >= 0; --i) table_insert(t, std::to_string(i), Value::integer(i));
    for (int i = 0; i < 1000; i += 7) table_insert(t, std::to_string(i), Value::integer(-i));
    ASSERT_EQ(t.keys().size(), 1000u);
    for (size_t k = 0; k < t.keys().size(); ++k) {
        int i = 999 - static_cast<int>(k);
        EXPECT_EQ(t.keys()[k], std::to_string(i));
        EXPECT_EQ(t.values()[k].as_int(), i % 7 == 0 ? -i : i);
        EXPECT_EQ(table_get(t, t.keys()[k]), &t.values()[k]);
    }
}

// clone_value shares the block (count 2), so a push through b shows in a. drop_value turns b into
// nothing and gives back its reference.
TEST(Sharing, ListsAreChangedThroughEveryReference) {
    Value a = list_value({Value::integer(1)});
    Value b = clone_value(a);
    EXPECT_EQ(a.block(), b.block());
    EXPECT_EQ(a.block()->refs, 2u);
    write_list(b)->push_back(text("x"));
    EXPECT_EQ(value_to_text(a, Lang::En), "[1, x]");
    drop_value(b);
    EXPECT_EQ(b.kind(), ValueKind::Nothing);
    EXPECT_EQ(a.block()->refs, 1u);

    Value t = table_value(table_new());
    // A plain copy shares the table too, so an insert through u shows in t.
    Value u = t;
    table_insert(*write_table(u), "k", Value::boolean(false));
    EXPECT_EQ(value_to_text(t, Lang::Ja), "{k: いいえ}");
}

// A copied date carries all three fields and has no block; negative zero is still a Float.
TEST(Sharing, PlainKindsCarryTheirPayload) {
    Value d = Value::date(DateValue{-5, -90, true});
    Value e = d;
    EXPECT_EQ(e.as_date().epoch_ms, -5);
    EXPECT_EQ(e.as_date().offset_minutes, -90);
    EXPECT_TRUE(e.as_date().date_only);
    EXPECT_EQ(e.block(), nullptr);
    EXPECT_EQ(Value::number(-0.0).kind(), ValueKind::Float);
    EXPECT_EQ(text_value_from_string(std::string("abc")).text(), "abc");
}

// Each accessor throws when the value has another kind, including as_bool on nothing.
TEST(Sharing, WrongKindAccessIsAnInternalFailure) {
    EXPECT_THROW(Value::integer(1).text(), InternalFailure);
    EXPECT_THROW(text("1").as_int(), InternalFailure);
    EXPECT_THROW(read_list(text("1")), InternalFailure);
    EXPECT_THROW(write_table(list_value({})), InternalFailure);
    EXPECT_THROW(Value::nothing().as_bool(), InternalFailure);
}

TEST(Borrow, ChangingWhileReadingAndReadingWhileChangingFail) {
    Value a = list_value({Value::integer(1)});
    {
        // Several read guards may exist at once, but a write while any of them lives fails and
        // names the conflict.
        auto r1 = read_list(a);
        auto r2 = read_list(a);  // readers share
        try {
            write_list(a);
            FAIL() << "no failure";
        } catch (const InternalFailure& e) {
            EXPECT_NE(std::string(e.what()).find("list was changed while it was being read"), std::string::npos);
        }
    }
    {
        auto w = write_list(a);
        // While a write guard lives, both a read and a second write fail.
        EXPECT_THROW(read_list(a), InternalFailure);
        EXPECT_THROW(write_list(a), InternalFailure);
    }
    Value t = table_value(table_new());
    {
        auto w = write_table(t);
        try {
            read_table(t);
            FAIL() << "no failure";
        } catch (const InternalFailure& e) {
            EXPECT_NE(std::string(e.what()).find("table was read while it was being changed"), std::string::npos);
        }
    }
    // Every borrow ended: both kinds work again.
    write_list(a)->push_back(Value::integer(2));
    EXPECT_EQ(read_list(a)->size(), 2u);
    EXPECT_TRUE(read_table(t)->keys().empty());
}

// The read guard holds its own reference, so the list outlives the last variable that held it.
TEST(Borrow, ABorrowKeepsTheListAlive) {
    Value a = list_value({text("kept")});
    auto r = read_list(a);
    a = Value();  // the last variable lets go; the borrow still holds the block
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].text(), "kept");
}

TEST(Release, AMillionLevelsDeepListIsFreedWithoutRecursion) {
    Value v = list_value({});
    // Each level moves the previous one in, so every inner list has a single reference and the
    // final release frees the whole chain.
    for (int i = 0; i < 1000000; ++i) v = list_value({std::move(v), Value::integer(i)});
    v = Value();
    EXPECT_EQ(v.kind(), ValueKind::Nothing);
}

TEST(Release, DeepMixOfTablesListsAndLoopsIsFreed) {
    Value v = text("bottom");
    for (int i = 0; i < 300000; ++i) {
        switch (i % 3) {
            case 0: v = list_value({v}); break;
            case 1: {
                Table t = table_new();
                table_insert(t, "k", std::move(v));
                v = table_value(std::move(t));
                break;
            }
            default: v = loop_value({std::move(v)}); break;
        }
    }
    // keep holds a second reference to the top block, so releasing v only lowers the count to 1.
    Value keep = v;  // a second reference: the first release frees nothing
    v = Value();
    EXPECT_EQ(keep.block()->refs, 1u);
    keep = Value();
}

// The inner list stays alive through p2 after both the variable shared and the parent p1 let go.
TEST(Release, ListsSharedByTwoParentsLiveUntilBothAreGone) {
    Value shared = list_value({text("s")});
    Value p1 = list_value({shared});
    Value p2 = list_value({shared});
    shared = Value();
    p1 = Value();
    ASSERT_EQ(read_list(p2)->size(), 1u);
    EXPECT_EQ(value_to_text(p2, Lang::En), "[[s]]");
}

TEST(Release, PagesReleaseTheirParts) {
    auto page = std::make_unique<Page>();
    page->address = "http://127.0.0.1/";
    page->content_type = "application/json";
    page->json = JsonValue::array({JsonValue::string("x")});
    page->tokens = std::vector<HtmlToken>{HtmlText{"t"}};
    Value v = page_value(std::move(page));
    Value w = list_value({v, v});
    // The count is 3: v plus the two list entries; dropping w gives both entries back.
    EXPECT_EQ(v.block()->refs, 3u);
    w = Value();
    EXPECT_EQ(v.block()->refs, 1u);
    EXPECT_EQ(v.page().address, "http://127.0.0.1/");
}

}  // namespace
}  // namespace vexlor
