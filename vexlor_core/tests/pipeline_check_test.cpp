// The whole check of a program: which problems reach the user, once each, in order, and what the
// statements and names look like afterwards.
#include "pipeline/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "check_stop.h"
#include "messages/catalogue.h"

namespace vexlor {
namespace {

// "E0101 2:5-9": the row's code and the span, the shape in which a case states what it expects.
std::string brief(const CheckDiagnostic& d) {
    // The code is looked up in the catalogue entry for d.message, so a case fails if a diagnostic
    // points at the wrong catalogue entry even when its span is right. Columns are 1-based and
    // col_end is one past the last column: in "say zz", zz fills columns 5 and 6, giving 5-7.
    return std::string(message_def(d.message).code) + " " + std::to_string(d.span.line) + ":" +
           std::to_string(d.span.col_start) + "-" + std::to_string(d.span.col_end);
}

// Keeps the order of r.diagnostics, so comparing with a case's list checks order and count as well
// as content; a program with no diagnostics gives an empty vector.
std::vector<std::string> briefs(const CheckResult& r) {
    std::vector<std::string> out;
    for (const CheckDiagnostic& d : r.diagnostics) out.push_back(brief(d));
    return out;
}

// One program and every diagnostic expected from it, in order; name is printed only when the case
// fails.
struct CheckCase {
    const char* name;
    std::string source;
    std::vector<std::string> expected;
};

// Each case is compared with EXPECT_EQ, so a failing case is reported and the rest still run.
void run_cases(std::span<const CheckCase> cases, Lang lang = Lang::En) {
    for (const CheckCase& c : cases) EXPECT_EQ(briefs(check_source(c.source, lang)), c.expected) << c.name;
}

TEST(CheckSource, WhatReachesTheUser) {
    const CheckCase cases[] = {
        {"empty", "", {}},
        {"comments and blank lines", "# a\n\n   \n// b\n", {}},
        {"a clean program", "x = 1\nif x > 0\n  say x\nend\n", {}},
        {"lexer error and parse error on one line: only the lexer's", "say \"abc\nx = 1\n", {"E0001 1:5-9"}},
        {"lexer error hides a parser warning on its line", "for i in range(3))\n  say i\nend\n",
         {"E0003 1:18-19"}},
        {"a parser warning on a clean line stays", "for i in range(3)\n  say i\nend\n", {"W0002 1:10-18"}},
        {"checker error on a parse-error line is dropped, elsewhere kept", "x = = 1\nsay y\n",
         {"E0210 1:5-6", "E0101 2:5-6"}},
        {"a command defined twice", "to hi\nend\nto hi\nend\n", {"E0105 3:1-3"}},
        {"a command defined three times", "to hi\nend\nto hi\nend\nto hi\nend\n", {"E0105 3:1-3", "E0105 5:1-3"}},
        {"plain words after say: one advice to quote", "say hello and goodbye\n", {"E0218 1:5-22"}},
        {"a made name among the words keeps the name errors", "hello = 1\nsay hello and goodbye\n",
         {"E0101 2:15-22"}},
        {"a command name among the words keeps the name errors", "to hello\nend\nsay hello and world\n",
         {"E0101 3:15-20"}},
        {"a lone end", "end\n", {"E0202 1:1-4"}},
        {"a misspelled end at the top level", "edn\n", {"E0102 1:1-4"}},
        {"a misspelled end closes its block", "if 1 > 0\n  say 1\nedn\nsay 2\n", {"E0102 3:1-4"}},
        {"a one-word name line is no end", "x = 1\nx\n", {"E0208 2:1-2"}},
        {"a command named like an end is called", "to edn\n  say 1\nend\nedn\n", {}},
        {"a warning beside an error on its line goes", "for i in range(3) + \"a\n  say i\nend\n",
         {"E0001 1:21-23"}},
        {"sorted by position across stages", "say zz\nsay 1 )\nend\n",
         {"E0101 1:5-7", "E0003 2:7-8", "E0202 3:1-4"}},
    };
    // The array converts to std::span<const CheckCase>, so run_cases gets every case without a
    // separate count.
    run_cases(cases);
}

TEST(CheckSource, ACommandReadsTheSameWhereverItIsDefined) {
    // The lines are read one by one; a line that uses a command defined only further down must
    // still be read as a use of that command.
    const CheckCase cases[] = {
        {"a print word of another language defined later", "echo(1)\nto echo(v)\n  say v\nend\n", {}},
        {"the same defined first", "to echo(v)\n  say v\nend\necho(1)\n", {}},
        {"range defined later", "for i in range(3)\n  say i\nend\nto range(n)\n  return n\nend\n", {}},
        {"a command after の defined later",
         "to f()\n  x = 1\n  x の greet(2) を表示\nend\nto greet(a)\n  return a\nend\n", {"E0109 3:3-6"}},
        {"a misspelled end that is a command defined later", "edn\nto edn\n  say 1\nend\n", {}},
        {"no such command anywhere", "echo(1)\n", {"W0001 1:1-5"}},
    };
    run_cases(cases);
}

// A line that fails to parse still acts as if it had worked: blocks open, names are made and
// commands are defined. Later lines then raise no second error of their own. For instance, "say x"
// after the failed "x = 1 +" gives no E0101.
TEST(CheckSource, RecoveryLinesKeepTheShapeOfTheProgram) {
    const CheckCase cases[] = {
        {"a failed if still opens its block", "もし なら\n  「a」を表示\nおわり\n", {"E0214 1:1-3"}},
        {"a failed one-line if opens nothing", "もし なら 「a」を表示\nおわり\n", {"E0214 1:1-3", "E0202 2:1-4"}},
        {"a failed else-if keeps its branch", "if 1 > 0\n  say 1\nelse if\n  say 2\nend\n", {"E0214 3:6-8"}},
        {"a failed else keeps its branch", "if 1 > 0\n  say 1\nelse 5\n  say 2\nend\n", {"E0210 3:6-7"}},
        {"a failed for line makes its variable", "for each item in\n  say item\nend\n", {"E0207 1:15-17"}},
        {"a failed for line without a name still opens", "for 1 2\n  say 1\nend\n", {"E0212 1:5-6"}},
        {"a failed loop line still opens", "回 くりかえす\n  「a」を表示\nおわり\n", {"E0210 1:1-2"}},
        {"a failed assignment makes its name", "x = 1 +\nsay x\n", {"E0207 1:7-8"}},
        {"a failed command line defines the command", "function greet(1)\nend\ngreet\n", {"E0213 1:16-17"}},
        {"a failed to line defines the command with its names", "to greet x y\nend\ngreet(1, 2)\n", {"E0213 1:10-13"}},
        {"a failed command line without a name opens nothing", "function 1\nend\n",
         {"E0213 1:10-11", "E0202 2:1-4"}},
        {"two failures on one line: the first is reported", "x = 1 +; y = 2 +\nsay x + y\n",
         {"E0207 1:7-8"}},
        {"a failure that is not retried is never quoted text", "say hello and\n", {"E0207 1:11-14"}},
    };
    run_cases(cases);
}

TEST(CheckSource, AtMostTenReportsOfOneLine) {
    const std::string source = "x = " + std::string(30, '(') + "\n" + std::string(12, ')') + "\nsay zz\n";
    std::vector<std::string> expected;
    // "x = " takes four columns, so the parens start at column 5 and the ten kept reports run from
    // 5 to 14; the other twenty are dropped.
    for (int col = 5; col <= 14; ++col)
        expected.push_back("E0002 1:" + std::to_string(col) + "-" + std::to_string(col + 1));
    // Twelve ')' give reports at columns 1 to 10; the last two are dropped.
    for (int col = 1; col <= 10; ++col)
        expected.push_back("E0003 2:" + std::to_string(col) + "-" + std::to_string(col + 1));
    expected.push_back("E0101 3:5-7");
    EXPECT_EQ(briefs(check_source(source, Lang::En)), expected);
}

TEST(CheckSource, StatementsAndNamesOfAFailedProgram) {
    // Three failed lines still give names and statements: total from the failed assignment, add
    // from the failed to line, item from the failed for line.
    CheckResult r = check_source("total = 1 +\nto add(\nend\nfor each item in\n  say item\nend\n", Lang::En);
    // ASSERT stops the test on a wrong count, so the indexing below never runs past the vector.
    ASSERT_EQ(r.names.globals.size(), 2u);
    EXPECT_EQ(r.names.globals[0].name, "total");
    EXPECT_EQ(r.names.globals[1].name, "item");
    EXPECT_TRUE(r.names.commands.contains("add"));
    // The end lines are not statements of their own and "say item" sits inside the for, so there
    // are three top-level statements with one in the loop's body.
    ASSERT_EQ(r.statements.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<AssignStmt>(r.statements[0].kind));
    EXPECT_TRUE(std::holds_alternative<FunctionStmt>(r.statements[1].kind));
    EXPECT_TRUE(std::holds_alternative<ForRangeStmt>(r.statements[2].kind));
    EXPECT_EQ(std::get<ForRangeStmt>(r.statements[2].kind).body.size(), 1u);
}

TEST(CheckSource, DiagnosticsAreFinishedForTheLanguage) {
    const std::string source = "say hello world\n";
    CheckResult ja = check_source(source, Lang::Ja);
    CheckResult en = check_source(source, Lang::En);
    ASSERT_EQ(ja.diagnostics.size(), 1u);
    ASSERT_EQ(en.diagnostics.size(), 1u);
    // The first argument, the words, is the same in both languages; the second is the suggested
    // line written in that language: 「…」と表示 or say "…".
    EXPECT_EQ(ja.diagnostics[0].args, (std::vector<std::string>{"hello world", "「hello world」と表示"}));
    EXPECT_EQ(en.diagnostics[0].args, (std::vector<std::string>{"hello world", "say \"hello world\""}));
}

TEST(CheckReports, RenderedInOrderWithWarnings) {
    // An empty program and a clean one give no reports in either language.
    EXPECT_TRUE(check_reports("", Lang::En).empty());
    EXPECT_TRUE(check_reports("x = 1\nsay x\n", Lang::Ja).empty());
    std::vector<Diagnostic> reports = check_reports("for i in range(3)\n  say i\nend\nsay zz\n", Lang::En);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, "W0002");
    EXPECT_EQ(reports[0].severity, Severity::Warning);
    EXPECT_EQ(reports[1].code, "E0101");
    EXPECT_EQ(reports[1].severity, Severity::Error);
    EXPECT_EQ(reports[1].line, 4u);
    // The rendered text starts with the line number in words, then the source line quoted after "
    // 4 | ".
    EXPECT_TRUE(reports[1].rendered.starts_with("I got stuck on line 4\n  4 | say zz\n")) << reports[1].rendered;
}

TEST(CheckSource, BytesThatAreNotUtf8) {
    // The bytes 0xFF 0xFE inside a string and 0x80 after b are not valid UTF-8.
    std::vector<Diagnostic> reports = check_reports("say \"a\xff\xfe\"\nsay b\x80\n", Lang::En);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().line, 2u);
}

