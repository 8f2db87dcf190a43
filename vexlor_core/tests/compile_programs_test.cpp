// Every golden program that checks clean must compile to bytecode that passes validation, and the same
// source must always compile to the same program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compile/validate.h"
#include "messages/catalogue.h"
#include "pipeline/pipeline.h"
#include "run.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;

// Golden programs are named NAME.ja.vx or NAME.en.vx.
std::vector<fs::path> golden_programs() {
    std::vector<fs::path> out;
    const fs::path root = fs::path(VEXLOR_TEST_DATA) / ".." / ".." / ".." / "tests" / "programs";
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".vx") out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

Lang lang_of(const fs::path& path) {
    return path.stem().extension() == ".en" ? Lang::En : Lang::Ja;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool has_error(const CheckResult& result) {
    for (const CheckDiagnostic& d : result.diagnostics)
        if (!is_warning(d.message)) return true;
    return false;
}

TEST(GoldenPrograms, CleanProgramsCompileToValidSteadyBytecode) {
    const auto programs = golden_programs();
    ASSERT_FALSE(programs.empty());
    size_t compiled = 0;
    for (const fs::path& path : programs) {
        SCOPED_TRACE(path.string());
        const std::string source = read_all(path);
        const Lang lang = lang_of(path);
        if (has_error(check_source(source, lang))) continue;
        auto first = compile_source(source, lang);
        ASSERT_TRUE(first.ok()) << first.error().rendered;
        auto valid = validate_program(first.value());
        EXPECT_TRUE(valid.ok()) << (valid.ok() ? std::string() : describe_fault(first.value(), valid.error()));
        auto second = compile_source(source, lang);
        ASSERT_TRUE(second.ok());
        EXPECT_TRUE(first.value() == second.value());
        ++compiled;
    }
    // The run goldens all check clean; if none compiled here, the program folder was not found.
    EXPECT_GT(compiled, 0u);
}

}  // namespace
}  // namespace vexlor
