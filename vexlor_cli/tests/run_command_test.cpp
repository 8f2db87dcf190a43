/*
 * Tests the "run" subcommand through run_cli, with the program text given as an input stream and
 * standard output and error captured as strings. The helper puts "run" before the arguments and
 * passes Japanese as the default language, so tests without --lang get Japanese messages. The
 * tests cover a clean run, a check error that stops all output, a run-time error after earlier
 * output, and bad usage.
 */
#include "run_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace vexlor {
namespace {

struct Ran {
    int status;
    std::string out, err;
};

// Runs "vexlor run ARGS" with the program text on standard input.
Ran run(std::vector<std::string_view> args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    args.insert(args.begin(), "run");
    int status = run_cli(args, in, out, err, Lang::Ja);
    return Ran{status, out.str(), err.str()};
}

TEST(RunCommand, RunsAProgramFromStandardInput) {
    Ran r = run({"-", "--lang", "en"}, "say 1 + 2\nsay \"a\" * 3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3\naaa\n");
    EXPECT_EQ(r.err, "");
}

TEST(RunCommand, ACheckErrorStopsTheProgramBeforeItStarts) {
    Ran r = run({"--lang=en", "-"}, "say \"first\"\nif\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_GE(r.err.size(), 2u);
    EXPECT_EQ(r.err.substr(0, 23), "\nI got stuck on line 2\n");
    EXPECT_EQ(r.err.back(), '\n');
}

TEST(RunCommand, ARunTimeErrorFollowsTheOutputMadeBeforeIt) {
    Ran r = run({"-"}, "「前」を表示\n1 / 0 を表示\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "前\n");
    EXPECT_EQ(r.err.substr(0, 1), "\n");
    EXPECT_NE(r.err.find("2 行目でつまずきました"), std::string::npos);
    EXPECT_NE(r.err.find("0 で割ろうとしました。"), std::string::npos);
}

TEST(RunCommand, BadUsageIsOneLineAndStatusTwo) {
    const std::vector<std::vector<std::string_view>> cases = {
        {},
        {"--lang", "fr", "-"},
        {"--lang"},
        {"a.vx", "b.vx"},
        {"--fast", "a.vx"},
        {"/no/such/folder/program.vx"},
    };
    for (const auto& args : cases) {
        Ran r = run(args, "");
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // The first newline is also the last character, so each usage message is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

}  // namespace
}  // namespace vexlor
