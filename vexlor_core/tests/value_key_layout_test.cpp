// Tables made alike share their keys: which tables share a layout, and that sharing never shows in
// what a table holds (held against a plain model of ordered keys through random changes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/csv.h"
#include "runtime/data.h"
#include "sanitizers.h"
#include "value/key_layout.h"
#include "value/value.h"

namespace vexlor {
namespace {

std::string key_name(size_t i) { return "k" + std::to_string(i); }

Table table_of(size_t n, size_t first = 0) {
    Table t = table_new();
    for (size_t i = 0; i < n; ++i) table_insert(t, key_name(first + i), Value::integer(static_cast<int64_t>(i)));
    return t;
}

// Sizes on each side of where lookups start using the index and where layouts stop being shared.
const size_t kEdgeSizes[] = {1, 2, kTableScanKeys, kTableScanKeys + 1, kSharedLayoutKeys - 1, kSharedLayoutKeys,
                             kSharedLayoutKeys + 1, 3 * kSharedLayoutKeys};

TEST(KeyLayout, TablesMadeAlikeShareTheirKeysUpToTheSharedSize) {
    for (size_t n : kEdgeSizes) {
        SCOPED_TRACE(n);
        Table a = table_of(n);
        Table b = table_of(n);
        Table shifted = table_of(n, 1);
        EXPECT_EQ(a.layout.get() == b.layout.get(), n <= kSharedLayoutKeys);
        EXPECT_NE(a.layout.get(), shifted.layout.get());
        EXPECT_EQ(a.keys(), b.keys());
    }
}

TEST(KeyLayout, TheSameKeysInAnotherOrderAreAnotherLayout) {
    Table ab = table_new(), ba = table_new();
    table_insert(ab, "a", Value::integer(1));
    table_insert(ab, "b", Value::integer(2));
    table_insert(ba, "b", Value::integer(2));
    table_insert(ba, "a", Value::integer(1));
    EXPECT_NE(ab.layout.get(), ba.layout.get());
    EXPECT_EQ(ab.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ba.keys(), (std::vector<std::string>{"b", "a"}));
}

TEST(KeyLayout, AddingAKeyToASharedLayoutLeavesTheOtherTablesAsTheyWere) {
    for (size_t n : kEdgeSizes) {
        SCOPED_TRACE(n);
        Table a = table_of(n);
        Table b = a;  // a copy shares the layout at any size
        ASSERT_EQ(a.layout.get(), b.layout.get());
        table_insert(a, "extra", Value::integer(-1));
        table_insert(b, "k0", Value::integer(-2));  // an existing key changes the value only
        EXPECT_EQ(a.keys().size(), n + 1);
        EXPECT_EQ(a.keys().back(), "extra");
        EXPECT_EQ(b.keys().size(), n);
        EXPECT_EQ(table_get(b, "extra"), nullptr);
        EXPECT_EQ(table_get(a, "k0")->as_int(), 0);
        EXPECT_EQ(table_get(b, "k0")->as_int(), -2);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(table_get(a, key_name(i)), &a.values()[i]);
    }
}

TEST(KeyLayout, LayoutsGoWithTheirLastTable) {
    const size_t before = entered_layouts();
    {
        std::vector<Table> tables;
        for (size_t n : kEdgeSizes) tables.push_back(table_of(n));
        for (size_t n : kEdgeSizes) tables.push_back(table_of(n, 7));
        EXPECT_GT(entered_layouts(), before);
    }
    EXPECT_EQ(entered_layouts(), before);
}

TEST(KeyLayout, RowsReadFromCsvAndJsonHoldTheirKeysOnce) {
    std::string csv = "name,age,town\n";
    std::string json = "[";
    for (int i = 0; i < 200; ++i) {
        csv += "n" + std::to_string(i) + "," + std::to_string(i) + ",t\n";
        json += std::string(i ? "," : "") + "{\"name\": \"n\", \"age\": " + std::to_string(i) + "}";
    }
    json += "]";
    Result<Value, BuiltinError> from_json = json_read_value(json, "rows.json");
    ASSERT_TRUE(from_json.ok());
    for (const Value& rows : {csv_read(csv), from_json.value()}) {
        auto items = read_list(rows);
        ASSERT_EQ(items->size(), 200u);
        const KeyLayout* first = read_table((*items)[0])->layout.get();
        for (const Value& row : *items) EXPECT_EQ(read_table(row)->layout.get(), first);
        EXPECT_EQ(first->holders(), 200u);
    }
}

// A table as a plain list of (key, value) in order of first insertion.
using Model = std::vector<std::pair<std::string, int64_t>>;

void model_insert(Model& m, const std::string& key, int64_t v) {
    auto it = std::find_if(m.begin(), m.end(), [&](const auto& e) { return e.first == key; });
    if (it != m.end()) it->second = v;
    else m.emplace_back(key, v);
}

TEST(KeyLayout, RandomChangesToManyTablesAgreeWithAPlainModel) {
    // Few tables and keys beyond the shared size, so that tables keep meeting the same layouts.
    constexpr size_t kTables = 6;
    constexpr size_t kKeys = kSharedLayoutKeys + 16;
    std::mt19937 random(12345);
    std::vector<Table> tables(kTables);
    std::vector<Model> models(kTables);
    for (int step = 0; step < 6000; ++step) {
        const size_t t = random() % kTables;
        const unsigned op = random() % 100;
        if (op < 2) {  // start again empty
            tables[t] = table_new();
            models[t].clear();
        } else if (op < 5) {  // a copy of another table
            const size_t from = random() % kTables;
            tables[t] = tables[from];
            models[t] = models[from];
        } else {  // keys mostly in order, so that tables are made alike
            const size_t k = op < 80 ? models[t].size() % kKeys : random() % kKeys;
            const int64_t v = step;
            table_insert(tables[t], key_name(k), Value::integer(v));
            model_insert(models[t], key_name(k), v);
        }
        const Table& table = tables[t];
        const Model& model = models[t];
        ASSERT_EQ(table.keys().size(), model.size()) << "step " << step;
        ASSERT_EQ(table.values().size(), model.size()) << "step " << step;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(table.keys()[i], model[i].first) << "step " << step;
            ASSERT_EQ(table.values()[i].as_int(), model[i].second) << "step " << step;
        }
        for (size_t k = 0; k < kKeys; k += 5) {
            const Value* v = table_get(table, key_name(k));
            auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key_name(k); });
            ASSERT_EQ(v != nullptr, it != model.end()) << "step " << step << " key " << k;
            if (v) {
                ASSERT_EQ(v->as_int(), it->second);
            }
        }
    }
}

