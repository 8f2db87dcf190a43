// Copies, moves and assignments of every kind over every other kind, with the reference counts
// they must leave behind.
#include "value/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "value/page.h"

namespace vexlor {
namespace {

// A named factory that makes a fresh value of one kind on each call, so every test works with its
// own blocks and reference counts.
struct Sample {
    const char* name;
    std::function<Value()> make;
};

// One sample for each kind, with two booleans and two dates (date only, and with time), so the
// pair test covers every kind over every other kind.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = {
        {"nothing", [] { return Value(); }},
        {"yes", [] { return Value::boolean(true); }},
        {"no", [] { return Value::boolean(false); }},
        {"integer", [] { return Value::integer(-9'000'000'000'000LL); }},
        {"number", [] { return Value::number(2.5); }},
        {"text", [] { return text_value_from_str("abc"); }},
        {"list", [] { return list_value({Value::integer(1), text_value_from_str("x")}); }},
        {"table", [] {
             Table t = table_new();
             table_insert(t, "k", Value::integer(3));
             return table_value(std::move(t));
         }},
        {"page", [] {
             // A page that has only an address, enough to give the Page kind a block.
             auto page = std::make_unique<Page>();
             page->address = "http://127.0.0.1/";
             return page_value(std::move(page));
         }},
        {"date", [] { return Value::date(DateValue{-86'400'000, -570, true}); }},
        {"date with time", [] { return Value::date(DateValue{1'700'000'000'123, 540, false}); }},
        {"loop", [] { return loop_value({Value::integer(7)}); }},
    };
    return all;
}

// Two values are the same when they have one kind and one payload (one block for shared kinds).
void expect_same(const Value& got, const Value& want, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(got.kind(), want.kind());
    // Shared kinds are equal when they hold the same block; plain kinds both have a null block, so
    // the switch below compares their payloads.
    ASSERT_EQ(got.block(), want.block());
    switch (want.kind()) {
        case ValueKind::Bool: EXPECT_EQ(got.as_bool(), want.as_bool()); break;
        case ValueKind::Int: EXPECT_EQ(got.as_int(), want.as_int()); break;
        case ValueKind::Float: EXPECT_EQ(got.as_float(), want.as_float()); break;
        case ValueKind::Date: {
            DateValue g = got.as_date(), w = want.as_date();
            EXPECT_EQ(g.epoch_ms, w.epoch_ms);
            EXPECT_EQ(g.offset_minutes, w.offset_minutes);
            EXPECT_EQ(g.date_only, w.date_only);
            break;
        }
        // Text, list, table, page and loop are already covered by the block check, and nothing has
        // no payload.
        default: break;
    }
}

// Plain kinds count as 0, so a sum like old_refs plus one when there is a block works for every
// kind.
size_t refs(const Value& v) { return v.block() ? v.block()->refs : 0; }

TEST(ValueLayout, SharedKindsAreExactlyTheBlockKinds) {
    const std::vector<std::pair<ValueKind, bool>> rows = {
        {ValueKind::Nothing, false}, {ValueKind::Bool, false}, {ValueKind::Int, false},
        {ValueKind::Float, false},   {ValueKind::Text, true},  {ValueKind::List, true},
        {ValueKind::Table, true},    {ValueKind::Page, true},  {ValueKind::Date, false},
        {ValueKind::Loop, true},
    };
    // The shared kinds are exactly text, list, table, page and loop; every sample is then checked
    // to have a block if and only if its kind is shared.
    for (const auto& [kind, shared] : rows) EXPECT_EQ(Value::is_shared_kind(kind), shared) << int(kind);
    for (const Sample& s : samples()) {
        Value v = s.make();
        EXPECT_EQ(v.is_shared(), Value::is_shared_kind(v.kind())) << s.name;
        EXPECT_EQ(v.is_shared(), v.block() != nullptr) << s.name;
    }
}

// The rows include the extremes of flag, offset sign and time. Each date passes through a copy
// constructor, a copy assignment over an integer, a move constructor and a move assignment over a
// text.
TEST(ValueLayout, DatesKeepTheirFlagAndOffsetThroughCopiesAndMoves) {
    const std::vector<DateValue> rows = {
        {0, 0, false}, {-1, -720, true}, {253'402'300'799'999, 840, false}, {-62'135'596'800'000, -1, true},
    };
    for (const DateValue& d : rows) {
        Value v = Value::date(d);
        Value copy(v);
        Value assigned = Value::integer(1);
        assigned = copy;
        Value moved(std::move(copy));
        Value over_text = text_value_from_str("t");
        over_text = std::move(moved);
        for (const Value* w : {&v, &assigned, &over_text}) {
            DateValue got = w->as_date();
            EXPECT_EQ(got.epoch_ms, d.epoch_ms);
            EXPECT_EQ(got.offset_minutes, d.offset_minutes);
            EXPECT_EQ(got.date_only, d.date_only);
        }
        // A moved-from value is left as nothing.
        EXPECT_EQ(moved.kind(), ValueKind::Nothing);
        // A date that is copied over a value of another kind leaves no trace of it, and back.
        Value back = Value::boolean(true);
        back = v;
        back = Value::integer(5);
        EXPECT_EQ(back.as_int(), 5);
        // memcmp compares every byte of the two Values. It shows that an integer written over a
        // date, or over a boolean-then-date, leaves no trace of the earlier flag or offset.
        Value again = Value::date(DateValue{d.epoch_ms, 0, false});
        again = Value::integer(d.epoch_ms);
        back = Value::integer(d.epoch_ms);
        EXPECT_EQ(std::memcmp(&back, &again, sizeof(Value)), 0);
    }
}

