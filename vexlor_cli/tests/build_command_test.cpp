// "vexlor build" as a user meets it: what it writes where, the file it makes, and its status.
#include "build_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "cli_harness.h"
#include "embedded_program.h"
#include "pipeline/pipeline.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace vexlor {
namespace {

using cli_harness::Outcome;
using cli_harness::one_line;
using cli_harness::run;

using test::read_all;

// Every test in this file passes the same path, under the test's temporary directory, to
// test::fresh_folder.
fs::path fresh_folder() { return test::fresh_folder(fs::path(testing::TempDir()) / "vexlor-cli-build"); }

// Returns the path as a string because the arguments are string_views into it: the caller keeps
// the string alive for as long as the arguments are used.
std::string write(const fs::path& path, const std::string& text) {
    test::write_all(path, text);
    return path.string();
}

// Each case must fail before anything is built: status 2, nothing on standard output, one line on
// standard error. The cases cover a missing FILE, standard input without -o, -o without a name,
// two -o, two files, an unknown language and an unreadable file.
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
        // The input would give "-" a program to read, so that case fails for want of -o and not
        // for want of a program.
        Outcome o = run(args, "say 1\n");
        EXPECT_EQ(o.status, kExitUsage) << args.size();
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(one_line(o.err)) << o.err;
    }
}

// The harness's environment is Japanese, so the first build speaks Japanese without --lang. The
// default output is FILE with .vx turned into .exe, in the same folder.
TEST(BuildCommand, MakesTheExecutableBesideTheProgramAndSaysSoInOneLine) {
    const fs::path folder = fresh_folder();
    const std::string program = write(folder / "sum.vx", "say 1 + 2\n");
    const std::string exe = (folder / "sum.exe").string();

    Outcome ja = run({"build", program});
    EXPECT_EQ(ja.status, kExitOk);
    EXPECT_EQ(ja.err, "");
    // The size is read from the made file afterwards, so the message must report the real byte
    // count.
    const std::string size = std::to_string(fs::file_size(exe));
    EXPECT_EQ(ja.out, "「" + exe + "」を作りました（" + size + " バイト、native）\n");

    // Builds onto the same sum.exe again, so the size is read anew.
    Outcome en = run({"build", "--lang", "en", program});
    EXPECT_EQ(en.status, kExitOk);
    EXPECT_EQ(en.out, "Made \"" + exe + "\" (" + std::to_string(fs::file_size(exe)) + " bytes, native)\n");
}

// The folder "sub" does not exist beforehand and the name does not end in .exe. The file made is
// tool.txt.exe, inside the folder the build created. The joined --lang=en form is accepted too.
TEST(BuildCommand, OutputFromTheOptionAndAProgramFromStandardInput) {
    const fs::path folder = fresh_folder();
    Outcome o = run({"build", "-", "-o", (folder / "sub" / "tool.txt").string(), "--lang=en"}, "say 1\n");
    EXPECT_EQ(o.status, kExitOk) << o.err;
    EXPECT_TRUE(fs::exists(folder / "sub" / "tool.txt.exe"));
    EXPECT_TRUE(one_line(o.out)) << o.out;
}

// The expected text comes from check_reports, so it follows the pipeline's own wording. Each
// report is followed by an empty line, then the count and advice, and no exe is left behind.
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

// A path below a regular file cannot be made. The Japanese complaint starts with the quoted path,
// and its reason begins on the next line with a full-width bracket.
TEST(BuildCommand, AnOutputThatCannotBeMadeIsRefused) {
    const fs::path folder = fresh_folder();
    write(folder / "file", "not a folder");
    Outcome o = run({"build", "-", "-o", (folder / "file" / "x.exe").string()}, "say 1\n");
    EXPECT_EQ(o.status, kExitProblem);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("「" + (folder / "file" / "x.exe").string() + "」を作れませんでした。\n（")) << o.err;
}

// Without --lang, the embedded exe's payload carries the environment's language, checked for each
// of the two.
TEST(BuildCommand, TheWayCanBeChosen) {
    const fs::path folder = fresh_folder();
    const std::string source = "say 1 + 2\n";
    const std::string program = write(folder / "way.vx", source);
    const std::string exe = (folder / "way.exe").string();
    for (Lang lang : {Lang::Ja, Lang::En}) {
        Outcome embedded = run({"build", program, "--way", "embedded"}, "", lang);
        EXPECT_EQ(embedded.status, kExitOk) << embedded.err;
        // Chosen, not fallen back to: the line has no note.
        const std::string size = std::to_string(fs::file_size(exe));
        EXPECT_EQ(embedded.out, lang == Lang::En ? "Made \"" + exe + "\" (" + size + " bytes, embedded)\n"
                                                 : "「" + exe + "」を作りました（" + size + " バイト、embedded）\n");
        // The program behind the runner, with the messages in the environment's language.
        EXPECT_TRUE(read_all(exe).ends_with(embed::payload_and_trailer(source, lang, true)));
    }
    // Both the joined --way=native form and giving no --way report the native way.
    for (std::vector<std::string_view> args : {std::vector<std::string_view>{"build", program, "--way=native"},
                                               std::vector<std::string_view>{"build", program}}) {
        Outcome native = run(args, "", Lang::En);
        EXPECT_EQ(native.status, kExitOk) << native.err;
        EXPECT_TRUE(native.out.ends_with(" bytes, native)\n")) << native.out;
    }
}

// The program makes the exe's messages part of its bytes. Files from different environments
// differ, and --lang makes the build match the other environment byte for byte.
TEST(BuildCommand, TheExecutablesMessagesFollowTheEnvironmentWithoutLang) {
    const fs::path folder = fresh_folder();
    const std::string program = write(folder / "lang.vx", "say 1 / 0\n");
    // Each call builds over the same lang.exe and returns its bytes, so the comparisons are
    // between successive builds.
    auto built = [&](Lang environment, std::vector<std::string_view> extra) {
        std::vector<std::string_view> args{"build", program};
        args.insert(args.end(), extra.begin(), extra.end());
        Outcome o = run(args, "", environment);
        EXPECT_EQ(o.status, kExitOk) << o.err;
        return read_all(folder / "lang.exe");
    };
    const std::string english = built(Lang::En, {});
    const std::string japanese = built(Lang::Ja, {});
    EXPECT_NE(english, japanese);
    EXPECT_EQ(english, built(Lang::Ja, {"--lang", "en"}));
    EXPECT_EQ(japanese, built(Lang::En, {"--lang", "ja"}));
}

}  // namespace
}  // namespace vexlor
