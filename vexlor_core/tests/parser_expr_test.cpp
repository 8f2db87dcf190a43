/*
 * Tests of the expression parser, driven through the helper parse_line. It takes the tokens of a
 * source's first line and builds a parser from them. It runs either the expression entry or the
 * condition entry. It collects the parser's warnings and checks that nothing is left after the
 * tree, then prints a tree, a span or a diagnostic as text for each case to compare. Printed
 * diagnostics read as a code, bracketed arguments and a line:start-end span whose end column is
 * one past the last character: "1 +" reports its '+' in column 3 as 1:3-4. Further groups drive
 * the cursor helpers, the nesting bound and the tree helpers directly on hand-made parsers and
 * nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "parser/tree.h"
#include "tree_print.h"

namespace vexlor {
namespace {

using test::print_diagnostic;
using test::print_expr;
using test::print_span;

// The tokens of the first line of a source text, with the texts they view.
struct LineTokens {
    // Kept in the same struct as the copied tokens, so the text those tokens view lives as long as
    // they do.
    LexResult lexed;
    std::vector<Token> tokens;
};

// Tokenizes the whole source but keeps only the tokens before the first Newline. Later lines never
// reach the parser, and a source with no newline keeps all its tokens.
LineTokens line_tokens(std::string_view source) {
    LineTokens line{tokenize(source), {}};
    for (Token& t : line.lexed.tokens) {
        if (t.kind.tag == TokenTag::Newline) break;
        line.tokens.push_back(t);
    }
    return line;
}

// Picks the parser entry that parse_line calls: parse_expr, or parse_condition, where "="
// compares.
enum class Entry { Expr, Condition };

// On a failed parse only result is set; span stays empty. Warnings are filled in either case.
struct Outcome {
    std::string result;  // the printed tree, or the printed diagnostic that ended the parse
    std::string span;    // of the tree
    std::vector<std::string> warnings;
};

// Parses a whole line as one expression, which must end where the line ends.
Outcome parse_line(std::string_view source, const NameSet& commands = {}, Entry entry = Entry::Expr) {
    // The LineTokens value stays in scope for the whole parse, so the tokens the parser reads stay
    // valid.
    LineTokens line = line_tokens(source);
    std::vector<Token>& tokens = line.tokens;
    Parser p = make_parser(tokens, commands);
    // The condition entry is told its keyword is "もし"; that text is what a condition diagnostic
    // such as E0214 [もし] names.
    ParseResult<Expr> e = entry == Entry::Condition ? parse_condition(p, "もし") : parse_expr(p);
    Outcome out;
    // Warnings are read before the error check, so a parse that fails still reports what it warned
    // about first.
    for (const CheckDiagnostic& w : p.diagnostics) out.warnings.push_back(print_diagnostic(w));
    if (!e) {
        out.result = print_diagnostic(e.error());
        return out;
    }
    // A tree that parsed but stopped before the line's end is still a failure: expect_end turns
    // the first leftover token into the result, as "x x" gives E0217.
    if (auto d = expect_end(p)) {
        out.result = print_diagnostic(*d);
        return out;
    }
    out.result = print_expr(e.value());
    out.span = print_span(e->span);
    return out;
}

// One source line and its expected printed tree or diagnostic.
struct Case {
    const char* source;
    const char* expected;
};

// EXPECT rather than ASSERT lets every case run after a mismatch; each failure names its source.
void expect_trees(const std::vector<Case>& cases, const NameSet& commands = {}, Entry entry = Entry::Expr) {
    for (const Case& c : cases) {
        Outcome out = parse_line(c.source, commands, entry);
        EXPECT_EQ(out.result, c.expected) << "source: " << c.source;
    }
}

// The sign cases show when a minus joins a number and when it becomes a negation. "-2^2" gives the
// literal -2 as the base, while "- 2^2" and "-x^2" negate the whole power. "- 5" and "- -3" still
// fold to plain literals, and unary plus disappears. An operator with nothing after it fails with
// E0207 at the operator's own span.
TEST(ExprParserTest, ArithmeticPrecedenceAndSigns) {
    expect_trees({
        {"1 + 2 × 3", "(+ 1 (* 2 3))"},
        {"1 * 2 + 3", "(+ (* 1 2) 3)"},
        {"10 - 3 - 2", "(- (- 10 3) 2)"},
        {"6 ÷ 3 × 2", "(* (/ 6 3) 2)"},
        {"7 % 3 / 2", "(/ (% 7 3) 2)"},
        {"2 ^ 3 ^ 2", "(^ 2 (^ 3 2))"},
        {"2 ** 3", "(^ 2 3)"},
        {"2 * 3 ^ 2", "(* 2 (^ 3 2))"},
        {"-2^2", "(^ -2 2)"},
        {"- 2^2", "(neg (^ 2 2))"},
        {"-x^2", "(neg (^ x 2))"},
        {"-x", "(neg x)"},
        {"-5", "-5"},
        {"- 5", "-5"},
        {"-2.5", "-2.5"},
        {"- - x", "(neg (neg x))"},
        {"- -3", "3"},
        {"+ + 3", "3"},
        {"2^-1", "(^ 2 -1)"},
        {"2 - -1", "(- 2 -1)"},
        {"-9223372036854775807", "-9223372036854775807"},
        {"- -9223372036854775807", "9223372036854775807"},
        {"(1 + 2) × 3", "(* (+ 1 2) 3)"},
        {"((x))", "x"},
        {"1 +", "E0207 [+] 1:3-4"},
        {"-", "E0207 [-] 1:1-2"},
        {"2 ^", "E0207 [^] 1:3-4"},
        {"2 *", "E0207 [*] 1:3-4"},
    });
}

// "not" takes a whole comparison, and chained "<" groups to the left. Word and symbol spellings
// give the same node.
TEST(ExprParserTest, LogicAndSymbolComparisons) {
    expect_trees({
        {"a or b and c", "(or a (and b c))"},
        {"a and b or c", "(or (and a b) c)"},
        {"a && b || c", "(or (and a b) c)"},
        {"not a == b", "(not (== a b))"},
        {"not not a", "(not (not a))"},
        {"a < b < c", "(< (< a b) c)"},
        {"a != b", "(!= a b)"},
        {"a <> b", "(!= a b)"},
        {"a <= b", "(<= a b)"},
        {"a ≥ b", "(>= a b)"},
        {"x + 1 > y * 2", "(> (+ x 1) (* y 2))"},
        {"not", "E0207 [not] 1:1-4"},
        {"a or", "E0207 [or] 1:3-5"},
        {"a <", "E0207 [<] 1:3-4"},
        // Outside a condition "=" ends the expression; the line reader sees it.
        {"x = 1", "E0210 [=|@h:op] 1:3-4"},
    });
    // The same "x = 1" that fails as a plain expression becomes an equality test through the
    // condition entry, also inside parentheses.
    expect_trees(
        {
            {"x = 1", "(== x 1)"},
            {"x = 1 and (y = 2)", "(and (== x 1) (== y 2))"},
        },
        {}, Entry::Condition);
}

// "not" on either side of "at least" negates the comparison once; with both, the two cancel. An
// "is" phrase cut short fails at "is" or "at", depending on how much was read.
TEST(ExprParserTest, EnglishIsPhrases) {
    expect_trees({
        {"x is 5", "(== x 5)"},
        {"x is not 5", "(not (== x 5))"},
        {"x is not at least 5", "(not (>= x 5))"},
        {"x is at least not 5", "(not (>= x 5))"},
        {"x is not at least not 5", "(>= x 5)"},
        {"x is at least 5", "(>= x 5)"},
        {"x is at most 5", "(<= x 5)"},
        {"x is more than 3", "(> x 3)"},
        {"x is more 3", "(> x 3)"},
        {"x is greater than 3", "(> x 3)"},
        {"x is less than 3", "(< x 3)"},
        {"x is equal to 3", "(== x 3)"},
        {"x is equals 3", "(== x 3)"},
        {"x is at least 5 + 1", "(>= x (+ 5 1))"},
        {"x is at 5", "E0207 [at] 1:6-8"},
        {"x is at", "E0207 [at] 1:6-8"},
        {"x is", "E0207 [is] 1:3-5"},
        {"x is at least", "E0207 [is] 1:3-5"},
        {"s contains \"cat\"", "(contains s \"cat\")"},
        {"s contains", "E0207 [contains] 1:3-11"},
        {"file exists", "(Exists file)"},
        {"not file exists", "(not (Exists file))"},
    });
}

// The particle after the subject is followed by a value and a comparison word; the word may be
// written apart from より or joined to it. ではない negates a comparison or a bare value, and ある/ない test
// existence.
TEST(ExprParserTest, JapaneseComparisons) {
    expect_trees({
        {"点数 が 80 以上", "(>= 点数 80)"},
        {"点数 は 80 以下", "(<= 点数 80)"},
        {"x が 5 未満", "(< x 5)"},
        {"x が 5 より 大きい", "(> x 5)"},
        {"x が 5 より 小さい", "(< x 5)"},
        {"x が 5 より大きい", "(> x 5)"},
        {"x が 5 より 多い", "(> x 5)"},
        {"x が y と 同じ", "(== x y)"},
        {"x が y と 違う", "(!= x y)"},
        {"名前 が 「a」", "(== 名前 \"a\")"},
        {"リスト が 3 を 含む", "(contains リスト 3)"},
        {"x は y ではない", "(!= x y)"},
        {"x ではない", "(not x)"},
        {"x が 5 以上 ではない", "(not (>= x 5))"},
        {"x が 1 以上 かつ x が 10 以下", "(and (>= x 1) (<= x 10))"},
        {"x が y + 1 以上", "(>= x (+ y 1))"},
        {"「a.txt」 が ない", "(not (Exists \"a.txt\"))"},
        {"「a.txt」 が ある", "(Exists \"a.txt\")"},
        {"x が", "E0207 [が] 1:3-4"},
        {"x は", "E0207 [は] 1:3-4"},
    });
}

// Spans of nodes built from several tokens. "-5" covers 1:1-3 and "- 5" covers 1:1-4, so the
// folded literal keeps the sign's column. "+ + 3" keeps only the span of the 3, 1:5-6. "(1 + 2)"
// covers 1:1-8, parentheses included.
TEST(ExprParserTest, SpansOfCombinedNodes) {
    struct SpanCase {
        const char* source;
        const char* span;
    };
    const SpanCase cases[] = {
        {"-5", "1:1-3"},
        {"- 5", "1:1-4"},
        {"+ + 3", "1:5-6"},
        {"(1 + 2) × 3", "1:1-12"},
        {"(1 + 2)", "1:1-8"},
        {"点数 が 80 以上", "1:1-8"},
        {"x ではない", "1:1-7"},
        {"not x", "1:1-6"},
        {"x is not 5", "1:1-11"},
        {"list[2]", "1:1-8"},
        {"リスト の 2 番目", "1:1-11"},
        {"year of x + 1", "1:1-14"},
        {"[1, 2]", "1:1-7"},
    };
    // Only the span is compared here; trees for the same sources are checked in other tests.
    for (const SpanCase& c : cases) EXPECT_EQ(parse_line(c.source).span, c.span) << "source: " << c.source;
}

// 番目 after の gives nth, and ".2" gives the same node; brackets give index. Chains of these group
// to the left. A bracket left open or holding two items fails with E0002 at the opening bracket.
TEST(ExprParserTest, PostfixForms) {
    expect_trees({
        {"リスト の 2 番目", "(nth リスト 2)"},
        {"リスト の i 番目", "(nth リスト i)"},
        {"リスト の (i + 1) 番目", "(nth リスト (+ i 1))"},
        {"リスト.2", "(nth リスト 2)"},
        {"リスト[2]", "(index リスト 2)"},
        {"m[1][2]", "(index (index m 1) 2)"},
        {"a.b.c", "(. (. a b) c)"},
        {"日付 の 秒", "(の 日付 秒)"},
        {"x の 「名前」", "(の x \"名前\")"},
        {"x の y の z", "(の (の x y) z)"},
        {"3 番目", "(paren 3)"},
        {"x の 間", "E0210 [の|@h:particle] 1:3-4"},
        {"x.", "E0207 [.] 1:2-3"},
        {"x.(", "E0210 [(|@h:dot] 1:3-4"},
        {"x[", "E0002 [[|]] 1:2-3"},
        {"x[1", "E0002 [[|]] 1:2-3"},
        {"x[1 2]", "E0002 [[|]] 1:2-3"},
    });
}

// Lists and tables accept a trailing comma, but a call's argument list does not. A missing
// separator fails at the token where it was expected. "(1 2)" fails with E0215, spanning both
// values. In a template, {} embeds an expression between literal pieces. "X of y" reads as a
// property only when X is a lower-case word; "Year of x" fails at "of".
TEST(ExprParserTest, Primaries) {
    expect_trees({
        {"yes", "yes"},
        {"no", "no"},
        {"nothing", "nothing"},
        {"はい", "yes"},
        {"なし", "nothing"},
        {"2.5", "2.5"},
        {"[1, 2,]", "[1 2]"},
        {"[]", "[]"},
        {"[[1], [2, 3]]", "[[1] [2 3]]"},
        {"[1 2]", "E0210 [2|@h:list_comma] 1:4-5"},
        {"[1, 2", "E0002 [[|]] 1:1-2"},
        {"{}", "{}"},
        {"{a: 1, b: 2,}", "{a:1 b:2}"},
        {"{「名前」: 1, 2: yes}", "{名前:1 2:yes}"},
        {"{a 1}", "E0210 [1|@h:table_colon] 1:4-5"},
        {"{a: 1 b: 2}", "E0210 [b|@h:table_comma] 1:7-8"},
        {"{(: 1}", "E0210 [(|@h:table_form] 1:2-3"},
        {"{a", "E0207 [a] 1:2-3"},
        {"()", "E0209 [@h:paren_empty] 1:1-2"},
        {"(1 + 2", "E0002 [(|)] 1:1-2"},
        {"(1 2)", "E0215 [1|2] 1:2-5"},
        {"「」", "\"\""},
        {"「こんにちは{名前}さん」", "(text \"こんにちは\" 名前 \"さん\")"},
        {"「{x + 1}」", "(text (+ x 1))"},
        {"「a{}」", "E0209 [@h:embed_empty] 1:3-5"},
        {"f()", "(call f)"},
        {"f(1, 2)", "(call f 1 2)"},
        {"f(1, 2,)", "E0210 [)|@h:close] 1:8-9"},
        {"f(1 2)", "E0210 [2|@h:comma_args] 1:5-6"},
        {"f(1", "E0002 [(|)] 1:2-3"},
        {"title of page", "(. page title)"},
        {"TITLE of page", "(. page TITLE)"},
        {"year of x + 1", "(+ (. x year) 1)"},
        {"length of x", "(. x length)"},
        {"Year of x", "E0210 [of|@h:general] 1:6-8"},
        {"*", "E0210 [*|@h:op] 1:1-2"},
        {")", "E0210 [)|@h:close] 1:1-2"},
        {"なら", "E0210 [なら|@h:then] 1:1-3"},
        {"を", "E0210 [を|@h:particle] 1:1-2"},
    });
}

// Names in the program's command set are parsed as plain calls, not as built-ins or "of"
// properties. "title of page" therefore fails at "of" once title is a command.
TEST(ExprParserTest, CommandsOfTheProgramWinOverBuiltinsAndProperties) {
    NameSet commands{"len", "title", "length"};
    expect_trees(
        {
            {"len(x)", "(call len x)"},
            {"length(x)", "(call length x)"},
            {"title of page", "E0210 [of|@h:general] 1:7-9"},
        },
        commands);
    // A command that shares a foreign spelling such as len gets no foreign-name warning.
    Outcome out = parse_line("len(x)", commands);
    EXPECT_TRUE(out.warnings.empty());
}

// A foreign call is parsed as the matching built-in and gets one W0002 warning. The warning
// carries the source text, a Japanese and an English rewrite, and the span of the whole call. An
// empty expected warning marks a case that must produce none.
TEST(ExprParserTest, ForeignFunctionNamesWarnWithTheOwnSpelling) {
    struct ForeignCase {
        const char* source;
        const char* tree;
        const char* warning;
    };
    const ForeignCase cases[] = {
        {"len(x)", "(Length x)", "W0002 [len(x)|x の 長さ|@en|len(x)|length of x] 1:1-7"},
        {"len(名前)", "(Length 名前)", "W0002 [len(名前)|名前 の 長さ|@en|len(名前)|length of 名前] 1:1-8"},
        {"str(5)", "(ToText 5)", "W0002 [str(5)|5 を文字に|@en|str(5)|text 5] 1:1-7"},
        {"float(s)", "(ToNumber s)", "W0002 [float(s)|s を数に|@en|float(s)|number s] 1:1-9"},
        {"int(a + 1)", "(ToNumber (+ a 1))", "W0002 [int(a + 1)|a + 1 を数に|@en|int(a + 1)|number a + 1] 1:1-11"},
        {"int(input(「年」))", "(ToNumber (Ask \"年\"))",
         "W0002 [int(input(「年」))|「年」 と数で聞く|@en|int(input(「年」))|ask number 「年」] 1:1-16"},
        {"len()", "E0104 [長さ|もの（〜を）|「こんにちは」の 長さ を表示|length|the value|say length of \"hello\"] 1:1-6", ""},
    };
    for (const ForeignCase& c : cases) {
        Outcome out = parse_line(c.source);
        EXPECT_EQ(out.result, c.tree) << "source: " << c.source;
        if (*c.warning == '\0') {
            EXPECT_TRUE(out.warnings.empty()) << "source: " << c.source;
        } else {
            // ASSERT stops the case before warnings[0] is read when the count is wrong.
            ASSERT_EQ(out.warnings.size(), 1u) << "source: " << c.source;
            EXPECT_EQ(out.warnings[0], c.warning) << "source: " << c.source;
        }
    }
    // Only the exact lower-case spellings are foreign names.
    Outcome capital = parse_line("Len(x)");
    EXPECT_EQ(capital.result, "(call Len x)");
    EXPECT_TRUE(capital.warnings.empty());
}

// The warning span 1:3-9 is counted in the line's columns, not from the start of the embedded
// text.
TEST(ExprParserTest, WarningsOfEmbeddedExpressionsReachTheLine) {
    Outcome out = parse_line("「{len(x)}文字」");
    EXPECT_EQ(out.result, "(text (Length x) \"文字\")");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0], "W0002 [len(x)|x の 長さ|@en|len(x)|length of x] 1:3-9");
}

// A built-in given more than one argument, like sum or max, has them packed into one list. One
// given too many fails with E0108 and a hint.
TEST(ExprParserTest, BuiltinCallForms) {
    expect_trees({
        {"length(x)", "(Length x)"},
        {"長さ(x)", "(Length x)"},
        {"max(3)", "(Max 3)"},
        {"sum(1, 2)", "(Sum [1 2])"},
        {"max(1, 5, 3)", "(Max [1 5 3])"},
        {"length(x, y)", "E0108 [長さ] 1:1-13 hint=@ex:16"},
        {"today()", "(Today)"},
        {"today(1)", "E0108 [今日] 1:1-9 hint=@ex:46"},
        {"upper(\"a\") + \"!\"", "(+ (Upper \"a\") \"!\")"},
    });
}

// Commands take arguments by position or after prepositions, in any order. "say" keeps a separator
// between its first argument and the rest, and an omitted optional argument prints as _. A command
// word with no arguments in an expression, like today, becomes a call. Japanese command words map
// to the same built-ins.
TEST(EnglishCommandTest, ArgumentsByPositionAndPreposition) {
    expect_trees({
        {"say \"Hello\"", "(Say \"Hello\")"},
        {"say \"a\", \"b\", \"c\"", "(Say \"a\" | \"b\" \"c\")"},
        {"say", "(Say _)"},
        {"say name + \"!\"", "(Say (+ name \"!\"))"},
        {"upper name + \"!\"", "(+ (Upper name) \"!\")"},
        {"save \"memo\" to \"memo.txt\"", "(Save \"memo\" \"memo.txt\")"},
        {"save \"memo\" into \"memo.txt\"", "(Save \"memo\" \"memo.txt\")"},
        {"replace \"cat\" with \"dog\" in s", "(Replace s \"cat\" \"dog\")"},
        {"replace \"cat\" in s with \"dog\"", "(Replace s \"cat\" \"dog\")"},
        {"replace \"cat\" by \"dog\" in s", "(Replace s \"cat\" \"dog\")"},
        {"ask number \"How many?\"", "(AskNumber \"How many?\")"},
        {"ask \"Your name?\"", "(Ask \"Your name?\")"},
        {"make folder \"photos\"", "(MakeFolder \"photos\")"},
        {"make directory \"photos\"", "(MakeFolder \"photos\")"},
        {"make \"photos\"", "(MakeFolder \"photos\")"},
        {"remove item 2 from list", "(Remove 2 list)"},
        {"Remove Item 2 From list", "(Remove 2 list)"},
        {"wait 1 seconds", "(Wait 1)"},
        {"wait 2", "(Wait 2)"},
        {"files in \"photos\"", "(ListFiles \"photos\")"},
        {"fetch url", "(Fetch url _)"},
        {"fetch title from url", "(Fetch url \"title\")"},
        {"fetch from url", "(Fetch url _)"},
        {"increase score by 10", "(Increase score 10)"},
        {"increase score", "(Increase score _)"},
        {"subtract 1 from lives", "(Subtract 1 lives)"},
        {"add \"bread\" to shopping", "(Add \"bread\" shopping)"},
        {"split s by \",\"", "(Split s \",\")"},
        {"random 1 to 6", "(Random 1 6)"},
        {"clear", "(Clear)"},
        {"x + today", "(+ x (Today))"},
        // A preposition introduces only a parameter that is still empty.
        {"save \"a\" to \"b\" to \"c\"", "E0210 [to|@h:general] 1:17-19"},
        {"表示 x", "(Say x)"},
        {"保存 x, 「メモ.txt」", "(Save x \"メモ.txt\")"},
    });
}

// A required argument that is left empty fails with E0104. The diagnostic names the missing
// parameter in both languages, with an example line for each. Surplus arguments in call form fail
// with E0108, except for say, which takes any number.
TEST(EnglishCommandTest, MissingAndSurplusArguments) {
    expect_trees({
        {"save \"memo\", \"memo.txt\"",
         "E0104 [保存|保存先のファイル（〜に）|「メモです」を「メモ.txt」に保存|save|the file (to ...)|"
         "save \"memo\" to \"memo.txt\"] 1:1-12"},
        {"save to \"memo.txt\"",
         "E0104 [保存|保存するもの（〜を）|「メモです」を「メモ.txt」に保存|save|what to save|"
         "save \"memo\" to \"memo.txt\"] 1:1-19"},
        {"wait seconds", "E0104 [待つ|待つ秒数（〜秒）|1秒 待つ|wait|seconds|wait 1 seconds] 1:1-13"},
        {"files \"photos\"",
         "E0104 [ファイル一覧|フォルダ（〜の）|一覧 = 「写真」の ファイル一覧|files|the folder (in ...)|"
         "list = files in \"photos\"] 1:1-6"},
        {"replace \"cat\" with \"dog\"",
         "E0104 [置き換え|もとの文字（〜の）|文 = 文 の 「猫」 を 「犬」 に置き換え|replace|the text (in ...)|"
         "s = replace \"cat\" with \"dog\" in s] 1:1-25"},
        {"length(x, y)", "E0108 [長さ] 1:1-13 hint=@ex:16"},
        {"save(\"a\", \"b\", \"c\")", "E0108 [保存] 1:1-20 hint=@ex:5"},
        {"say(\"a\", \"b\", \"c\")", "(Say \"a\" | \"b\" \"c\")"},
    });
}

// pos is the index of the first token that expect_end inspects; an expected "" means it must
// report nothing. "もし x なら" starts at 2, so なら at 1:6-8 is what is reported.
TEST(ExpectEndTest, SaysWhyALineGoesOn) {
    struct EndCase {
        const char* source;
        size_t pos;
        const char* expected;
    };
    const EndCase cases[] = {
        {"表示 表示", 1, "E0217 [表示] 1:4-6"},
        {"x x", 1, "E0217 [x] 1:3-4"},
        {"x 5", 1, "E0215 [x|5] 1:1-4"},
        {"x )", 1, "E0210 [)|@h:close] 1:3-4"},
        {"もし x なら", 2, "E0210 [なら|@h:then] 1:6-8"},
        {"x おわり", 1, "E0210 [おわり|@h:end] 1:3-6"},
        {"and 5", 1, "E0210 [5|@h:general] 1:5-6"},
        {"x", 1, ""},
    };
    // An empty command set, so no name is read as a program command.
    NameSet none;
    for (const EndCase& c : cases) {
        LineTokens line = line_tokens(c.source);
        std::vector<Token>& tokens = line.tokens;
        Parser p = make_parser(tokens, none);
        // Set by hand to stand where a parse would have stopped.
        p.pos = c.pos;
        std::optional<CheckDiagnostic> d = expect_end(p);
        EXPECT_EQ(d ? print_diagnostic(*d) : "", c.expected) << "source: " << c.source;
    }
}

// "=" compares inside a condition, but with nothing after it the parse fails at なら. The parser's
// in_condition count must be back to 0 after the failure.
TEST(ConditionTest, EqualsSignComparesOnlyWhileAConditionIsRead) {
    NameSet none;
    LineTokens line = line_tokens("もし x = なら");
    std::vector<Token>& tokens = line.tokens;
    Parser p = make_parser(tokens, none);
    // Index 1 skips the もし token, as a statement reader would before asking for the condition.
    p.pos = 1;
    ParseResult<Expr> cond = parse_condition(p, "もし");
    ASSERT_FALSE(cond.ok());
    EXPECT_EQ(print_diagnostic(cond.error()), "E0210 [なら|@h:then] 1:8-10");
    EXPECT_EQ(p.in_condition, 0);
}

// A condition that is empty, whether なら follows or the line just ends, fails with E0214 at the
// keyword's span 1:1-3.
TEST(ConditionTest, NeedsSomethingBeforeThen) {
    NameSet none;
    for (const char* source : {"もし なら", "もし"}) {
        LineTokens line = line_tokens(source);
        std::vector<Token>& tokens = line.tokens;
        Parser p = make_parser(tokens, none);
        p.pos = 1;
        ParseResult<Expr> cond = parse_condition(p, "もし");
        ASSERT_FALSE(cond.ok()) << source;
        EXPECT_EQ(print_diagnostic(cond.error()), "E0214 [もし] 1:1-3") << source;
        EXPECT_EQ(p.in_condition, 0);
    }
}

// The tokens are ab, + and cd, at indexes 0 to 2. Setting pos to 3 puts the cursor at the end:
// peek and advance give null and pos stays 3. The last span is then cd's 1:6-8, and the current
// span is the column just past it, 1:8-9.
TEST(CursorTest, SpansAroundTheEndOfTheTokens) {
    LineTokens line = line_tokens("ab + cd");
    std::vector<Token>& tokens = line.tokens;
    NameSet none;
    Parser p = make_parser(tokens, none);
    EXPECT_EQ(print_span(last_span(p)), "1:1-3");  // index 0 when nothing was read
    EXPECT_EQ(print_span(current_span(p)), "1:1-3");
    p.pos = 3;
    EXPECT_EQ(peek(p), nullptr);
    EXPECT_EQ(advance(p), nullptr);
    EXPECT_EQ(p.pos, 3u);
    EXPECT_EQ(print_span(last_span(p)), "1:6-8");
    EXPECT_EQ(print_span(current_span(p)), "1:8-9");
    EXPECT_EQ(print_span(span_from(p, 0)), "1:1-8");
    // A narrowed end hides the tokens behind it.
    p.pos = 0;
    p.end = 1;
    EXPECT_EQ(peek_at(p, 1), nullptr);
    EXPECT_EQ(print_span(current_span(p)), "1:1-3");
    advance(p);
    EXPECT_EQ(peek(p), nullptr);
    EXPECT_EQ(print_span(current_span(p)), "1:3-4");
    EXPECT_EQ(text_of_span(tokens, Span{1, 1, 8}), "ab + cd");
    EXPECT_EQ(text_of_span(tokens, Span{1, 4, 8}), "+ cd");
    EXPECT_EQ(text_of_span(tokens, Span{2, 1, 8}), "");
    EXPECT_EQ(print_span(merge_spans(Span{1, 5, 7}, Span{1, 2, 3})), "1:2-7");
    EXPECT_EQ(print_span(merge_spans(Span{1, 5, 7}, Span{2, 2, 3})), "1:5-7");
}

// The tokens are ( a ( b ) c ) d ), and the search starts at index 1, just inside the first "(".
// The inner pair at 2 and 4 is skipped, so the match is index 6. With end narrowed to 5 no match
// is found, and index holds the end.
TEST(CursorTest, MatchingCloseCountsLevels) {
    LineTokens line = line_tokens("(a (b) c) d)");
    std::vector<Token>& tokens = line.tokens;
    NameSet none;
    Parser p = make_parser(tokens, none);
    MatchingClose m = find_matching_close(p, 1, TokenTag::LParen, TokenTag::RParen);
    EXPECT_TRUE(m.found);
    EXPECT_EQ(m.index, 6u);
    p.end = 5;
    m = find_matching_close(p, 1, TokenTag::LParen, TokenTag::RParen);
    EXPECT_FALSE(m.found);
    EXPECT_EQ(m.index, 5u);
}

// An integer is printed from its value and the given text is ignored. Any other expression returns
// the text it was given.
TEST(ExprTextTest, IntegersAreWrittenOutOthersQuoted) {
    Span s{1, 1, 2};
    EXPECT_EQ(expr_text(Expr(IntExpr{-42}, s), "ignored"), "-42");
    EXPECT_EQ(expr_text(Expr(NameExpr{"n"}, s), "n + 1"), "n + 1");
}

// Nesting on one line is bounded, so no input can exhaust the stack of the parser or of the stages
// after it; beyond the bound the line gets one E0324.
TEST(NestingTest, DeepInputIsRefusedNotCrashed) {
    // Builds a string of n copies of piece.
    auto repeat = [](std::string_view piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    // 5000 levels of each form, far beyond what ordinary lines use.
    const int deep = 5000;
    const std::string inputs[] = {
        repeat("(", deep) + "1" + repeat(")", deep),
        repeat("[", deep) + repeat("]", deep),
        repeat("not ", deep) + "x",
        repeat("- ", deep) + "x",
        repeat("2 ^ ", deep) + "2",
        "1" + repeat(" + 1", deep),
        "x" + repeat("[1]", deep),
        "x" + repeat(".a", deep),
        "x" + repeat(" の y", deep),
        "x" + repeat(" < 1", deep),
        repeat("f(", deep) + repeat(")", deep),
        repeat("year of ", deep) + "x",
        repeat("{a: ", deep) + "1" + repeat("}", deep),
        repeat("say ", deep) + "1",
    };
    for (const std::string& input : inputs) {
        Outcome out = parse_line(input);
        // Only the diagnostic code is compared; the first 40 characters of the input name a
        // failing case.
        EXPECT_EQ(out.result.substr(0, 5), "E0324") << input.substr(0, 40);
    }
    // Ordinary nesting is far from the bound.
    EXPECT_EQ(parse_line(repeat("(", 20) + "1" + repeat(")", 20)).result, "1");
    EXPECT_EQ(parse_line(repeat("not ", 20) + "x").result.substr(0, 5), "(not ");
    EXPECT_EQ(parse_line("1" + repeat(" + 1", 100)).result.substr(0, 3), "(+ ");
}

// Only names, properties and index expressions become assignment targets. Literals, calls and even
// a parenthesized name give no target.
TEST(TreeTest, TargetsAreMadeOnlyFromNamesPropertiesAndItems) {
    Span s{2, 3, 4};
    auto name = expr_to_target(Expr(NameExpr{"点数"}, s));
    ASSERT_TRUE(name.has_value());
    ASSERT_TRUE(std::holds_alternative<NameTarget>(*name));
    EXPECT_EQ(std::get<NameTarget>(*name).name, "点数");
    EXPECT_EQ(std::get<NameTarget>(*name).span, s);

    // The PropExpr fields after the name are passed as 1 and 0; only the printed target is
    // checked.
    auto prop = expr_to_target(Expr(PropExpr{Expr(NameExpr{"a"}, s), "b", 1, 0}, s));
    ASSERT_TRUE(prop.has_value());
    EXPECT_EQ(test::print_target(*prop), "(. a b)");

    auto index = expr_to_target(Expr(IndexExpr{Expr(NameExpr{"list"}, s), Expr(IntExpr{2}, s), 0}, s));
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(test::print_target(*index), "(index list 2)");

    EXPECT_FALSE(expr_to_target(Expr(IntExpr{5}, s)).has_value());
    EXPECT_FALSE(expr_to_target(Expr(CallExpr{"f", {}}, s)).has_value());
    EXPECT_FALSE(expr_to_target(Expr(ParenExpr{Expr(NameExpr{"x"}, s)}, s)).has_value());
}

// Changing the copy's left operand to 99 must leave the original printing (+ 1 2). The copy
// therefore shares no nodes with the original.
TEST(TreeTest, CopiesAreDeep) {
    Span s{1, 1, 2};
    Expr original(BinaryExpr{InfixOp::Add, Expr(IntExpr{1}, s), Expr(IntExpr{2}, s)}, s);
    Expr copy = clone_expr(original);
    std::get<IntExpr>(std::get<BinaryExpr>(copy.kind).left->kind).value = 99;
    EXPECT_EQ(print_expr(original), "(+ 1 2)");
    EXPECT_EQ(print_expr(copy), "(+ 99 2)");
}

// A leaf has height 1, and each BinaryExpr adds one level, so five additions around the 0 give 6.
// The call holding an empty slot and that chain gives 7: the empty slot adds nothing and the call
// adds one. The template reaches 7 the same way, through its expression segment.
TEST(TreeTest, HeightCountsTheDeepestPath) {
    Span s{1, 1, 2};
    EXPECT_EQ(Expr(IntExpr{1}, s).height, 1u);
    Expr chain(IntExpr{0}, s);
    for (int i = 0; i < 5; ++i) chain = Expr(BinaryExpr{InfixOp::Add, std::move(chain), Expr(IntExpr{1}, s)}, s);
    EXPECT_EQ(chain.height, 6u);
    std::vector<std::optional<Expr>> slots;
    slots.emplace_back(std::nullopt);
    slots.emplace_back(clone_expr(chain));
    Expr call(BuiltinCallExpr{Builtin::Save, std::move(slots), {}}, s);
    EXPECT_EQ(call.height, 7u);
    std::vector<TemplateSegment> segs;
    segs.emplace_back(std::in_place_type<LiteralSegment>, LiteralSegment{"a"});
    segs.emplace_back(std::in_place_type<ExprSegment>, ExprSegment{std::move(chain)});
    EXPECT_EQ(Expr(TemplateExpr{std::move(segs), "\"a{...}\""}, s).height, 7u);
}

}  // namespace
}  // namespace vexlor
