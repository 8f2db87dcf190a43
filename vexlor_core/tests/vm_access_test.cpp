// Property reads through the machine's door (the folder-listing noun first), and the texts that
// Concat and Join make.
#include "runtime/access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "os/console.h"
#include "runtime/builtins_dispatch.h"
#include "vm/vm.h"
#include "vm_test_support.h"

namespace vexlor {
namespace {

using namespace test;

constexpr const char* kNoFolder = "vx-no-dir-7q";

TEST(GetPropOf, TheFolderListingNounListsUnlessTheValueHasThatName) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    RunContext cx{std::nullopt, host, make_stop_flag(), Lang::En};
    struct Row {
        Value object;
        std::string name;
        std::string expected;
    };
    const std::string listed = std::string("E0304 [") + kNoFolder + "]";
    const Row rows[] = {
        {text(kNoFolder), "files", listed},
        {text(kNoFolder), "ファイル一覧", listed},
        // A table's own key of that name wins; without it, the table goes to the listing.
        {table({{"files", integer(3)}}), "files", "int 3"},
        {table({{"ファイル一覧", integer(4)}}), "ファイル一覧", "int 4"},
        // Other names never list: keys, builtins applied to the value, and the unknown.
        {table({{"a", integer(1)}}), "a", "int 1"},
        {list({integer(1), integer(2)}), "length", "int 2"},
        {text(kNoFolder), "Files", "E0310 [\"" + std::string(kNoFolder) + "\", Files] hint: Check the name."},
        {table({{"a", integer(1)}}), "file", "E0310 [a table, file] hint: It has: a"},
    };
    for (const Row& r : rows) EXPECT_EQ(shown(get_prop_of(cx, r.object, r.name, Lang::En)), r.expected) << r.name;
    // A table without the key is handed to the listing, which wants a folder name.
    EXPECT_EQ(shown(get_prop_of(cx, table({{"a", integer(1)}}), "files", Lang::En)).rfind("E0", 0), 0u);
}

TEST(ConcatOf, EachPartAsDisplayedWithNothingBetween) {
    struct Row {
        std::vector<Value> parts;
        Lang lang;
        std::string expected;
    };
    const Row rows[] = {
        {{}, Lang::En, ""},
        {{text("k"), integer(42)}, Lang::En, "k42"},
        {{integer(std::numeric_limits<int64_t>::min()), text("|"), integer(0)}, Lang::En, "-9223372036854775808|0"},
        {{num(2.5), text(" "), num(0.1 + 0.2), text(" "), num(1e16), text(" "), num(-0.0)}, Lang::En, "2.5 0.3 1e16 0"},
        {{num(std::nan("")), num(-INFINITY)}, Lang::En, "NaN-∞"},
        {{Value(), text(" "), yes()}, Lang::Ja, "なし はい"},
        {{list({text("a"), integer(1)}), table({{"x", text("1")}})}, Lang::En, "[a, 1]{x: 1}"},
        {{text(std::string(300, 'y')), integer(7)}, Lang::En, std::string(300, 'y') + "7"},
    };
    for (const Row& r : rows) {
        Value made = concat_of(r.parts, r.lang);
        ASSERT_EQ(made.kind(), ValueKind::Text);
        EXPECT_EQ(made.text(), r.expected);
    }
}

TEST(Join, ItemsAsDisplayedBetweenSeparators) {
    struct Row {
        std::vector<Value> args;
        std::string expected;
    };
    const std::string many(1000, 'z');
    const Row rows[] = {
        {{list({integer(1), num(2.5), text("x")}), text("-")}, "text 1-2.5-x"},
        {{list({integer(1), integer(2)})}, "text 12"},
        {{list({integer(1), integer(2)}), Value()}, "text 12"},
        {{list({}), text(",")}, "text "},
        {{list({text("")}), text(",")}, "text "},
        {{list({text(""), text("")}), text(",")}, "text ,"},
        // The separator is a key text: a number shows as it is displayed.
        {{list({text("a"), text("b")}), integer(0)}, "text a0b"},
        {{list({list({integer(1)}), table({{"k", no()}}), Value()}), text("; ")}, "text [1]; {k: no}; nothing"},
        {{list({text(many), integer(123456789012345), text(many)}), text(many)},
         "text " + many + many + "123456789012345" + many + many},
        {{text("a")}, "E0317 [join, a list, text, " + std::string(builtin_info(Builtin::Join).example_en) + "]"},
    };
    for (const Row& r : rows) EXPECT_EQ(shown(value_builtin(Builtin::Join, r.args, Lang::En)), r.expected);
}

}  // namespace
}  // namespace vexlor
