// The translator: whole programs there and back, the driver's handling of lines (comments, semicolons,
// continued lines, line ends), the block-line forms, the expression and statement renderings, and
// number literals that must keep their value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>

#include "builtins.h"
#include "check/check.h"
#include "compile/compiler.h"
#include "lexer/lexer.h"
#include "messages/catalogue.h"
#include "os/console.h"
#include "parser/line.h"
#include "parser/program.h"
#include "pipeline/pipeline.h"
#include "translate/format.h"
#include "translate/translate.h"
#include "vm/vm.h"

using namespace vexlor;

namespace {

// Each diagnostic, warnings included, becomes its catalogue code and line followed by a space; the
// trailing space means an empty string stands for no diagnostics at all.
std::string codes(const std::vector<CheckDiagnostic>& diagnostics) {
    std::string out;
    for (const CheckDiagnostic& d : diagnostics) {
        out += std::string(message_def(d.message).code) + "@" + std::to_string(d.span.line) + " ";
    }
    return out;
}

// The errors of reading alone (no checks of names), as "E0201@3 ".
std::string read_errors(const std::string& source) {
    std::string out;
    // Only the parse is run, so names never made raise nothing here; codes starting with "E" are
    // kept and the rest are dropped.
    for (const CheckDiagnostic& d : parse_program(source).diagnostics) {
        std::string_view code = message_def(d.message).code;
        if (code.starts_with("E")) out += std::string(code) + "@" + std::to_string(d.span.line) + " ";
    }
    return out;
}

// Every error and warning of the check, as "E0201@3 ".
std::string problems(const std::string& source, Lang lang) { return codes(check_source(source, lang).diagnostics); }

// Check, compile and run with the input string on the console; a run-time error appends "<error
// CODE>" after whatever output came before it, so output and error are compared as one string.
std::string run(const std::string& source, const std::string& input, Lang lang) {
    CheckResult checked = check_source(source, lang);
    Program program = compile_program(checked.statements, checked.names);
    std::ostringstream out;
    std::istringstream in(input);
    ConsoleHost host(out, in);
    // The language given here picks the language of the check and of what the run prints, not the
    // program's language; this is why the round trips run both forms with Lang::Ja and expect はい
    // and なし from the English one too.
    RunContext cx{std::nullopt, host, make_stop_flag(), lang};
    RunOutcome outcome = run_program(program, cx);
    if (outcome.error) out << "<error " << message_def(outcome.error->message).code << ">";
    return out.str();
}

// One program in both languages, with the text fed to its asks and what both forms must print.
struct RoundTrip {
    const char* name;
    // Japanese, laid out as the formatter lays it out.
    const char* ja;
    // Its English form.
    const char* en;
    const char* input;
    const char* output;
};

// Japanese → English → Japanese gives the original back. The originals write their texts in 「」 and
// keep no space between a closing 」 and a particle after a filled-in builtin argument, because the
// translator always writes both that way. Two documented rewrites are not round trips and are tested on
// their own below: "x に 1 を追加" comes back as "x を 1 増やす" (the same update), and "x += 1" and
// "x++" come back as "x を 1 増やす".
const RoundTrip kRoundTrips[] = {
    {"greeting",
     "「こんにちは」と表示\n"
     "名前 = 「花子」\n"
     "「ようこそ、{名前}さん」と表示\n"
     "表示 「a」, 1\n",
     "say \"こんにちは\"\n"
     "名前 = \"花子\"\n"
     "say \"ようこそ、{名前}さん\"\n"
     "say \"a\", 1\n",
     "", "こんにちは\nようこそ、花子さん\na 1\n"},
    {"if, else if, else and one-line ifs",
     "x = 3\n"
     "もし x > 3 なら\n"
     "  「大きい」と表示\n"
     "そうでなくもし x が 3 なら\n"
     "  「三」と表示\n"
     "そうでなければ\n"
     "  「小さい」と表示\n"
     "おわり\n"
     "もし x != 4 なら 「四ではない」と表示\n",
     "x = 3\n"
     "if x > 3\n"
     "  say \"大きい\"\n"
     "else if x is 3\n"
     "  say \"三\"\n"
     "else\n"
     "  say \"小さい\"\n"
     "end\n"
     "if x != 4 then say \"四ではない\"\n",
     "", "三\n四ではない\n"},
    {"counted loop",
     "3回くりかえす\n"
     "  「やあ」と表示\n"
     "おわり\n",
     "repeat 3\n"
     "  say \"やあ\"\n"
     "end\n",
     "", "やあ\nやあ\nやあ\n"},
    {"range loop with an update by a name",
     "合計 = 0\n"
     "i を 1 から 4 まで くりかえす\n"
     "  合計 に i を追加\n"
     "おわり\n"
     "合計 を表示\n",
     "合計 = 0\n"
     "for i from 1 to 4\n"
     "  add i to 合計\n"
     "end\n"
     "say 合計\n",
     "", "10\n"},
    {"each item of a list",
     "果物 = [「りんご」, 「みかん」]\n"
     "f を 果物 から ひとつずつ\n"
     "  f を表示\n"
     "おわり\n",
     "果物 = [\"りんご\", \"みかん\"]\n"
     "for each f in 果物\n"
     "  say f\n"
     "end\n",
     "", "りんご\nみかん\n"},
    {"while loop with continue",
     "x = 0\n"
     "x < 6 の間 くりかえす\n"
     "  x を 1 増やす\n"
     "  もし x % 2 が 0 なら つぎへ\n"
     "  x を表示\n"
     "おわり\n",
     "x = 0\n"
     "while x < 6\n"
     "  add 1 to x\n"
     "  if x % 2 is 0 then continue\n"
     "  say x\n"
     "end\n",
     "", "1\n3\n5\n"},
    {"forever with break",
     "x = 5\n"
     "ずっと くりかえす\n"
     "  x を 2 減らす\n"
     "  もし x < 0 なら ぬける\n"
     "  x を表示\n"
     "おわり\n",
     "x = 5\n"
     "forever\n"
     "  subtract 2 from x\n"
     "  if x < 0 then break\n"
     "  say x\n"
     "end\n",
     "", "3\n1\n"},
    {"commands, returns and calls",
     "やること 倍(n)\n"
     "  n * 2 を返す\n"
     "おわり\n"
     "やること あいさつ()\n"
     "  「よう」と表示\n"
     "  返す\n"
     "おわり\n"
     "倍(4) を表示\n"
     "あいさつ()\n",
     "to 倍(n)\n"
     "  return n * 2\n"
     "end\n"
     "to あいさつ()\n"
     "  say \"よう\"\n"
     "  return\n"
     "end\n"
     "say 倍(4)\n"
     "あいさつ()\n",
     "", "8\nよう\n"},
    {"lists, tables, properties and items",
     "t = {名前: 「太郎」, 年齢: 20, 「1番」: はい}\n"
     "t の 名前 を表示\n"
     "t[「1番」] を表示\n"
     "t の 年齢 = 21\n"
     "t を表示\n"
     "リスト = [3, 1, 2]\n"
     "リスト の 2番目 を表示\n"
     "i = 1\n"
     "リスト の i 番目 を表示\n"
     "リスト の (i + 2) 番目 を表示\n"
     "リスト の 長さ を表示\n"
     "リスト を並べ替え\n"
     "リスト を表示\n"
     "n = なし\n"
     "n を表示\n",
     "t = {名前: \"太郎\", 年齢: 20, \"1番\": yes}\n"
     "say t.名前\n"
     "say t[\"1番\"]\n"
     "t.年齢 = 21\n"
     "say t\n"
     "リスト = [3, 1, 2]\n"
     "say リスト[2]\n"
     "i = 1\n"
     "say リスト[i]\n"
     "say リスト[i + 2]\n"
     "say リスト.length\n"
     "sort リスト\n"
     "say リスト\n"
     "n = nothing\n"
     "say n\n",
     "", "太郎\nはい\n{名前: 太郎, 年齢: 21, 1番: はい}\n1\n3\n2\n3\n[1, 2, 3]\nなし\n"},
    {"text builtins",
     "s = 「a,b,c」を 「,」で分ける\n"
     "s を表示\n"
     "もし s が 「b」 を含む なら 「ある」と表示\n"
     "「abc」 の 大文字 を表示\n"
     "t = s を 「-」でつなげる\n"
     "t を表示\n",
     "s = split \"a,b,c\" by \",\"\n"
     "say s\n"
     "if s contains \"b\" then say \"ある\"\n"
     "say \"abc\".upper\n"
     "t = join s with \"-\"\n"
     "say t\n",
     "", "[a, b, c]\nある\nABC\na-b-c\n"},
    {"numbers keep their spelling and value",
     "x = 0.000000000001\n"
     "y = 3.0\n"
     "z = 10000000000000000\n"
     "w = -2.5\n"
     "x * 1000000000000 を表示\n"
     "y / 2 を表示\n"
     "z + 1 を表示\n"
     "(w + 1) * 2 ^ -1 を表示\n"
     "-(w + 1) を表示\n"
     "7 % 3 を表示\n",
     "x = 0.000000000001\n"
     "y = 3.0\n"
     "z = 10000000000000000\n"
     "w = -2.5\n"
     "say x * 1000000000000\n"
     "say y / 2\n"
     "say z + 1\n"
     "say (w + 1) * 2 ^ -1\n"
     "say -(w + 1)\n"
     "say 7 % 3\n",
     "", "1\n1.5\n10000000000000001\n-0.75\n1.5\n1\n"},
    {"logic",
     "a = はい\n"
     "b = いいえ\n"
     "もし a かつ b ではない なら 「一」と表示\n"
     "もし (a または b) かつ a なら 「二」と表示\n"
     "もし (a かつ b) ではない なら 「三」と表示\n",
     "a = yes\n"
     "b = no\n"
     "if a and not b then say \"一\"\n"
     "if (a or b) and a then say \"二\"\n"
     "if not (a and b) then say \"三\"\n",
     "", "一\n二\n三\n"},
    {"comments, semicolons and a list over three lines",
     "# 数を数える\n"
     "x = 1; y = 2  # 二つ\n"
     "\n"
     "k = [1,\n"
     "  2,\n"
     "  3]\n"
     "x + y を表示  # 三\n"
     "k を表示\n",
     "# 数を数える\n"
     "x = 1; y = 2  # 二つ\n"
     "\n"
     "k = [1,\n"
     "  2,\n"
     "  3]\n"
     "say x + y  # 三\n"
     "say k\n",
     "", "3\n[1, 2, 3]\n"},
    {"properties that may be table keys keep their names",
     "t = {データ: 1, length: 2}\n"
     "t の データ を表示\n"
     "t の 長さ を表示\n"
     "u = {}\n"
     "u の 年 = 3\n"
     "u の 年 を表示\n"
     "[1, 2, 3] の 長さ を表示\n",
     "t = {データ: 1, length: 2}\n"
     "say t.データ\n"
     "say t.長さ\n"
     "u = {}\n"
     "u.年 = 3\n"
     "say u.年\n"
     "say [1, 2, 3].長さ\n",  // which value may be a table is not known, so the whole program keeps 長さ
     "", "1\n2\n3\n3\n"},
    {"asking",
     "名前 = 「名前は?」と聞く\n"
     "n = 「何歳?」と数で聞く\n"
     "「{名前}: {n + 1}」と表示\n",
     "名前 = ask \"名前は?\"\n"
     "n = ask number \"何歳?\"\n"
     "say \"{名前}: {n + 1}\"\n",
     "花子\n9\n", "名前は? 何歳? 花子: 10\n"},
};

TEST(Translator, ProgramsThereAndBack) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        // ASSERT, so a table entry the formatter would lay out differently stops this case before
        // the translation checks, since the Japanese that comes back is always in formatter
        // layout.
        ASSERT_EQ(format_source(c.ja), c.ja) << "the original must be laid out as the formatter lays it out";
        EXPECT_EQ(problems(c.ja, Lang::Ja), "");
        // Each form must check without any diagnostic, warnings included, in its own language
        // before and after translation.
        std::string en = translate_source(c.ja, Lang::En);
        EXPECT_EQ(en, c.en);
        EXPECT_EQ(problems(en, Lang::En), "");
        // The English translated back must give the Japanese original character for character.
        EXPECT_EQ(translate_source(en, Lang::Ja), c.ja);
        EXPECT_EQ(run(c.ja, c.input, Lang::Ja), c.output);
        EXPECT_EQ(run(en, c.input, Lang::Ja), c.output);
    }
}

