// "vexlor build" as a user meets it: what it writes where, the file it makes, and its status.
#include "build_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "cli_harness.h"
#include "pipeline.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace vexlor {
namespace {

using cli_harness::Outcome;
using cli_harness::one_line;
using cli_harness::run;

using test::read_all;

fs::path fresh_folder() { return test::fresh_folder(fs::path(testing::TempDir()) / "vexlor-cli-build"); }

std::string write(const fs::path& path, const std::string& text) {
    test::write_all(path, text);
    return path.string();
}

TEST(BuildCommand, BadUsageIsOneLineAndStatusTwo) {
    const std::vector<std::vector<std::string_view>> cases = {
        {"build"},
        {"build", "-"},  // a program from standard input has no name to make the output's from
        {"build", "a.vx", "-o"},
        {"build", "a.vx", "-o", "x.exe", "-o", "y.exe"},
        {"build", "a.vx", "b.vx"},
        {"build", "a.vx", "--lang", "fr"},
        {"build", "/nonexistent/vexlor/a.vx"},
    };
    for (const auto& args : cases) {
        Outcome o = run(args, "say 1\n");
        EXPECT_EQ(o.status, kExitUsage) << args.size();
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(one_line(o.err)) << o.err;
    }
}

TEST(BuildCommand, MakesTheExecutableBesideTheProgramAndSaysSoInOneLine) {
    const fs::path folder = fresh_folder();
    const std::string program = write(folder / "sum.vx", "say 1 + 2\n");
    const std::string exe = (folder / "sum.exe").string();

    Outcome ja = run({"build", program});
    EXPECT_EQ(ja.status, kExitOk);
    EXPECT_EQ(ja.err, "");
    const std::string size = std::to_string(fs::file_size(exe));
    EXPECT_EQ(ja.out, "「" + exe + "」を作りました（" + size + " バイト、native）\n");

    Outcome en = run({"build", "--lang", "en", program});
    EXPECT_EQ(en.status, kExitOk);
    EXPECT_EQ(en.out, "Made \"" + exe + "\" (" + std::to_string(fs::file_size(exe)) + " bytes, native)\n");
}

TEST(BuildCommand, OutputFromTheOptionAndAProgramFromStandardInput) {
    const fs::path folder = fresh_folder();
    Outcome o = run({"build", "-", "-o", (folder / "sub" / "tool.txt").string(), "--lang=en"}, "say 1\n");
    EXPECT_EQ(o.status, kExitOk) << o.err;
    EXPECT_TRUE(fs::exists(folder / "sub" / "tool.txt.exe"));
    EXPECT_TRUE(one_line(o.out)) << o.out;
}

TEST(BuildCommand, AProgramWithErrorsIsRefusedAsTheStudioRefusesIt) {
    const fs::path folder = fresh_folder();
    const std::string source = "say x\nsay y\n";
    const std::string program = write(folder / "bad.vx", source);
    Outcome o = run({"build", program, "--lang", "en"});
    EXPECT_EQ(o.status, kExitProblem);
    EXPECT_EQ(o.out, "");
    std::vector<Diagnostic> reports = check_reports(source, Lang::En);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(o.err, reports[0].rendered + "\n\n" + reports[1].rendered +
                         "\n\nFound 2 mistake(s), so the exe was not made.\nFix them and try again.\n");
    EXPECT_FALSE(fs::exists(folder / "bad.exe"));
}

TEST(BuildCommand, AnOutputThatCannotBeMadeIsRefused) {
    const fs::path folder = fresh_folder();
    write(folder / "file", "not a folder");
    Outcome o = run({"build", "-", "-o", (folder / "file" / "x.exe").string()}, "say 1\n");
    EXPECT_EQ(o.status, kExitProblem);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("「" + (folder / "file" / "x.exe").string() + "」を作れませんでした。\n（")) << o.err;
}

}  // namespace
}  // namespace vexlor
