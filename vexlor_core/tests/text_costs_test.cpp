// What building and walking a text and emptying a table cost in `vexlor run`, counted rather than
// timed: the bytes copied while a text grows by appends in every shape of loop that beginners write,
// the characters stepped over while a loop reads a text by position, the entries and items moved
// while a table's keys or a list's items are removed one by one, and the items that sums of lists copy
// and removals move at each step (cost_programs.h). A text copied whole on every append, or walked from
// its start for every position, would count in the hundreds of billions.
#include <gtest/gtest.h>

#include <string>

#include "check/check.h"
#include "cost_programs.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "pipeline/pipeline.h"
#include "program_run.h"
#include "text.h"
#include "utf8.h"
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

// What a count of work may grow by from a size n to 2n and to 10n: linear work doubles and grows tenfold
// (with room for a fixed part that weighs less at the larger sizes); work square in the size grows four
// and a hundredfold.
constexpr double kTwiceBound = 2.5;
constexpr double kTenfoldBound = 12.0;

template <typename Count>
void expect_linear(Count count, size_t n, const char* what) {
    const double at_n = static_cast<double>(count(n));
    const double at_2n = static_cast<double>(count(2 * n));
    const double at_10n = static_cast<double>(count(10 * n));
    EXPECT_LE(at_2n, kTwiceBound * at_n) << what << ": " << at_n << " at " << n << ", " << at_2n << " at twice";
    EXPECT_LE(at_10n, kTenfoldBound * at_n) << what << ": " << at_n << " at " << n << ", " << at_10n << " at ten times";
}

// A line of kana pasted from somewhere else, in words the language does not know, many of them a letter
// away from its words: looking for a mistyped word of the language in it reads the line again for each
// word tried, which must stay within a bound however long the line is. Both lines fail before most of
// their words, so no word put in makes them read: without a bound, every word is tried.
TEST(CheckCosts, ALongLineOfKanaIsReadABoundedNumberOfTimes) {
    struct Shape {
        const char* what;
        std::string (*line)(size_t words);
    };
    const Shape shapes[] = {
        {"kana without a break",
         [](size_t words) {
             std::u32string line;
             uint32_t state = 12345;
             for (size_t i = 0; i < 3 * words; ++i) {
                 state = state * 1103515245u + 12345u;
                 line += static_cast<char32_t>(0x3041 + (state >> 16) % 83);
             }
             return utf8_encode(line);
         }},
        {"a word a letter away from one of the language, again and again",
         [](size_t words) {
             std::string line = "は";
             for (size_t i = 0; i < words; ++i) line += " つぎべ";
             return line;
         }},
    };
    for (const Shape& shape : shapes) {
        for (uint64_t (*read)() : {&characters_lexed, &tokens_parsed}) {
            auto count = [&](size_t words) {
                const uint64_t before = read();
                EXPECT_FALSE(check_reports(shape.line(words) + "\n", Lang::Ja).empty());
                return read() - before;
            };
            expect_linear(count, 300, shape.what);
        }
    }
}

// A program of many commands, each with a misspelt word that the check offers a word for after reading
// the line again with it: the names of the program are walked or copied a bounded number of times in
// all, not once for each line advised.
TEST(CheckCosts, AdviceOnEveryCommandWalksTheNamesInProportionToThem) {
    auto walked = [](size_t commands) {
        std::string source;
        for (size_t i = 0; i < commands; ++i) {
            const std::string n = std::to_string(i);
            source += "to f" + n + "()\n  " + (i % 2 == 0 ? "sya \"hi\"\nend\n" : "say \"hi\"\nedn\n");
            source += "v" + n + " = " + n + "\n";
        }
        const uint64_t before = program_names_walked();
        EXPECT_EQ(check_reports(source, Lang::En).size(), commands);
        return program_names_walked() - before;
    };
    expect_linear(walked, 100, "commands");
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