// What a program does, for comparing two forms of it: its output, then its run-time error (code,
// arguments, hint and line), or the errors that keep it from running.
std::string result(const std::string& source, Lang lang) {
    // Warnings are ignored here, so a warning that appears or disappears in translation does not
    // change the result; only errors stop the run.
    CheckResult checked = check_source(source, lang);
    std::string errors;
    for (const CheckDiagnostic& d : checked.diagnostics)
        if (!is_warning(d.message)) errors += std::string(message_def(d.message).code) + "@" + std::to_string(d.span.line) + " ";
    if (!errors.empty()) return "<does not check: " + errors + ">";
    Program program = compile_program(checked.statements, checked.names);
    std::ostringstream out;
    // The input is empty, so any ask in these programs reads nothing.
    std::istringstream in;
    ConsoleHost host(out, in);
    RunContext cx{std::nullopt, host, make_stop_flag(), lang};
    RunOutcome outcome = run_program(program, cx);
    // The error is written with its code, line, arguments and hint, so a translation that moves an
    // error to another line or changes its arguments shows up as a different result.
    if (outcome.error) {
        const RunError& e = *outcome.error;
        out << "<error " << message_def(e.message).code << " on line " << e.span.line;
        for (const std::string& a : e.args) out << " [" << a << "]";
        if (e.hint) out << " hint [" << *e.hint << "]";
        out << ">";
    }
    return out.str();
}

