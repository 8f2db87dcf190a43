// What building and walking a text costs in `vexlor run`, counted rather than timed: the bytes copied
// while a text grows by appends in every shape of loop that beginners write, and the characters
// stepped over while a loop reads a text by position (text_cost_programs.h). A text copied whole on
// every append, or walked from its start for every position, would count in the hundreds of billions.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"
#include "text_cost_programs.h"
#include "value/text_positions.h"

namespace vexlor {
namespace {

using namespace test;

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

TEST(TextCosts, AWalkByPositionStepsInProportionToTheText) {
    for (const WalkProgram& p : walk_programs()) {
        const uint64_t before = text_chars_stepped();
        SourceRun ran = run_source(p.source.c_str(), Lang::En);
        const uint64_t stepped = text_chars_stepped() - before;
        EXPECT_EQ(ran.output, "yes\n") << p.what;
        EXPECT_LE(stepped, kSteppedPerCharWalked * p.length) << p.what << ": " << stepped << " characters stepped";
    }
}

}  // namespace
}  // namespace vexlor
