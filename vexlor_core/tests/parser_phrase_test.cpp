/*
 * Tests the phrase stage of the parser. split_phrase reads from a Parser's cursor into pieces,
 * each made of values with an optional particle marker, plus flags and an ending that is a verb,
 * return or repeat. parse_phrase turns such a PhraseLine into a statement or a diagnostic.
 * print_phrase and split render the intermediate PhraseLine together with the cursor position, so
 * each row shows both what was built and how many tokens were read. Helpers for argument errors,
 * example hints, token classes, page parts and assignment hints are tested directly, and the last
 * test checks that very deep nesting inside one line is refused with E0324.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins.h"
#include "lexer/lexer.h"
#include "line_print.h"
#include "messages/catalogue.h"
#include "parser/phrase.h"
#include "parser/program.h"

namespace vexlor {
namespace {

using test::parse_one_line;
using test::print_diagnostic;
using test::print_expr;
using test::print_result;
using test::print_span;

// "[x を] [1 2] verb:表示": each piece's values and marker, then how the phrase ended.
std::string print_phrase(const PhraseLine& line) {
    // Each piece prints as "[values marker]" with pieces separated by one space, then the flags
    // and the ending. A phrase with no pieces therefore starts with a space, as in " as-number"
    // for "数で".
    std::string out;
    for (const PhrasePiece& piece : line.pieces) {
        out += out.empty() ? "[" : " [";
        for (size_t i = 0; i < piece.values.size(); ++i) out += (i ? " " : "") + print_expr(piece.values[i]);
        if (piece.marker) out += " " + *piece.marker;
        out += "]";
    }
    if (line.one_by_one) out += " one-by-one";
    if (line.as_number) out += " as-number";
    if (const auto* v = std::get_if<VerbEnding>(&line.ending))
        out += " verb:" + v->text + "=" + std::string(builtin_debug_name(v->builtin));
    if (std::holds_alternative<ReturnEnding>(line.ending)) out += " return";
    if (std::holds_alternative<RepeatEnding>(line.ending)) out += " repeat";
    return out;
}

struct Split {
    std::string phrase;  // print_phrase, or "error: " and the diagnostic
    size_t pos = 0;      // where the cursor was left
};

// Only the first line of the source is used. On an error, pos still reports where the cursor
// stopped, e.g. 2 for "x を )", where the stray ")" is met after x and を.
Split split(std::string_view source, const NameSet& names = {}) {
    LexResult lex = tokenize(source);
    TokenLine line = split_lines(lex.tokens)[0];
    Parser p = make_parser(line, names);
    auto r = split_phrase(p);
    if (!r) return Split{"error: " + print_diagnostic(r.error()), p.pos};
    return Split{print_phrase(r.value()), p.pos};
}

// Reading stops before a token that cannot continue the phrase, such as なら in "x なら 表示" (pos 1) or
// a closing ")". A verb-first "表示 x" becomes a single piece holding the call. A phrase that ends
// in a verb and is followed by a particle, as with 読む here, is taken in as a value of the outer
// phrase.
TEST(SplitPhraseTest, PiecesMarkersAndEndings) {
    struct Case {
        const char* source;
        const char* phrase;
        size_t pos;
    };
    const Case cases[] = {
        {"10回くりかえす", "[10 回] repeat", 3},
        {"2秒 待つ", "[2 秒] verb:待つ=Wait", 3},
        {"「a」, 「b」 を表示", "[\"a\" \"b\" を] verb:表示=Say", 5},
        {"x を リスト の ひとつずつ", "[x を] [リスト の] one-by-one", 5},
        {"「何個？」と数で聞く", "[\"何個？\" と] as-number verb:聞く=Ask", 4},
        {"x を 返す", "[x を] return", 3},
        {"x を 3 だけ 増やす", "[x を] [3 だけ] verb:増やす=Increase", 5},
        {"「メモ.txt」を読む を 表示", "[(Read \"メモ.txt\") を] verb:表示=Say", 5},
        {"表示 x", "[(Say x)]", 2},
        {"upper(x) を 表示", "[(Upper x) を] verb:表示=Say", 6},
        {"x なら 表示", "[x]", 1},
        {"x y", "[x] [y]", 2},
        {"x )", "[x]", 1},
        {"x を y を", "[x を] [y を]", 4},
        {"数で", " as-number", 1},
        {"x を )", "error: E0210 [)|@h:close] 1:5-6", 2},
    };
    for (const Case& c : cases) {
        Split s = split(c.source);
        EXPECT_EQ(s.phrase, c.phrase) << c.source;
        EXPECT_EQ(s.pos, c.pos) << c.source;
    }
}

// The nested Read value and its piece span 1:1-12, covering the quoted text, its particle and the
// verb 読む, not just the quoted text.
TEST(SplitPhraseTest, ANestedPhraseSpansItsPiecesAndVerb) {
    LexResult lex = tokenize("「メモ.txt」を読む を 表示");
    TokenLine line = split_lines(lex.tokens)[0];
    NameSet names;
    Parser p = make_parser(line, names);
    auto r = split_phrase(p);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value().pieces.size(), 1u);
    const PhrasePiece& piece = r.value().pieces[0];
    EXPECT_EQ(print_span(piece.span), "1:1-12");
    EXPECT_EQ(print_span(piece.values[0].span), "1:1-12");
}

// Only the printed result is compared in these rows; the warnings are not checked.
struct StatementCase {
    const char* source;
    const char* parsed;
};

void expect_statements(const std::vector<StatementCase>& cases, const NameSet& names = {}) {
    for (const StatementCase& c : cases) EXPECT_EQ(print_result(parse_one_line(c.source, names).result), c.parsed) << c.source;
}

// Arguments follow the builtin's order, not the order of the phrase. Save always takes the content
// first and the file second, Remove the index and then the list, and Fetch the address and then
// the part. The words 本文 and 題名 become quoted text through page_part_argument, while 部分 stays a
// name. With two を pieces, the later one is used. 数で turns Ask into AskNumber but is dropped
// before 表示.
TEST(ParsePhraseTest, BuiltinCallsFromJapanesePhrases) {
    expect_statements({
        {"「こんにちは」と表示", "(expr (Say \"こんにちは\"))"},
        {"表示", "(expr (Say _))"},
        {"「a」, 「b」 を表示", "(expr (Say \"a\" | \"b\"))"},
        {"個数 = 「何個？」と数で聞く", "(set 個数 (AskNumber \"何個？\"))"},
        {"「何個？」と数で 表示", "(expr (Say \"何個？\"))"},
        {"「メモ.txt」を読む を 表示", "(expr (Say (Read \"メモ.txt\")))"},
        {"表示 「メモ.txt」を読む", "(expr (Say (Read \"メモ.txt\")))"},
        {"保存 x, 「メモ.txt」", "(expr (Save x \"メモ.txt\"))"},
        {"「メモです」を「メモ.txt」に保存", "(expr (Save \"メモです\" \"メモ.txt\"))"},
        {"「メモ.txt」に 「メモです」を 保存", "(expr (Save \"メモです\" \"メモ.txt\"))"},
        {"リスト から 2番目 を 消す", "(expr (Remove 2 リスト))"},
        {"リスト から i 番目 を 消す", "(expr (Remove i リスト))"},
        {"「a.txt」を消す", "(expr (Delete \"a.txt\"))"},
        {"ページ = 住所 から 本文 を 取ってくる", "(set ページ (Fetch 住所 \"本文\"))"},
        {"ページ = 住所 から 題名 を 取ってくる", "(set ページ (Fetch 住所 \"題名\"))"},
        {"ページ = 住所 から 部分 を 取ってくる", "(set ページ (Fetch 住所 部分))"},
        {"ページ = 住所 を 取ってくる", "(set ページ (Fetch 住所 _))"},
        {"ページ = 住所 から 本文 を 題名 を 取ってくる", "(set ページ (Fetch 住所 \"題名\"))"},
        {"文 = 文 の 「猫」 を 「犬」 に置き換え", "(set 文 (Replace 文 \"猫\" \"犬\"))"},
        {"文 = 文 の 猫 を 「犬」 に置き換え", "(set 文 (Replace 文 猫 \"犬\"))"},
        {"2秒 待つ", "(expr (Wait 2))"},
        {"x を 3 だけ 増やす", "(update + x 3)"},
        {"残り を 減らす", "(update - 残り 1)"},
        {"残り を n 減らす", "(update - 残り n nothing-is-1)"},
        {"残り を なし 減らす", "(update - 残り nothing nothing-is-1)"},
        {"x を n だけ 増やす", "(update + x n nothing-is-1)"},
        {"x を 2.5 増やす", "(update + x 2.5)"},
        {"残り から n を引く", "(update - 残り n)"},
        {"x に n を追加", "(update + x n)"},
        {"x", "(expr (call x))"},
    });
}

// Phrases whose pieces do not fit the verb give E0108 or E0109 with an @ex hint from example_hint.
// A missing required argument gives E0104, whose arguments are the Japanese word, the missing
// role, an example, then the English word, role and example. Leftover values with no verb give
// E0208 or E0102.
TEST(ParsePhraseTest, PhrasesThatDoNotSayWhatToDo) {
    expect_statements({
        {"x を 画面を消す", "error: E0108 [画面を消す] 1:1-4 hint=@ex:4"},
        {"x を 1 2 増やす", "error: E0108 [増やす] 1:7-8 hint=@ex:36"},
        {"「a」 を 「b」 を 保存", "error: E0109 [を|保存] 1:7-12 hint=@ex:5"},
        {"「a」 で 保存", "error: E0109 [で|保存] 1:1-6 hint=@ex:5"},
        {"「a」 を 「b」 保存", "error: E0109 [「b」|保存] 1:7-10 hint=@ex:5"},
        {"本文 を 住所 を 取ってくる", "error: E0109 [を|取ってくる] 1:6-10 hint=@ex:14"},
        {"本文 を 住所 取ってくる", "error: E0109 [|取ってくる] 1:6-8 hint=@ex:14"},
        {"「a」を保存",
         "error: E0104 [保存|保存先のファイル（〜に）|「メモです」を「メモ.txt」に保存|save|the file (to ...)|"
         "save \"memo\" to \"memo.txt\"] 1:5-7"},
        {"取ってくる",
         "error: E0104 [取ってくる|取ってくる場所（〜を）|ページ = 「https://example.com」を取ってくる|fetch|"
         "the address|page = fetch \"https://example.com\"] 1:1-6"},
        {"x を", "error: E0208 [] 1:3-4"},
        {"x を y に", "error: E0208 [] 1:7-8"},
        {"あいさつ 「Bob」", "error: E0102 [あいさつ] 1:1-5"},
        {"「a」 を x", "error: E0102 [x] 1:7-8"},
        {"5", "error: E0208 [] 1:1-2 hint=@h:bare:5"},
        {"「a」 + 1", "error: E0208 [] 1:1-8 hint=@h:bare:「a」 + 1"},
    });
    // A name the program defines as a command, followed by a value: an operator or particle is missing.
    expect_statements({{"x 「a」", "error: E0215 [x|「a」] 1:1-6"}}, NameSet{"x"});
}

TEST(ParsePhraseTest, ALoopOrReturnWordCannotCloseAValue) {
    LexResult lex = tokenize("x 返す");
    TokenLine line = split_lines(lex.tokens)[0];
    NameSet names;
    Parser p = make_parser(line, names);
    // Each run uses a hand-built PhraseLine with no pieces and a return or a repeat ending at the
    // 返す token; both must fail with the same E0210 at that token with an empty second argument.
    // The same Parser is used for both runs.
    for (bool repeat : {false, true}) {
        PhraseLine phrase;
        if (repeat)
            phrase.ending = RepeatEnding{line[1].span};
        else
            phrase.ending = ReturnEnding{line[1].span};
        auto r = parse_phrase(p, std::move(phrase), Span{1, 1, 5}, false);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(print_diagnostic(r.error()), "E0210 [返す|] 1:3-5");
    }
}

TEST(PhraseHelpersTest, MissingArgumentAndExampleHint) {
    // Index 2 selects the replacement-text argument of Replace, as the message shows; the
    // diagnostic keeps the given span and sets no hint. example_hint gives a per-builtin key of
    // the form "@ex:N".
    CheckDiagnostic d = missing_argument(Builtin::Replace, 2, Span{4, 2, 6});
    EXPECT_EQ(print_diagnostic(d),
              "E0104 [置き換え|新しい文字（〜に）|文 = 文 の 「猫」 を 「犬」 に置き換え|replace|the new text (with ...)|"
              "s = replace \"cat\" with \"dog\" in s] 4:2-6");
    EXPECT_FALSE(d.hint.has_value());
    EXPECT_EQ(example_hint(Builtin::Fetch), "@ex:14");
    EXPECT_EQ(example_hint(Builtin::Say), "@ex:0");
}

// Literals, names, value words such as say, not, yes, no and nothing, opening brackets and unary
// "-" can start a value. "+", particles, keywords, closers and commas cannot.
TEST(PhraseHelpersTest, TokenClasses) {
    struct Case {
        const char* source;  // the first token is tested
        bool starts_value;
    };
    const Case cases[] = {
        {"1", true},     {"1.5", true},  {"「a」", true}, {"x", true},     {"say", true},  {"(", true},
        {"[", true},     {"{", true},    {"-", true},    {"not", true},   {"yes", true},  {"no", true},
        {"nothing", true}, {"+", false}, {"を", false},  {"もし", false}, {")", false},   {",", false},
        {"end", false},
    };
    for (const Case& c : cases) {
        LexResult lex = tokenize(c.source);
        ASSERT_FALSE(lex.tokens.empty()) << c.source;
        EXPECT_EQ(can_start_value(lex.tokens[0]), c.starts_value) << c.source;
    }
    // The match ignores case ("Folder" matches "folder") and needs the whole word: "dirs" does not
    // match "dir", and the quoted text 「folder」 is not a word at all.
    LexResult words = tokenize("Folder from 「folder」 dirs");
    const std::string_view folder_words[] = {"folder", "directory", "dir"};
    const std::string_view from_words[] = {"from"};
    EXPECT_TRUE(is_word_among(words.tokens[0], folder_words));
    EXPECT_TRUE(is_word_among(words.tokens[1], from_words));
    EXPECT_FALSE(is_word_among(words.tokens[2], folder_words));
    EXPECT_FALSE(is_word_among(words.tokens[3], folder_words));
}

TEST(PhraseHelpersTest, PagePartArgument) {
    // The page-part words 題名 and TITLE become quoted text. Other names such as 題, and non-names
    // such as 1, come back unchanged. 本文 becomes a TemplateExpr whose raw text carries the
    // brackets and keeps the original span.
    Span s{1, 3, 5};
    EXPECT_EQ(print_expr(page_part_argument(Expr(NameExpr{"題名"}, s))), "\"題名\"");
    EXPECT_EQ(print_expr(page_part_argument(Expr(NameExpr{"TITLE"}, s))), "\"TITLE\"");
    EXPECT_EQ(print_expr(page_part_argument(Expr(NameExpr{"題"}, s))), "題");
    EXPECT_EQ(print_expr(page_part_argument(Expr(IntExpr{1}, s))), "1");
    Expr part = page_part_argument(Expr(NameExpr{"本文"}, s));
    EXPECT_EQ(std::get<TemplateExpr>(part.kind).raw, "「本文」");
    EXPECT_EQ(part.span, s);
}

TEST(PhraseHelpersTest, LineHintKeys) {
    struct Case {
        const char* line;  // the left side ends at the first "="
        const char* key;
    };
    // The left side is the tokens before "=". A lone literal against a lone name on the right
    // gives a swap hint with the corrected line. A digit followed by a word gives digit_assign.
    // Two words give space_name joined with "_", even when the first is a keyword such as もし.
    // Anything else gives the general assign key.
    const Case cases[] = {
        {"5 = x", "@h:swap:x = 5"},
        {"「a」 = 表示", "@h:swap:表示 = 「a」"},
        {"2.5 = y", "@h:swap:y = 2.5"},
        {"5 = x y", "@h:assign"},
        {"5 = 6", "@h:assign"},
        {"5 =", "@h:assign"},
        {"x 5 = 1", "@h:assign"},
        {"2 x = 5", "@h:digit_assign"},
        {"my score = 5", "@h:space_name:my_score"},
        {"もし x = 5", "@h:space_name:もし_x"},
        {"= 5", "@h:assign"},
    };
    for (const Case& c : cases) {
        LexResult lex = tokenize(c.line);
        TokenLine line = split_lines(lex.tokens)[0];
        // Every row contains "=", so the scan for the first Assign token ends inside the line and
        // eq marks the end of the left side.
        size_t eq = 0;
        while (!line[eq].kind.is_op(TokenOp::Assign)) ++eq;
        EXPECT_EQ(line_hint_key(line, 0, eq, line.size()), c.key) << c.line;
    }
}

// Each source nests 5000 phrases on one line; parse_program must stop with exactly one E0324
// diagnostic instead of recursing once per level until the stack is gone.
TEST(ParsePhraseTest, PhrasesNestedWithoutEndAreRefusedBeforeTheStackRunsOut) {
    struct Case {
        const char* head;
        const char* unit;  // repeated many times
        const char* tail;
    };
    const Case cases[] = {
        {"", "表示 ", "1"},                 // verb-first commands, each reading the next as its value
        {"", "say ", "1"},
        {"「a」", " を 読む", " を 表示"},  // phrases that end in a verb and go on as values
    };
    for (const Case& c : cases) {
        std::string source = c.head;
        for (int i = 0; i < 5000; ++i) source += c.unit;
        source += c.tail;
        ProgramParse r = parse_program(source);
        ASSERT_EQ(r.diagnostics.size(), 1u) << c.unit;
        EXPECT_EQ(r.diagnostics[0].message, msg::E0324) << c.unit;
    }
}

}  // namespace
}  // namespace vexlor
