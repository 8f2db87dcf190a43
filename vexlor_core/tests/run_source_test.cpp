// From a source text to its bytecode, or to the report of its first error.
#include "run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlor {
namespace {

TEST(CompileSource, WarningsDoNotStopIt) {
    Result<Program, Diagnostic> only_warnings = compile_source("for i in range(3)\n  say i\nend\n", Lang::En);
    ASSERT_TRUE(only_warnings.ok());
    ASSERT_FALSE(only_warnings->functions.empty());
    EXPECT_EQ(only_warnings->functions[0].name, "main");
    EXPECT_EQ(only_warnings->globals, std::vector<std::string>{"i"});
}

TEST(CompileSource, TheFirstErrorByPositionStopsIt) {
    // A warning on line 1, then an unclosed if on line 4 and an unknown name on line 5.
    const std::string source = "for i in range(3)\n  say i\nend\nif 1 > 0\nsay zz\n";
    Result<Program, Diagnostic> failed = compile_source(source, Lang::Ja);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, "E0201");
    EXPECT_EQ(failed.error().line, 4u);
    EXPECT_TRUE(failed.error().rendered.starts_with("4 行目でつまずきました\n")) << failed.error().rendered;
}

}  // namespace
}  // namespace vexlor
