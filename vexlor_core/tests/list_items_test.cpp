// The storage of list items (growth by realloc, changes in the middle, items that alias the array)
// and the hand-over of copies to the walks that read a list in place.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "runtime/loops.h"
#include "value/display.h"
#include "value/page.h"
#include "value/value.h"

namespace vexlor {
namespace {

ListItems numbers(int from, int to) {
    ListItems items;
    for (int i = from; i <= to; ++i) items.push_back(Value::integer(i));
    return items;
}

std::string shown(const ListItems& items) {
    std::string s;
    for (const Value& v : items) s += (s.empty() ? "" : " ") + value_to_text(v, Lang::En);
    return s;
}

TEST(ListItems, GrowsKeepingEveryItemAndItsReferences) {
    Value shared = text_value_from_str("shared");
    ListItems items;
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i) {
        if (i % 2) items.push_back(shared);
        else items.push_back(Value::integer(i));
        ASSERT_GE(items.capacity(), items.size());
    }
    ASSERT_EQ(items.size(), size_t{kCount});
    for (int i = 0; i < kCount; ++i) {
        if (i % 2) ASSERT_EQ(items[i].text(), "shared");
        else ASSERT_EQ(items[i].as_int(), i);
    }
    EXPECT_EQ(shared.block()->refs, size_t{1 + kCount / 2});
    items.clear();
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(shared.block()->refs, 1u);
}

TEST(ListItems, InsertsAndErasesInTheMiddle) {
    struct Row {
        const char* change;
        size_t at;
        const char* expected;
    };
    const Row rows[] = {
        {"insert", 0, "9 1 2 3 4"}, {"insert", 2, "1 2 9 3 4"}, {"insert", 4, "1 2 3 4 9"},
        {"erase", 0, "2 3 4"},      {"erase", 2, "1 2 4"},      {"erase", 3, "1 2 3"},
    };
    for (const Row& r : rows) {
        ListItems items = numbers(1, 4);  // full: the capacity is 4, so an insert must grow
        ASSERT_EQ(items.capacity(), 4u);
        if (std::string(r.change) == "insert") {
            Value* at = items.insert(items.begin() + r.at, Value::integer(9));
            EXPECT_EQ(at->as_int(), 9) << r.change << " " << r.at;
        } else {
            Value* after = items.erase(items.begin() + r.at);
            EXPECT_EQ(after, items.begin() + r.at);
        }
        EXPECT_EQ(shown(items), r.expected) << r.change << " " << r.at;
    }
}

TEST(ListItems, AQueueTakenFromTheFrontAgreesWithAPlainModel) {
    // Items added at the end and taken from the front, the back and anywhere, in every mix: the places
    // taken at the front are used again, and each item removed moves those on its nearer side only.
    std::mt19937 random(99);
    std::vector<int> model;
    ListItems items;
    Value shared = text_value_from_str("shared");
    int next = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = random() % 10;
        if (op < 4 || model.empty()) {
            items.push_back(next % 5 ? Value::integer(next) : shared);
            model.push_back(next++);
        } else {
            const size_t at = op < 7 ? 0 : op < 8 ? model.size() - 1 : random() % model.size();
            Value* after = items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(after, items.begin() + static_cast<std::ptrdiff_t>(at)) << "step " << step;
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_EQ(items.size(), model.size()) << "step " << step;
        if (step % 97 != 0) continue;
        for (size_t i = 0; i < model.size(); ++i) {
            if (model[i] % 5) ASSERT_EQ(items[i].as_int(), model[i]) << "step " << step;
            else ASSERT_EQ(items[i].block(), shared.block()) << "step " << step;
        }
    }
    size_t held = 0;
    for (int v : model) held += v % 5 == 0;
    EXPECT_EQ(shared.block()->refs, 1 + held);
    // Copies and moves take the items, wherever they start in their block.
    ListItems copy = items;
    ListItems moved = std::move(items);
    ASSERT_EQ(copy.size(), model.size());
    ASSERT_EQ(moved.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        if (model[i] % 5) {
            EXPECT_EQ(copy[i].as_int(), model[i]);
            EXPECT_EQ(moved[i].as_int(), model[i]);
        }
    }
}

TEST(ListItems, TakingEveryItemFromTheFrontMovesNone) {
    constexpr int kCount = 200000;
    ListItems items = numbers(1, kCount);
    const uint64_t before = entries_moved();
    for (int i = 1; i <= kCount; ++i) {
        ASSERT_EQ(items.front().as_int(), i);
        items.erase(items.begin());
        if (i % 3 == 0) items.push_back(Value::integer(-i));  // room taken back at the front
    }
    EXPECT_LE(entries_moved() - before, 4u * kCount);
}

TEST(ListItems, ErasingAndCopyingCountReferences) {
    Value t = text_value_from_str("t");
    ListItems items;
    items.push_back(t);
    items.push_back(t);
    ListItems copy = items;
    EXPECT_EQ(t.block()->refs, 5u);
    items.erase(items.begin());
    items.pop_back();
    EXPECT_EQ(t.block()->refs, 3u);
    copy = std::move(items);
    EXPECT_EQ(t.block()->refs, 1u);
    EXPECT_TRUE(copy.empty());
}

TEST(ListItems, AppendingOneOfItsOwnItemsWhileGrowing) {
    ListItems items;
    items.push_back(text_value_from_str("first"));
    for (int i = 0; i < 20; ++i) items.push_back(items[0]);  // grows at 4, 8 and 16 items
    for (int i = 0; i < 20; ++i) items.push_back(items.back());
    ASSERT_EQ(items.size(), 41u);
    for (const Value& v : items) ASSERT_EQ(v.text(), "first");
    EXPECT_EQ(items[0].block()->refs, 41u);
}

TEST(ListItems, AListAppendedToItselfHoldsItselfUntilRemoved) {
    Value list = list_value({Value::integer(1)});
    list_append(list, list);
    EXPECT_EQ(list.block()->refs, 2u);
    EXPECT_EQ((*read_list(list))[1].block(), list.block());
    {
        auto items = write_list(list);
        items->pop_back();
    }
    EXPECT_EQ(list.block()->refs, 1u);
}

Value walk_over(const Value& list) {
    BuiltinOutcome started = loop_start(list, Lang::En);
    EXPECT_TRUE(started.is_done());
    return started.value();
}

std::string rest_of(const Value& loop) {
    std::string s;
    while (std::optional<Value> v = loop_next(loop.loop())) s += (s.empty() ? "" : " ") + value_to_text(*v, Lang::En);
    return s;
}

TEST(ListWalk, ReadsInPlaceUntilTheListChanges) {
    Value list = list_value({Value::integer(1), Value::integer(2), Value::integer(3)});
    Value a = walk_over(list);
    Value b = walk_over(list);
    EXPECT_EQ(a.loop().list.block(), list.block());  // no copy yet
    EXPECT_EQ(loop_next(a.loop())->as_int(), 1);

    list_append(list, Value::integer(4));
    // Both walks were handed one copy of the three items, and let go of the list itself.
    EXPECT_NE(a.loop().list.block(), list.block());
    EXPECT_EQ(a.loop().list.block(), b.loop().list.block());
    EXPECT_EQ(a.loop().list.block()->refs, 2u);
    EXPECT_EQ(list.block()->refs, 1u);

    Value c = walk_over(list);
    {
        auto items = write_list(list);  // any write borrow hands over, whatever it changes
        items->erase(items->begin());
    }
    EXPECT_EQ(rest_of(a), "2 3");
    EXPECT_EQ(rest_of(b), "1 2 3");
    EXPECT_EQ(rest_of(c), "1 2 3 4");
    EXPECT_EQ(value_to_text(list, Lang::En), "[2, 3, 4]");
}

TEST(ListWalk, AUsedUpOrReleasedWalkLetsGoOfItsList) {
    Value list = list_value({Value::integer(1)});
    Value used_up = walk_over(list);
    Value dropped = walk_over(list);
    EXPECT_EQ(rest_of(used_up), "1");
    dropped = Value();
    EXPECT_EQ(list.block()->refs, 1u);
    EXPECT_EQ(static_cast<ListBlock*>(list.block())->walks, nullptr);
    list_append(list, Value::integer(2));  // nothing left to hand a copy to
    EXPECT_EQ(rest_of(used_up), "");
}

TEST(ListWalk, TheMachinesStepStoresEachItemAndKeepsTheLastAtTheEnd) {
    Value list = list_value({Value::integer(5), text_value_from_str("six")});
    Value walk = walk_over(list);
    Value item;
    std::string seen;
    while (loop_next_into(walk.loop(), item)) seen += value_to_text(item, Lang::En) + " ";
    EXPECT_EQ(seen, "5 six ");
    EXPECT_EQ(item.text(), "six");
    Value count = walk_over(Value::integer(2));
    seen.clear();
    while (loop_next_into(count.loop(), item)) seen += value_to_text(item, Lang::En) + " ";
    EXPECT_EQ(seen, "1 2 ");
}

TEST(ListWalk, ADeepNestOfListsAndTheirWalksIsFreed) {
    // Each level is a list that holds a walk over the level below: freeing the top releases every
    // level and takes every walk off its list, without recursion.
    Value v = list_value({});
    for (int i = 0; i < 300000; ++i) {
        Value walk = walk_over(v);
        v = list_value({std::move(walk), Value::integer(i)});
    }
    v = Value();
    EXPECT_EQ(v.kind(), ValueKind::Nothing);
}

}  // namespace
}  // namespace vexlor
