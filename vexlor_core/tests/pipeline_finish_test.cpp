// Finishing diagnostics for the chosen language: arguments of both languages, hint keys, the defaults
// that depend on the whole program, and the hint that reads the indentation for a missing end.
#include "pipeline/finish.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "messages/catalogue.h"
#include "pipeline/pipeline.h"
#include "value/text_steps.h"

namespace vexlor {
namespace {

using Args = std::vector<std::string>;

// One row of the table: a diagnostic as diagnostic_new builds it, the hint and suggestion set on
// it before finishing, and the args, hint and suggestion that finish_diagnostic must leave for the
// row's language; an empty optional in an expected field means that field must stay unset.
struct FinishCase {
    const char* name;
    Lang lang;
    MessageId message;
    // Raw arguments: an "@en" entry splits them into a Japanese and an English half, and "@ex:"
    // and "@h:" entries are keys that finishing replaces with catalogue text, as the rows below
    // show.
    Args args;
    // A hint starting with "@h:" is a key that is replaced by its text in the row's language; any
    // other hint text is kept as written.
    std::optional<std::string> hint;
    std::optional<std::string> suggestion;
    Args expected_args;
    std::optional<std::string> expected_hint;
    std::optional<std::string> expected_suggestion;
};

// The typo hint that E0102 receives when it ends up with a suggestion, whether found or already
// given, unless the diagnostic brought its own hint.
const std::string kTypoJa = "書きまちがいかもしれません。「もしかして」の言葉に直してみてください。";
const std::string kTypoEn = "It may be a typo. Try the word shown in \"Did you mean\".";

TEST(FinishDiagnostic, ArgumentsHintsAndDefaults) {
    // Worked splits: with {"a","b","@en","c","d"}, Japanese keeps {"a","b"} and English keeps
    // {"c","d"}; with {"a","@en","b","@en"}, English keeps {"b","@en"}, because only the first
    // marker splits. E0104 with exactly six arguments is read as three Japanese then three
    // English, while five are left untouched.
    const FinishCase cases[] = {
        {"japanese half of two-language arguments", Lang::Ja, msg::W0002, {"a", "b", "@en", "c", "d"}, {}, {},
         {"a", "b"}, {}, {}},
        {"english half of two-language arguments", Lang::En, msg::W0002, {"a", "b", "@en", "c", "d"}, {}, {},
         {"c", "d"}, {}, {}},
        {"only the first marker splits", Lang::En, msg::W0002, {"a", "@en", "b", "@en"}, {}, {}, {"b", "@en"}, {},
         {}},
        {"without a marker nothing changes", Lang::En, msg::E0101, {"a", "b"}, {}, {}, {"a", "b"}, {}, {}},
        {"six-argument E0104 in english keeps the last three", Lang::En, msg::E0104,
         {"j0", "j1", "j2", "e0", "e1", "e2"}, {}, {}, {"e0", "e1", "e2"}, {}, {}},
        {"six-argument E0104 in japanese keeps all six", Lang::Ja, msg::E0104,
         {"j0", "j1", "j2", "e0", "e1", "e2"}, {}, {}, {"j0", "j1", "j2", "e0", "e1", "e2"}, {}, {}},
        {"five-argument E0104 is left alone", Lang::En, msg::E0104, {"a", "b", "c", "d", "e"}, {}, {},
         {"a", "b", "c", "d", "e"}, {}, {}},
        {"an example key as argument", Lang::En, msg::E0104, {"say", "@ex:0"}, {}, {},
         {"say", "Example: say \"Hello\""}, {}, {}},
        {"a hint key", Lang::Ja, msg::E0206, {"x"}, "@h:inline", {}, {"x"},
         "1 行で書く「もし」の後ろには、くりかえし などは書けません。改行して「おわり」で閉じてください。", {}},
        {"a hint key inside an argument", Lang::En, msg::E0206, {"@h:inline"}, {}, {},
         {"After a one-line \"if\" you cannot start a loop. Put it on new lines and close it with \"end\"."}, {},
         {}},
        {"a hint that is text stays", Lang::En, msg::E0101, {"x"}, "my hint", {}, {"x"}, "my hint", {}},
        {"E0206 without arguments gets the default", Lang::Ja, msg::E0206, {}, {}, {},
         {"書き方を見直してください。"}, {}, {}},
        {"E0206 with an empty argument gets the default", Lang::En, msg::E0206, {""}, {}, {},
         {"Check how the line is written."}, {}, {}},
        {"E0206 with a text keeps it", Lang::En, msg::E0206, {"said"}, {}, {}, {"said"}, {}, {}},
        {"E0102 gets a suggestion and the typo hint", Lang::En, msg::E0102, {"edn"}, {}, {}, {"edn"}, kTypoEn,
         "\"end\""},
        {"E0102 in japanese", Lang::Ja, msg::E0102, {"ひょうじ"}, {}, {}, {"ひょうじ"}, kTypoJa, "「表示」"},
        {"E0102 with a suggestion already gets the typo hint", Lang::Ja, msg::E0102, {"zzz"}, {}, "given",
         {"zzz"}, kTypoJa, "given"},
        {"E0102 with its own hint keeps it", Lang::En, msg::E0102, {"edn"}, "own", {}, {"edn"}, "own",
         "\"end\""},
        {"E0102 close to nothing stays bare", Lang::En, msg::E0102, {"qqqqqqqq"}, {}, {}, {"qqqqqqqq"}, {}, {}},
        {"E0102 without arguments stays bare", Lang::En, msg::E0102, {}, {}, {}, {}, {}, {}},
        {"other rows get no suggestion", Lang::En, msg::E0101, {"edn"}, {}, {}, {"edn"}, {}, {}},
    };
    // Empty, so the suggestions expected below ("end", 「表示」) cannot come from names of a program,
    // and "qqqqqqqq" is close to nothing.
    NameTable names;
    for (const FinishCase& c : cases) {
        CheckDiagnostic d = diagnostic_new(c.message, Span{1, 1, 2}, c.args);
        // Hint and suggestion are assigned after construction, so each row starts from exactly its
        // own values, including unset ones.
        d.hint = c.hint;
        d.suggestion = c.suggestion;
        // No source lines are passed, so these rows never get the indentation hint; that path is
        // tested below with collect_lines.
        finish_diagnostic(d, c.lang, names, {});
        // Streaming the row's name labels any failure with the case that caused it.
        EXPECT_EQ(d.args, c.expected_args) << c.name;
        EXPECT_EQ(d.hint, c.expected_hint) << c.name;
        EXPECT_EQ(d.suggestion, c.expected_suggestion) << c.name;
    }
}

// One missing-end case: an E0201 for the opener on the given line of the program, and the full
// hint expected, or std::nullopt where no guess is made.
struct EndHintCase {
    const char* name;
    Lang lang;
    std::string program;
    uint64_t line;  // of the E0201
    std::optional<std::string> hint;
};

// Appended when the opening line ends in a colon, ASCII or full-width, even if a comment follows
// it. The English sentence starts with a space because it follows the line-number sentence
// directly.
const std::string kColonJa = "Vexlor では、字下げではなく「おわり」で中身の終わりを示します（行の最後の「:」はいりません）。";
const std::string kColonEn = " In Vexlor, \"end\" (not indentation) shows where it ends, and the \":\" is not needed.";
// Given instead of a line number when a line at the block's own indentation is already a closer
// ("end", "End.", "終わり。" or "}"), so the ends missing are those of blocks nested inside.
const std::string kFewJa = "「おわり」の数が足りません。中にある もし・くりかえす にも、それぞれ「おわり」がいります。";
const std::string kFewEn = "There are not enough \"end\"s. Each if or loop inside needs its own \"end\".";

TEST(FinishDiagnostic, MissingEndHintReadsTheIndentation) {
    const EndHintCase cases[] = {
        {"colon, japanese", Lang::Ja, "もし 点数 > 80 なら:\n    a\n    b\nc\n", 1,
         "字下げを見ると、3 行目のあとに「おわり」を書けばよさそうです。" + kColonJa},
        {"no colon, japanese", Lang::Ja, "もし 点数 > 80 なら\n    a\n    b\nc\n", 1,
         "字下げを見ると、3 行目のあとに「おわり」を書けばよさそうです。"},
        {"full-width colon, english", Lang::En, "if x > 1：\n  a\n", 1,
         "Looking at the indentation, add \"end\" after line 2." + kColonEn},
        {"a colon before a comment counts", Lang::En, "if x > 1:  # check\n  a\n", 1,
         "Looking at the indentation, add \"end\" after line 2." + kColonEn},
        {"runs to the end of the text", Lang::En, "x = 1\nrepeat 3\n\tsay x\n", 2,
         "Looking at the indentation, add \"end\" after line 3."},
        {"blank and comment lines are passed over", Lang::En, "if a\n  b\n\n  # note\n  c\n\n# end?\n", 1,
         "Looking at the indentation, add \"end\" after line 5."},
        {"ideographic spaces count two", Lang::Ja, "\u3000\u3000もし a なら\n     b\n    c\n", 1,
         "字下げを見ると、2 行目のあとに「おわり」を書けばよさそうです。"},
        {"next line not indented deeper", Lang::En, "if a\nb\n  c\n", 1, std::nullopt},
        {"opening line is the last", Lang::En, "if a\n", 1, std::nullopt},
        {"a closer at the block's indentation", Lang::En, "if a\n  if b\n    c\nend\n", 1, kFewEn},
        {"a closer with a full stop and capitals", Lang::En, "if a\n  if b\n    c\nEnd.\n", 1, kFewEn},
        {"a japanese closer with a sentence end", Lang::Ja, "もし a なら\n  b\n終わり。\n", 1, kFewJa},
        {"a brace closes too", Lang::Ja, "もし a なら\n  b\n}\n", 1, kFewJa},
        {"a stop line that is no closer", Lang::En, "if a\n  b\nsay 1\n", 1,
         "Looking at the indentation, add \"end\" after line 2."},
        // The end of an if closes its else branches too: it goes after the whole if … else.
        {"an else at the if's indentation", Lang::En, "if 3 > 2\n  say \"yes\"\nelse\n  say \"no\"\n", 1,
         "Looking at the indentation, add \"end\" after line 4."},
        {"an else at the if's indentation, japanese", Lang::Ja,
         "もし 3 > 2 なら\n  「yes」と表示\nそうでなければ\n  「no」と表示\n", 1,
         "字下げを見ると、4 行目のあとに「おわり」を書けばよさそうです。"},
        {"else-if branches, then a line after the if", Lang::En, "if a\n  b\nelse if c\n  d\nelse\n  e\nsay 1\n", 1,
         "Looking at the indentation, add \"end\" after line 6."},
        {"a japanese else-if", Lang::Ja, "もし a なら\n  b\nそうでなければもし c なら\n  d\n", 1,
         "字下げを見ると、4 行目のあとに「おわり」を書けばよさそうです。"},
        {"an else ends a loop's block", Lang::En, "repeat 3\n  b\nelse\n  c\n", 1,
         "Looking at the indentation, add \"end\" after line 2."},
        {"an else further out is not this if's", Lang::En, "  if a\n    b\nelse\n  c\n", 1,
         "Looking at the indentation, add \"end\" after line 2."},
        {"an inner if without its end, then the else and the end", Lang::En, "if a\n  if b\n    c\nelse\n  d\nend\n", 1,
         kFewEn},
        {"line zero", Lang::En, "if a\n  b\n", 0, std::nullopt},
        {"line past the text", Lang::En, "if a\n  b\n", 3, std::nullopt},
    };
    NameTable names;
    for (const EndHintCase& c : cases) {
        CheckDiagnostic d = diagnostic_new(msg::E0201, Span{c.line, 1, 3}, {std::to_string(c.line), "if"});
        // Only the split lines reach finish_diagnostic, and no parse happens here, so a row's
        // program need not be valid code.
        finish_diagnostic(d, c.lang, names, collect_lines(c.program));
        EXPECT_EQ(d.hint, c.hint) << c.name;
    }
}

// One program run through the whole check; only the first diagnostic's suggestion is compared,
// with std::nullopt meaning it must have none.
struct KeywordCase {
    const char* name;
    Lang lang;
    std::string program;
    std::optional<std::string> suggestion;  // of the first report
};

// A keyword written with one character wrong, missing or too many gets a "Did you mean" on the line
// the parser could not read, whether the word stood alone or the lexer split it into pieces.
TEST(FinishDiagnostic, AMistypedKeywordOnAnUnreadLineIsSuggested) {
    // "くりかえ" is one character short of 「くりかえす」 and "くりか" is two short, so it gets nothing. In the
    // last row "tims" is a variable the program made, so it is taken as that name rather than as a
    // mistyped "times".
    const KeywordCase cases[] = {
        {"a loop word missing its last letter", Lang::Ja, "ずっと くりかえ\nおわり\n", "「くりかえす」"},
        {"after a count", Lang::Ja, "3 回 くりかえ\nおわり\n", "「くりかえす」"},
        {"a letter missing inside, split by the lexer", Lang::Ja, "ずっと くかえす\nおわり\n", "「くりかえす」"},
        {"english, a letter missing", Lang::En, "repeat 3 tims\nend\n", "\"times\""},
        {"english, a letter too many", Lang::En, "for i from 1 too 3\nend\n", "\"to\""},
        {"english, two letters swapped", Lang::En, "fro each a in [1]\n  say a\nend\n", "\"for\""},
        {"two edits away is no keyword", Lang::Ja, "ずっと くりか\nおわり\n", std::nullopt},
        {"a name the program made is meant as it is", Lang::En, "tims = 2\nrepeat 3 tims\nend\n", std::nullopt},
    };
    for (const KeywordCase& c : cases) {
        // check_source runs the full pipeline, so the suggestion must survive parsing, recovery
        // and finishing together.
        CheckResult checked = check_source(c.program, c.lang);
        ASSERT_FALSE(checked.diagnostics.empty()) << c.name;
        const CheckDiagnostic& first = checked.diagnostics.front();
        EXPECT_EQ(first.suggestion, c.suggestion) << c.name;
        // The typo hint is required only where a suggestion is expected; rows without one leave
        // the hint unchecked.
        if (c.suggestion) {
            EXPECT_EQ(first.hint, c.lang == Lang::En ? kTypoEn : kTypoJa) << c.name;
        }
    }
}

// A "Did you mean" is a word that can stand in the marked word's place and do there what the line asks:
// the whole line reads with it (a failure right against the word or further on is no reading), a word
// that leaves a loop only inside one, the language's own form of a short word before another word one
// edit away, a name that makes the line no comparison of a value with itself, and none one edit from a
// word of one or two characters but the one the line's shape asks for.
TEST(FinishDiagnostic, ASuggestionIsAWordThatCanStandThere) {
    // "brek" gets "break" only inside a loop, and "retrun" nothing outside a command. "tims+" and
    // "tims +" would still fail even with "times", so they get no suggestion. "counts" would turn
    // "count == counts" into a comparison of count with itself, and "totals" would give total its
    // own value, so neither gets "count" or "total".
    const KeywordCase cases[] = {
        {"the stem of a loop's exit, in a loop", Lang::Ja, "ずっと\n  「a」と表示\n  抜け\nおわり\n", "「抜ける」"},
        {"a loop's exit outside a loop", Lang::En, "x = 1\nbrek\n", std::nullopt},
        {"inside a loop", Lang::En, "repeat 2\n  brek\nend\n", "\"break\""},
        {"return only inside a command", Lang::En, "retrun 5\n", std::nullopt},
        {"a heading word where the line read as a call", Lang::En, "items = [1, 2]\ndel items[1]\nsay items\n", std::nullopt},
        {"the word after which the line reads", Lang::En, "sav \"hi\" to \"a.txt\"\n", "\"save\""},
        {"a failure right against the word", Lang::En, "repeat 3 tims+\n  say 1\nend\n", std::nullopt},
        {"a failure further on", Lang::En, "repeat 3 tims +\n  say 1\nend\n", std::nullopt},
        {"a line that reads with it", Lang::En, "repeat 3 tims\n  say 1\nend\n", "\"times\""},
        {"one edit from a name of two characters", Lang::Ja, "数 = 4\nもし 数 が 偶数 なら\n  「偶数」と表示\nおわり\n",
         std::nullopt},
        {"a name that compares a value with itself", Lang::En, "count = 4\nif count == counts\n  say 1\nend\n",
         std::nullopt},
        {"a name that gives a name its own value", Lang::En, "total = 4\ntotal = totals\n", std::nullopt},
        {"an if word the line's then word asks for", Lang::Ja, "x = 5\nもじ x > 3 なら\n  「大」と表示\nおわり\n", "「もし」"},
    };
    // Only the suggestion is compared here; the typo hint is covered by the previous test.
    for (const KeywordCase& c : cases) {
        CheckResult checked = check_source(c.program, c.lang);
        ASSERT_FALSE(checked.diagnostics.empty()) << c.name;
        EXPECT_EQ(checked.diagnostics.front().suggestion, c.suggestion) << c.name;
    }
}

TEST(FinishDiagnostic, MissingEndWithAHintKeepsIt) {
    NameTable names;
    CheckDiagnostic d = diagnostic_with_hint_str(diagnostic_new(msg::E0201, Span{1, 1, 3}, {"1", "if"}), "mine");
    finish_diagnostic(d, Lang::En, names, collect_lines("if a\n  b\n"));
    EXPECT_EQ(d.hint, "mine");
}

}  // namespace
}  // namespace vexlor
