// The vexlor command's own words: its help and version, the language of its messages when --lang is
// not given (the environment's), and its complaints in both languages.
#include "cli_harness.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "texts.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
using cli_harness::Outcome;
using cli_harness::one_line;
using cli_harness::run;
using cli_harness::temp_file;

// Every form of asking for help gets the same whole help text, never a per-command one: a
// top-level flag, the help word with or without a command after it, and a help flag after a
// command, even one that follows a FILE and --json.
TEST(Language, HelpIsTheUsageOfEverythingOnStandardOutputWithStatusZero) {
    const std::vector<std::vector<std::string_view>> asks = {
        {"--help"}, {"-h"}, {"help"}, {"help", "build"}, {"run", "--help"}, {"build", "-h"},
        {"check", "x.vx", "--json", "--help"}, {"translate", "--help"}, {"format", "-h"},
    };
    for (Lang lang : {Lang::Ja, Lang::En}) {
        for (const auto& args : asks) {
            // The third argument is the environment's language, so each ask is tried once with a
            // Japanese environment and once with an English one.
            Outcome o = run(args, "", lang);
            EXPECT_EQ(o.status, kExitOk) << args.front();
            EXPECT_EQ(o.err, "") << args.front();
            EXPECT_EQ(o.out, help_text(lang)) << args.front();
        }
    }
    // The single help text must hold the usage line of all five commands in both languages, so a
    // command's usage cannot drop out of the help.
    for (std::string_view usage : {kRunUsage, kCheckUsage, kFormatUsage, kTranslateUsage, kBuildUsage}) {
        EXPECT_NE(help_text(Lang::Ja).find(usage), std::string_view::npos) << usage;
        EXPECT_NE(help_text(Lang::En).find(usage), std::string_view::npos) << usage;
    }
    EXPECT_NE(help_text(Lang::Ja).find("使い方"), std::string_view::npos);
    EXPECT_NE(help_text(Lang::En).find("Usage:"), std::string_view::npos);
    // --lang names the help's language too, and after "--" a "--help" is a file name.
    EXPECT_EQ(run({"run", "--help", "--lang", "en"}, "", Lang::Ja).out, help_text(Lang::En));
    // Because "--" ends the options, "--help" here is only a FILE that does not exist, so the
    // result is a usage complaint with nothing on standard output.
    Outcome file = run({"check", "--", "--help"}, "", Lang::En);
    EXPECT_EQ(file.status, kExitUsage);
    EXPECT_EQ(file.out, "");
}

