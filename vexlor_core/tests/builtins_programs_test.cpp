// Whole programs in both word orders, read, compiled and run with the console host: what they print
// for the answers they are given, and the error that ends them.
#include <gtest/gtest.h>

#include <string>

#include "messages/catalogue.h"
#include "program_run.h"

using namespace vexlor;

namespace {

// One program run: its source in one word order, the text fed as standard input, everything it is
// expected to print, and its expected error.
struct ProgramCase {
    const char* name;
    Lang lang;
    const char* source;
    const char* input;
    const char* output;
    const char* error;  // "E0320 [6, 1]", or "" when the program finishes
};

// Builds the catalogue code, then the arguments in brackets separated by ", "; an error without
// arguments ends in " []".
std::string error_text(const RunError& e) {
    std::string s(message_def(e.message).code);
    s += " [";
    for (size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + e.args[i];
    return s + "]";
}

// Runs the source in the case's language with its input, then compares printed text and error; a
// run that finishes must give an empty error string.
void run_case(const ProgramCase& c) {
    SCOPED_TRACE(c.name);
    test::SourceRun ran = test::run_source(c.source, c.lang, c.input);
    EXPECT_EQ(ran.output, c.output);
    EXPECT_EQ(ran.outcome.error ? error_text(*ran.outcome.error) : std::string(), c.error);
}

}  // namespace

// The expected lines show how values print: averages keep ten decimals, a trailing separator
// leaves an empty last piece, mixed lists sort numbers before texts, and lowering Σ gives ς at a
// word's end and σ elsewhere.
TEST(BuiltinPrograms, ListsNumbersAndTexts) {
    const ProgramCase cases[] = {
        {"sums of mixed kinds", Lang::En,
         "say sum [yes, \"2\", 3]\n"
         "say average [1, 2, 2]\n"
         "say max [\"10\", \"9\"]\n"
         "say min [5, \"3\", 4.5]\n",
         "", "6\n1.6666666667\n10\n3\n", ""},
        {"sums of mixed kinds", Lang::Ja,
         "[はい, \"2\", 3] の 合計 を表示\n"
         "[1, 2, 2] の 平均 を表示\n"
         "[\"10\", \"9\"] の 最大 を表示\n",
         "", "6\n1.6666666667\n10\n", ""},
        {"average of nothing", Lang::En, "say average []\n", "", "", "E0319 [average]"},
        {"average of nothing", Lang::Ja, "[] の 平均 を表示\n", "", "", "E0319 [平均]"},
        {"rounding halves away from zero", Lang::En, "say round 2.5\nsay round -2.5\nsay round \"3.6\"\n", "",
         "3\n-3\n4\n", ""},
        {"split with a trailing separator", Lang::En, "say split \"a,b,\" by \",\"\n", "", "[a, b, ]\n", ""},
        {"split with a trailing separator", Lang::Ja, "\"a,b,\" を \",\" で分ける を表示\n", "", "[a, b, ]\n", ""},
        {"sorting mixed kinds in place", Lang::En, "x = [3, \"b\", 1, \"a\"]\nsort x\nsay x\n", "", "[1, 3, a, b]\n",
         ""},
        {"sorting mixed kinds in place", Lang::Ja, "x = [3, \"b\", 1, \"a\"]\nx を並べ替え\nx を表示\n", "",
         "[1, 3, a, b]\n", ""},
        {"full case mapping", Lang::En, "say upper \"straße\"\nsay lower \"ΟΔΟΣ ΣΑΣ\"\n", "", "STRASSE\nοδος σας\n",
         ""},
        {"full case mapping", Lang::Ja, "\"straße\" の 大文字 を表示\n\"ΟΔΟΣ\" の 小文字 を表示\n", "",
         "STRASSE\nοδος\n", ""},
        {"removing a key keeps the order", Lang::En, "t = {a: 1, b: 2, c: 3}\nremove \"b\" from t\nsay t\n", "",
         "{a: 1, c: 3}\n", ""},
        {"removing a key keeps the order", Lang::Ja, "t = {a: 1, b: 2, c: 3}\nt から \"b\" を消す\nt を表示\n", "",
         "{a: 1, c: 3}\n", ""},
    };
    for (const ProgramCase& c : cases) run_case(c);
}

// Input is not echoed, so each prompt is followed directly by what the program writes next; when
// the answers run out, output ends at the repeated prompt and no error is reported.
TEST(BuiltinPrograms, AskingAndRandomNumbers) {
    const ProgramCase cases[] = {
        {"a bad answer, then a good one", Lang::En, "n = ask number \"How many?\"\nsay n + 1\n", "abc\n12\n",
         "How many? Please type a number (for example 42).\nHow many? 13\n", ""},
        {"a bad answer, then a good one", Lang::Ja, "n = 「いくつ？」と数で聞く\nn + 1 を表示\n", "abc\n12\n",
         "いくつ？ 数を入れてください（例：42）。\nいくつ？ 13\n", ""},
        {"no answer at all ends the run quietly", Lang::En, "n = ask number \"How many?\"\nsay n\n", "x\n",
         "How many? Please type a number (for example 42).\nHow many? ", ""},
        {"a range of one number", Lang::En, "say random 3 to 3\n", "", "3\n", ""},
        {"reversed bounds", Lang::En, "say random 6 to 1\n", "", "", "E0320 [6, 1]"},
        {"reversed bounds", Lang::Ja, "y = 6 から 1 の乱数\n", "", "", "E0320 [6, 1]"},
        {"bounds that leave no whole number", Lang::En, "say random 1.5 to 1.7\n", "", "", "E0320 [2, 1]"},
    };
    for (const ProgramCase& c : cases) run_case(c);
}
