// The index behind tables: growth, keys that are nearly alike, hash codes that collide on purpose,
// and the order of keys through removal and reinsertion.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "os/console.h"
#include "runtime/builtins_dispatch.h"
#include "value/display.h"
#include "value/table_index.h"
#include "value/value.h"
#include "vm/vm.h"

namespace vexlor {
namespace {

using namespace std::string_literals;

// Every key found at its own position, and a key that was never put in found nowhere.
void expect_all_found(const Table& t, const std::string& absent) {
    ASSERT_EQ(t.keys().size(), t.values().size());
    for (size_t i = 0; i < t.keys().size(); ++i) {
        const Value* v = table_get(t, t.keys()[i]);
        ASSERT_NE(v, nullptr) << "key #" << i;
        EXPECT_EQ(v, &t.values()[i]) << "key #" << i;
    }
    EXPECT_EQ(table_get(t, absent), nullptr);
}

std::vector<std::string> numbered(const std::string& prefix, int n, const std::string& suffix = "") {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back(prefix + std::to_string(i) + suffix);
    return keys;
}

struct KeySetCase {
    const char* name;
    std::vector<std::string> keys;  // all distinct
    std::string absent;
};

std::vector<KeySetCase> key_set_cases() {
    std::vector<KeySetCase> cases = {
        {"growth past many sizes", numbered("k", 700), "k700"},
        {"one byte apart, short", {"ab", "ac", "bb", "a", "b", "abc", "abd", "aB"}, "ad"},
        {"one byte apart in the last of 8", numbered("1234567", 10), "1234567a"},
        {"one byte apart after a whole word", numbered("abcdefgh", 40), "abcdefgh40"},
        {"one byte apart in a long key", numbered(std::string(40, 'x'), 30, std::string(20, 'y')),
         std::string(40, 'x').append("30").append(20, 'y')},
        {"the empty key among others", {"", " ", "  ", "a", "\t", "\n", "0", "00", "000", "0000"}, "00000"},
        {"keys with NUL bytes", {"a"s, "a\0"s, "a\0b"s, "a\0c"s, "\0"s, "\0\0"s, "b\0a"s, "a\0\0"s, "ab"s}, "\0a"s},
        {"keys beyond ASCII",
         {"日本", "日本語", "にほん", "ニホン", "ß", "ss", "SS", "é", "e\u0301", "😀", "\xff", "\xfe\xff"},
         "日"},
        {"each a prefix of the next", numbered("", 0), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (int n = 1; n <= 33; ++n) cases.back().keys.push_back(std::string(static_cast<size_t>(n), 'a'));
    return cases;
}

TEST(TableIndex, KeysAreFoundAfterEveryInsertAndKeepTheirOrderWhenReplaced) {
    for (const KeySetCase& c : key_set_cases()) {
        SCOPED_TRACE(c.name);
        Table t = table_new();
        for (size_t i = 0; i < c.keys.size(); ++i) {
            table_insert(t, c.keys[i], Value::integer(static_cast<int64_t>(i)));
            ASSERT_EQ(t.keys().size(), i + 1);
            ASSERT_NO_FATAL_FAILURE(expect_all_found(t, c.absent));
        }
        EXPECT_EQ(t.keys(), c.keys);
        // Storing under every key again, last first, changes the values only.
        for (size_t i = c.keys.size(); i-- > 0;) table_insert(t, c.keys[i], Value::integer(-static_cast<int64_t>(i)));
        EXPECT_EQ(t.keys(), c.keys);
        for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(table_get(t, c.keys[i])->as_int(), -static_cast<int64_t>(i));
        // Copies and moves take their index with them; a moved-from table is an empty one.
        Table copy = t;
        ASSERT_NO_FATAL_FAILURE(expect_all_found(copy, c.absent));
        Table moved = std::move(t);
        ASSERT_NO_FATAL_FAILURE(expect_all_found(moved, c.absent));
        ASSERT_NO_FATAL_FAILURE(expect_all_found(t, c.keys.front()));  // NOLINT(bugprone-use-after-move)
        table_insert(t, "fresh", Value::integer(1));
        EXPECT_EQ(t.keys(), std::vector<std::string>{"fresh"});
    }
}

// The index on its own, fed hash codes chosen to collide, over a key list of its own.
struct CollisionCase {
    const char* name;
    std::function<uint32_t(size_t)> code;  // the code of key #i
};

TEST(TableIndex, CollidingCodesAreTellApartByTheirKeys) {
    const CollisionCase cases[] = {
        {"every code equal", [](size_t) { return uint32_t{7}; }},
        {"every code on the last slot, wrapping", [](size_t) { return UINT32_MAX; }},
        {"codes equal in their low bits only", [](size_t i) { return static_cast<uint32_t>(i << 20) | 5u; }},
        {"two codes in turn", [](size_t i) { return i % 2 ? 0u : 1u; }},
        {"distinct codes", [](size_t i) { return static_cast<uint32_t>(i * 2654435761u); }},
    };
    for (const CollisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> keys;
        TableIndex index;
        auto find = [&](uint32_t code, const std::string& key) {
            return index.probe(code, [&](size_t p) { return keys[p] == key; });
        };
        for (size_t n = 0; n < 300; ++n) {
            std::string key = "key" + std::to_string(n);
            TableIndex::Probe p = find(c.code(n), key);
            ASSERT_EQ(p.position, TableIndex::npos);
            if (index.full()) {
                index.grow();
                index.add(c.code(n), n);
            } else {
                index.put(p.slot, c.code(n), n);
            }
            keys.push_back(key);
            ASSERT_EQ(index.size(), n + 1);
            for (size_t i = 0; i <= n; ++i) ASSERT_EQ(find(c.code(i), keys[i]).position, i) << "after " << n;
            // A missing key with a colliding code, and one with the code of another key.
            EXPECT_EQ(find(c.code(n), "missing").position, TableIndex::npos);
            EXPECT_EQ(find(c.code(0), keys[n] + "x").position, TableIndex::npos);
        }
    }
}

TEST(TableIndex, FixedSeedsGiveFixedCodesAndSeedsDiffer) {
    SeededTextHash a(1, 2), b(1, 2), c(2, 1);
    EXPECT_EQ(a("key"), b("key"));
    EXPECT_NE(a("key"), c("key"));  // a different seed, a different code (true for these seeds)
    // Fresh seeds differ from table to table.
    SeededTextHash f1, f2;
    EXPECT_FALSE(f1.k0 == f2.k0 && f1.k1 == f2.k1);
}

// Removal rebuilds the table: what stays keeps its order, what comes back goes to the end.
TEST(TableIndex, RemovalThenReinsertionKeepsTheOrder) {
    for (int size : {3, 8, 9, 40}) {
        SCOPED_TRACE(size);
        std::ostringstream out;
        std::istringstream in;
        ConsoleHost host(out, in);
        RunContext cx{std::nullopt, host, make_stop_flag(), Lang::En};
        Table t = table_new();
        std::vector<std::string> expected = numbered("k", size);
        for (const std::string& k : expected) table_insert(t, k, text_value_from_str(k));
        Value table = table_value(std::move(t));
        for (int victim : {1, 0, size - 1}) {
            std::string key = "k" + std::to_string(victim);
            const Value args[] = {text_value_from_str(key), table};
            BuiltinOutcome removed = call_builtin(cx, Builtin::Remove, args);
            ASSERT_TRUE(removed.is_done());
            EXPECT_EQ(value_to_text(removed.value(), Lang::En), key);
            std::erase(expected, key);
            {
                auto r = read_table(table);
                EXPECT_EQ(r->keys(), expected);
                ASSERT_NO_FATAL_FAILURE(expect_all_found(*r, key));
            }
            table_insert(*write_table(table), key, Value::integer(victim));
            expected.push_back(key);
            auto r = read_table(table);
            EXPECT_EQ(r->keys(), expected);
            ASSERT_NO_FATAL_FAILURE(expect_all_found(*r, "k" + std::to_string(size)));
            EXPECT_EQ(table_get(*r, key)->as_int(), victim);
        }
    }
}

}  // namespace
}  // namespace vexlor