// Programs that translations used to change, each in both forms. Each form is translated into the
// other language: the translation checks, and does exactly what its original does (output, run-time
// error and its line); translated there and back it is itself again.
TEST(Translator, KeepsTheMeaningOfWhatItOnceChanged) {
    // A program written in both languages, and what both forms must do when run with English
    // messages.
    struct Case {
        const char* name;
        const char* en;
        const char* ja;
        const char* expected;  // what both forms do
    };
    const Case cases[] = {
        {"a minus before brackets keeps them", "say -(2 ^ 2)\n", "-(2 ^ 2) を表示\n", "-4\n"},
        {"a minus before a builtin of a number", "say -(abs 5)\n", "-(5 の 絶対値) を表示\n", "-5\n"},
        {"a minus before a minus before a power", "say -(-(1.5 ^ 62))\n", "-(-(1.5 ^ 62)) を表示\n",
         "82729054613.0993041992\n"},
        {"a minus before a call of a number", "say -abs(5) + 1\n", "-絶対値(5) + 1 を表示\n", "-4\n"},
        {"a negative position to write", "xs = [1, 2, 3]\nsay 1\nxs[-1] = 5\n", "xs = [1, 2, 3]\n1 を表示\nxs の (-1) 番目 = 5\n",
         "1\n<error E0302 on line 3 [-1] [3]>"},
        {"a negative position to read", "xs = [1, 2, 3]\nsay 1\nsay xs[-1]\n", "xs = [1, 2, 3]\n1 を表示\nxs[-1] を表示\n",
         "1\n<error E0302 on line 3 [-1] [3]>"},
        {"a key with a space", "t = {}\nt[\"a x\"] = 1\nsay t[\"a x\"], t\n",
         "t = {}\nt の 「a x」 = 1\n表示 t の 「a x」, t\n", "1 {a x: 1}\n"},
        {"a text as the position in a list", "xs = [1, 2]\nsay xs[\"a\"]\n", "xs = [1, 2]\nxs[「a」] を表示\n",
         "<error E0303 on line 2 [\"a\"]>"},
        {"a comparison inside not", "if not (0 == number text 5) then say 1\nsay not 1 == 1\n",
         "もし (0 が 数に(文字に(5))) ではない なら 1 を表示\n(1 が 1) ではない を表示\n", "1\nno\n"},
        {"exists before or", "say (exists \"none.txt\") or yes\n", "(「none.txt」 が ある) または はい を表示\n", "yes\n"},
        {"a word of the language before を in a loop", "for each x in reverse([number(\"1\")])\n  say number \"2\"\nend\n",
         "x を ([(「1」 を数に)] を逆順) から ひとつずつ\n  「2」 を数に を表示\nおわり\n", "2\n"},
        {"a noun builtin as a command", "x = upper \"ab\"\nsay x\n", "x = 大文字(「ab」)\nx を表示\n", "AB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Lang from : {Lang::En, Lang::Ja}) {
            const std::string original = from == Lang::En ? c.en : c.ja;
            const Lang to = from == Lang::En ? Lang::Ja : Lang::En;
            SCOPED_TRACE(original);
            // Run with English messages; a wrong expected value stops the case before any
            // translation is compared.
            ASSERT_EQ(result(original, Lang::En), c.expected);
            // translate_program reports the lines it copied untranslated and the lines it had to
            // bracket, and each list must be empty for these programs.
            Translation t = translate_program(original, to);
            EXPECT_EQ(t.untranslated, std::vector<uint64_t>{});
            EXPECT_EQ(t.bracketed, std::vector<uint64_t>{});
            EXPECT_EQ(result(t.text, Lang::En), c.expected) << t.text;
            // Under Japanese messages the translation must still match the original, so a printed
            // yes or no and any error text agree in both languages.
            EXPECT_EQ(result(t.text, Lang::Ja), result(original, Lang::Ja)) << t.text;
            // Translating the translation back to the source language and out again must give the
            // same text, so the output is a fixed point of the round trip.
            EXPECT_EQ(translate_source(translate_source(t.text, from), to), t.text);
        }
    }
}

// A line that cannot be read is copied and named; a text left open on one line does not keep the
// next from being translated.
TEST(Translator, NamesTheLinesItLeavesAsWritten) {
    // A source, the language to translate it into, the expected text and the line numbers reported
    // as copied untranslated.
    struct Case {
        const char* name;
        const char* source;
        Lang target;
        const char* text;
        std::vector<uint64_t> untranslated;
    };
    const Case cases[] = {
        {"a text left open", "「abc を表示\n「def」と表示\nx = 1\n", Lang::En, "「abc を表示\nsay \"def\"\nx = 1\n", {1}},
        {"a bracket left open", "say 1\n(1 を表示\n1 を表示\n", Lang::En, "say 1\n(1 を表示\nsay 1\n", {2}},
        {"a line that does not read", "say 1; x = = 2\nsay 3\n", Lang::Ja, "say 1; x = = 2\n3 を表示\n", {1}},
        {"a list over two lines, word for word", "x = [yes, \"a\",\n  nothing]\nsay x\n", Lang::Ja,
         "x = [はい, 「a」,\n  なし]\nx を表示\n", {}},
        {"a command over two lines keeps the breaks between the items", "say [1, yes,\n  2] # c\nsay 3\n", Lang::Ja,
         "[1, はい,\n  2] を表示  # c\n3 を表示\n", {}},
        {"a statement over four lines with another after it", "x = {a: 1,\n  b: [\n    2]\n}; say x.a\nsay 3\n", Lang::Ja,
         "x = {a: 1,\n  b: [\n  2]\n  }; say x.a\n3 を表示\n", {1, 2, 3, 4}},
        {"a statement over two lines with a mistake", "x = [1,\n  \"a]\nsay 3\n", Lang::Ja, "x = [1,\n  \"a]\n3 を表示\n",
         {1, 2}},
        {"a list over two lines of numbers only", "x = [1,\n  2]\nsay x\n", Lang::Ja, "x = [1,\n  2]\nx を表示\n", {}},
        {"a comment and a blank line are no lines to translate", "# a\n\nsay 1\n", Lang::Ja, "# a\n\n1 を表示\n", {}},
    };
    // Only the text and the untranslated lines are compared; the bracketed and unmatched lists are
    // left unchecked here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Translation t = translate_program(c.source, c.target);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.untranslated, c.untranslated);
    }
}

// The first error the check reports, as "E0201@3"; empty for a program without errors.
std::string first_mistake(const std::string& source) {
    // Diagnostics are scanned in the order the check reports them, and warnings are skipped, so
    // the first error wins even if a warning comes before it.
    for (const CheckDiagnostic& d : check_source(source, Lang::En).diagnostics)
        if (!is_warning(d.message)) return std::string(message_def(d.message).code) + "@" + std::to_string(d.span.line);
    return "";
}

