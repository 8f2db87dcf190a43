// The vexlor command as a user meets it: arguments, where the program comes from, what is written
// where, and the exit status.
#include "cli_harness.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vexlor {
namespace {

using cli_harness::Outcome;
using cli_harness::one_line;
using cli_harness::run;
using cli_harness::temp_file;

// The name is only printed when a case fails.
struct UsageCase {
    const char* name;
    std::vector<std::string_view> args;
};

// Every case must give status 2, nothing on standard output and exactly one line on standard
// error. In the last case "--" ends the options, so "--json" is a file name that does not exist,
// not an option.
TEST(Cli, BadUsageIsOneLineOnStandardErrorAndStatusTwo) {
    const UsageCase cases[] = {
        {"no command", {}},
        {"unknown command", {"frobnicate", "x.vx"}},
        {"check without a file", {"check"}},
        {"check with options only", {"check", "--json", "--lang", "en"}},
        {"two files", {"check", "a.vx", "b.vx"}},
        {"unknown option", {"check", "-", "--colour"}},
        {"unknown language", {"check", "-", "--lang", "fr"}},
        {"unknown language, joined form", {"check", "-", "--lang=english"}},
        {"language missing at the end", {"check", "-", "--lang"}},
        {"a file that does not exist", {"check", "/nonexistent/vexlor/x.vx"}},
        {"after --, an option word is a file name", {"check", "--", "--json"}},
    };
    for (const UsageCase& c : cases) {
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, kExitUsage) << c.name;
        EXPECT_EQ(o.out, "") << c.name;
        EXPECT_TRUE(one_line(o.err)) << c.name << ": " << o.err;
    }
}

// The test's temporary folder is given as FILE to every subcommand that reads one. The Japanese
// form keeps the system's reason in English inside the full-width brackets.
TEST(Cli, AFolderIsAnUnreadableFile) {
    const std::string folder = testing::TempDir();
    const std::vector<std::vector<std::string_view>> commands = {
        {"check", folder},
        {"run", folder},
        {"format", folder},
        {"translate", folder, "--to", "en"},
    };
    for (const auto& args : commands) {
        Outcome o = run(args, "", Lang::En);
        EXPECT_EQ(o.status, kExitUsage) << args.front();
        EXPECT_EQ(o.out, "") << args.front();
        EXPECT_TRUE(one_line(o.err)) << args.front() << ": " << o.err;
        EXPECT_TRUE(o.err.starts_with("vexlor: cannot read ")) << args.front() << ": " << o.err;
        Outcome ja = run(args, "", Lang::Ja);
        EXPECT_TRUE(ja.err.starts_with("vexlor: 「" + folder)) << args.front() << ": " << ja.err;
        EXPECT_TRUE(ja.err.ends_with("」を読めません（Is a directory）\n")) << args.front() << ": " << ja.err;
    }
}

TEST(Cli, AFileThatIsNotUtf8IsRefusedWithTheLineOfItsFirstBadByte) {
    // 「こんにちは」と表示 saved in Shift_JIS, after a comment line in ASCII.
    const std::string sjis = "# hello\n\x81\x75\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x76\x82\xc6\x95\x5c\x8e\xa6\n";
    const std::string file = temp_file("sjis.vx", sjis);
    const std::string ja = "vexlor: 「" + file + "」は UTF-8 のテキストではありません（2 行目に UTF-8 ではないバイトがあります）。"
                           "UTF-8 で保存し直してください。\n";
    const std::string en = "vexlor: \"" + file + "\" is not UTF-8 text (line 2 has bytes that are not UTF-8); "
                           "save it as UTF-8 and try again\n";
    // An empty never.exe is made first, so the test can tell whether a build wrote over it.
    const std::string never = temp_file("never.exe", "");
    // The input only matters for the "-" case, where standard input is named without quotes, as
    // the file's name would be quoted.
    const struct {
        std::vector<std::string_view> args;
        std::string input;
        std::string err;
    } cases[] = {
        {{"run", file}, "", ja},
        {{"run", file, "--lang", "en"}, "", en},
        {{"check", file, "--lang=en", "--json"}, "", en},
        {{"check", file}, "", ja},
        {{"build", file, "--lang", "en", "-o", never}, "", en},
        {{"build", file}, "", ja},
        {{"format", file}, "", ja},
        {{"run", "-", "--lang", "en"}, "say 1\nsay \"\xFF\"\n",
         "vexlor: standard input is not UTF-8 text (line 2 has bytes that are not UTF-8); save it as UTF-8 and try again\n"},
    };
    for (const auto& c : cases) {
        Outcome o = run(c.args, c.input);
        EXPECT_EQ(o.status, kExitUsage) << c.args.front();
        EXPECT_EQ(o.out, "") << c.args.front();
        EXPECT_EQ(o.err, c.err) << c.args.front();
    }
    // Nothing was built over the file the build was pointed at.
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(testing::TempDir()) / "never.exe"), 0u);
    // A build without -o would have made sjis.exe beside the file; its absence shows the refusal
    // came first.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(testing::TempDir()) / "sjis.exe"));
    // A U+FFFD that the file holds as such is UTF-8: the program runs.
    Outcome replacement = run({"run", temp_file("replacement.vx", "「\xEF\xBF\xBD」と表示\n")});
    // The check is on bytes, not on the replacement character: its valid three-byte encoding runs
    // and comes out unchanged, with a line feed.
    EXPECT_EQ(replacement.status, kExitOk) << replacement.err;
    EXPECT_EQ(replacement.out, "\xEF\xBF\xBD\n");
}

