#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "line_print.h"
#include "messages/catalogue.h"
#include "parser/line.h"
#include "parser/phrase.h"

namespace vexlor {
namespace {

using test::parse_one_line;
using test::print_diagnostic;
using test::print_diagnostics;
using test::print_result;
using test::print_span;

// Lexes the whole source, splits the tokens into lines and renders each line over its full range
// [0, size), so whole lines compare as strings; lexer diagnostics are ignored.
std::vector<std::string> line_texts(std::string_view source) {
    LexResult lex = tokenize(source);
    std::vector<std::string> out;
    for (TokenLine line : split_lines(lex.tokens)) out.push_back(tokens_text(line, 0, line.size()));
    return out;
}

// Both newline and ';' end a line, and "。" does too in the Japanese row; "" and "\n\n;;\n" give an
// empty vector, so empty lines are dropped rather than kept as empty strings.
TEST(SplitLinesTest, CutsAtSeparatorsAndDropsEmptyLines) {
    struct Case {
        const char* source;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n;;\n", {}},
        {"x = 1", {"x = 1"}},
        {"x = 1; y = 2\n\nz = 3\n", {"x = 1", "y = 2", "z = 3"}},
        {"「a」と表示。「b」と表示", {"「a」と表示", "「b」と表示"}},
        // A list left open continues on the next source line: one line of tokens.
        {"x = [1,\n2]\ny = 3", {"x = [1, 2]", "y = 3"}},
    };
    // The source is streamed on failure so the failing row can be identified; each row is checked
    // even when an earlier one fails.
    for (const Case& c : cases) EXPECT_EQ(line_texts(c.source), c.lines) << c.source;
}

// tokens_text takes a half-open token range: (3, 3) is empty, and an end far past the vector (100)
// still returns the rest, including the trailing newline token rendered as "\n".
TEST(TokensTextTest, SpacesOnlyWhereTheSourceHadThem) {
    LexResult lex = tokenize("x=1+ 2\n");
    const std::vector<Token>& t = lex.tokens;
    // Tokens 0..5 are x, =, 1, + and 2; the text copies the source spacing exactly, with no space
    // inside "x=1+" and one space before 2.
    EXPECT_EQ(tokens_text(t, 0, 5), "x=1+ 2");
    EXPECT_EQ(tokens_text(t, 2, 4), "1+");
    EXPECT_EQ(tokens_text(t, 3, 3), "");
    EXPECT_EQ(tokens_text(t, 4, 100), "2\n");
    LexResult two = tokenize("a\nb");
    EXPECT_EQ(tokens_text(two.tokens, 0, 1), "a");
    // Tokens on different lines are always separated.
    std::vector<Token> joined{two.tokens[0], two.tokens[2]};
    EXPECT_EQ(tokens_text(joined, 0, 2), "a b");
}

// One table row for a single source line; an empty warnings string means the parser must gather no
// warnings.
struct LineCase {
    const char* source;
    const char* parsed;    // print_result of the line
    const char* warnings;  // what the Parser gathered
};

// Both the printed result and the printed warnings are compared for every row, so a bad result
// never hides a wrong warning list; names is passed straight to parse_one_line as the program's
// known commands.
void expect_lines(const std::vector<LineCase>& cases, const NameSet& names = {}) {
    for (const LineCase& c : cases) {
        test::OneLine r = parse_one_line(c.source, names);
        EXPECT_EQ(print_result(r.result), c.parsed) << c.source;
        EXPECT_EQ(print_diagnostics(r.warnings), c.warnings) << c.source;
    }
}

// Each opener is accepted in Japanese and English, with or without なら/then and with an ASCII or
// full-width colon. A statement after the condition is printed as "inline". A single "=" inside a
// condition is read as the comparison ==. Trailing words after "end" and a trailing "repeat" after
// "while ... do:" are accepted without error.
TEST(LineParserTest, KeywordLedLines) {
    expect_lines({
        {"もし 点数 >= 80 なら", "(if (>= 点数 80))", ""},
        {"if score >= 80 then", "(if (>= score 80))", ""},
        {"if x = 1:", "(if (== x 1))", ""},
        {"もし 点数 > 80 なら:", "(if (> 点数 80))", ""},
        {"もし 点数 > 80 なら：", "(if (> 点数 80))", ""},
        {"if score > 80 then:", "(if (> score 80))", ""},
        {"もし x なら: 「a」と表示", "(if x inline (expr (Say \"a\")))", ""},
        {"そうでなくもし x < 0 なら:", "(elif (< x 0))", ""},
        {"もし 点数 >= 80 なら 「合格」と表示", "(if (>= 点数 80) inline (expr (Say \"合格\")))", ""},
        {"if x > 3 then break", "(if (> x 3) inline (break))", ""},
        {"もし x なら 返す", "(if x inline (return))", ""},
        {"if done return x + 1", "(if done inline (return (+ x 1)))", ""},
        {"そうでなくもし x < 0 なら", "(elif (< x 0))", ""},
        {"else if x < 0", "(elif (< x 0))", ""},
        {"そうでなければ", "(else)", ""},
        {"else:", "(else)", ""},
        {"おわり", "(end)", ""},
        {"end of everything", "(end)", ""},
        {"repeat", "(forever)", ""},
        {"repeat forever", "(forever)", ""},
        {"forever", "(forever)", ""},
        {"ずっと くりかえす", "(forever)", ""},
        {"repeat 3 times", "(repeat 3)", ""},
        {"repeat while x < 3 do", "(while (< x 3))", ""},
        {"repeat while x = 3", "(while (== x 3))", ""},
        {"while x < 10", "(while (< x 10))", ""},
        {"while x = 10 do: repeat", "(while (== x 10))", ""},
        {"for i from 1 to 10", "(for-range i 1 10)", ""},
        {"for i = 1 to n do:", "(for-range i 1 n)", ""},
        {"for each x in list", "(for-each x list)", ""},
        {"for x of list", "(for-each x list)", ""},
        {"やること あいさつ(名前, 年)", "(command あいさつ 名前 年)", ""},
        {"to greet", "(command greet)", ""},
        {"to greet(name):", "(command greet name)", ""},
        {"function f()", "(command f)", ""},
        {"返す", "(return)", ""},
        {"return 「a」 と 聞く", "(return (Ask \"a\"))", ""},
        {"ぬける", "(break)", ""},
        {"continue", "(continue)", ""},
    });
}

// range(n) becomes a counted loop from 0 to n - 1, and range(a, b) becomes a to b - 1. Each comes
// with a W0002 warning whose arguments are the foreign text, the Japanese reading, "@en", the
// foreign text again and the English reading; its span covers the range call, e.g. 1:10-18 for
// "range(5)". An integer bound is reduced at parse time: 5 gives 4, and -9223372036854775807 gives
// the int64 minimum. A name or 2.5 stays a subtraction expression.
TEST(LineParserTest, RangeLoopsOfOtherLanguagesBecomeCountedLoops) {
    expect_lines({
        {"for i in range(5)", "(for-range i 0 4)",
         "W0002 [range(5)|i を 0 から 4 まで くりかえす|@en|range(5)|for i from 0 to 4] 1:10-18"},
        {"for i in range(1, n):", "(for-range i 1 (- n 1))",
         "W0002 [range(1, n)|i を 1 から n - 1 まで くりかえす|@en|range(1, n)|for i from 1 to n - 1] 1:10-21"},
        {"for i in range(-9223372036854775807)", "(for-range i 0 -9223372036854775808)",
         "W0002 [range(-9223372036854775807)|i を 0 から -9223372036854775808 まで くりかえす|@en|"
         "range(-9223372036854775807)|for i from 0 to -9223372036854775808] 1:10-37"},
        {"for i in range(0, 2.5)", "(for-range i 0 (- 2.5 1))",
         "W0002 [range(0, 2.5)|i を 0 から 2.5 - 1 まで くりかえす|@en|range(0, 2.5)|for i from 0 to 2.5 - 1] 1:10-23"},
    });
    // A program's own command named range is called, not translated.
    expect_lines({{"for i in range(5)", "(for-each i (call range 5))", ""}}, NameSet{"range"});
}

// A missing condition gives E0214 naming the keyword. A malformed for gives E0212 pointing at the
// first token that does not fit, and a C-style parenthesised header adds the @h:cfor hint. range
// with three arguments is refused. A word left over after a complete line, such as step, 3 or now,
// gives E0210 with the @h:general hint.
TEST(LineParserTest, KeywordLedLineErrors) {
    expect_lines({
        {"もし なら", "error: E0214 [もし] 1:1-3", ""},
        {"if", "error: E0214 [if] 1:1-3", ""},
        {"else if then", "error: E0214 [else] 1:6-8", ""},
        {"while", "error: E0214 [while] 1:1-6", ""},
        {"もし x なら 3回くりかえす", "error: E0206 [@h:inline] 1:9-16", ""},
        {"for (i = 0; i < 3; i++)", "error: E0212 [] 1:5-6 hint=@h:cfor", ""},
        {"for each (x)", "error: E0212 [] 1:10-11 hint=@h:cfor", ""},
        {"for", "error: E0212 [] 1:1-4", ""},
        {"for 3 in list", "error: E0212 [] 1:5-6", ""},
        {"for i to 3", "error: E0212 [] 1:7-9", ""},
        {"for i from 1 3", "error: E0212 [] 1:14-15", ""},
        {"for i in range(1, 2, 3)", "error: E0212 [] 1:10-24", ""},
        {"for i from 1 to 3 step 2", "error: E0210 [step|@h:general] 1:19-23", ""},
        {"else 3", "error: E0210 [3|@h:general] 1:6-7", ""},
        {"break now", "error: E0210 [now|@h:general] 1:7-10", ""},
    });
}

// word is the keyword that led the line, or the closing loop word in Japanese forms, and it is
// empty for plain statements. The line span is not always the word's span: for "x = 1 + 2" it
// covers only x, while the statement span covers the whole line (1:1-10). For "i を 1 から 100 まで
// くりかえす" the line span covers the whole line. "x < 10 の間" spans just の間 at 1:8-10.
TEST(LineParserTest, SpansAndWordsOfTheLines) {
    struct Case {
        const char* source;
        const char* word;
        const char* span;
        const char* stmt_span;  // for a statement line
    };
    const Case cases[] = {
        {"もし x なら", "もし", "1:1-3", ""},
        {"for i from 1 to 3", "for", "1:1-4", ""},
        {"return x", "return", "1:1-7", "1:1-7"},
        {"x < 10 の間", "の間", "1:8-10", ""},
        {"10回くりかえす", "10回くりかえす", "1:1-9", ""},
        {"i を 1 から 100 まで くりかえす", "くりかえす", "1:1-22", ""},
        {"x = 1 + 2", "", "1:1-2", "1:1-10"},
        {"x++", "", "1:1-2", "1:1-4"},
        {"「a」と表示", "", "1:1-7", "1:1-7"},
        {"say x", "", "1:1-6", "1:1-6"},
        {"console.log(x)", "", "1:1-15", "1:1-15"},
    };
    for (const Case& c : cases) {
        test::OneLine r = parse_one_line(c.source);
        // get_if gives null when the line failed with a CheckDiagnostic; ASSERT_NE then ends the
        // whole test before the null is dereferenced.
        const auto* line = std::get_if<ParsedLine>(&r.result);
        ASSERT_NE(line, nullptr) << c.source;
        EXPECT_EQ(line->word, c.word) << c.source;
        EXPECT_EQ(print_span(line->span), c.span) << c.source;
        const auto* st = std::get_if<StatementLine>(&line->content);
        // Lines whose content is not a StatementLine compare against the empty stmt_span.
        EXPECT_EQ(st ? print_span(st->stmt.span) : "", c.stmt_span) << c.source;
    }
}

// Habits from other languages are accepted and rewritten. x++, --, append/push and let/Var give
// W0002 with the native Japanese and English forms, and print words such as console.log, echo and
// printf give W0001 naming the word. printf and fmt.Printf drop the trailing \n escape, while puts
// keeps it as a real newline. The nothing-is-1 marker appears only on rows whose amount is a name
// or nothing rather than a number literal.
TEST(StatementParserTest, Forms) {
    expect_lines({
        {"x < 10 の間", "(while (< x 10))", ""},
        {"x = 10 の間 くりかえす", "(while (== x 10))", ""},
        {"x++", "(update + x 1)", "W0002 [x++|x を 1 増やす|@en|x++|add 1 to x] 1:2-4"},
        {"a[1]--", "(update - (index a 1) 1)", "W0002 [a[1]--|a[1] を 1 減らす|@en|a[1]--|a[1] -= 1] 1:5-7"},
        {"list.append(3)", "(update + list 3)",
         "W0002 [list.append(…)|list に … を追加|@en|list.append(…)|add ... to list] 1:1-15"},
        {"a.b.push(x)", "(update + (. a b) x)",
         "W0002 [a.b.push(…)|a.b に … を追加|@en|a.b.push(…)|add ... to a.b] 1:1-12"},
        {"let x = 5", "(set x 5)", "W0002 [let x = 5|x = 5|@en|let x = 5|x = 5] 1:1-4"},
        {"Var total += 1", "(update + total 1)",
         "W0002 [Var total += 1|total += 1|@en|Var total += 1|total += 1] 1:1-4"},
        {"x = 5", "(set x 5)", ""},
        {"x[1] = 2", "(set (index x 1) 2)", ""},
        {"人 の 名前 = 「a」", "(set (. 人 名前) \"a\")", ""},
        {"x -= 2", "(update - x 2)", ""},
        {"x *= 2", "(update * x 2)", ""},
        {"x /= 2", "(update / x 2)", ""},
        {"名前 = 「お名前は？」と聞く", "(set 名前 (Ask \"お名前は？\"))", ""},
        {"x = a == b", "(set x (== a b))", ""},
        {"console.log(x, y)", "(expr (Say x | y))", "W0001 [console.log] 1:1-12"},
        {"System.out.println(\"hi\")", "(expr (Say \"hi\"))", "W0001 [System.out.println] 1:1-19"},
        {"echo x, y", "(expr (Say x | y))", "W0001 [echo] 1:1-5"},
        {"printf(\"a\\n\")", "(expr (Say \"a\"))", "W0001 [printf] 1:1-7"},
        {"fmt.Printf(\"a\\n\")", "(expr (Say \"a\"))", "W0001 [fmt.Printf] 1:1-11"},
        {"puts \"a\\n\"", "(expr (Say \"a\n\"))", "W0001 [puts] 1:1-5"},
        {"10回くりかえす", "(repeat 10)", ""},
        {"10 くりかえす", "(repeat 10)", ""},
        {"10回", "(repeat 10)", ""},
        {"くりかえし 3 回", "(repeat 3)", ""},
        {"i を 1 から 10 まで", "(for-range i 1 10)", ""},
        {"i を 1 から 10 まで くりかえす", "(for-range i 1 10)", ""},
        {"x を リスト の ひとつずつ", "(for-each x リスト)", ""},
        {"x を リスト から ひとつずつ くりかえす", "(for-each x リスト)", ""},
        {"x を 返す", "(return x)", ""},
        {"点数 を 10 増やす", "(update + 点数 10)", ""},
        {"点数 を 増やす", "(update + 点数 1)", ""},
        {"残り から 1 を引く", "(update - 残り 1)", ""},
        {"リスト に 「パン」 を追加", "(update + リスト \"パン\")", ""},
        {"increase score by 10", "(update + score 10)", ""},
        {"decrease score by nothing", "(update - score nothing nothing-is-1)", ""},
        {"increase score by bonus", "(update + score bonus nothing-is-1)", ""},
        {"subtract bonus from score", "(update - score bonus)", ""},
        {"add bonus to score", "(update + score bonus)", ""},
        {"score -= bonus", "(update - score bonus)", ""},
        {"「こんにちは」と表示", "(expr (Say \"こんにちは\"))", ""},
        {"say", "(expr (Say _))", ""},
    });
}

// Assignment written with は, is, が, する, しなさい or "set ... to" gives E0216 with the target and the
// value, except "x を 1 + 2 に する", which fails earlier with E0102 at する. A literal on the left of
// "=" gives E0107 with a swap hint that spells out the reversed line. Two words on the left give a
// space_name hint that joins them with "_". A bare name is read as a call, while a bare number
// gives E0208.
TEST(StatementParserTest, FormErrors) {
    expect_lines({
        {"の間", "error: E0214 [の間] 1:1-3", ""},
        {"x は 5", "error: E0216 [x|5] 1:1-6", ""},
        {"x is 5", "error: E0216 [x|5] 1:1-7", ""},
        {"x が 5", "error: E0216 [x|5] 1:1-6", ""},
        {"x を 5 に する", "error: E0216 [x|5] 1:1-11", ""},
        {"x を y に しなさい", "error: E0216 [x|y] 1:1-13", ""},
        {"x を 1 + 2 に する", "error: E0102 [する] 1:13-15", ""},
        {"set x to 5", "error: E0216 [x|5] 1:1-11", ""},
        {"SET score TO a b", "error: E0216 [score|a b] 1:1-17 hint=@h:use_eq", ""},
        {"set x to", "error: E0210 [to|@h:general] 1:7-9", ""},
        {"= 5", "error: E0209 [@h:left] 1:1-2", ""},
        {"x =", "error: E0207 [=] 1:3-4", ""},
        {"5 = x", "error: E0107 [5] 1:1-2 hint=@h:swap:x = 5", ""},
        {"「a」 = 表示", "error: E0107 [「a」] 1:1-4 hint=@h:swap:表示 = 「a」", ""},
        {"my score = 5", "error: E0107 [my score] 1:1-9 hint=@h:space_name:my_score", ""},
        {"2 x = 5", "error: E0107 [2 x] 1:1-4 hint=@h:digit_assign", ""},
        {"x の y + 1 = 2", "error: E0107 [x の y + 1] 1:1-10 hint=@h:assign", ""},
        {"x を y に 返す", "error: E0206 [@h:return] 1:1-11", ""},
        {"5 を 1 から 10 まで くりかえす", "error: E0212 [] 1:1-21", ""},
        {"x を 1 から くりかえす", "error: E0212 [] 1:1-15", ""},
        {"リスト の ひとつずつ", "error: E0212 [] 1:1-12", ""},
        {"5 を 1 増やす", "error: E0107 [5] 1:1-2 hint=@h:addtarget", ""},
        {"say hello world", "error: E0215 [hello|world] 1:5-16", ""},
        {"x", "(expr (call x))", ""},
        {"5", "error: E0208 [] 1:1-2 hint=@h:bare:5", ""},
    });
    // x + + (the signs apart) is no increment.
    test::OneLine apart = parse_one_line("x + +");
    // With the two signs apart, the line must fail and must leave no W0002 increment warning,
    // unlike "x++".
    ASSERT_TRUE(std::holds_alternative<CheckDiagnostic>(apart.result));
    EXPECT_TRUE(apart.warnings.empty());
}

TEST(StatementParserTest, AProgramsOwnCommandIsNotAForeignPrintWord) {
    // With echo in the NameSet, echo(x) is a plain call with no W0001; without it, "echo x" is a
    // print and is warned about.
    expect_lines({{"echo(x)", "(expr (call echo x))", ""}}, NameSet{"echo"});
    expect_lines({{"echo x", "(expr (Say x))", "W0001 [echo] 1:1-5"}});
    // Without anything after it, System.out.println is no print statement.
    test::OneLine bare = parse_one_line("System.out.println");
    // Only the warnings are checked: no W0001 may be raised, whatever the result is.
    EXPECT_TRUE(bare.warnings.empty());
}

TEST(StatementParserTest, AReadingThatDoesNotFitLeavesNoWarnings) {
    // The append form first reads len(x) as its target, warns about len, finds no target and
    // steps back; only the later reading's warning stays.
    test::OneLine r = parse_one_line("len(x).append(3)");
    // Counts the W0002 warnings about len(x); exactly one shows that the copy raised by the
    // abandoned reading was removed and not merely added again.
    size_t len_warnings = 0;
    for (const CheckDiagnostic& d : r.warnings)
        if (d.message == msg::W0002 && d.args[0] == "len(x)") ++len_warnings;
    EXPECT_EQ(len_warnings, 1u) << print_diagnostics(r.warnings);
}

// A trailing comma in the parameter list is accepted, but an empty slot, a name starting with a
// digit, a quoted name, a missing name, two parameters without a comma, an unclosed "(" or a
// literal parameter give E0213 at the offending token. Digit names add the @h:digitname hint.
// Words after the closing ")" give E0215 or E0210.
TEST(CommandHeadTest, NamesAndParameters) {
    expect_lines({
        {"やること あいさつ", "(command あいさつ)", ""},
        {"やること あいさつ()", "(command あいさつ)", ""},
        {"やること f(a,)", "(command f a)", ""},
        {"def 表示(x)", "(command 表示 x)", ""},
        {"やること f(,)", "error: E0213 [] 1:8-9", ""},
        {"やること 2回目", "error: E0213 [] 1:6-7 hint=@h:digitname", ""},
        {"やること 1.5", "error: E0213 [] 1:6-9 hint=@h:digitname", ""},
        {"やること 「a」", "error: E0213 [] 1:6-9", ""},
        {"やること", "error: E0213 [] 1:1-5", ""},
        {"やること f(a b)", "error: E0213 [] 1:10-11", ""},
        {"やること f(a", "error: E0213 [] 1:8-9", ""},
        {"やること f(", "error: E0213 [] 1:7-8", ""},
        {"やること f(1)", "error: E0213 [] 1:8-9", ""},
        {"やること f(a) 表示", "error: E0215 [)|表示] 1:9-13", ""},
        {"やること f(a) そうでなければ", "error: E0210 [そうでなければ|@h:general] 1:11-18", ""},
    });
    // In "to greet(name, age)", name spans columns 10-13 and age spans 16-18, both given with an
    // exclusive end.
    test::OneLine r = parse_one_line("to greet(name, age)");
    const auto& head = std::get<CommandOpener>(std::get<ParsedLine>(r.result).content);
    ASSERT_EQ(head.params.size(), 2u);
    EXPECT_EQ(print_span(head.params[0].span), "1:10-14");
    EXPECT_EQ(print_span(head.params[1].span), "1:16-19");
}

// suggest_quoted_text returns a diagnostic plus first/last token indexes, with last exclusive, for
// plain words that should be quoted text. "say hello world" covers tokens 1..3, and in the
// Japanese order before を/と 表示 the words are joined without a space. No suggestion is made for a
// single word, numbers, an operator, text that is already quoted, the particle に or another verb
// such as 保存.
TEST(SuggestQuotedTextTest, PlainWordsAroundSay) {
    struct Case {
        const char* source;
        const char* diagnostic;  // empty: no suggestion
        size_t first;
        size_t last;
    };
    const Case cases[] = {
        {"say hello world", "E0218 [hello world|「hello world」と表示|@en|hello world|say \"hello world\"] 1:5-16", 1, 3},
        {"say hello 2 の world", "E0218 [hello 2 の world|「hello 2 の world」と表示|@en|hello 2 の world|"
                                 "say \"hello 2 の world\"] 1:5-20", 1, 5},
        {"hello world を 表示", "E0218 [helloworld|「helloworld」と表示|@en|helloworld|say \"helloworld\"] 1:1-12", 0, 2},
        {"ハロー ワールド と 表示", "E0218 [ハローワールド|「ハローワールド」と表示|@en|ハローワールド|"
                                   "say \"ハローワールド\"] 1:1-9", 0, 2},
        {"say hello", "", 0, 0},
        {"say 1 2", "", 0, 0},
        {"say hello + world", "", 0, 0},
        {"say \"a\" b", "", 0, 0},
        {"hello world に 表示", "", 0, 0},
        {"hello world を 保存", "", 0, 0},
    };
    for (const Case& c : cases) {
        LexResult lex = tokenize(c.source);
        TokenLine line = split_lines(lex.tokens)[0];
        auto s = suggest_quoted_text(line);
        // s converts to false when there is no suggestion, which the table writes as an empty
        // diagnostic; the indexes are only checked when a suggestion exists.
        EXPECT_EQ(s ? print_diagnostic(s->diagnostic) : "", c.diagnostic) << c.source;
        if (s) {
            EXPECT_EQ(s->first, c.first) << c.source;
            EXPECT_EQ(s->last, c.last) << c.source;
        }
    }
}

TEST(BilingualDiagnosticTest, JapaneseArgumentsThenEnglish) {
    // The first two strings become the Japanese arguments, then the "@en" marker, then the two
    // English ones; the helper sets neither a hint nor a suggestion.
    CheckDiagnostic d = bilingual_diagnostic(msg::W0002, Span{2, 3, 4}, "a", "b", "c", "d");
    EXPECT_EQ(d.args, (std::vector<std::string>{"a", "b", "@en", "c", "d"}));
    EXPECT_FALSE(d.hint.has_value());
    EXPECT_FALSE(d.suggestion.has_value());
}

}  // namespace
}  // namespace vexlor