// A program whose blocks do not match up, or with a line that does not read, is translated line by
// line with every line's indentation as written: laid out by blocks, a line outside the block it was
// meant for would move into it. Such a translation names the lines where the blocks go wrong and the
// lines it copied, and the check finds in it the mistake it finds in the original, on the same line.
TEST(Translator, KeepsTheLinesOfAnUnfinishedProgram) {
    // unmatched lists the lines where the blocks go wrong, for example an if without its end or an
    // end too many, separately from the lines copied because they do not read.
    struct Case {
        const char* name;
        std::string source;
        Lang target;
        std::string text;
        std::vector<uint64_t> untranslated;
        std::vector<uint64_t> unmatched;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"a misspelt end stays a word, and the line after it outside the if", "if 1 > 0\n  say 1\nedn\nsay 2\n",
         Lang::Ja, "もし 1 > 0 なら\n  1 を表示\nedn\n2 を表示\n", {3}, {}},
        {"a misspelt Japanese end", "もし 1 > 0 なら\n  1 を表示\nおわろ\n2 を表示\n", Lang::En,
         "if 1 > 0\n  say 1\nおわろ\nsay 2\n", {3}, {}},
        {"a command without its end", "to f(a)\n  say a\nsay 1\n", Lang::Ja, "やること f(a)\n  a を表示\n1 を表示\n",
         {}, {1}},
        {"an if without its end, indented with a tab and an ideographic space", "if yes\n\t say 1\n\u3000say 2\n",
         Lang::Ja, "もし はい なら\n\t 1 を表示\n\u30002 を表示\n", {}, {1}},
        {"an else without an if", "say 1\n  else\n    say 2\n", Lang::Ja, "1 を表示\n  そうでなければ\n    2 を表示\n", {},
         {2}},
        {"an end too many", "repeat 2\n    say 1\n  end\nend\n", Lang::Ja, "2回くりかえす\n    1 を表示\n  おわり\nおわり\n",
         {}, {4}},
        {"a second else", "if yes\nsay 1\nelse\nsay 2\nelse\nsay 3\nend\n", Lang::Ja,
         "もし はい なら\n1 を表示\nそうでなければ\n2 を表示\nそうでなければ\n3 を表示\nおわり\n", {}, {5}},
        {"an inner if without its end, which took the outer one's", "x = 5\nif x > 1\n    if x > 3\n        say \"big\"\n    say \"done\"\nend\n",
         Lang::Ja, "x = 5\nもし x > 1 なら\n    もし x > 3 なら\n        「big」と表示\n    「done」と表示\nおわり\n", {}, {3}},
        {"a statement over lines inside an unclosed block keeps its lines' indentation", "if yes\n  say [1,\n       2]\n",
         Lang::Ja, "もし はい なら\n  [1,\n       2] を表示\n", {}, {1}},
        {"a line that does not read, though the blocks close", "if yes\n      x = = 2\n  say 1\nend\n", Lang::Ja,
         "もし はい なら\n      x = = 2\n  1 を表示\nおわり\n", {2}, {}},
        {"a line of a control character", "x = 1\n\x01\nsay x\n", Lang::Ja, "x = 1\n\x01\nx を表示\n", {2}, {}},
        {"a line of a NUL, in a block", "repeat 2\n    "s + '\0' + "\nend\n", Lang::Ja,
         "2回くりかえす\n    "s + '\0' + "\nおわり\n", {2}, {}},
        {"a misspelt end where there is nothing to close", "say 1\nedn\n", Lang::Ja, "1 を表示\nedn\n", {2}, {}},
        // Lines that read, whose translations the check would report otherwise: "x is 3" of a name not
        // made reads as words to quote, and "x = x / -2" makes the name.
        {"a comparison of a name not made", "say x == 3\n", Lang::En, "say x == 3\n", {1}, {}},
        {"dividing a name not made", "say 1\nx /= -2\n", Lang::Ja, "1 を表示\nx /= -2\n", {2}, {}},
    };
    // Each case checks the text, both line lists, and that the translation keeps the original's
    // first error code and line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Translation t = translate_program(c.source, c.target);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.untranslated, c.untranslated);
        EXPECT_EQ(t.unmatched, c.unmatched);
        // Every case must have a mistake, so that the comparison on the next line cannot pass with
        // two empty strings.
        EXPECT_NE(first_mistake(c.source), "");
        EXPECT_EQ(first_mistake(t.text), first_mistake(c.source)) << t.text;
    }
}