// The sanitizers run these many times slower: fewer steps and keys there still show every fault.
#if defined(VEXLOR_ADDRESS_SANITIZER) || defined(VEXLOR_THREAD_SANITIZER)
constexpr int kRemovalSteps = 2000;
constexpr size_t kRemovedKeys = 20'000;
#else
constexpr int kRemovalSteps = 8000;
constexpr size_t kRemovedKeys = 200'000;
#endif

void model_remove(Model& m, const std::string& key) {
    std::erase_if(m, [&](const auto& e) { return e.first == key; });
}

// The name of key k in the removal test: one of them is the empty key, which a gap must never pass for.
std::string any_key(size_t k) { return k == 3 ? std::string() : key_name(k); }

TEST(KeyLayout, RandomInsertsAndRemovalsAgreeWithAPlainModel) {
    // Tables of every size from a few keys (found by looking through them) to many (found through the
    // index), copied from one another and made alike, keys removed from them in every order; the keys
    // and values in order are read only now and then, so that the gaps of removed keys pile up between
    // reads, while the lookups and the size are held to the model at every step.
    constexpr size_t kTables = 6;
    for (size_t keys : {size_t{6}, kTableScanKeys + 3, kSharedLayoutKeys + 16}) {
        SCOPED_TRACE(keys);
        std::mt19937 random(54321);
        std::vector<Table> tables(kTables);
        std::vector<Model> models(kTables);
        for (int step = 0; step < kRemovalSteps; ++step) {
            const size_t t = random() % kTables;
            const unsigned op = random() % 100;
            if (op < 2) {  // a copy of another table, gaps and all
                const size_t from = random() % kTables;
                tables[t] = tables[from];
                models[t] = models[from];
            } else if (op < 45) {  // a key removed: the first, the last, or any
                const Model& m = models[t];
                const size_t k = op < 15 && !m.empty()   ? 0
                                 : op < 25 && !m.empty() ? m.size() - 1
                                                         : random() % (m.size() + 1);
                const std::string key = k < m.size() ? m[k].first : any_key(random() % keys);
                Value removed;
                const bool had = std::any_of(m.begin(), m.end(), [&](const auto& e) { return e.first == key; });
                ASSERT_EQ(table_remove(tables[t], key, removed), had) << "step " << step;
                model_remove(models[t], key);
            } else {  // keys mostly in order, so that tables are made alike
                const size_t k = op < 80 ? models[t].size() % keys : random() % keys;
                table_insert(tables[t], any_key(k), Value::integer(step));
                model_insert(models[t], any_key(k), step);
            }
            const Table& table = tables[t];
            const Model& model = models[t];
            ASSERT_EQ(table.size(), model.size()) << "step " << step;
            for (size_t k = 0; k < keys; ++k) {
                const Value* v = table_get(table, any_key(k));
                auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == any_key(k); });
                ASSERT_EQ(v != nullptr, it != model.end()) << "step " << step << " key " << k;
                if (v) {
                    ASSERT_EQ(v->as_int(), it->second) << "step " << step << " key " << k;
                }
            }
            if (step % 11 != 0) continue;
            ASSERT_EQ(table.keys().size(), model.size()) << "step " << step;
            ASSERT_EQ(table.values().size(), model.size()) << "step " << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(table.keys()[i], model[i].first) << "step " << step;
                ASSERT_EQ(table.values()[i].as_int(), model[i].second) << "step " << step;
            }
        }
    }
}

