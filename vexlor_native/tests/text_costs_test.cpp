// What building and walking a text, emptying a table or a list and changing a list a step at a time
// cost in a natively built program, counted rather than timed: the runtime counts the bytes it copies
// as texts grow, the characters it steps over to find positions, the table entries and list items it
// moves and the list items that sums copy (four of its data cells), and each program of
// cost_programs.h runs in this process as an image (hosted_image.h) and must stay within the bounds
// `vexlor run` stays within.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cost_programs.h"
#include "hosted_image.h"
#include "native_test_util.h"
#include "runtime_emit.h"
#include "sanitizers.h"

using namespace vexlor;
using namespace vexlor::native;

namespace {

// The image would be mapped where the address sanitizer keeps its own memory: that build skips.
#if defined(VEXLOR_ADDRESS_SANITIZER)
constexpr bool kImageAddressMayBeTaken = true;
#else
constexpr bool kImageAddressMayBeTaken = false;
#endif

struct Ran {
    std::string out;
    uint64_t copied = 0, stepped = 0, moved = 0, items_copied = 0;
};

Ran run_hosted(const std::string& source) {
    Program program = testing_util::compile_ok(source);
    NativeOptions options;
    options.lang = Lang::En;
    options.pause_at_exit = false;
    Result<std::vector<uint8_t>, NativeError> image = build_native_image(program, options);
    if (!image) {
        ADD_FAILURE() << native_error_text(image.error(), Lang::En);
        return {};
    }
    hosted::HostedRun r = hosted::run_image(image.value(), hosted::HostOptions{});
    EXPECT_EQ(r.unexpected, "");
    EXPECT_EQ(r.err, "");
    Ran ran{r.out};
    const auto copied = static_cast<size_t>(Cell::BytesCopied), stepped = static_cast<size_t>(Cell::CharsStepped),
               moved = static_cast<size_t>(Cell::EntriesMoved), items_copied = static_cast<size_t>(Cell::ItemsCopied);
    if (r.cells.size() > items_copied) {
        ran.copied = r.cells[copied];
        ran.stepped = r.cells[stepped];
        ran.moved = r.cells[moved];
        ran.items_copied = r.cells[items_copied];
    } else {
        ADD_FAILURE() << "the image's data cells were not found";
    }
    return ran;
}

class NativeTextCosts : public testing::Test {
protected:
    void SetUp() override {
        if (kImageAddressMayBeTaken) GTEST_SKIP() << "the sanitizer keeps the image's load address for itself";
    }
};

TEST_F(NativeTextCosts, AppendsCopyInProportionToTheTextInEveryLoopShape) {
    for (const test::AppendProgram& p : test::append_programs()) {
        Ran ran = run_hosted(p.source);
        EXPECT_EQ(ran.out, std::to_string(p.made) + "\n") << p.what;
        EXPECT_LE(ran.copied, test::kCopiedPerByteMade * p.made) << p.what << ": " << ran.copied << " bytes copied for " << p.made;
    }
}

TEST_F(NativeTextCosts, AWalkByPositionStepsInProportionToTheText) {
    for (const test::WalkProgram& p : test::walk_programs()) {
        Ran ran = run_hosted(p.source);
        EXPECT_EQ(ran.out, "yes\n") << p.what;
        EXPECT_LE(ran.stepped, test::kSteppedPerCharWalked * p.length) << p.what << ": " << ran.stepped << " characters stepped";
    }
}

TEST_F(NativeTextCosts, RemovingEveryKeyOrItemMovesInProportionToThem) {
    for (const test::RemovalProgram& p : test::removal_programs()) {
        Ran ran = run_hosted(p.source);
        EXPECT_EQ(ran.out, "0\n") << p.what;
        EXPECT_LE(ran.moved, test::kMovedPerKey * p.count) << p.what << ": " << ran.moved << " moved for " << p.count;
    }
}

TEST_F(NativeTextCosts, ASumCopiesEachItemOnceAndARemovalMovesOnlyTheNearerSide) {
    for (const test::ListStepProgram& p : test::list_step_programs()) {
        Ran ran = run_hosted(p.source);
        EXPECT_EQ(ran.out, p.says) << p.what;
        EXPECT_EQ(ran.items_copied, p.copied) << p.what;
        EXPECT_LE(ran.moved, p.moved) << p.what;
    }
}

}  // namespace