// A line that checks clean is translated, whatever value stands where: a builtin that has no call form
// (ask number) in any place a value may stand, each builtin's own form as an operand.
TEST(Translator, NamesNoLineThatChecksClean) {
    // Each place holds one X, which is replaced by every candidate value in turn; two of the
    // places span two lines.
    const char* places[] = {
        "m = (X) * 2", "m = 2 + (X)", "m = [X, 1]", "m = {a: X}", "say (X), 1", "say 1, X", "say X", "m = f(X)",
        "m = xs[X]",   "m = -(X)",    "say not (X)", "m = (X) is 1", "m = (X).length", "add X to xs",
        "if (X) == 1 then say 1",     "repeat X\nend", "for i from X to 3\nend", "m = 2 ^ (X)",
    };
    // These values have English forms that the usage loop below does not produce, such as ask
    // number and a fetch with a part.
    std::vector<std::string> values = {"ask \"q\"", "ask number \"q\"", "exists \"a.txt\"", "fetch title from \"http://x\"",
                                       "random 1 to 6", "replace \"a\" with \"b\" in s"};
    // Each builtin that gives a value, in its English usage with a name in every place.
    for (size_t i = 0; i < kBuiltinCount; ++i) {
        // Only builtins that give a value are used, since X stands where a value goes.
        const BuiltinDef& def = builtin_info(static_cast<Builtin>(i));
        if (!def.gives_value) continue;
        std::string value;
        for (size_t k = 0; k < def.usage_en.size(); ++k) {
            char c = def.usage_en[k];
            // Optional-section brackets are dropped, so the section's words stay in the value.
            if (c == '[' || c == ']') continue;
            // A three-character placeholder such as {0} becomes the name s, which the prefix
            // makes; a usage like "split {0}[ by {1}]" becomes "split s by s". Braces not closed
            // two characters later are copied as they are.
            if (c == '{' && k + 2 < def.usage_en.size() && def.usage_en[k + 2] == '}') {
                value += "s";
                k += 2;
                continue;
            }
            value += c;
        }
        values.push_back(value);
    }
    // One program for each place, of every value that checks clean there (a line of another has an
    // error, and is left out).
    const std::string prefix = "s = \"a b\"\nxs = [1, 2]\nto f(v)\n  return v\nend\n";
    // The prefix above is five lines, and error lines are counted from the line after it.
    const uint64_t prefix_lines = 5;
    bool saw_ask_number_operand = false;
    for (const char* place : places) {
        SCOPED_TRACE(place);
        std::vector<std::string> kept;
        for (const std::string& value : values) {
            std::string piece = place;
            piece.replace(piece.find('X'), 1, value);
            kept.push_back(piece + "\n");
        }
        // Lines per piece, one more than the newlines in the place; "repeat X\nend" gives 2.
        const uint64_t piece_lines = 1 + static_cast<uint64_t>(std::count(place, place + std::strlen(place), '\n'));
        std::string en;
        for (bool clean = false; !clean && !kept.empty();) {
            en = prefix;
            for (const std::string& piece : kept) en += piece;
            std::set<size_t> wrong;
            for (const CheckDiagnostic& d : check_source(en, Lang::En).diagnostics)
                if (!is_warning(d.message) && d.span.line > prefix_lines) wrong.insert((d.span.line - prefix_lines - 1) / piece_lines);
            clean = wrong.empty();
            // Erasing from the highest index down keeps the lower indices in wrong valid while the
            // vector shrinks.
            for (auto it = wrong.rbegin(); it != wrong.rend(); ++it) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        // Records whether ask number survived as a bracketed operand of a product in any place;
        // the final EXPECT makes sure the pruning never removed that case everywhere.
        saw_ask_number_operand = saw_ask_number_operand || en.find("m = (ask number \"q\") * 2\n") != std::string::npos;
        ASSERT_EQ(first_mistake(en), "") << en;
        // The clean program must translate with no line left untranslated and with no error, both
        // into Japanese and back into English.
        Translation ja = translate_program(en, Lang::Ja);
        EXPECT_EQ(ja.untranslated, std::vector<uint64_t>{}) << ja.text;
        EXPECT_EQ(first_mistake(ja.text), "") << ja.text;
        Translation back = translate_program(ja.text, Lang::En);
        EXPECT_EQ(back.untranslated, std::vector<uint64_t>{}) << back.text;
        EXPECT_EQ(first_mistake(back.text), "") << back.text;
    }
    EXPECT_TRUE(saw_ask_number_operand);
}

// One line-level case: the source, the target language, and the exact text the translation must
// give.
struct LineCase {
    const char* name;
    const char* source;
    Lang target;
    const char* expected;
};

TEST(Translator, Lines) {
    const LineCase cases[] = {
        {"counted loop to English", "10回くりかえす\nおわり\n", Lang::En, "repeat 10\nend\n"},
        {"split without a separator to Japanese", "w = split(\"a b\")\n", Lang::Ja, "w = 「a b」を分ける\n"},
        {"split without a separator to English", "w = 「a b」を分ける\n", Lang::En, "w = split \"a b\"\n"},
        {"join without a separator to Japanese", "t = join(xs)\n", Lang::Ja, "t = xs をつなげる\n"},
        {"join without a separator to English", "t = xs をつなげる\n", Lang::En, "t = join xs\n"},
        {"split with a separator keeps it", "w = split(\"a,b\", \",\")\n", Lang::Ja, "w = 「a,b」を 「,」で分ける\n"},
        {"a product before の keeps its brackets", "n = length((\"ab\" * 2))\n", Lang::Ja, "n = (「ab」 * 2) の 長さ\n"},
        {"a sum before の keeps its brackets", "n = abs((x - 1))\n", Lang::Ja, "n = (x - 1) の 絶対値\n"},
        {"counted loop to Japanese", "repeat 10\nend\n", Lang::Ja, "10回くりかえす\nおわり\n"},
        {"counted loop of a sum", "repeat n + 1\nend\n", Lang::Ja, "(n + 1)回くりかえす\nおわり\n"},
        {"forever to Japanese", "forever\nend\n", Lang::Ja, "ずっと くりかえす\nおわり\n"},
        {"forever to English", "ずっと くりかえす\nおわり\n", Lang::En, "forever\nend\n"},
        {"long if words become the short ones", "もしも x > 1 ならば\nおわり\n", Lang::Ja, "もし x > 1 なら\nおわり\n"},
        {"command head without parameters", "to hello()\nend\n", Lang::Ja, "やること hello()\nおわり\n"},
        {"command head with parameters", "やること 足す(a, b)\nおわり\n", Lang::En, "to 足す(a, b)\nend\n"},
        {"range loop bounds at comparison strength", "for i from a + 1 to b * 2\nend\n", Lang::Ja,
         "i を a + 1 から b * 2 まで くりかえす\nおわり\n"},
        {"a comment after a statement keeps two spaces", "say 1    # one   \n", Lang::Ja, "1 を表示  # one\n"},
        {"a comment line stays as written", "  # 説明   です\n", Lang::En, "# 説明   です\n"},
        {"a blank line stays blank", "say 1\n\nsay 2\n", Lang::Ja, "1 を表示\n\n2 を表示\n"},
        {"carriage returns are dropped", "say 1\r\nsay 2\r\n", Lang::Ja, "1 を表示\n2 を表示\n"},
        {"no final line feed stays without one", "say 1\nsay 2", Lang::Ja, "1 を表示\n2 を表示"},
        {"a final line feed is kept", "say 1\n", Lang::Ja, "1 を表示\n"},
        {"an empty program", "", Lang::Ja, ""},
        {"two statements on a line", "say 1;say 2\n", Lang::Ja, "1 を表示; 2 を表示\n"},
        {"a semicolon at the end is dropped", "say 1;\n", Lang::Ja, "1 を表示\n"},
        {"one piece that does not parse keeps the whole line", "say 1; x = = 2\n", Lang::Ja, "say 1; x = = 2\n"},
        {"a line that does not parse stays between translated ones", "say 1\nx = = 2\nsay 3\n", Lang::Ja,
         "1 を表示\nx = = 2\n3 を表示\n"},
        {"a statement continued on the next line stays on both lines",
         "x = [1,\n2]\nsay x\n", Lang::Ja, "x = [1,\n  2]\nx を表示\n"},
        {"continued lines go one level deeper than their first",
         "もし a なら\nx = [1,\n2,\n3]\nおわり\n", Lang::En, "if a\n  x = [1,\n    2,\n    3]\nend\n"},
        {"indentation is the formatter's", "if a\n\t\tsay 1\n\u3000end\n", Lang::Ja,
         "もし a なら\n  1 を表示\nおわり\n"},
        {"a text in brackets becomes a text in double quotes", "「こんにちは」と表示\n", Lang::En,
         "say \"こんにちは\"\n"},
        {"and back, without a space before と", "say \"こんにちは\"\n", Lang::Ja, "「こんにちは」と表示\n"},
        {"a double quote inside keeps the brackets", "「a\"b」と表示\n", Lang::En, "say 「a\"b」\n"},
        {"a bracket inside keeps the double quotes", "say \"a」b\"\n", Lang::Ja, "\"a」b\"と表示\n"},
        {"add one by a word", "x を 1 増やす\n", Lang::En, "add 1 to x\n"},
        {"add one by an operator", "x += 1\n", Lang::En, "add 1 to x\n"},
        {"adding a number", "add 1 to x\n", Lang::Ja, "x を 1 増やす\n"},
        {"adding a name", "x += y\n", Lang::Ja, "x に y を追加\n"},
        {"adding to a list by a particle", "x に 1 を追加\n", Lang::Ja, "x を 1 増やす\n"},
        {"subtracting", "x -= 2\n", Lang::En, "subtract 2 from x\n"},
        {"subtracting a name", "x -= y\n", Lang::Ja, "x から y を引く\n"},
        {"and back", "x から y を引く\n", Lang::En, "subtract y from x\n"},
        {"decreasing by a name, which may be nothing", "x を y 減らす\n", Lang::En, "decrease x by y\n"},
        {"and back", "decrease x by y\n", Lang::Ja, "x を y 減らす\n"},
        {"increasing by nothing", "increase x by nothing\n", Lang::Ja, "x を なし 増やす\n"},
        {"and back", "x を なし 増やす\n", Lang::En, "increase x by nothing\n"},
        {"multiplying", "x *= a + 1\n", Lang::Ja, "x = x * (a + 1)\n"},
        {"dividing by a negative", "x = 1\nx /= -2\n", Lang::En, "x = 1\nx = x / -2\n"},
        {"return with a value", "return a + 1\n", Lang::Ja, "a + 1 を返す\n"},
        {"return of a comparison", "return a is 1\n", Lang::Ja, "a が 1 を返す\n"},
        {"break and continue", "break; continue\n", Lang::Ja, "ぬける; つぎへ\n"},
        {"say without values", "say\n", Lang::Ja, "表示\n"},
        {"say of a name", "say x\n", Lang::Ja, "x を表示\n"},
        {"say of two values", "表示 x, y\n", Lang::En, "say x, y\n"},
        {"equality", "x = 1\nsay x == 3\n", Lang::En, "x = 1\nsay x is 3\n"},
        {"equality in Japanese", "x = 1\nsay x == 3\n", Lang::Ja, "x = 1\nx が 3 を表示\n"},
        {"inequality is the same in both", "say x != 3\n", Lang::Ja, "x != 3 を表示\n"},
        {"quoted property", "say x の 「名前」\n", Lang::En, "say x.名前\n"},
        {"quoted property that is no word", "say x の 「1番」\n", Lang::En, "say x[\"1番\"]\n"},
        {"builtin noun as a property", "x の 長さ を表示\n", Lang::En, "say x.length\n"},
        {"page property", "say p の 本文\n", Lang::En, "say p.text\n"},
        {"title becomes the first of its names", "say p.title\n", Lang::Ja, "p の 題名 を表示\n"},
        {"date part", "say now.year\n", Lang::Ja, "今 の 年 を表示\n"},
        {"fetch a part", "t = fetch title from \"https://example.com\"\n", Lang::Ja,
         "t = 「https://example.com」 から 題名 を取ってくる\n"},
        {"fetch a page", "p = 「https://example.com」 を取ってくる\n", Lang::En, "p = fetch \"https://example.com\"\n"},
        {"usage template drops the space after 」", "save \"x\" to \"memo.txt\"\n", Lang::Ja,
         "「x」を 「memo.txt」に保存\n"},
        {"optional section left out", "increase x\n", Lang::Ja, "x を 1 増やす\n"},
        {"exists", "say exists \"a.txt\"\n", Lang::Ja, "「a.txt」 が ある を表示\n"},
        {"builtin without parameters", "say today\n", Lang::Ja, "今日 を表示\n"},
        {"builtin in call form", "say random 1 to 6\n", Lang::Ja, "乱数(1, 6) を表示\n"},
        {"not in Japanese", "say not a\n", Lang::Ja, "a ではない を表示\n"},
        {"contains in Japanese", "say a contains 1\n", Lang::Ja, "a が 1 を含む を表示\n"},
        {"ordinal form in English", "say x の 2番目\n", Lang::En, "say x[2]\n"},
        {"index of a text key", "say x[\"a\"]\n", Lang::Ja, "x[「a」] を表示\n"},
        {"index of an expression", "say x[i + 1]\n", Lang::Ja, "x の (i + 1) 番目 を表示\n"},
        {"table with keys that cannot stand bare", "t = {\"1a\": 1, \"a b\": 2, c: 3}\n", Lang::Ja,
         "t = {「1a」: 1, 「a b」: 2, c: 3}\n"},
        {"a key with a double quote, to English", "t = {「a\"b」: 1}\n", Lang::En, "t = {\"a\\\"b\": 1}\n"},
        {"a key with a double quote, to Japanese", "t = {\"a\\\"b\": 1}\n", Lang::Ja, "t = {「a\"b」: 1}\n"},
        {"a key with a corner bracket stays in double quotes", "t = {\"a」b\": 1}\n", Lang::Ja,
         "t = {\"a」b\": 1}\n"},
        {"a key with braces and a backslash", "t = {\"a\\{b\\}\\\\\": 1}\n", Lang::Ja, "t = {「a\\{b\\}\\\\」: 1}\n"},
        {"a quoted property with a double quote", "say x の 「a\"b」\n", Lang::En, "say x[\"a\\\"b\"]\n"},
        {"a right double quotation mark keeps the brackets", "「a\u201Db」と表示\n", Lang::En,
         "say 「a\u201Db」\n"},
        {"a key no quotes can hold keeps the line", "t = {「a\u201D」」b」: 1}; say 1\n", Lang::En,
         "t = {「a\u201D」」b」: 1}; say 1\n"},
        {"a property named like a key of the program keeps its name", "t = {本文: 1}\nsay t の 本文\n", Lang::En,
         "t = {本文: 1}\nsay t.本文\n"},
        {"a property whose translation is a key keeps its name", "x = t[\"text\"]\nsay t の 本文\n", Lang::En,
         "x = t[\"text\"]\nsay t.本文\n"},
        {"a builtin noun that is a key stays in call form", "t = {長さ: 1}\nsay t の 長さ\n", Lang::En,
         "t = {長さ: 1}\nsay t.長さ\n"},
        {"user command call as a value", "say 倍(2, x)\n", Lang::Ja, "倍(2, x) を表示\n"},
        {"builtin value with two arguments in call form", "say join s with \"-\"\n", Lang::Ja,
         "つなげる(s, 「-」) を表示\n"},
    };
    // translate_source returns the text alone, so these cases check only the text.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = translate_source(c.source, c.target);
        EXPECT_EQ(out, c.expected);
        // What read without an error before still does.
        if (read_errors(c.source).empty()) {
            EXPECT_EQ(read_errors(out), "");
        }
    }
}

