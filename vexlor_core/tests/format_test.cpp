#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "translate/format.h"
#include "translate/lines.h"

namespace vexlor {
namespace {

Token tok(TokenKind kind, uint64_t line, uint64_t col, std::string text = "x") {
    uint64_t len = text.size();
    return Token{std::move(text), std::move(kind), Span{line, col, col + len}};
}
Token name(uint64_t line, uint64_t col) { return tok(TokenKind::make_name("x"), line, col); }
Token punct(TokenTag tag, uint64_t line, uint64_t col) { return tok(TokenKind::make(tag), line, col); }
Token newline(uint64_t line, uint64_t col) { return tok(TokenKind::make(TokenTag::Newline), line, col, "\n"); }
Token keyword(Keyword k, uint64_t line = 1, uint64_t col = 1) {
    return tok(TokenKind::make_keyword(static_cast<uint8_t>(k)), line, col);
}

TEST(SourceLines, FollowTheLineRule) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"a\rb\n", {"a\rb"}},  // only a carriage return right before a line feed goes
        {"a\r", {"a\r"}},
        {"a\r\r\n", {"a\r"}},
    };
    for (const auto& [text, expected] : cases) {
        auto lines = source_lines(text);
        std::vector<std::string> got(lines.begin(), lines.end());
        EXPECT_EQ(got, expected) << "source: " << ::testing::PrintToString(std::string(text));
    }
}

TEST(SourceLines, IndentContentAndTail) {
    EXPECT_EQ(leading_indent("\t \u3000x = 1"), "\t \u3000");
    EXPECT_EQ(leading_indent("\u00a0x"), "");

    const std::pair<const char*, const char*> contents[] = {
        {"  x  ", "x"},
        {"\t\u3000x = 1\t ", "x = 1"},
        {"x = 1 \r", "x = 1"},
        {"\u00a0x", "\u00a0x"},  // only tabs, spaces and U+3000 are indentation
        {"x\u2003", "x"},        // but any white space trails
        {"  \u00a0 ", ""},       // a line of white space is a blank line
        {"", ""},
    };
    for (const auto& [line, content] : contents) EXPECT_EQ(line_content(line), content) << line;

    struct TailCase {
        const char* line;
        uint64_t col_end;
        const char* tail;
    };
    const TailCase tails[] = {
        {"say 1   # note  ", 6, "# note"},
        {"say 1", 6, ""},
        {"say 1", 40, ""},
        {"「あ」を表示 \u3000# メモ", 7, "# メモ"},  // columns count characters, not bytes
        {"x = 1 # a  b", 6, "# a  b"},
        {"x", 0, "x"},
    };
    for (const auto& c : tails) EXPECT_EQ(line_tail(c.line, c.col_end), c.tail) << c.line;
}

TEST(LineTable, GroupsTokensAndFindsContinuedLines) {
    // x = [1,        line 1
    //   2,           line 2
    //   3]           line 3
    // y              line 4
    std::vector<Token> tokens = {
        name(1, 1), tok(TokenKind::make_op(TokenOp::Assign), 1, 3), punct(TokenTag::LBracket, 1, 5),
        tok(TokenKind::make_int(1), 1, 6), punct(TokenTag::Comma, 1, 7),
        tok(TokenKind::make_int(2), 2, 3), punct(TokenTag::Comma, 2, 4),
        tok(TokenKind::make_int(3), 3, 3), punct(TokenTag::RBracket, 3, 4), newline(3, 5),
        name(4, 1), newline(4, 2),
    };
    LineTable table = group_tokens_by_line(tokens);
    EXPECT_EQ(table.on_line(1).size(), 5u);
    EXPECT_EQ(table.on_line(2).size(), 2u);
    EXPECT_EQ(table.on_line(3).size(), 2u);  // the Newline is not stored
    EXPECT_EQ(table.on_line(4).size(), 1u);
    EXPECT_TRUE(table.on_line(5).empty());
    EXPECT_EQ(table.continuation, (std::set<uint64_t>{2, 3}));
    EXPECT_EQ(table.multi_line, (std::set<uint64_t>{1, 2, 3}));
}

TEST(LineTable, SemicolonPieces) {
    std::vector<Token> line = {punct(TokenTag::Semicolon, 1, 1), name(1, 2), punct(TokenTag::Semicolon, 1, 3),
                               punct(TokenTag::Semicolon, 1, 4), name(1, 5), name(1, 7),
                               punct(TokenTag::Semicolon, 1, 8)};
    auto pieces = semicolon_pieces(line);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 1u);
    EXPECT_EQ(pieces[1].size(), 2u);
    EXPECT_EQ(pieces[1][1].span.col_start, 7u);
    EXPECT_TRUE(first_piece(line).empty());
    line.erase(line.begin());
    EXPECT_EQ(first_piece(line).size(), 1u);
}

