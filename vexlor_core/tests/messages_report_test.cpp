// Whole reports as a user sees them, for the problems beginners meet most, in both languages.
// Each record is built the way the stage that finds the problem builds it, after the check driver has
// chosen the language of its arguments and hint.
#include "messages/catalogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vexlor {
namespace {

// One report as the user sees it: the program, the record as the finding stage sets it, and every
// field the finished report must carry.
struct ReportCase {
    const char* name;
    Lang lang;
    std::vector<std::string> program;  // the program's lines
    // diagnostic_new takes the id, span and args; the args fill the message in order, for E0105
    // the name first and then the other line number.
    MessageId id;
    Span span;
    std::vector<std::string> args;
    // A hint already in the report's language. When it is present it replaces the message's own
    // hint, and when it is absent the report uses the message's hint in that language.
    std::optional<std::string> hint;
    // Printed after "Did you mean:" or "もしかして：" exactly as given.
    std::optional<std::string> suggestion;
    // Code and severity follow from the id. W0003 is the only warning here, and its header reads
    // "A note on line" or "行目に注意があります".
    std::string_view code;
    Severity severity;
    // The hint field of the finished report, which differs from hint whenever the row leaves hint
    // absent.
    std::optional<std::string_view> expected_hint;
    std::string_view rendered;
};

// Span lines are 1-based into program, so the third row quotes "x = 1 + りんご" and skips the empty
// second line. In "command made twice, japanese", span {4, 1, 12} covers the 11 characters "やること
// あいさつ()": eight wide characters at two columns, a space and two parentheses, which makes 19
// carets. In the tab-indented rows the tab shows as one space before the carets.
const ReportCase kCases[] = {
    // A name written with another letter case than where it was made.
    {"letter case, english", Lang::En, {"Score = 10", "say score"}, msg::E0101, {2, 5, 10}, {"score"},
     "Upper and lower case (or hiragana and katakana) make a different name. Write it the same way as when "
     "you made it.",
     "\"Score\" (made on line 1)", "E0101", Severity::Error,
     "Upper and lower case (or hiragana and katakana) make a different name. Write it the same way as when "
     "you made it.",
     "I got stuck on line 2\n"
     "  2 | say score\n"
     "          ^^^^^\n"
     "The name \"score\" has not been made yet.\n"
     "Did you mean: \"Score\" (made on line 1)\n"
     "Hint: Upper and lower case (or hiragana and katakana) make a different name. Write it the same way as "
     "when you made it."},
    {"letter case, japanese", Lang::Ja, {"Score = 10", "score を表示"}, msg::E0101, {2, 1, 6}, {"score"},
     "ひらがなとカタカナ、大文字と小文字がちがうと、別の名前になります。作ったときと同じ書き方にしてください。",
     "「Score」（1 行目で作ったもの）", "E0101", Severity::Error,
     "ひらがなとカタカナ、大文字と小文字がちがうと、別の名前になります。作ったときと同じ書き方にしてください。",
     "2 行目でつまずきました\n"
     "  2 | score を表示\n"
     "      ^^^^^\n"
     "「score」という名前はまだ作られていません。\n"
     "もしかして：「Score」（1 行目で作ったもの）\n"
     "ヒント：ひらがなとカタカナ、大文字と小文字がちがうと、別の名前になります。作ったときと同じ書き方にしてください。"},
    {"hiragana for katakana, carets under japanese", Lang::Ja, {"リンゴ = 3", "", "x = 1 + りんご"}, msg::E0101,
     {3, 9, 12}, {"りんご"},
     "ひらがなとカタカナ、大文字と小文字がちがうと、別の名前になります。作ったときと同じ書き方にしてください。",
     "「リンゴ」（1 行目で作ったもの）", "E0101", Severity::Error,
     "ひらがなとカタカナ、大文字と小文字がちがうと、別の名前になります。作ったときと同じ書き方にしてください。",
     "3 行目でつまずきました\n"
     "  3 | x = 1 + りんご\n"
     "              ^^^^^^\n"
     "「りんご」という名前はまだ作られていません。\n"
     "もしかして：「リンゴ」（1 行目で作ったもの）\n"
     "ヒント：ひらがなとカタカナ、大文字と小文字がちがうと、別の名前になります。作ったときと同じ書き方にしてください。"},

    // A number written in kanji, used as a name.
    {"kanji numeral, japanese", Lang::Ja, {"点数 = 二十"}, msg::E0101, {1, 6, 8}, {"二十"},
     "数は数字で書きます。「二十」ではなく「20」と書いてください。", std::nullopt, "E0101", Severity::Error,
     "数は数字で書きます。「二十」ではなく「20」と書いてください。",
     "1 行目でつまずきました\n"
     "  1 | 点数 = 二十\n"
     "             ^^^^\n"
     "「二十」という名前はまだ作られていません。\n"
     "ヒント：数は数字で書きます。「二十」ではなく「20」と書いてください。"},
    {"kanji numeral, english", Lang::En, {"score = 二十"}, msg::E0101, {1, 9, 11}, {"二十"},
     "Write numbers with digits: 20 instead of \"二十\".", std::nullopt, "E0101", Severity::Error,
     "Write numbers with digits: 20 instead of \"二十\".",
     "I got stuck on line 1\n"
     "  1 | score = 二十\n"
     "              ^^^^\n"
     "The name \"二十\" has not been made yet.\n"
     "Hint: Write numbers with digits: 20 instead of \"二十\"."},

    // Leaving a loop where there is none; the line is indented with a tab.
    {"break outside a loop, japanese", Lang::Ja, {"もし x > 1 なら", "\tぬける", "おわり"}, msg::E0204, {2, 2, 5},
     {"ぬける"}, std::nullopt, std::nullopt, "E0204", Severity::Error, "「くりかえす … おわり」の間に書いてください。",
     "2 行目でつまずきました\n"
     "  2 |  ぬける\n"
     "       ^^^^^^\n"
     "「ぬける」は くりかえし の中でだけ使えます。\n"
     "ヒント：「くりかえす … おわり」の間に書いてください。"},
    {"break outside a loop, english", Lang::En, {"if x > 1", "\tbreak", "end"}, msg::E0204, {2, 2, 7},
     {"break"}, std::nullopt, std::nullopt, "E0204", Severity::Error, "Put it between \"repeat\" and \"end\".",
     "I got stuck on line 2\n"
     "  2 |  break\n"
     "       ^^^^^\n"
     "\"break\" can only be used inside a loop.\n"
     "Hint: Put it between \"repeat\" and \"end\"."},
    {"continue at the top level, english", Lang::En, {"continue"}, msg::E0204, {1, 1, 9}, {"continue"},
     std::nullopt, std::nullopt, "E0204", Severity::Error, "Put it between \"repeat\" and \"end\".",
     "I got stuck on line 1\n"
     "  1 | continue\n"
     "      ^^^^^^^^\n"
     "\"continue\" can only be used inside a loop.\n"
     "Hint: Put it between \"repeat\" and \"end\"."},

    // Returning outside a command.
    {"return outside a command, japanese", Lang::Ja, {"x を返す"}, msg::E0205, {1, 1, 6}, {"返す"},
     std::nullopt, std::nullopt, "E0205", Severity::Error, "「やること … おわり」の間に書いてください。",
     "1 行目でつまずきました\n"
     "  1 | x を返す\n"
     "      ^^^^^^^^\n"
     "「返す」は やること の中でだけ使えます。\n"
     "ヒント：「やること … おわり」の間に書いてください。"},
    {"return outside a command, english", Lang::En, {"return x"}, msg::E0205, {1, 1, 9}, {"return"},
     std::nullopt, std::nullopt, "E0205", Severity::Error, "Put it between \"to ...\" and \"end\".",
     "I got stuck on line 1\n"
     "  1 | return x\n"
     "      ^^^^^^^^\n"
     "\"return\" can only be used inside a command made with \"to\".\n"
     "Hint: Put it between \"to ...\" and \"end\"."},

    // Two commands with the same name.
    {"command made twice, english", Lang::En,
     {"to greet(name)", "  say name", "end", "to greet()", "  say \"hi\"", "end"}, msg::E0105, {4, 1, 11},
     {"greet", "1"}, std::nullopt, std::nullopt, "E0105", Severity::Error, "Rename one of them.",
     "I got stuck on line 4\n"
     "  4 | to greet()\n"
     "      ^^^^^^^^^^\n"
     "There are two commands called \"greet\" (the other is on line 1).\n"
     "Hint: Rename one of them."},
    {"command made twice, japanese", Lang::Ja,
     {"やること あいさつ(名前)", "  名前 を表示", "おわり", "やること あいさつ()", "  「やあ」を表示", "おわり"},
     msg::E0105, {4, 1, 12}, {"あいさつ", "1"}, std::nullopt, std::nullopt, "E0105", Severity::Error,
     "どちらかの名前を変えてください。",
     "4 行目でつまずきました\n"
     "  4 | やること あいさつ()\n"
     "      ^^^^^^^^^^^^^^^^^^^\n"
     "「あいさつ」という やること が 2 つあります（1 行目にもあります）。\n"
     "ヒント：どちらかの名前を変えてください。"},

    // A line that does nothing.
    {"phrase without a verb, japanese", Lang::Ja, {"x を"}, msg::E0208, {1, 3, 4}, {}, std::nullopt,
     std::nullopt, "E0208", Severity::Error, "例：「x を表示」「「a」を「メモ.txt」に保存」",
     "1 行目でつまずきました\n"
     "  1 | x を\n"
     "        ^^\n"
     "最後に、何をするか（表示・保存など）が書かれていません。\n"
     "ヒント：例：「x を表示」「「a」を「メモ.txt」に保存」"},
    {"phrase without a verb, english report", Lang::En, {"x を"}, msg::E0208, {1, 3, 4}, {}, std::nullopt,
     std::nullopt, "E0208", Severity::Error, "For example: \"say x\" or \"save x to \\\"memo.txt\\\"\".",
     "I got stuck on line 1\n"
     "  1 | x を\n"
     "        ^^\n"
     "The line does not say what to do (say, save, ...).\n"
     "Hint: For example: \"say x\" or \"save x to \\\"memo.txt\\\"\"."},
    {"a bare value, english", Lang::En, {"5"}, msg::E0208, {1, 1, 2}, {}, "To show it, write \"say 5\".",
     std::nullopt, "E0208", Severity::Error, "To show it, write \"say 5\".",
     "I got stuck on line 1\n"
     "  1 | 5\n"
     "      ^\n"
     "The line does not say what to do (say, save, ...).\n"
     "Hint: To show it, write \"say 5\"."},
    {"a variable called like a command, japanese", Lang::Ja, {"点数 = 1", "点数()"}, msg::E0208, {2, 1, 5}, {},
     "表示したいときは「点数 を表示」と書きます。", std::nullopt, "E0208", Severity::Error,
     "表示したいときは「点数 を表示」と書きます。",
     "2 行目でつまずきました\n"
     "  2 | 点数()\n"
     "      ^^^^^^\n"
     "最後に、何をするか（表示・保存など）が書かれていません。\n"
     "ヒント：表示したいときは「点数 を表示」と書きます。"},

    // A value put into a number.
    {"number on the left, english", Lang::En, {"5 = x"}, msg::E0107, {1, 1, 2}, {"5"},
     "The two sides seem to be swapped. Put the name on the left: \"x = 5\".", std::nullopt, "E0107",
     Severity::Error, "The two sides seem to be swapped. Put the name on the left: \"x = 5\".",
     "I got stuck on line 1\n"
     "  1 | 5 = x\n"
     "      ^\n"
     "You cannot put a value into \"5\".\n"
     "Hint: The two sides seem to be swapped. Put the name on the left: \"x = 5\"."},
    {"number on the left, japanese", Lang::Ja, {"5 = x"}, msg::E0107, {1, 1, 2}, {"5"},
     "左と右が逆のようです。名前を左に書いて「x = 5」とします。", std::nullopt, "E0107", Severity::Error,
     "左と右が逆のようです。名前を左に書いて「x = 5」とします。",
     "1 行目でつまずきました\n"
     "  1 | 5 = x\n"
     "      ^\n"
     "「5」には入れられません。\n"
     "ヒント：左と右が逆のようです。名前を左に書いて「x = 5」とします。"},
    {"number first on a longer left side, japanese", Lang::Ja, {"1番目 = 「a」"}, msg::E0107, {1, 1, 4},
     {"1番目"}, "名前は数字で始められません。「りんご1」「いちばん目」のように、数字以外で始まる名前にしてください。",
     std::nullopt, "E0107", Severity::Error,
     "名前は数字で始められません。「りんご1」「いちばん目」のように、数字以外で始まる名前にしてください。",
     "1 行目でつまずきました\n"
     "  1 | 1番目 = 「a」\n"
     "      ^^^^^\n"
     "「1番目」には入れられません。\n"
     "ヒント：名前は数字で始められません。「りんご1」「いちばん目」のように、数字以外で始まる名前にしてください。"},

    // Text from a question added to a number: a warning, not an error.
    {"text from ask plus a number, japanese", Lang::Ja, {"年齢 = 「何歳？」と聞く", "x = 年齢 + 1"}, msg::W0003,
     {2, 5, 11}, {"年齢"}, std::nullopt, std::nullopt, "W0003", Severity::Warning,
     "数として計算したいときは「年齢 = 「…」と数で聞く」と書きます。",
     "2 行目に注意があります\n"
     "  2 | x = 年齢 + 1\n"
     "          ^^^^^^^^\n"
     "「年齢」は「聞く」で受け取った文字なので、「+」では足し算にならず、文字がつながります（例：「21」 + 1 → 211）。\n"
     "ヒント：数として計算したいときは「年齢 = 「…」と数で聞く」と書きます。"},
    {"text from ask plus a number, english", Lang::En, {"age = ask \"How old?\"", "say age + 1"}, msg::W0003,
     {2, 5, 12}, {"age"}, std::nullopt, std::nullopt, "W0003", Severity::Warning,
     "To do math with it, write \"age = ask number ...\".",
     "A note on line 2\n"
     "  2 | say age + 1\n"
     "          ^^^^^^^\n"
     "\"age\" is text from \"ask\", so \"+\" joins the text instead of adding (\"21\" + 1 -> 211).\n"
     "Hint: To do math with it, write \"age = ask number ...\"."},
};

// For each row, builds the record, attaches hint and suggestion the way the finding stage would,
// renders it against the program in the row's language, and compares every field.
TEST(Reports, ByteForByte) {
    for (const ReportCase& c : kCases) {
        // The new record has no hint or suggestion, so each row sets both afterwards, including to
        // nullopt.
        CheckDiagnostic d = diagnostic_new(c.id, c.span, c.args);
        d.hint = c.hint;
        d.suggestion = c.suggestion;
        // make_report takes the quoted line from the program by the span's line number and picks
        // every fixed text in c.lang.
        const Diagnostic got = make_report(d, c.program, c.lang);
        EXPECT_EQ(got.rendered, c.rendered) << c.name;
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_EQ(got.severity, c.severity) << c.name;
        // The position fields are copied from the span unchanged, for warnings too.
        EXPECT_EQ(got.line, c.span.line) << c.name;
        EXPECT_EQ(got.col_start, c.span.col_start) << c.name;
        EXPECT_EQ(got.col_end, c.span.col_end) << c.name;
        // The E0204, E0205, E0105, W0003 and verbless E0208 rows leave hint absent, so this checks
        // the message's default hint in each language.
        EXPECT_EQ(got.hint, c.expected_hint) << c.name;
        // The suggestion passes through unchanged, and an absent one stays absent.
        EXPECT_EQ(got.suggestion, c.suggestion) << c.name;
    }
}

// The record carries no language: the same one gives a Japanese and an English report.
TEST(Reports, OneRecordTwoLanguages) {
    // The "もし" on the first line has no matching end. Span {1, 1, 3} covers its two wide
    // characters, which gives four carets.
    const std::vector<std::string> program = {"もし 点数 > 80", "  「よし」を表示"};
    // The args are the line number and the keyword as written, so the English report still quotes
    // "もし"; only the fixed message and hint texts change with the language.
    const CheckDiagnostic d = diagnostic_new(msg::E0201, Span{1, 1, 3}, {"1", "もし"});
    EXPECT_EQ(make_report(d, program, Lang::Ja).rendered,
              "1 行目でつまずきました\n"
              "  1 | もし 点数 > 80\n"
              "      ^^^^\n"
              "1 行目の「もし」に対応する「おわり」がありません。\n"
              "ヒント：もし の中身の最後に「おわり」を書いてください。");
    // The same record and program give the same quoted line and carets; only the header, message
    // and hint are in English.
    EXPECT_EQ(make_report(d, program, Lang::En).rendered,
              "I got stuck on line 1\n"
              "  1 | もし 点数 > 80\n"
              "      ^^^^\n"
              "The \"もし\" on line 1 has no matching \"end\".\n"
              "Hint: Add \"end\" after the lines inside \"もし\".");
}

}  // namespace
}  // namespace vexlor