TEST(Language, VersionIsOneLine) {
    Outcome o = run({"--version"});
    EXPECT_EQ(o.status, kExitOk);
    EXPECT_EQ(o.err, "");
    // The whole output must match, including its one line feed: "vexlor 1.2.3\n" passes, while
    // "vexlor 1.2\n" or a second line fails.
    EXPECT_TRUE(std::regex_match(o.out, std::regex("vexlor [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << o.out;
}

// One row of the three locale variables; nullptr stands for a variable that is not set, and the
// table expects "" to be treated the same way.
struct EnvironmentCase {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Lang expected;
};

// The rows show the rule: the first non-empty value of LC_ALL, then LC_MESSAGES, then LANG
// decides. Only a value starting with lowercase "ja" gives Japanese. For example, {"", "",
// "ja_JP.UTF-8"} skips both empty values and reaches LANG, giving Ja, while "JA_JP" or nothing set
// gives En.
TEST(Language, TheEnvironmentChoosesTheFirstSetVariable) {
    const EnvironmentCase cases[] = {
        {nullptr, nullptr, nullptr, Lang::En},
        {nullptr, nullptr, "ja_JP.UTF-8", Lang::Ja},
        {nullptr, nullptr, "ja", Lang::Ja},
        {nullptr, nullptr, "C.UTF-8", Lang::En},
        {nullptr, nullptr, "en_US.UTF-8", Lang::En},
        {"", "", "ja_JP.UTF-8", Lang::Ja},              // empty counts as not set
        {"C", nullptr, "ja_JP.UTF-8", Lang::En},        // LC_ALL before everything
        {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", Lang::Ja},  // LC_MESSAGES before LANG
        {nullptr, "en_GB", "ja_JP.UTF-8", Lang::En},
        {"ja_JP.eucJP", "en_US", "en_US", Lang::Ja},
        {nullptr, nullptr, "JA_JP", Lang::En},  // locale names are case-sensitive
    };
    for (const EnvironmentCase& c : cases) {
        // Each unset variable is printed as "-" so that a failing row can be told apart in the
        // output.
        EXPECT_EQ(environment_lang(c.lc_all, c.lc_messages, c.lang), c.expected)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(Language, WithoutLangTheReportsAreInTheEnvironmentsLanguage) {
    const std::string program = "say 1 )\n";
    Outcome en = run({"check", "-"}, program, Lang::En);
    EXPECT_TRUE(en.out.starts_with("I got stuck on line 1\n")) << en.out;
    Outcome ja = run({"check", "-"}, program, Lang::Ja);
    EXPECT_TRUE(ja.out.starts_with("1 行目でつまずきました\n")) << ja.out;
    // --lang wins over the environment.
    EXPECT_TRUE(run({"check", "-", "--lang", "ja"}, program, Lang::En).out.starts_with("1 行目でつまずきました\n"));

    // A failure while running goes to standard error with the problem status, unlike check, which
    // writes its report to standard output.
    Outcome ran = run({"run", "-"}, "say 1 / 0\n", Lang::En);
    EXPECT_EQ(ran.status, kExitProblem);
    EXPECT_NE(ran.err.find("Tried to divide by 0."), std::string::npos) << ran.err;
}

// The args are run with "say 1\n" on standard input, and each string is only the start of the
// complaint line, because the usage reminder follows it.
struct ComplaintCase {
    std::vector<std::string_view> args;
    std::string ja;  // what the line holds in each language
    std::string en;
};

TEST(Language, ComplaintsAreOneLineInTheMessageLanguage) {
    // The folder does not exist, so reading fails with the system's "No such file or directory".
    // The path is built from TempDir and placed into both expected strings.
    const std::string missing = (fs::path(testing::TempDir()) / "no-such-folder" / "a.vx").string();
    const ComplaintCase cases[] = {
        {{}, "コマンドがありません", "missing command"},
        {{"frobnicate"}, "「frobnicate」というコマンドはありません", "unknown command frobnicate"},
        {{"check"}, "FILE がありません", "missing FILE"},
        {{"check", "a.vx", "b.vx"}, "調べられる FILE は 1 つだけです", "only one FILE may be checked"},
        {{"run", "a.vx", "b.vx"}, "実行できる FILE は 1 つだけです", "only one FILE may be run"},
        {{"run", "-", "--colour"}, "「--colour」というオプションはありません", "unknown option --colour"},
        {{"check", "-", "--lang", "fr"}, "「fr」という言語はありません（ja か en）", "unknown language \"fr\" (ja or en)"},
        {{"check", "-", "--lang"}, "--lang のあとに ja か en を書いてください", "--lang needs ja or en"},
        {{"translate", "-"}, "--to ja か --to en を書いてください", "missing --to ja|en"},
        {{"build", "-"}, "標準入力から読むプログラムには -o OUT がいります", "a program from standard input needs -o OUT"},
        {{"build", "a.vx", "-o"}, "-o のあとに作るファイルの名前を書いてください", "-o needs the output file"},
        {{"build", "a.vx", "--way", "fast"}, "「fast」という作り方はありません（native か embedded）",
         "unknown way \"fast\" (native or embedded)"},
        {{"build", "a.vx", "--way"}, "--way のあとに native か embedded を書いてください", "--way needs native or embedded"},
        {{"run", missing}, "「" + missing + "」を読めません（No such file or directory）",
         "cannot read " + missing + ": No such file or directory"},
    };
    for (const ComplaintCase& c : cases) {
        for (Lang lang : {Lang::Ja, Lang::En}) {
            Outcome o = run(c.args, "say 1\n", lang);
            const std::string& expected = lang == Lang::En ? c.en : c.ja;
            EXPECT_EQ(o.status, kExitUsage) << expected;
            EXPECT_EQ(o.out, "") << expected;
            EXPECT_TRUE(one_line(o.err)) << o.err;
            // starts_with is used instead of equality because the line goes on with the command's
            // usage, as the exact lines below show.
            EXPECT_TRUE(o.err.starts_with("vexlor: " + expected)) << o.err;
        }
    }
    // A complaint names the usage of its command in the language of the complaint.
    EXPECT_EQ(run({"run"}, "", Lang::En).err,
              "vexlor: missing FILE (usage: vexlor run FILE [--lang ja|en]; vexlor --help tells more)\n");
    // The Japanese form wraps the usage in full-width brackets and a 。 instead of "; ".
    EXPECT_EQ(run({"run"}, "", Lang::Ja).err,
              "vexlor: FILE がありません（使い方：vexlor run FILE [--lang ja|en]。くわしくは vexlor --help）\n");
    // --lang, wherever it stands, is the language of the complaint too.
    EXPECT_TRUE(run({"check", "--colour", "--lang", "en"}, "", Lang::Ja).err.starts_with("vexlor: unknown option --colour"));
}

// The real command, started with a given environment, reads the language from it.
std::string own_name(const std::string& stem) {
    // For example, "broken.vx" becomes "broken.vx-TheCommandReadsItsEnvironment", so the files of
    // tests running side by side do not collide.
    return stem + "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Unlike the tests above, this one starts the built binary through the shell, so the language
// really comes from the process environment rather than from an argument.
TEST(Language, TheCommandReadsItsEnvironment) {
    const std::string program = temp_file(own_name("broken.vx"), "say 1 )\n");
    const fs::path out = fs::path(testing::TempDir()) / own_name("out.txt");
    struct Case {
        std::string environment;
        std::string starts;
    };
    const Case cases[] = {
        {"env -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8", "1 行目でつまずきました\n"},
        {"env -u LC_ALL LC_MESSAGES=ja_JP.UTF-8 LANG=C.UTF-8", "1 行目でつまずきました\n"},
        {"env LC_ALL=C.UTF-8 LC_MESSAGES=ja_JP.UTF-8 LANG=ja_JP.UTF-8", "I got stuck on line 1\n"},
        {"env -u LC_ALL -u LC_MESSAGES -u LANG", "I got stuck on line 1\n"},
    };
    for (const Case& c : cases) {
        // "env -u" removes a variable from the environment, and an empty removal list leaves it as
        // the shell had it. The quoted binary checks the broken file, and its report is redirected
        // into out, overwriting the previous case's report.
        const std::string line = c.environment + " '" VEXLOR_BINARY "' check '" + program + "' >'" + out.string() + "'";
        int raw = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << line;
        // A program with a mistake makes check end with the problem status whatever the language.
        EXPECT_EQ(WEXITSTATUS(raw), kExitProblem) << line;
        EXPECT_TRUE(slurp(out).starts_with(c.starts)) << line << "\n" << slurp(out);
    }
}

}  // namespace
}  // namespace vexlor