TEST(LineTable, FinalLineFeedFollowsTheSource) {
    struct Case {
        const char* out;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"a\n", "a", "a"},
        {"a\n", "a\n", "a\n"},
        {"a\n", "a\r\n", "a\n"},
        {"a\n\n", "a\n ", "a\n"},
        {"", "", ""},
        {"a", "a", "a"},
    };
    for (const auto& c : cases) {
        std::string out = c.out;
        match_final_line_feed(out, c.source);
        EXPECT_EQ(out, c.expected) << ::testing::PrintToString(std::string(c.source));
    }
}

TEST(Format, UnparsedLinesAreClassedByTheirKeywords) {
    const LineClass neither{false, false}, opens{true, false}, closes{false, true}, both{true, true};
    struct Case {
        const char* what;
        std::vector<Token> run;
        LineClass expected;
    };
    const Case cases[] = {
        {"if alone", {keyword(Keyword::KwIf)}, opens},
        {"if with a broken condition", {keyword(Keyword::KwIf), punct(TokenTag::RParen, 1, 3)}, opens},
        {"if ending with then", {keyword(Keyword::KwIf), name(1, 3), keyword(Keyword::KwThen, 1, 5)}, opens},
        {"if with a statement after then",
         {keyword(Keyword::KwIf), name(1, 3), keyword(Keyword::KwThen, 1, 5), name(1, 7)}, neither},
        {"the first then decides",
         {keyword(Keyword::KwIf), keyword(Keyword::KwThen, 1, 3), name(1, 5), keyword(Keyword::KwThen, 1, 7)},
         neither},
        {"elif", {keyword(Keyword::KwElif), punct(TokenTag::Comma, 1, 3)}, both},
        {"else", {keyword(Keyword::KwElse), name(1, 3)}, both},
        {"end with more words", {keyword(Keyword::KwEnd), name(1, 3)}, closes},
        {"repeat", {keyword(Keyword::KwRepeat), punct(TokenTag::Comma, 1, 3)}, opens},
        {"for", {keyword(Keyword::KwFor), punct(TokenTag::LParen, 1, 3)}, opens},
        {"while", {keyword(Keyword::KwWhile)}, opens},
        {"forever", {keyword(Keyword::KwForever), name(1, 3)}, opens},
        {"function", {keyword(Keyword::KwFunction)}, opens},
        {"to is no opener by itself", {keyword(Keyword::KwTo), name(1, 3), name(1, 5)}, neither},
        {"Japanese count loop", {name(1, 1), keyword(Keyword::KwTimes, 1, 3), punct(TokenTag::Comma, 1, 5)}, opens},
        {"Japanese loop word last", {name(1, 1), punct(TokenTag::Comma, 1, 3), keyword(Keyword::KwRepeat, 1, 5)},
         opens},
        {"Japanese while", {name(1, 1), keyword(Keyword::KwWhile, 1, 3)}, opens},
        {"one by one", {name(1, 1), keyword(Keyword::KwOneByOne, 1, 3)}, opens},
        {"plain statement", {name(1, 1), tok(TokenKind::make_op(TokenOp::Assign), 1, 3)}, neither},
        {"empty run", {}, neither},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_unparsed_line(c.run), c.expected) << c.what;
}

TEST(Format, ParseLang) {
    const std::pair<const char*, uint8_t> cases[] = {
        {"ja", 0},         {"jp", 0},        {"JP", 0},         {"japanese", 0},   {"Japanese", 0},
        {"日本語", 0},     {" ja\t", 0},     {"en", 1},         {"EN", 1},         {" English ", 1},
        {"english", 1},    {"英語", 1},      {"\u3000en\u3000", 1}, {"\n英語\n", 1},
        {"fr", 2},         {"", 2},          {"e n", 2},        {"en-us", 2},      {"ｅｎ", 2},
        {"japan", 2},      {"   ", 2},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(parse_lang(text), code) << ::testing::PrintToString(std::string(text));
    }
    EXPECT_EQ(lang_of_code(0), Lang::Ja);
    EXPECT_EQ(lang_of_code(1), Lang::En);
    EXPECT_EQ(lang_of_code(2), Lang::Ja);
}

}  // namespace
}  // namespace vexlor