// A translation must not change what a program computes, so a number is written as the source spelled
// it; where the parser made a number up, it is written so that it reads back to the same value.
TEST(Translator, NumbersKeepTheirValue) {
    const LineCase cases[] = {
        {"a tiny number is not rounded to 0", "x = 0.000000000001\n", Lang::En, "x = 0.000000000001\n"},
        {"a whole number with a point stays a number", "x = 3.0\n", Lang::En, "x = 3.0\n"},
        {"a large number keeps its digits", "x = 10000000000000000\n", Lang::En, "x = 10000000000000000\n"},
        {"beyond the integers", "x = 99999999999999999999\n", Lang::En, "x = 99999999999999999999\n"},
        {"underscores stay", "x = 1_000_000\n", Lang::En, "x = 1_000_000\n"},
        {"full-width digits are read as digits", "x = １２\n", Lang::En, "x = 12\n"},
        {"a negative literal", "x = -0.5\n", Lang::Ja, "x = -0.5\n"},
        {"a minus written apart", "x = - 0.50\n", Lang::Ja, "x = -0.50\n"},
        {"a plus leaves no trace", "x = -+0.50 * (+2.50)\n", Lang::Ja, "x = -0.50 * 2.50\n"},
        {"the smallest integer", "x = -9223372036854775808\n", Lang::Ja, "x = -9223372036854775808\n"},
        {"the end of a range excludes its last", "for i in range(10)\nend\n", Lang::Ja,
         "i を 0 から 9 まで くりかえす\nおわり\n"},
        {"an ordinal position", "say x.2\n", Lang::Ja, "x の 2番目 を表示\n"},
        {"a repeat count with a point", "repeat 2.50\nend\n", Lang::Ja, "2.50回くりかえす\nおわり\n"},
    };
    // Besides its spelling, each number is checked for its value through a second translation.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = translate_source(c.source, c.target);
        EXPECT_EQ(out, c.expected);
        // The value itself: the translation reads back into the same literal.
        Lang other = c.target == Lang::En ? Lang::Ja : Lang::En;
        EXPECT_EQ(translate_source(out, other), translate_source(c.source, other));
    }
}