// Counts are read before any copy, so each block can be checked to return to its starting count
// once each scope ends.
TEST(ValueLayout, CopyMoveAndAssignEveryKindOverEveryOther) {
    for (const Sample& from : samples()) {
        for (const Sample& over : samples()) {
            const std::string where = std::string(from.name) + " over " + over.name;
            Value src = from.make();
            Value old = over.make();
            const size_t src_refs = refs(src);
            const size_t old_refs = refs(old);

            // Copy assignment: the source gains a reference, the old value loses one.
            {
                Value dst = old;
                // Copying old into dst adds one reference to old's block, if it has one.
                ASSERT_EQ(refs(old), old_refs + (old.block() ? 1 : 0));
                dst = src;
                expect_same(dst, src, where + ", copied");
                // Assigning src over dst drops the reference dst held on old's block.
                EXPECT_EQ(refs(old), old_refs) << where;
                if (src.block()) {
                    EXPECT_EQ(refs(src), src_refs + 1) << where;
                }
            }
            // dst was destroyed at the end of the scope, which gives back its reference to src.
            EXPECT_EQ(refs(src), src_refs) << where;

            // Move assignment: the reference passes over, the source becomes nothing.
            {
                Value dst = old;
                // The copy gives moving a reference, and the move hands that same reference to
                // dst, so src counts one more while dst lives.
                Value moving = src;
                dst = std::move(moving);
                expect_same(dst, src, where + ", moved");
                EXPECT_EQ(moving.kind(), ValueKind::Nothing) << where;
                EXPECT_EQ(moving.block(), nullptr) << where;
                EXPECT_EQ(refs(old), old_refs) << where;
                if (src.block()) {
                    EXPECT_EQ(refs(src), src_refs + 1) << where;
                }
            }
            EXPECT_EQ(refs(src), src_refs) << where;

            // The machine's writers release the old block and leave the number.
            {
                Value dst = old;
                // set_integer and set_boolean overwrite in place; they must release whatever block
                // dst held.
                dst.set_integer(-42);
                EXPECT_EQ(dst.as_int(), -42) << where;
                EXPECT_EQ(refs(old), old_refs) << where;
                dst = old;
                dst.set_boolean(true);
                EXPECT_TRUE(dst.as_bool()) << where;
                // The bytes must match a fresh boolean, so nothing of the old payload is left
                // behind.
                EXPECT_EQ(std::memcmp(&dst, &(const Value&)Value::boolean(true), sizeof(Value)), 0) << where;
                EXPECT_EQ(refs(old), old_refs) << where;
            }
        }
    }
}

// alias is v itself: copying or moving a value onto itself must keep the count unchanged, so the
// count must not be released before it is taken.
TEST(ValueLayout, AssigningAValueOverItselfOrItsOwnBlockKeepsTheCount) {
    for (const Sample& s : samples()) {
        Value v = s.make();
        const size_t before = refs(v);
        Value& alias = v;
        v = alias;
        expect_same(v, alias, std::string(s.name) + " over itself");
        EXPECT_EQ(refs(v), before) << s.name;
        v = std::move(alias);
        EXPECT_EQ(refs(v), before) << s.name;
        Value same = v;  // the same block in another value
        v = same;
        // same still holds its own reference, so v's block counts one more.
        EXPECT_EQ(refs(v), before + (v.block() ? 1 : 0)) << s.name;
        v = std::move(same);
        // Moving from same hands its reference over and frees v's old one, which is the same
        // block, so the count returns to before.
        EXPECT_EQ(refs(v), before) << s.name;
        expect_same(v, v, s.name);
    }
}

TEST(ValueLayout, ReleasingTheLastReferenceThroughAWriterFreesTheBlockItHeld) {
    // The list holds the only other reference to the text: writing a number over the list frees
    // the list, and the text loses that reference.
    Value item = text_value_from_str("kept");
    Value list = list_value({item, item});
    // The count is 3: item itself plus the list's two entries.
    ASSERT_EQ(refs(item), 3u);
    // The list holds the only reference to its own block, so the write frees the list and both of
    // its entries release item.
    list.set_integer(1);
    EXPECT_EQ(refs(item), 1u);
    // A loop holds item once, and writing a boolean over it releases that reference the same way.
    Value walk = loop_value({item});
    ASSERT_EQ(refs(item), 2u);
    walk.set_boolean(false);
    EXPECT_EQ(refs(item), 1u);
}

}  // namespace
}  // namespace vexlor
