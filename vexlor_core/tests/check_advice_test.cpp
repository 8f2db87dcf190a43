// Reports that tell the user how to mend a program: each says what is wrong, in both message
// languages, and the program mended as its report shows checks clean and does what was meant. A
// mistake that the check takes the way it was meant gets one report, not a second one that comes
// only from reading it another way.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "os/console.h"
#include "pipeline/pipeline.h"
#include "run.h"

namespace vexlor {
namespace {

struct AdviceCase {
    const char* name;
    std::string source;
    std::vector<std::string> codes;  // every report of the program, in order
    std::vector<std::string> en;     // what the English reports say, piece by piece
    std::vector<std::string> ja;     // what the Japanese reports say
    std::vector<std::string> shown;  // code the reports show in both languages, which the mend holds
    std::string mended;              // the program mended as the report shows; empty when it shows none
    std::optional<std::string> output;  // what the mended program prints; none when it is not run here
    std::vector<std::string> absent = {};  // what no report may say, in either language
};

std::string all_reports(const std::vector<Diagnostic>& reports) {
    std::string text;
    for (const Diagnostic& d : reports) text += d.rendered + "\n\n";
    return text;
}

std::vector<std::string> codes_of(const std::vector<Diagnostic>& reports) {
    std::vector<std::string> codes;
    for (const Diagnostic& d : reports) codes.push_back(d.code);
    return codes;
}

std::string run_output(const std::string& source) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleHost host(out, in);
    SourceRunOutcome outcome = run_source(source, host, make_stop_flag(), std::nullopt, Lang::En);
    EXPECT_EQ(outcome.kind, SourceRunOutcome::Kind::Ended) << console_failure_text(outcome);
    return out.str();
}

void check_advice(const AdviceCase& c) {
    SCOPED_TRACE(c.name);
    for (Lang lang : {Lang::En, Lang::Ja}) {
        const std::vector<Diagnostic> reports = check_reports(c.source, lang);
        const std::string text = all_reports(reports);
        EXPECT_EQ(codes_of(reports), c.codes) << text;
        for (const std::string& piece : lang == Lang::En ? c.en : c.ja)
            EXPECT_NE(text.find(piece), std::string::npos) << "missing: " << piece << "\n" << text;
        for (const std::string& piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << "said: " << piece << "\n" << text;
        for (const std::string& code : c.shown) {
            EXPECT_NE(text.find(code), std::string::npos) << "not shown: " << code << "\n" << text;
            if (!c.mended.empty()) {
                EXPECT_NE(c.mended.find(code), std::string::npos) << "not in the mend: " << code;
            }
        }
    }
    if (c.mended.empty()) return;
    for (Lang lang : {Lang::En, Lang::Ja})
        EXPECT_EQ(all_reports(check_reports(c.mended, lang)), "") << "the mended program:\n" << c.mended;
    if (c.output) {
        EXPECT_EQ(run_output(c.mended), *c.output);
    }
}

TEST(CheckAdvice, ANounWrittenWithoutOf) {
    const AdviceCase cases[] = {
        {"length before its value", "xs = [1, 2]\nsay length xs\n", {"E0215"},
         {"between \"length\" and \"xs\"", "Join the two with \"of\""},
         {"「length」と「xs」の間", "「of」でつなぎます"},
         {"length of xs"}, "xs = [1, 2]\nsay length of xs\n", "2\n", {"quotes", "かぎかっこ"}},
        {"a longer value", "say length [1, 2, 3] + 1\n", {"E0215"}, {"Join the two with \"of\""}, {"「of」でつなぎます"},
         {"length of [1, 2, 3]"}, "say length of [1, 2, 3] + 1\n", "4\n"},
        {"a page property", "say title \"x\"\n", {"E0215"}, {"Join the two with \"of\""}, {"「of」でつなぎます"},
         {"title of \"x\""}, "", std::nullopt},
        {"the noun after its value", "xs = [1, 2]\nxs 長さ を表示\n", {"E0215"},
         {"between \"xs\" and \"長さ\"", "Join the two with \"の\""},
         {"「xs」と「長さ」の間", "「の」でつなぎます"},
         {"xs の 長さ"}, "xs = [1, 2]\nxs の 長さ を表示\n", "2\n"},
        {"the noun before its value", "xs = [1, 2]\n長さ xs を表示\n", {"E0215"}, {"Join the two with \"の\""},
         {"「の」でつなぎます"}, {"xs の 長さ"}, "xs = [1, 2]\nxs の 長さ を表示\n", "2\n"},
        {"the verb first", "xs = [1, 2]\n表示 長さ xs\n", {"E0215"}, {"Join the two with \"の\""},
         {"「の」でつなぎます"}, {"xs の 長さ"}, "xs = [1, 2]\n表示 xs の 長さ\n", "2\n"},
        // A name of the program's own is a value like any other: then "of" is not what is missing.
        {"a name the program made", "count = 3\nx = 1\nsay count x\n", {"E0215"},
         {"Check for a missing symbol"}, {"記号（+ や ,）"}, {"+"}, "count = 3\nx = 1\nsay count + x\n", "4\n"},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

TEST(CheckAdvice, AMistypedBlockWordIsTakenAsThatWord) {
    const AdviceCase cases[] = {
        {"a loop", "repaet 3\n  say \"hi\"\nend\n", {"E0102"}, {"Did you mean: \"repeat\""}, {"もしかして：「repeat」"},
         {"repeat"}, "repeat 3\n  say \"hi\"\nend\n", "hi\nhi\nhi\n"},
        {"a loop without its end", "repaet 3\n  say \"hi\"\n", {"E0102"}, {"Did you mean: \"repeat\""},
         {"もしかして：「repeat」"}, {}, "", std::nullopt},
        {"a loop's count word", "repeat 2 tims\n  say 1\nend\n", {"E0210"}, {"Did you mean: \"times\""},
         {"もしかして：「times」"}, {"times"}, "repeat 2 times\n  say 1\nend\n", "1\n1\n"},
        {"a counted loop's from", "for i form 1 to 3\n  say i\nend\n", {"E0212"}, {"Did you mean: \"from\""},
         {"もしかして：「from」"}, {"from"}, "for i from 1 to 3\n  say i\nend\n", "1\n2\n3\n"},
        {"a while line", "x = 0\nwhiel x < 2\n  x += 1\nend\nsay x\n", {"E0102"}, {"Did you mean: \"while\""},
         {"もしかして：「while」"}, {"while"}, "x = 0\nwhile x < 2\n  x += 1\nend\nsay x\n", "2\n"},
        {"an end", "if 1 > 0\n  say 1\nedn\nsay 2\n", {"E0102"}, {"Did you mean: \"end\""}, {"もしかして：「end」"},
         {"end"}, "if 1 > 0\n  say 1\nend\nsay 2\n", "1\n2\n"},
        {"an else", "x = 1\nif x > 5\n  say \"big\"\nesle\n  say \"small\"\nend\n", {"E0102"},
         {"Did you mean: \"else\""}, {"もしかして：「else」"}, {"else"},
         "x = 1\nif x > 5\n  say \"big\"\nelse\n  say \"small\"\nend\n", "small\n"},
        {"a Japanese loop word alone", "x = 0\nくりかえ\n  x を 1 増やす\n  もし x == 2 なら ぬける\nおわり\nx を表示\n",
         {"E0102"}, {"Did you mean: \"くりかえす\""}, {"もしかして：「くりかえす」"}, {"くりかえす"},
         "x = 0\nくりかえす\n  x を 1 増やす\n  もし x == 2 なら ぬける\nおわり\nx を表示\n", "2\n"},
        {"a Japanese loop word after its count", "3回 くりかえ\n  「hi」を表示\nおわり\n", {"E0212"},
         {"Did you mean: \"くりかえす\""}, {"もしかして：「くりかえす」"}, {"くりかえす"},
         "3回 くりかえす\n  「hi」を表示\nおわり\n", "hi\nhi\nhi\n"},
        {"a Japanese end", "もし 1 > 0 なら\n  1 を表示\nおわい\n2 を表示\n", {"E0102"}, {"Did you mean: \"おわり\""},
         {"もしかして：「おわり」"}, {"おわり"}, "もし 1 > 0 なら\n  1 を表示\nおわり\n2 を表示\n", "1\n2\n"},
        // An end takes nothing after it: a command with more on its line was not meant as one.
        {"a command close to end", "if 1 > 0\n  send \"x\"\nend\n", {"E0102"}, {"There is no command called \"send\""},
         {"「send」という命令"}, {}, "", std::nullopt, {"\"end\"", "「end」"}},
        // A name that stands where a value belongs is no keyword, however close: it stays a name.
        {"a name close to a keyword", "say fro + 1\n", {"E0101"}, {"The name \"fro\""}, {"「fro」という名前"}, {}, "",
         std::nullopt},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

TEST(CheckAdvice, BranchesAndLoopsWithoutTheirOpeningWords) {
    const AdviceCase cases[] = {
        {"else without if", "else\n  say 1\nend\n", {"E0203"}, {"There is no \"if\" before \"else\""},
         {"「else」の前に「もし」がありません"}, {}, "", std::nullopt},
        {"else if without if", "elif 1 > 0\n  say 1\nend\n", {"E0203"}, {"There is no \"if\" before \"elif\""},
         {"「elif」の前に「もし」がありません"}, {}, "", std::nullopt},
        {"そうでなければ without もし", "そうでなければ\n  1 を表示\nおわり\n", {"E0203"},
         {"There is no \"if\" before \"そうでなければ\""}, {"「そうでなければ」の前に「もし」がありません"}, {}, "",
         std::nullopt},
        {"an if closed before its else", "if 1 > 2\n  say 1\nend\nelse\n  say 2\nend\n", {"E0203"},
         {"\"else\" goes between \"if\" and \"end\""}, {"「else」は「もし … おわり」の間に書きます"}, {}, "",
         std::nullopt},
        // An else is no block of its own: whether an end follows it is not asked beside the report.
        {"an else without if or end", "if 1 > 2\n  say 1\nend\nelse\n  say 2\n", {"E0203"},
         {"There is no \"if\" before \"else\""}, {"「else」の前に「もし」がありません"}, {}, "", std::nullopt},
        {"a counted loop without まで", "i を 1 から 3 くりかえす\n  i を表示\nおわり\n", {"E0212"},
         {"Write \"まで\" after the number where the loop stops"}, {"終わりの数のあとに「まで」を書きます"},
         {"i を 1 から 3 まで くりかえす"}, "i を 1 から 3 まで くりかえす\n  i を表示\nおわり\n", "1\n2\n3\n"},
        {"a one-by-one loop that fails keeps its variable", "x を [1, 2] から から ひとつずつ\n  x を表示\nおわり\n",
         {"E0217"}, {"\"から\" is written twice"}, {"「から」が 2 回続いています"}, {}, "", std::nullopt},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

TEST(CheckAdvice, AOneLineIfWithABlockUnderIt) {
    const AdviceCase cases[] = {
        {"then and an indented line", "x = 2\nif x > 1 then say \"big\"\n  say \"more\"\nend\n", {"E0202"},
         {"Line 2 is a one-line \"if\": it ends on that line", "end line 2 after \"then\""},
         {"2 行目は 1 行で書く「もし」なので", "2 行目を「then」で終えて"},
         {"say \"big\""}, "x = 2\nif x > 1 then\n  say \"big\"\n  say \"more\"\nend\n", "big\nmore\n",
         {"Remove this", "消すか"}},
        {"a colon", "x = 0\nif x > 1: say \"big\"\n  say \"more\"\nend\nsay \"done\"\n", {"E0202"},
         {"end line 2 after \":\""}, {"2 行目を「:」で終えて"}, {"say \"big\""},
         "x = 0\nif x > 1:\n  say \"big\"\n  say \"more\"\nend\nsay \"done\"\n", "done\n"},
        {"なら", "x = 2\nもし x > 1 なら 「big」と表示\n  「more」と表示\nおわり\n", {"E0202"},
         {"end line 2 after \"なら\""}, {"2 行目を「なら」で終えて"}, {"「big」と表示"},
         "x = 2\nもし x > 1 なら\n  「big」と表示\n  「more」と表示\nおわり\n", "big\nmore\n"},
        // Without lines under it that are indented deeper, an extra end says only that.
        {"nothing indented under it", "if 1 > 0 then say 1\nend\n", {"E0202"}, {"Remove this \"end\""},
         {"この「end」を消すか"}, {}, "", std::nullopt},
        {"a loop after then", "x = 1\nif x > 0 then repeat 2 times\n  say x\nend\n", {"E0206"},
         {"After a one-line \"if\" you cannot start a loop"}, {"1 行で書く「もし」の後ろには、くりかえし などは書けません"},
         {}, "x = 1\nif x > 0 then\n  repeat 2 times\n    say x\n  end\nend\n", "1\n1\n"},
        {"a Japanese loop after なら", "x = 1\nもし x > 0 なら 2回くりかえす\n  x を表示\nおわり\n", {"E0206"},
         {"After a one-line \"if\" you cannot start a loop"}, {"1 行で書く「もし」の後ろには"}, {},
         "x = 1\nもし x > 0 なら\n  2回くりかえす\n    x を表示\n  おわり\nおわり\n", "1\n1\n"},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

TEST(CheckAdvice, AWordOfTheLanguageUsedAsAName) {
    const AdviceCase cases[] = {
        {"repeat", "repeat = 3\nsay repeat\n", {"E0210"},
         {"\"repeat\" is a word of Vexlor, so it cannot be a name", "Choose another name, like \"my_repeat\""},
         {"「repeat」は Vexlor の言葉なので、名前には使えません", "「my_repeat」のように、別の名前にしてください"},
         {"my_repeat"}, "my_repeat = 3\nsay my_repeat\n", "3\n", {"matching \"end\"", "「おわり」がありません"}},
        {"an update of it", "end = 1\nend += 2\nsay end\n", {"E0210"}, {"\"end\" is a word of Vexlor"},
         {"「end」は Vexlor の言葉"}, {"my_end"}, "my_end = 1\nmy_end += 2\nsay my_end\n", "3\n"},
        {"回", "回 = 3\n回 を表示\n", {"E0210"}, {"\"回\" is a word of Vexlor"}, {"「回」は Vexlor の言葉"}, {"回2"},
         "回2 = 3\n回2 を表示\n", "3\n"},
        {"もし", "もし = 3\nもし を表示\n", {"E0210"}, {"\"もし\" is a word of Vexlor"}, {"「もし」は Vexlor の言葉"},
         {"私のもし"}, "私のもし = 3\n私のもし を表示\n", "3\n"},
        // A say line with a keyword in it is no loop, and names no block without an end.
        {"a keyword where a value belongs", "say repeat\n", {"E0210"}, {"\"repeat\" looks out of place"},
         {"「repeat」がここにあるのはおかしい"}, {}, "", std::nullopt},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

TEST(CheckAdvice, BuiltinsWrittenWithOf) {
    const AdviceCase cases[] = {
        {"the names the table writes before of",
         "say upper of \"abc\"\nx = \"XY\"\nsay lower of x\nsay abs of -3\nsay sqrt of 9\nsay sum of [1, 2]\n", {}, {},
         {}, {}, "say upper of \"abc\"\nx = \"XY\"\nsay lower of x\nsay abs of -3\nsay sqrt of 9\nsay sum of [1, 2]\n",
         "ABC\nxy\n3\n3\n3\n"},
        {"round", "say round of 4.6\n", {"E0109"},
         {"\"round\" does not use \"of\" like this", "It is written without \"of\""},
         {"「round」では「of」のつけ方がわかりませんでした", "「of」はつけずに書きます"}, {"round 4.6"}, "say round 4.6\n",
         "5\n", {"missing", "書かれていません"}},
        {"sort", "xs = [3, 1, 2]\nsay sort of xs\n", {"E0109"}, {"\"sort\" does not use \"of\""}, {"「sort」では「of」"},
         {"sort xs"}, "xs = [3, 1, 2]\nsay sort xs\n", "[1, 2, 3]\n"},
        {"reverse", "xs = [3, 1, 2]\nsay reverse of xs\n", {"E0109"}, {"\"reverse\" does not use \"of\""},
         {"「reverse」では「of」"}, {"reverse xs"}, "xs = [3, 1, 2]\nsay reverse xs\n", "[2, 1, 3]\n"},
        {"of with nothing after it", "say round of\n", {"E0109"}, {"Example: x = round 3.6"},
         {"書き方の例：x = 3.6 を四捨五入"}, {}, "", std::nullopt},
        // The page's text is a property written with "of", spelt like the builtin that makes text.
        {"a page's text", "p = fetch \"http://localhost:9/\"\nsay text of p\n", {}, {}, {}, {}, "", std::nullopt},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

TEST(CheckAdvice, TextLiteralsAreQuotedOnce) {
    const AdviceCase cases[] = {
        {"a text before a name", "name = \"Bob\"\nsay \"Hello, \" name\n", {"E0215"},
         {"between \"Hello, \" and \"name\""}, {"「Hello, 」と「name」の間"}, {"+"},
         "name = \"Bob\"\nsay \"Hello, \" + name\n", "Hello, Bob\n", {"\"\"", "「\""}},
        {"a text after a name", "name = \"Bob\"\nsay name \"!\"\n", {"E0215"}, {"between \"name\" and \"!\""},
         {"「name」と「!」の間"}, {"+"}, "name = \"Bob\"\nsay name + \"!\"\n", "Bob!\n"},
        {"a text in 「」", "名前 = 「ボブ」\n表示 「こんにちは」 名前\n", {"E0215"},
         {"between \"こんにちは\" and \"名前\""}, {"「こんにちは」と「名前」の間"}, {"+"},
         "名前 = 「ボブ」\n表示 「こんにちは」 + 名前\n", "こんにちはボブ\n"},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

// A line that is a name plus or minus a value, the name made before it, most likely meant to change
// the name: that advice comes first, and showing the value (which would leave a loop endless) second.
TEST(CheckAdvice, ALineThatChangesANameWithoutSayingSo) {
    const AdviceCase cases[] = {
        {"plus in a loop", "n = 0\nwhile n < 3\n  say n\n  n + 1\nend\n", {"E0208"},
         {"Hint: To add 1 to \"n\", write \"n += 1\" (or \"n = n + 1\"). To show the sum, write \"say n + 1\"."},
         {"ヒント：「n」を 1 増やすときは「n を 1 増やす」（または「n = n + 1」）と書きます。"}, {"n = n + 1"},
         "n = 0\nwhile n < 3\n  say n\n  n = n + 1\nend\n", "0\n1\n2\n"},
        {"the English form of the hint", "n = 0\nwhile n < 3\n  say n\n  n + 1\nend\n", {"E0208"}, {"\"n += 1\""}, {},
         {}, "n = 0\nwhile n < 3\n  say n\n  n += 1\nend\n", "0\n1\n2\n"},
        {"the Japanese form of the hint", "n = 0\nn < 3 の間くりかえす\n  n を表示\n  n + 1\nおわり\n", {"E0208"}, {},
         {"「n を 1 増やす」"}, {}, "n = 0\nn < 3 の間くりかえす\n  n を表示\n  n を 1 増やす\nおわり\n", "0\n1\n2\n"},
        {"minus, a Japanese name", "点 = 3\n点 > 0 の間くりかえす\n  点 を表示\n  点 - 1\nおわり\n", {"E0208"},
         {"Hint: To take 1 from \"点\", write \"点 -= 1\" (or \"点 = 点 - 1\")."},
         {"ヒント：「点」を 1 減らすときは「点 を 1 減らす」（または「点 = 点 - 1」）と書きます。"}, {"点 = 点 - 1"},
         "点 = 3\n点 > 0 の間くりかえす\n  点 を表示\n  点 = 点 - 1\nおわり\n", "3\n2\n1\n"},
        {"a parameter changed by another name", "to count_up(n, amount)\n  n + amount\n  say n\nend\ncount_up(1, 2)\n",
         {"E0208"}, {"\"n += amount\""}, {"「n を amount 増やす」"}, {"n = n + amount"},
         "to count_up(n, amount)\n  n = n + amount\n  say n\nend\ncount_up(1, 2)\n", "3\n"},
        // A name made only after the line cannot be changed by it: showing the value is all there is.
        {"a name made later", "n + 1\nn = 0\n", {"E0208"}, {"To show it, write \"say n + 1\"."},
         {"表示したいときは「n + 1 を表示」と書きます。"}, {}, "", std::nullopt, {"n += 1", "増やす"}},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

// A block whose end is missing is found by the indentation at every depth: the block whose indented
// lines end without an end of their own, not the block around it whose end it took.
TEST(CheckAdvice, AMissingEndIsPlacedByTheIndentation) {
    const AdviceCase cases[] = {
        {"a loop inside an if", "x = 2\nif x > 1\n  repeat 2\n    say x\nend\nsay \"done\"\n", {"E0201"},
         {"The \"repeat\" on line 3 has no matching \"end\".", "Looking at the indentation, add \"end\" after line 4."},
         {"3 行目の「repeat」に対応する「おわり」がありません。", "字下げを見ると、4 行目のあとに「おわり」を書けばよさそうです。"}, {},
         "x = 2\nif x > 1\n  repeat 2\n    say x\n  end\nend\nsay \"done\"\n", "2\n2\ndone\n",
         {"not enough", "足りません"}},
        {"an if inside a Japanese loop", "3回くりかえす\n  もし 1 > 0 なら\n    「a」と表示\nおわり\n「おしまい」と表示\n",
         {"E0201"}, {"The \"もし\" on line 2", "add \"end\" after line 3."}, {"2 行目の「もし」", "3 行目のあとに「おわり」"}, {},
         "3回くりかえす\n  もし 1 > 0 なら\n    「a」と表示\n  おわり\nおわり\n「おしまい」と表示\n", "a\na\na\nおしまい\n"},
        {"two blocks inside, each without its end", "if 1 > 0\n  if 2 > 1\n    repeat 2\n      say 1\nend\nsay 2\n",
         {"E0201", "E0201"}, {"The \"if\" on line 2", "The \"repeat\" on line 3", "after line 4."},
         {"2 行目の「if」", "3 行目の「repeat」", "4 行目のあと"}, {},
         "if 1 > 0\n  if 2 > 1\n    repeat 2\n      say 1\n    end\n  end\nend\nsay 2\n", "1\n1\n2\n"},
        {"an if with its else", "repeat 2\n  if 1 > 2\n    say 1\n  else\n    say 0\nend\nsay \"done\"\n", {"E0201"},
         {"The \"if\" on line 2", "after line 5."}, {"2 行目の「if」", "5 行目のあと"}, {},
         "repeat 2\n  if 1 > 2\n    say 1\n  else\n    say 0\n  end\nend\nsay \"done\"\n", "0\n0\ndone\n"},
        {"the deepest block", "repeat 2\n  repeat 2\n    if 1 > 0\n      say 1\n  end\nend\nsay 2\n", {"E0201"},
         {"The \"if\" on line 3", "after line 4."}, {"3 行目の「if」", "4 行目のあと"}, {},
         "repeat 2\n  repeat 2\n    if 1 > 0\n      say 1\n    end\n  end\nend\nsay 2\n", "1\n1\n1\n1\n2\n"},
        // Where no block inside shows by its indentation that it lacks the end, only the count is known.
        {"inner lines not indented under their block", "if 1 > 0\n  repeat 2\n  say 1\nend\n", {"E0201"},
         {"The \"if\" on line 1", "There are not enough \"end\"s."}, {"1 行目の「if」", "「おわり」の数が足りません。"}, {}, "",
         std::nullopt},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

// A command used for its value gives nothing when it has no return with a value: the check says so
// where it is used, and its last line that shows a value is the value to give back.
TEST(CheckAdvice, ACommandWithoutReturnUsedForItsValue) {
    const AdviceCase cases[] = {
        {"its last line shows the value", "to double(n)\n  say n * 2\nend\nx = double(4)\nsay x + 1\n", {"W0005"},
         {"\"double\" gives nothing back, because it has no \"return\" with a value.",
          "write \"return n * 2\" in place of \"say n * 2\" (line 2)."},
         {"「double」には値を返す「返す」がないので、何も返しません", "2 行目の「say n * 2」のかわりに「n * 2 を返す」と書きます。"},
         {"n * 2"}, "to double(n)\n  return n * 2\nend\nx = double(4)\nsay x + 1\n", "9\n", {"number x", "を数に"}},
        {"in Japanese", "やること 倍(n)\n  n * 2 を表示\nおわり\nx = 倍(4)\nx + 1 を表示\n", {"W0005"},
         {"in place of \"n * 2 を表示\" (line 2)"}, {"2 行目の「n * 2 を表示」のかわりに「n * 2 を返す」"}, {"n * 2"},
         "やること 倍(n)\n  n * 2 を返す\nおわり\nx = 倍(4)\nx + 1 を表示\n", "9\n"},
        {"named alone in a sum", "to five\n  say 5\nend\nsay five + 1\n", {"W0005"}, {"\"return 5\""}, {"「5 を返す」"},
         {"5"}, "to five\n  return 5\nend\nsay five + 1\n", "6\n"},
        {"nothing shown to give back", "to f()\n  x = 1\nend\ny = f()\n", {"W0005"},
         {"Give the value back from \"f\" with \"return\" and the value."}, {"「f」の中で、返す値を「… を返す」と書きます。"}, {},
         "", std::nullopt},
        // A return with a value in any branch, a call whose value is not used, or a command with no
        // lines yet, is no mistake.
        {"a command not written yet", "to f()\nend\ny = f()\n", {}, {}, {}, {}, "", std::nullopt},
        {"a return in one branch", "to f(n)\n  if n > 0\n    return n\n  end\nend\nsay f(1)\n", {}, {}, {}, {},
         "to f(n)\n  if n > 0\n    return n\n  end\nend\nsay f(1)\n", "1\n"},
        {"called for what it does", "to hi()\n  say \"hi\"\nend\nhi()\nhi\n", {}, {}, {}, {},
         "to hi()\n  say \"hi\"\nend\nhi()\nhi\n", "hi\nhi\n"},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

// "//" starts a comment: right after a value and before one of the program's values, it was most
// likely meant as a whole-number division, which Vexlor writes with floor (切り捨て).
TEST(CheckAdvice, ADoubleSlashAfterAValue) {
    const AdviceCase cases[] = {
        {"an assignment", "cookies = 7\nkids = 2\nshare = cookies // kids\nsay share\n", {"W0006"},
         {"\"//\" starts a comment: the rest of the line is not read.",
          "write \"floor (cookies / kids)\" in place of \"cookies // kids\"."},
         {"「//」から行の終わりまでは コメント なので、読まれません。", "「cookies // kids」のかわりに「(cookies / kids) を切り捨て」と書きます。"},
         {}, "cookies = 7\nkids = 2\nshare = floor (cookies / kids)\nsay share\n", "3\n"},
        {"the Japanese form", "クッキー = 7\n人数 = 2\n分け前 = クッキー // 人数\n分け前 を表示\n", {"W0006"}, {}, {"「(クッキー / 人数) を切り捨て」"},
         {}, "クッキー = 7\n人数 = 2\n分け前 = (クッキー / 人数) を切り捨て\n分け前 を表示\n", "3\n"},
        {"in a sum, with a sign", "a = -7\nsay -a // 2 + 1\n", {"W0006"}, {"\"floor (-a / 2)\" in place of \"-a // 2\""},
         {"「((-a / 2) を切り捨て)」"}, {}, "a = -7\nsay floor (-a / 2) + 1\n", "4\n"},
        {"in a sum, the Japanese form", "a = -7\nsay -a // 2 + 1\n", {"W0006"}, {}, {"「((-a / 2) を切り捨て)」"}, {},
         "a = -7\nsay ((-a / 2) を切り捨て) + 1\n", "4\n"},
        {"products before it", "a = 3\nb = 5\nsay a * b // 2\n", {"W0006"}, {"\"floor (a * b / 2)\""}, {}, {},
         "a = 3\nb = 5\nsay floor (a * b / 2)\n", "7\n"},
        // After a value, but words of a comment after it.
        {"comments after code", "x = 5 // five apples\ncount = 0 // counter\ny = \"a // b\"\nsay x // TODO\n", {}, {},
         {}, {}, "", std::nullopt},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

// Text from ask joins a number added to it, in every way of adding.
TEST(CheckAdvice, AddingANumberToTextFromAsk) {
    const AdviceCase cases[] = {
        {"+=", "n = ask \"n?\"\nn += 1\nsay n\n", {"W0003"}, {"\"n\" is text from \"ask\"", "write \"n = ask number ...\""},
         {"「n」は「聞く」で受け取った文字", "「n = 「…」と数で聞く」"}, {}, "n = ask number \"n?\"\nn += 1\nsay n\n",
         std::nullopt},
        {"add to", "n = ask \"n?\"\nadd 1 to n\nsay n\n", {"W0003"}, {"joins the text instead of adding"}, {"文字がつながります"},
         {}, "n = ask number \"n?\"\nadd 1 to n\nsay n\n", std::nullopt},
        {"増やす", "点 = 「いくつ？」と聞く\n点 を 1 増やす\n点 を表示\n", {"W0003"}, {"\"点\" is text from \"ask\""},
         {"「点」は「聞く」で受け取った文字"}, {}, "点 = 「いくつ？」と数で聞く\n点 を 1 増やす\n点 を表示\n", std::nullopt},
        {"added, then added again", "n = ask \"n?\"\nn = n + 1\nsay n + 1\n", {"W0003", "W0003"}, {}, {}, {},
         "n = ask number \"n?\"\nn = n + 1\nsay n + 1\n", std::nullopt},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

// Lines that check clean but do something else than they say get a note (the notes' own programs, with
// the programs that following them gives, are among the golden programs): where the line shows what was
// meant, the note shows it written that way; where it does not, the note only says what goes wrong.
TEST(CheckAdvice, NotesOnLinesThatDoSomethingElse) {
    const AdviceCase cases[] = {
        // A list of numbers used as positions is a list still: its item was meant to leave the list.
        {"an item at a position taken from a list", "spots = [3, 1]\nitems = [10, 20, 30]\ndelete items[spots[1]]\nsay items\n",
         {"W0007"}, {"\"delete\" is for files", "write the line like this: remove item (spots[1]) from items"},
         {"「delete」はファイルを消す命令です", "この行を次のように書きます：remove item (spots[1]) from items"}, {},
         "spots = [3, 1]\nitems = [10, 20, 30]\nremove item (spots[1]) from items\nsay items\n", "[10, 20]\n"},
        {"a delete inside a one-line if", "items = [\"a\", \"b\"]\nif 1 > 0 then delete items[1]\n", {"W0007"},
         {"write \"remove item 1 from items\" in its place."}, {"かわりに「remove item 1 from items」と書きます。"}, {}, "",
         std::nullopt},
        {"split, the Japanese form", "s = 「a,b」\ns を 「,」で分ける\ns を表示\n", {"W0010"},
         {"What \"分ける\" gives is not kept anywhere", "write the line like this: s = s を 「,」で分ける"},
         {"「分ける」の結果はどこにも入らない", "この行を次のように書きます：s = s を 「,」で分ける"}, {},
         "s = 「a,b」\ns = s を 「,」で分ける\ns を表示\n", "[a, b]\n"},
        {"not equal to no", "answer = ask \"Stop?\"\nif answer is not no then say \"going on\"\n", {"W0008"},
         {"never equal to no", "write the line like this: if answer is not \"no\" then say \"going on\""},
         {"文字が no（はい／いいえ の値）と等しくなることはない", "その言葉を \"\" で囲んで文字にします"}, {},
         "answer = ask \"Stop?\"\nif answer is not \"no\" then say \"going on\"\n", std::nullopt},
        // A command's last line that makes a value and leaves it was meant to give it back: where the
        // command is used for its value, the note there shows it; else the line's own note does.
        {"a command's last line, its value used", "to shout(s)\n  upper s\nend\nsay shout(\"hi\")\n", {"W0005"},
         {"write \"return upper s\" in place of \"upper s\" (line 2)."}, {"2 行目の「upper s」のかわりに「upper s を返す」"},
         {}, "to shout(s)\n  return upper s\nend\nsay shout(\"hi\")\n", "HI\n"},
        {"a command's last line", "やること 丸める(x)\n  x を四捨五入\nおわり\n丸める(2.6)\n", {"W0010"},
         {"To give it back from \"丸める\", write the line like this: x を四捨五入 を返す"},
         {"「丸める」から返すには、この行を次のように書きます：x を四捨五入 を返す"}, {},
         "やること 丸める(x)\n  x を四捨五入 を返す\nおわり\n丸める(2.6)\n", ""},
        // What was meant is not known: the note says what goes wrong, and shows no line.
        {"not a question", "x = say 5\ndone = save \"hi\" to \"note.txt\"\n", {"W0009", "W0009"},
         {"\"say\" gives no value back: used as a value, it is nothing.", "\"save\" gives no value back"},
         {"「say」は値を返さないので、値として使うと なし になります。"}, {}, "", std::nullopt, {"Hint", "ヒント"}},
        {"a value that is not the one it was made from", "xs = [3, 1, 2]\nsum xs\nread \"a.txt\"\n", {"W0010", "W0010"},
         {"What \"sum\" gives is not kept anywhere, so this line changes nothing.",
          "To keep it, write a name and \"=\" before it; to show it, use \"say\"."},
         {"残しておくには前に「名前 =」を書き、画面に出すには「表示」を使います。"}, {}, "", std::nullopt, {"like this"}},
        // Lines that do what they say.
        {"no note", "photos = files in \".\"\nold = [\"a.txt\", \"b.txt\"]\nxs = [1, 2, 3]\n"
                    "if length of photos > 100 then delete photos[1]\ndelete old[1]\nremove item 1 from xs\nsort xs\n"
                    "answer = ask \"Go?\"\nif answer is \"yes\" then say \"go\"\nname = ask \"Name?\"\nsay upper name\n"
                    "big = upper name\nask \"Press Enter\"\nfound = exists \"a.txt\"\nif found is yes then say \"there\"\n",
         {}, {}, {}, {}, "", std::nullopt},
        {"no note, the Japanese form", "くだもの = [「りんご」, 「バナナ」]\nくだもの から 1番目 を消す\n"
                                       "写真 = 「写真」 の ファイル一覧\n写真 の 1番目 を消す\n答え = 「はい？」と聞く\n"
                                       "もし 答え が 「はい」 なら 「OK」と表示\n名前 = 名前 を文字に\nくだもの を並べ替え\n",
         {}, {}, {}, {}, "", std::nullopt},
    };
    for (const AdviceCase& c : cases) check_advice(c);
}

}  // namespace
}  // namespace vexlor