// The fuzzer's seeds and the inputs of its past findings, in the normal and the sanitizer builds too.
TEST(CheckReports, FuzzSeedsAndFindings) {
    // VEXLOR_TEST_DATA is vexlor_core/tests/data, which need not exist: climb it by name.
    const std::filesystem::path root =
        std::filesystem::path(VEXLOR_TEST_DATA).parent_path().parent_path().parent_path() / "fuzz";
    // Counting the files read makes empty folders fail the test instead of passing with nothing
    // checked.
    size_t files = 0;
    for (const char* folder : {"corpus/check", "regressions/check"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            // Read in binary so every byte, including \r and bytes that are not UTF-8, reaches the
            // check unchanged.
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (Lang lang : {Lang::Ja, Lang::En}) {
                std::vector<Diagnostic> reports = check_reports(source, lang);
                // Each neighbouring pair must be in order by line, then by col_start; equal
                // positions are allowed.
                for (size_t i = 1; i < reports.size(); ++i) {
                    const Diagnostic& a = reports[i - 1];
                    const Diagnostic& b = reports[i];
                    EXPECT_TRUE(a.line < b.line || (a.line == b.line && a.col_start <= b.col_start))
                        << entry.path();
                }
            }
            ++files;
        }
    }
    EXPECT_GT(files, 0u) << root;
}