TEST(KeyLayout, RemovingKeysCostsWhatAddingThemDoes) {
    // Keys added, then removed one at a time in order, in reverse and in a shuffled order, with the
    // size and a lookup asked after each removal and the keys read in order now and then: the entries
    // moved while keys are removed stay within a small multiple of the keys, where a table rebuilt or
    // shifted on each removal would move billions.
    constexpr size_t kKeys = kRemovedKeys;
    std::vector<size_t> shuffled(kKeys);
    for (size_t i = 0; i < kKeys; ++i) shuffled[i] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const std::pair<const char*, std::function<size_t(size_t)>> orders[] = {
        {"in order", [](size_t i) { return i; }},
        {"in reverse", [](size_t i) { return kKeys - 1 - i; }},
        {"shuffled", [&](size_t i) { return shuffled[i]; }},
    };
    for (const auto& [what, order] : orders) {
        Table t = table_of(kKeys);
        const uint64_t before = entries_moved();
        for (size_t i = 0; i < kKeys; ++i) {
            Value removed;
            ASSERT_TRUE(table_remove(t, key_name(order(i)), removed)) << what;
            ASSERT_EQ(removed.as_int(), static_cast<int64_t>(order(i))) << what;
            ASSERT_EQ(t.size(), kKeys - 1 - i) << what;
            ASSERT_EQ(table_get(t, key_name(order(i))), nullptr) << what;
            if (i % (kKeys / 4) == 0) {
                ASSERT_EQ(t.keys().size(), kKeys - 1 - i) << what;
            }
        }
        EXPECT_TRUE(t.keys().empty()) << what;
        const uint64_t moved = entries_moved() - before;
        EXPECT_LE(moved, 4 * kKeys) << what << ": " << moved << " entries moved";
    }
}

}  // namespace
}  // namespace vexlor