// An empty program, a comment-only one and clean programs in either language give status 0 and
// write nothing at all.
TEST(Cli, ACleanProgramWritesNothing) {
    for (std::string_view source : {"", "# only a comment\n\n", "x = 1\nsay x\n", "「こんにちは」と表示\n"}) {
        Outcome o = run({"check", "-"}, std::string(source));
        EXPECT_EQ(o.status, kExitOk) << source;
        EXPECT_EQ(o.out, "") << source;
        EXPECT_EQ(o.err, "") << source;
    }
}

// out is only a prefix of the expected standard output.
struct CheckCase {
    const char* name;
    std::vector<std::string_view> args;
    std::string input;
    int status;
    std::string out;
};

// Reports go to standard output, and standard error stays empty. The caret sits under ")": the "
// 1 | " prefix takes 6 columns and ")" is the seventh character of the line, so the caret line has
// 12 spaces. Empty input with --json gives an empty JSON array and status 0.
TEST(Cli, ReportsAndStatus) {
    const CheckCase cases[] = {
        {"the environment's language (Japanese here) without --lang", {"check", "-"}, "say 1 )\n", kExitProblem,
         "1 行目でつまずきました\n"
         "  1 | say 1 )\n"
         "            ^\n"},
        {"--lang en", {"check", "-", "--lang", "en"}, "say 1 )\n", kExitProblem,
         "I got stuck on line 1\n"
         "  1 | say 1 )\n"
         "            ^\n"},
        {"--lang=en, options before the file", {"check", "--lang=en", "-"}, "say 1 )\n", kExitProblem,
         "I got stuck on line 1\n"
         "  1 | say 1 )\n"
         "            ^\n"},
        {"json of nothing", {"check", "-", "--json"}, "", kExitOk, "[]"},
    };
    for (const CheckCase& c : cases) {
        Outcome o = run(c.args, c.input);
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_TRUE(o.out.starts_with(c.out)) << c.name << ":\n" << o.out;
        EXPECT_EQ(o.err, "") << c.name;
    }
}

// Each report is followed by one empty line, so the output ends in exactly two line feeds, not
// three.
TEST(Cli, EveryReportIsFollowedByAnEmptyLine) {
    Outcome o = run({"check", "-", "--lang", "en"}, "say 1 )\nsay 2 )\n");
    EXPECT_EQ(o.status, kExitProblem);
    size_t first = o.out.find("I got stuck on line 1\n");
    size_t second = o.out.find("\n\nI got stuck on line 2\n");
    EXPECT_EQ(first, 0u) << o.out;
    EXPECT_NE(second, std::string::npos) << o.out;
    EXPECT_TRUE(o.out.ends_with("\n\n")) << o.out;
    EXPECT_FALSE(o.out.ends_with("\n\n\n")) << o.out;
}

// Equal outputs from a file and from standard input show that the reports, text or JSON, do not
// name where the program came from.
TEST(Cli, AFileAndStandardInputGiveTheSameReports) {
    const std::string source = "もし x > 1 なら\n  x を表示\n";
    std::string path = temp_file("cli_same.vx", source);
    for (std::string_view mode : {"--json", "--lang=ja"}) {
        Outcome from_file = run({"check", path, mode});
        Outcome from_stdin = run({"check", "-", mode}, source);
        EXPECT_EQ(from_file.status, kExitProblem) << mode;
        EXPECT_EQ(from_file.out, from_stdin.out) << mode;
        EXPECT_NE(from_file.out, "") << mode;
    }
}

// ")" is the seventh character of "say 1 )", which gives col_start 7 and col_end 8 in the JSON.
TEST(Cli, JsonIsTheArrayOfReports) {
    Outcome o = run({"check", "-", "--json", "--lang", "en"}, "say 1 )\n");
    EXPECT_EQ(o.status, kExitProblem);
    EXPECT_TRUE(o.out.starts_with(R"([{"code":"E0003","severity":"Error","line":1,"col_start":7,"col_end":8,)"))
        << o.out;
    EXPECT_TRUE(o.out.ends_with("}]")) << o.out;
}

}  // namespace
}  // namespace vexlor