// Every number literal keeps its spelling wherever it stands, both ways, so that a translation
// translated there and back is itself again: the brackets of a position ("t の (2.50) 番目") or a
// minus written apart are no part of the spelling, and written anew the spelling is what was written.
// Full-width digits are written as the digits they are, as the full-width letters of names are.
TEST(Translator, NumbersKeepTheirSpellingInEveryPosition) {
    // A spelling as written, and the spelling every translation must hold; a minus is not part of
    // it, so "-2.50" keeps "2.50" and full-width digits become ASCII.
    struct Spelling {
        const char* written;
        const char* kept;  // what every translation holds (a minus aside)
    };
    const Spelling spellings[] = {
        {"2.50", "2.50"},
        {"946306605.45795161772159", "946306605.45795161772159"},
        {"0.000001000", "0.000001000"},
        {"007", "007"},
        {"1_000", "1_000"},
        {"100000000000000000000.0", "100000000000000000000.0"},
        {"99999999999999999999", "99999999999999999999"},
        {"0.0", "0.0"},
        {"12", "12"},
        {"-2.50", "2.50"},
        {"-0.0", "0.0"},
        {"-007", "007"},
        {"\uFF12\uFF0E\uFF15\uFF10", "2.50"},
        {"-\uFF10\uFF17", "07"},
    };
    // A position in both languages, with {n} standing for the number.
    struct Position {
        const char* name;
        const char* en;  // {n} is the number
        const char* ja;
        bool runs = true;  // a loop of 99999999999999999999 turns is not run
    };
    const Position positions[] = {
        {"an item set", "t[{n}] = 1\n", "t の ({n}) 番目 = 1\n"},
        {"an item read", "say t[{n}]\n", "t の ({n}) 番目 を表示\n"},
        {"an item in brackets", "say t[({n})]\n", "t[({n})] を表示\n"},
        {"an item of an item", "t[{n}][{n}] = t[{n}]\n", "t[{n}][{n}] = t の ({n}) 番目\n"},
        {"a value", "x = {n}\n", "x = {n}\n"},
        {"a value in brackets", "x = ({n}) * 2\n", "x = ({n}) * 2\n"},
        {"an operand", "say 2 ^ {n} - {n} % 3\n", "2 ^ {n} - {n} % 3 を表示\n"},
        {"negated", "say -({n})\n", "-({n}) を表示\n"},
        {"list and table items", "x = [{n}, {a: {n}}]\n", "x = [{n}, {a: {n}}]\n"},
        {"an amount", "add {n} to x\n", "x を {n} 増やす\n"},
        {"a call's argument", "say round({n})\n", "四捨五入({n}) を表示\n"},
        {"a comparison", "if x > {n} then say {n}\n", "もし x > {n} なら {n} を表示\n"},
        {"a count", "repeat {n}\nend\n", "{n}回くりかえす\nおわり\n", false},
        {"a range", "for i from {n} to ({n})\nend\n", "i を {n} から ({n}) まで くりかえす\nおわり\n", false},
    };
    // Replaces every {n}; each search restarts after the number just inserted, so text inside that
    // number is never searched again.
    auto with = [](std::string form, const std::string& number) {
        for (size_t at = form.find("{n}"); at != std::string::npos; at = form.find("{n}", at + number.size()))
            form.replace(at, 3, number);
        return form;
    };
    for (const Spelling& spelling : spellings) {
        const std::string n = spelling.written, bare = spelling.kept;
        for (const Position& p : positions) {
            // Every spelling is tried in every position, translated from each language into the
            // other.
            for (Lang from : {Lang::En, Lang::Ja}) {
                // A few names to work on, so that what runs computes with the number.
                const std::string source = "x = 1\nt = [1, 2, 3]\n" + with(from == Lang::En ? p.en : p.ja, n);
                SCOPED_TRACE(source);
                const Lang to = from == Lang::En ? Lang::Ja : Lang::En;
                Translation once = translate_program(source, to);
                EXPECT_TRUE(once.untranslated.empty() && once.bracketed.empty()) << once.text;
                // The kept spelling must appear in the translation and again after translating it
                // back.
                EXPECT_NE(once.text.find(bare), std::string::npos) << once.text;
                const std::string back = translate_source(once.text, from);
                EXPECT_NE(back.find(bare), std::string::npos) << back;
                // Translating out a second time must give the first translation exactly, so
                // spellings and brackets settle after one trip.
                EXPECT_EQ(translate_source(back, to), once.text);
                // Positions whose loops could run for an enormous number of turns are only
                // translated, never run.
                if (p.runs) {
                    // Each form runs with the messages of its own language, and the results must
                    // match.
                    EXPECT_EQ(result(once.text, to), result(source, from));
                }
            }
        }
    }
}

// Parentheses appear exactly where the tree needs them.
TEST(Translator, Parentheses) {
    // An expression as written in English, and how each language must render it.
    struct Case {
        const char* expr;
        const char* en;
        const char* ja;
    };
    const Case cases[] = {
        {"a * (b + c)", "a * (b + c)", "a * (b + c)"},
        {"(a * b) + c", "a * b + c", "a * b + c"},
        {"2 ^ -1", "2 ^ -1", "2 ^ -1"},
        {"-(a + b)", "-(a + b)", "-(a + b)"},
        {"a - (b - c)", "a - (b - c)", "a - (b - c)"},
        {"(a - b) - c", "a - b - c", "a - b - c"},
        {"(2 ^ 3) ^ 2", "(2 ^ 3) ^ 2", "(2 ^ 3) ^ 2"},
        {"2 ^ 3 ^ 2", "2 ^ 3 ^ 2", "2 ^ 3 ^ 2"},
        {"(-2) ^ 2", "(-2) ^ 2", "(-2) ^ 2"},
        {"a or b and c", "a or (b and c)", "a または (b かつ c)"},
        {"(a or b) and c", "(a or b) and c", "(a または b) かつ c"},
        {"not (a or b)", "not (a or b)", "(a または b) ではない"},
        {"(a == b) == c", "(a is b) is c", "(a が b) が c"},
        {"-x ^ 2", "-x ^ 2", "-x ^ 2"},
    };
    // The names are made, so that no line has a mistake that its translation would have to keep.
    const std::string names = "a = 1\nb = 2\nc = 3\nx = 4\n";
    // The names are made first, so no line carries a mistake that its translation would have to
    // keep.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        std::string en = names + "say " + c.expr + "\n";
        // The English source is also translated to English, so the brackets are rebuilt from the
        // tree rather than copied, and redundant ones are dropped.
        EXPECT_EQ(translate_source(en, Lang::En), names + "say " + c.en + "\n");
        EXPECT_EQ(translate_source(en, Lang::Ja), names + c.ja + " を表示\n");
    }
}

// translate_name gives nullopt for a name with no counterpart, so a user name like 名前 or Year
// stays as written.
TEST(Translator, Names) {
    struct Case {
        const char* name;
        Lang target;
        std::optional<std::string> expected;
    };
    // Case is ignored on the English side: TEXT finds 本文, and タイトル and 題名 both give title.
    const Case cases[] = {
        {"本文", Lang::En, "text"},      {"TEXT", Lang::Ja, "本文"},    {"title", Lang::Ja, "題名"},
        {"タイトル", Lang::En, "title"}, {"曜日", Lang::En, "weekday"}, {"Year", Lang::Ja, std::nullopt},
        {"長さ", Lang::En, "length"},    {"length", Lang::Ja, "長さ"},  {"名前", Lang::En, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translate_name(c.target, c.name), c.expected);
    }
}

