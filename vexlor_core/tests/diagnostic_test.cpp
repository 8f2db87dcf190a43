/*
 * Checks the diagnostic record helpers. diagnostic_new starts with no arguments, hint or
 * suggestion, and keeps its own copies of the arguments in the order given. A later hint replaces
 * an earlier one. same_problem needs both the message id and the span to match.
 */
#include "messages/diagnostic.h"

#include <gtest/gtest.h>

namespace vexlor {
namespace {

TEST(DiagnosticRecord, NewCopiesArgumentsInOrder) {
    auto none = diagnostic_new(1, Span{1, 1, 2});
    EXPECT_TRUE(none.args.empty());
    EXPECT_FALSE(none.hint.has_value());
    EXPECT_FALSE(none.suggestion.has_value());

    std::string open = "(";
    auto d = diagnostic_new(4, Span{2, 3, 4}, {open, ")"});
    // Changing the caller's string after the call must not show in the record, because the record
    // holds copies.
    open = "changed";
    ASSERT_EQ(d.args.size(), 2u);
    EXPECT_EQ(d.args[0], "(");
    EXPECT_EQ(d.args[1], ")");
}

TEST(DiagnosticRecord, SecondHintReplacesFirst) {
    auto d = diagnostic_with_hint(diagnostic_new(0, Span{1, 1, 2}), "@h:first");
    d = diagnostic_with_hint_str(std::move(d), "@ex:3");
    EXPECT_EQ(d.hint, "@ex:3");
}

TEST(DiagnosticRecord, SameProblemNeedsEqualRowAndWholeSpan) {
    struct Row { MessageId m1; Span s1; MessageId m2; Span s2; bool same; };
    // A difference in the message id, in the span's first field or in its last field alone makes
    // two records different problems.
    const Row rows[] = {
        {5, {1, 2, 4}, 5, {1, 2, 4}, true},
        {5, {1, 2, 4}, 5, {1, 2, 5}, false},   // only col_end differs
        {5, {1, 2, 4}, 6, {1, 2, 4}, false},
        {5, {1, 2, 4}, 5, {2, 2, 4}, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(same_problem(diagnostic_new(r.m1, r.s1), diagnostic_new(r.m2, r.s2)), r.same);
    }
}

}  // namespace
}  // namespace vexlor