// A check on a thread whose check was asked to give up gives no diagnostics at all, whichever stage
// would have found the problems; once the request is gone, the same program is checked in full.
TEST(CheckSource, ACheckAskedToGiveUpGivesNothing) {
    // Each program has problems from a different stage, so giving up is checked at every stage.
    const char* programs[] = {
        "say \"open\n",                   // the lexer's
        "say (1\n",                        // the parser's
        "if yes\n  say 1\n",              // the blocks'
        "say totl\nsay 1 +\n",            // the names' and the expressions'
    };
    // The flag is true from the start; it takes effect only while a ScopedCheckStop holds it.
    std::atomic<bool> stop{true};
    for (const char* program : programs) {
        // Without the request each program must give reports; otherwise the empty results below
        // would prove nothing.
        ASSERT_FALSE(check_reports(program, Lang::En).empty()) << program;
        {
            // The request lasts until the end of this block, and both check_reports and
            // check_source are checked under it.
            ScopedCheckStop asked(stop);
            EXPECT_TRUE(check_reports(program, Lang::En).empty()) << program;
            EXPECT_TRUE(check_source(program, Lang::En).diagnostics.empty()) << program;
        }
        // stop is still true here, so the full result depends on the ScopedCheckStop having ended,
        // not on the flag changing.
        EXPECT_FALSE(check_reports(program, Lang::En).empty()) << program;
    }
}

}  // namespace
}  // namespace vexlor