TEST(Translator, UsageTemplates) {
    // Slot builders put a fixed span on each expression, since only the rendering is tested.
    auto slot = [](int64_t v) { return std::optional<Expr>(Expr(IntExpr{v}, Span{1, 1, 2})); };
    auto text = [](const char* raw) {
        return std::optional<Expr>(Expr(TemplateExpr{{}, raw}, Span{1, 1, 2}));
    };
    struct Case {
        const char* name;
        Lang target;
        const char* usage;
        std::vector<std::optional<Expr>> slots;
        bool function_form;
        const char* expected;
    };
    std::vector<Case> cases;
    // In a usage template, {0} and {1} are slots and a [ ] section is optional, kept only when its
    // slot is filled.
    cases.push_back({"both slots", Lang::Ja, "{0} を[ {1}] 増やす", {slot(1), slot(10)}, false, "1 を 10 増やす"});
    cases.push_back({"optional slot missing", Lang::Ja, "{0} を[ {1}] 増やす", {slot(1), std::nullopt}, false,
                     "1 を 増やす"});
    // A slot past the end of the slot vector counts as missing, so its optional section is
    // dropped.
    cases.push_back({"slot beyond the call", Lang::En, "increase {0}[ by {1}]", {slot(1)}, false, "increase 1"});
    // A missing required slot renders as nothing, which leaves the two spaces around it.
    cases.push_back({"required slot missing leaves nothing", Lang::En, "save {0} to {1}", {std::nullopt, slot(2)},
                     false, "save  to 2"});
    // A Japanese text is written in 「」, and the space after the closing 」 is dropped before a
    // particle, but kept before a kanji on the next line.
    cases.push_back({"space after 」 before a particle dropped", Lang::Ja, "{0} を開く", {text("\"m.txt\"")}, false,
                     "「m.txt」を開く"});
    cases.push_back({"space kept before a kanji", Lang::Ja, "{0} 大きい", {text("\"m\"")}, false, "「m」 大きい"});
    cases.push_back({"space kept in English", Lang::En, "{0} of", {text("「m」")}, false, "\"m\" of"});
    cases.push_back({"section without placeholders", Lang::En, "a[ b] c", {}, false, "a b c"});
    // An unclosed section runs to the end of the usage.
    cases.push_back({"unclosed section", Lang::En, "a[ {0}", {slot(3)}, false, "a 3"});
    // A placeholder without a digit fills from slot 0.
    cases.push_back({"non-digit placeholder is slot 0", Lang::En, "x {a}", {slot(5)}, false, "x 5"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill_usage(c.target, c.usage, c.slots, c.function_form), c.expected);
    }
}

TEST(Translator, FunctionFormArgumentsBindTighterInEnglish) {
    Expr sum(BinaryExpr{InfixOp::Add, Expr(NameExpr{"a"}, Span{1, 1, 2}), Expr(IntExpr{1}, Span{1, 5, 6})},
             Span{1, 1, 6});
    std::vector<std::optional<Expr>> slots;
    slots.emplace_back(std::move(sum));
    // The function form brackets a sum after an English builtin word; without it the text reads as
    // (abs a) + 1.
    EXPECT_EQ(fill_usage(Lang::En, "abs {0}", slots, true), "abs (a + 1)");
    EXPECT_EQ(fill_usage(Lang::En, "abs {0}", slots, false), "abs a + 1");
    // In Japanese の binds tighter than any operator: a + 1 の 絶対値 would be a + (1 の 絶対値).
    EXPECT_EQ(fill_usage(Lang::Ja, "{0} の 絶対値", slots, true), "(a + 1) の 絶対値");
}

// Numbers without a line to take their spelling from are written so that they read back the same.
TEST(Translator, NumbersWithoutTheirLine) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.000000000001, "0.000000000001"}, {3.0, "3.0"}, {1e16, "10000000000000000.0"}, {-2.5, "-2.5"},
        {0.1, "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A FloatExpr has no source spelling, so the renderer picks one: 1e16 gets ".0" so it
        // stays a float, and 0.1 is the shortest form that reads back the same.
        RenderedExpr r = translate_expr(Lang::En, Expr(FloatExpr{c.value}, Span{1, 1, 2}));
        EXPECT_EQ(r.text, c.expected);
        // The test expects a strength of 7 for a negative number and 9 otherwise, so a negative
        // literal is bracketed where an operand must bind tighter.
        EXPECT_EQ(r.strength, c.value < 0 ? 7 : 9);
        LexResult lexed = tokenize("x = " + r.text);
        // The written number is one literal again (a sign aside) with exactly the value.
        double read = 0;
        // The minus is lexed as its own token, so only the float is read and its sign is restored
        // before comparing with the exact value.
        for (const Token& t : lexed.tokens) {
            if (t.kind.is(TokenTag::Float)) read = t.kind.float_value;
        }
        EXPECT_EQ(c.value < 0 ? -read : read, c.value);
    }
    EXPECT_EQ(translate_expr(Lang::Ja, Expr(IntExpr{-3}, Span{1, 1, 2})).text, "-3");
}

TEST(Translator, UnknownLanguageNamesMeanJapanese) {
    // parse_lang is given a code it does not know, and the result is Japanese; the spaced,
    // capitalised " English " is still read as English.
    EXPECT_EQ(translate_source("say 1\n", lang_of_code(parse_lang("fr"))), "1 を表示\n");
    EXPECT_EQ(translate_source("say 1\n", lang_of_code(parse_lang(" English "))), "say 1\n");
}

TEST(Translator, DamagedTextIsCopiedNotLost) {
    const char* cases[] = {
        "say \"abc\n",
        "もし\n",
        "「閉じない\n",
        "\xff\xfe say 1\n",
        "end\nend\n",
        ")))\n",
    };
    // Each damaged source must give a non-empty text in both languages, whether it was translated
    // or copied.
    for (const char* source : cases) {
        SCOPED_TRACE(source);
        std::string en = translate_source(source, Lang::En);
        std::string ja = translate_source(source, Lang::Ja);
        EXPECT_FALSE(en.empty());
        EXPECT_FALSE(ja.empty());
    }
}

// Deep, long and damaged programs (the fuzzer's seeds and past findings): the translation keeps every
// line, neither joining nor splitting any, in the normal and the sanitizer builds.
TEST(Translator, FuzzSeedsAndFindingsKeepTheirLines) {
    // The fuzz folder is found by going three parents up from the test data path.
    const std::filesystem::path root =
        std::filesystem::path(VEXLOR_TEST_DATA).parent_path().parent_path().parent_path() / "fuzz";
    // Counts newlines, plus one for a last line without a newline; "a\nb" gives 2.
    auto lines = [](const std::string& text) {
        size_t n = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        return n + (!text.empty() && text.back() != '\n' ? 1 : 0);
    };
    size_t files = 0;
    for (const char* folder : {"corpus/check", "regressions/check"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (Lang lang : {Lang::Ja, Lang::En}) {
                std::string out = translate_source(source, lang);
                EXPECT_EQ(lines(out), lines(source));
                // The output ends with a newline exactly when the source does, an empty source
                // counting as ending with one.
                EXPECT_EQ(out.empty() || out.back() == '\n', source.empty() || source.back() == '\n');
            }
            ++files;
        }
    }
    // Fails if both folders were empty, so the test cannot pass by reading nothing.
    EXPECT_GT(files, 0u) << root;
}

}  // namespace
