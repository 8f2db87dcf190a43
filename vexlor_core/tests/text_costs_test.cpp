// What building and walking a text and emptying a table cost in `vexlor run`, counted rather than
// timed: the bytes copied while a text grows by appends in every shape of loop that beginners write,
// the characters stepped over while a loop reads a text by position, the entries and items moved
// while a table's keys or a list's items are removed one by one, and the items that sums of lists copy
// and removals move at each step (cost_programs.h). A text copied whole on every append, or walked from
// its start for every position, would count in the hundreds of billions.
#include <gtest/gtest.h>

#include <string>

#include "cost_programs.h"
#include "pipeline/pipeline.h"
#include "program_run.h"
#include "text.h"
#include "value/text_positions.h"
#include "value/value.h"

namespace vexlor {
namespace {

using namespace test;

// Cells of distance tables per character of a word looked up: the first walk of the index, at distance
// 0, fills a row as long as the word for each first character of the words it holds (about 260 now).
constexpr uint64_t kCellsPerCharLookedUp = 1000;

TEST(TextCosts, AppendsCopyInProportionToTheTextInEveryLoopShape) {
    for (const AppendProgram& p : append_programs()) {
        const uint64_t before = text_bytes_copied();
        SourceRun ran = run_source(p.source.c_str(), Lang::En);
        const uint64_t copied = text_bytes_copied() - before;
        EXPECT_FALSE(ran.outcome.error.has_value()) << p.what;
        EXPECT_EQ(ran.output, std::to_string(p.made) + "\n") << p.what;
        EXPECT_LE(copied, kCopiedPerByteMade * p.made) << p.what << ": " << copied << " bytes copied for " << p.made;
    }
}

// A line of kana without a break (a paragraph pasted into the editor) is one word, far longer than any
// it could be a misspelling of: looking for one costs in proportion to the line, in both languages of
// the messages. Walked against every word of the language at every distance up to its limit, it would
// count in the hundreds of billions (minutes of checking for the studio, which checks as one types).
TEST(CheckCosts, OneLongWordIsLookedUpInProportionToItsLength) {
    for (const size_t length : {2'000u, 20'000u}) {
        std::string source;
        for (size_t i = 0; i < length; ++i) source += "\u3042";
        source += "\n";
        for (Lang lang : {Lang::Ja, Lang::En}) {
            const uint64_t before = word_index_cells();
            EXPECT_EQ(check_reports(source, lang).size(), 1u) << length;
            const uint64_t cells = word_index_cells() - before;
            ASSERT_LE(cells, kCellsPerCharLookedUp * length) << length << ": " << cells << " cells";
        }
    }
}

TEST(TextCosts, AWalkByPositionStepsInProportionToTheText) {
    for (const WalkProgram& p : walk_programs()) {
        const uint64_t before = text_chars_stepped();
        SourceRun ran = run_source(p.source.c_str(), Lang::En);
        const uint64_t stepped = text_chars_stepped() - before;
        EXPECT_EQ(ran.output, "yes\n") << p.what;
        EXPECT_LE(stepped, kSteppedPerCharWalked * p.length) << p.what << ": " << stepped << " characters stepped";
    }
}

TEST(RemovalCosts, RemovingEveryKeyOrItemMovesInProportionToThem) {
    for (const RemovalProgram& p : removal_programs()) {
        const uint64_t before = entries_moved();
        SourceRun ran = run_source(p.source.c_str(), Lang::En);
        const uint64_t moved = entries_moved() - before;
        EXPECT_EQ(ran.output, "0\n") << p.what;
        EXPECT_LE(moved, kMovedPerKey * p.count) << p.what << ": " << moved << " moved for " << p.count;
    }
}

TEST(ListCosts, ASumCopiesEachItemOnceAndARemovalMovesOnlyTheNearerSide) {
    for (const ListStepProgram& p : list_step_programs()) {
        const uint64_t copied_before = list_items_copied();
        const uint64_t moved_before = entries_moved();
        SourceRun ran = run_source(p.source.c_str(), Lang::En);
        const uint64_t copied = list_items_copied() - copied_before;
        const uint64_t moved = entries_moved() - moved_before;
        EXPECT_FALSE(ran.outcome.error.has_value()) << p.what;
        EXPECT_EQ(ran.output, p.says) << p.what;
        EXPECT_EQ(copied, p.copied) << p.what;
        EXPECT_LE(moved, p.moved) << p.what;
    }
}

}  // namespace
}  // namespace vexlor
