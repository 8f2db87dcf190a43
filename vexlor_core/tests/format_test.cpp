/*
 * Tests the formatter and the helpers it builds on. collect_lines and the line helpers split
 * source into lines and take each line's indentation, content and trailing comment.
 * group_tokens_by_line records which lines continue an earlier statement, and
 * classify_unparsed_line decides from keywords alone whether a line opens or closes a block.
 * lay_out_by_blocks re-indents by block depth. format_program does the same but keeps the written
 * indentation and lists the lines when blocks do not match or lines do not read. Small helpers
 * build tokens by hand so line handling can be tested without the lexer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "translate/format.h"
#include "translate/lines.h"
#include "value/text_steps.h"

namespace vexlor {
namespace {

// The texts are literals, which outlive the tokens that view them.
Token tok(TokenKind kind, uint64_t line, uint64_t col, std::string_view text = "x") {
    // The span ends one column past the text, counting bytes. That matches column count here only
    // because every helper text is ASCII: "x" spans col to col+1.
    uint64_t len = text.size();
    // kind is taken by value, so it is moved into the token rather than copied again.
    return Token{text, std::move(kind), Span{line, col, col + len}};
}
Token name(uint64_t line, uint64_t col) { return tok(TokenKind::make_name("x"), line, col); }
Token punct(TokenTag tag, uint64_t line, uint64_t col) { return tok(TokenKind::make(tag), line, col); }
Token newline(uint64_t line, uint64_t col) { return tok(TokenKind::make(TokenTag::Newline), line, col, "\n"); }
// Keyword is converted to a small integer code for make_keyword. Line and column default to 1
// because most rows begin with their keyword.
Token keyword(Keyword k, uint64_t line = 1, uint64_t col = 1) {
    return tok(TokenKind::make_keyword(static_cast<uint8_t>(k)), line, col);
}

// A line feed ends a line rather than starting a new one. So "a\n" yields one line, "\n" yields
// one empty line and "" yields none. A CR LF pair counts as one break, and any other carriage
// return stays in the text: "a\r\r\n" keeps the first one.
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
        auto lines = collect_lines(text);
        // The lines are copied into strings so the vector compares directly with the expected one.
        std::vector<std::string> got(lines.begin(), lines.end());
        EXPECT_EQ(got, expected) << "source: " << ::testing::PrintToString(std::string(text));
    }
}

// line_content trims the left side only of indentation characters and the right side of any white
// space, so a no-break space survives at the start but not at the end.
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
    // line_tail takes what follows column col_end (one past the code, as in a token span),
    // trimmed. For "say 1   # note  " with col_end 6, that gives "# note". A col_end past the line
    // yields "", and 0 yields the whole line. Columns count characters, so the Japanese row uses
    // 7.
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

// Empty pieces from the leading, doubled and trailing semicolons are dropped, so two pieces
// remain: the name at column 2, and the names at 5 and 7. first_piece keeps only tokens before the
// first semicolon, which is why it is empty until the leading semicolon is erased.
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

// The result is indent, then the pieces joined by "; ", then two spaces and the tail if there is
// one, then a line feed.
TEST(LineTable, AssembledLineKeepsTheCommentTwoSpacesAway) {
    struct Case {
        const char* indent;
        std::vector<std::string> pieces;
        const char* tail;
        const char* expected;
    };
    const Case cases[] = {
        {"", {"say 1"}, "", "say 1\n"},
        {"\t", {"say 1"}, "# note", "\tsay 1  # note\n"},
        {"\u3000 ", {"x = 1", "say x"}, "", "\u3000 x = 1; say x\n"},
        {"  ", {"a", "b", "c"}, "// c", "  a; b; c  // c\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(assemble_line(c.indent, c.pieces, c.tail), c.expected);
    // The tail is found trimmed, so however far the comment stood, it comes back two spaces away.
    EXPECT_EQ(assemble_line("", {"say 1"}, line_tail("say 1 \t     # far", 6)), "say 1  # far\n");
}

// When the source does not end in a line feed, one final line feed is removed from the output.
// That is how "a\n\n" against "a\n " becomes "a\n". When the source does end in one (CR LF
// included), the output is left alone.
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

// An if opens a block unless a statement follows its first then. elif and else both close and
// open, and end closes. Loop and function words open. Japanese-order lines open when a loop
// keyword follows the first token, including a repeat word at the end.
TEST(Format, UnparsedLinesAreClassedByTheirKeywords) {
    // LineClass is built as {opens, closes}.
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

struct FormatCase {
    const char* what;
    const char* source;
    const char* expected;
};

// Each block level is two spaces, whatever the written indentation. Lines that continue a
// statement go one level deeper than its first line. Comment lines take the depth of their block,
// while a trailing comment keeps its written spacing. A surplus end stays at the margin and never
// drives the depth below zero. A missing end leaves the rest indented. Only a line's first
// statement decides whether it opens.
TEST(Format, SourceTable) {
    const FormatCase cases[] = {
        {"tabs and ideographic spaces become two spaces per level",
         "もし x > 1 なら\n\t「大きい」と表示\n\u3000「とても」と表示\n  \t おわり\n",
         "もし x > 1 なら\n  「大きい」と表示\n  「とても」と表示\nおわり\n"},
        {"else and else-if stand one level out from their bodies",
         "if x > 1\nsay 1\nelse if x > 0\nsay 2\nelse\nsay 3\nend\n",
         "if x > 1\n  say 1\nelse if x > 0\n  say 2\nelse\n  say 3\nend\n"},
        {"Japanese else lines",
         "もし x > 1 なら\n「a」と表示\nそうでなくもし x > 0 なら\n「b」と表示\nそうでなければ\n「c」と表示\nおわり",
         "もし x > 1 なら\n  「a」と表示\nそうでなくもし x > 0 なら\n  「b」と表示\nそうでなければ\n  「c」と表示\nおわり"},
        {"a one-line if opens nothing", "if x > 1 then say 1\n    say 2\n", "if x > 1 then say 1\nsay 2\n"},
        {"an if that does not parse still opens", "if\nsay 1\nend\n", "if\n  say 1\nend\n"},
        {"an unparsed if with a statement after then opens nothing", "if ) then say 1\nsay 2\n",
         "if ) then say 1\nsay 2\n"},
        {"an unparsed Japanese loop line opens", "+ 回 くりかえす\n「a」と表示\nおわり\n",
         "+ 回 くりかえす\n  「a」と表示\nおわり\n"},
        {"command, loop and if nest two, four and six deep",
         "to greet()\nrepeat 3\nif x > 1\nsay x\nend\nend\nend\n",
         "to greet()\n  repeat 3\n    if x > 1\n      say x\n    end\n  end\nend\n"},
        {"a command without parentheses", "to greet\nsay 1\nend\n", "to greet\n  say 1\nend\n"},
        {"Japanese loops",
         "3回くりかえす\n「a」と表示\nおわり\ni を 1 から 3 まで くりかえす\nおわり\nずっと くりかえす\nぬける\nおわり\n",
         "3回くりかえす\n  「a」と表示\nおわり\ni を 1 から 3 まで くりかえす\nおわり\nずっと くりかえす\n  ぬける\nおわり\n"},
        {"English loops",
         "for i from 1 to 3\nfor each c in \"ab\"\nwhile i < 3\nforever\nbreak\nend\nend\nend\nend\n",
         "for i from 1 to 3\n  for each c in \"ab\"\n    while i < 3\n      forever\n        break\n      end\n    end\n  end\nend\n"},
        {"a list over three lines: later lines one level deeper",
         "x = [1,\n2,\n      3]\nsay x\n", "x = [1,\n  2,\n  3]\nsay x\n"},
        {"a list over three lines inside a block",
         "repeat 2\nx = [1,\n2,\n3]\nend\n", "repeat 2\n  x = [1,\n    2,\n    3]\nend\n"},
        {"comment lines follow the block, blank lines stay empty",
         "repeat 2\n# note\n\n   \nsay 1   # tail kept as written\nend\n",
         "repeat 2\n  # note\n\n\n  say 1   # tail kept as written\nend\n"},
        {"two end lines too many at the end", "repeat 2\nsay 1\nend\nend\nend\n",
         "repeat 2\n  say 1\nend\nend\nend\n"},
        {"an else without an if still opens", "else\nsay 1\n", "else\n  say 1\n"},
        {"Japanese one-line if", "もし x > 1 なら 「a」と表示\n\t「b」と表示\n", "もし x > 1 なら 「a」と表示\n「b」と表示\n"},
        {"Japanese while and for-each",
         "x < 3 の間 くりかえす\nc を 「ab」 から ひとつずつ\n※ note\n// note\nおわり\nおわり\n",
         "x < 3 の間 くりかえす\n  c を 「ab」 から ひとつずつ\n    ※ note\n    // note\n  おわり\nおわり\n"},
        {"surplus end lines stay at the margin", "say 1\nend\nend\nsay 2\n", "say 1\nend\nend\nsay 2\n"},
        {"depth stays 0 after surplus ends", "end\nend\nrepeat 2\nsay 1\nend\n", "end\nend\nrepeat 2\n  say 1\nend\n"},
        {"a missing end leaves the rest indented", "repeat 2\nsay 1\nsay 2", "repeat 2\n  say 1\n  say 2"},
        {"the first statement of a line decides", "repeat 3; end\nsay 1\n", "repeat 3; end\n  say 1\n"},
        {"a line that starts with a semicolon opens nothing", "; repeat 3\nsay 1\n", "; repeat 3\nsay 1\n"},
        {"brace blocks", "if x > 1 {\nsay 1\n}\n", "if x > 1 {\n  say 1\n}\n"},
        {"carriage returns go", "repeat 2\r\nsay 1\r\nend\r\n", "repeat 2\n  say 1\nend\n"},
        {"trailing white space goes", "say 1 \t\u3000\nsay 2\u00a0\n", "say 1\nsay 2\n"},
        {"no final line feed stays without", "say 1", "say 1"},
        {"a final line feed stays", "say 1\n", "say 1\n"},
        {"blank last line", "say 1\n\n", "say 1\n\n"},
        {"empty source", "", ""},
        {"only line feeds", "\n\n", "\n\n"},
        {"white space only", "  \t", ""},
    };
    // Every row is checked against lay_out_by_blocks. Rows with surplus ends or an else without an
    // if report unmatched lines, so only lay_out_by_blocks is compared for them.
    for (const auto& c : cases) {
        EXPECT_EQ(lay_out_by_blocks(c.source), c.expected) << c.what;
        // The formatter lays out so every program whose blocks match up and whose lines all read.
        const Formatting formatted = format_program(c.source);
        if (formatted.unreadable.empty() && formatted.unmatched.empty()) {
            EXPECT_EQ(formatted.text, c.expected) << c.what;
        }
    }
}

// Where the blocks do not match up or a line does not read, every line keeps its indentation as
// written (laid out by blocks, a line would move into a block it was not written in), and those lines
// are named.
TEST(Format, ProgramsWithFaultsKeepTheirIndentation) {
    // unreadable and unmatched hold 1-based line numbers. unmatched names openers left without an
    // end (1 and 3 in the first row) as well as surplus ends and stray elses. Even in this mode
    // trailing white space and carriage returns go, and bad UTF-8 is replaced.
    struct Case {
        const char* what;
        const char* source;
        const char* expected;
        std::vector<uint64_t> unreadable;
        std::vector<uint64_t> unmatched;
    };
    const Case cases[] = {
        {"an if and a loop without their ends",
         "if x > 0\n  say 1\n  repeat 2\n    say 2\nsay 3\n", "if x > 0\n  say 1\n  repeat 2\n    say 2\nsay 3\n", {}, {1, 3}},
        {"Japanese, tabs and ideographic spaces stay, trailing white space goes",
         "3回くりかえす\n\t「a」と表示 \u3000\n\u3000「b」と表示\n", "3回くりかえす\n\t「a」と表示\n\u3000「b」と表示\n", {}, {1}},
        {"an end too many", "say 1\n  end\nsay 2\n", "say 1\n  end\nsay 2\n", {}, {2}},
        {"an else without its if", "  else\nsay 1\n", "  else\nsay 1\n", {}, {1}},
        {"a misspelt end", "repeat 2\nsay 1\n  edn\n", "repeat 2\nsay 1\n  edn\n", {3}, {}},
        {"a line that does not read", "repeat 2\nx = = 1\n say x\nend\n", "repeat 2\nx = = 1\n say x\nend\n", {2}, {}},
        {"a text left open, no final line feed", "  say \"a  \r\n\tsay 2", "  say \"a\n\tsay 2", {1}, {}},
        {"malformed UTF-8 becomes U+FFFD", "say \"\xff\"\n", "say \"\xEF\xBF\xBD\"\n", {}, {}},
        {"a whole program is laid out", " repeat 2\n say 1\n    end\n", "repeat 2\n  say 1\nend\n", {}, {}},
    };
    for (const Case& c : cases) {
        const Formatting formatted = format_program(c.source);
        EXPECT_EQ(formatted.text, c.expected) << c.what;
        EXPECT_EQ(formatted.unreadable, c.unreadable) << c.what;
        EXPECT_EQ(formatted.unmatched, c.unmatched) << c.what;
        // format_source must give exactly the text that format_program produces.
        EXPECT_EQ(format_source(c.source), formatted.text) << c.what;
    }
}

// Formatting its own output must change nothing. A second pass that moved lines would show an
// unstable rule.
TEST(Format, FormattingIsStable) {
    const char* sources[] = {
        "to greet()\nrepeat 3\nif x > 1\nsay x\nend\nend\nend\n",
        "x = [1,\n2,\n3]\n",
        "もし x > 1 なら\n\t「大きい」と表示\nおわり",
    };
    for (const char* source : sources) {
        std::string once = format_source(source);
        EXPECT_EQ(format_source(once), once) << source;
    }
}

TEST(Format, DeepNestingKeepsIndentationBounded) {
    // 300 nested repeats, far past the widest indentation allowed.
    std::string source;
    for (int i = 0; i < 300; ++i) source += "repeat 2\n";
    source += "say 1\n";
    for (int i = 0; i < 300; ++i) source += "end\n";
    std::string out = format_source(source);
    std::string widest;
    size_t start = 0;
    // The source ends in a line feed, so the output does too and each search finds one.
    while (start < out.size()) {
        size_t lf = out.find('\n', start);
        std::string line = out.substr(start, lf - start);
        if (line.size() > widest.size()) widest = line;
        start = lf + 1;
    }
    // Line i of the output gets min(i, 100) levels of two spaces. The first line to reach 200
    // spaces is the 101st "repeat 2", and later lines of equal width do not replace it because the
    // comparison is strict. "say 1" is shorter than "repeat 2", so it never becomes the widest.
    std::string deepest(200, ' ');
    deepest += "repeat 2";
    EXPECT_EQ(widest, deepest);
    // The depth is still counted exactly: every end finds its opener, the last at the margin.
    EXPECT_EQ(out.substr(out.size() - 4), "end\n");
    EXPECT_EQ(out.substr(0, 11), "repeat 2\n  ");
}

// A name counts only when it directly follows a defining word, optionally followed by parentheses
// or a colon. Extra words ("to greet now") or no name at all ("to") define nothing. A definition
// after a semicolon still counts.
TEST(Format, DefinedCommandNames) {
    struct Case {
        const char* source;
        NameSet names;
    };
    const Case cases[] = {
        {"to greet\nend\n", {"greet"}},
        {"to greet(a, b)\nend\n", {"greet"}},
        {"to greet:\nend\n", {"greet"}},
        {"to greet now\n", {}},
        {"function hello()\nやること 挨拶\ndef 計算(x)\n", {"hello", "挨拶", "計算"}},
        {"say 1; to f\n", {"f"}},
        {"to\n", {}},
    };
    for (const auto& c : cases) {
        LexResult lexed = tokenize(c.source);
        EXPECT_EQ(defined_command_names(lexed.tokens), c.names) << c.source;
    }
}

// Code 0 is Japanese, 1 is English and 2 is neither. Input is trimmed of blanks, including
// ideographic spaces and line feeds, and letter case is ignored. Full-width letters, an inner
// blank, a region suffix or "japan" all give 2. lang_of_code maps 2 to Ja, the same as 0.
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
