/*
 * Checks the report renderer and its helpers against exact expected text. render_report writes a
 * header naming the line in the chosen language, a gutter with the quoted source line, a row of
 * carets under the span, then the message and optional suggestion and hint lines. The tables pin
 * how caret columns are counted: tabs, wide characters, controls, invalid UTF-8, and spans that
 * are empty, reversed or out of range. With Controls::Shown, characters that act on a terminal
 * become "U+XXXX" and the carets follow that shown text. show_controls, display_width and
 * strip_comment are also tested on their own.
 */
#include "messages/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vexlor {
namespace {

// One render row: the warning flag picks the header wording, and the span gives the line number
// plus 1-based columns with col_end exclusive; expected is the whole output byte for byte, with no
// final line break.
struct RenderCase {
    const char* name;
    bool warning;
    Lang lang;
    Span span;
    std::string_view line;
    std::string_view message;
    // An absent suggestion or hint leaves out its line entirely, while an empty hint still writes
    // the bare label.
    std::optional<std::string_view> suggestion;
    std::optional<std::string_view> hint;
    std::string_view expected;
};

// The largest column value, used to show that starts and ends at the top of the range still give a
// caret and do not wrap around.
constexpr uint64_t kMax = UINT64_MAX;

// In the first row the gutter "  3 | " is six columns and "x = 10 " before column 8 is seven more,
// so the caret stands after 13 spaces. The number is right-aligned in three columns and the gutter
// grows for 1234. Spans that are empty, reversed, past the end or at column 0 still get one caret.
// "a\xff" "b" is split so that the hex escape does not take in the b.
const RenderCase kRenderCases[] = {
    {"plus at the end of the line", false, Lang::En, {3, 8, 9}, "x = 10 +", "Something is missing after \"+\".",
     std::nullopt, std::nullopt,
     "I got stuck on line 3\n"
     "  3 | x = 10 +\n"
     "             ^\n"
     "Something is missing after \"+\"."},
    {"japanese error header", false, Lang::Ja, {3, 1, 2}, "x", "m", std::nullopt, std::nullopt,
     "3 行目でつまずきました\n"
     "  3 | x\n"
     "      ^\n"
     "m"},
    {"japanese warning, two-digit gutter", true, Lang::Ja, {12, 1, 2}, "x", "m", std::nullopt, std::nullopt,
     "12 行目に注意があります\n"
     " 12 | x\n"
     "      ^\n"
     "m"},
    {"english warning header", true, Lang::En, {7, 1, 2}, "x", "m", std::nullopt, std::nullopt,
     "A note on line 7\n"
     "  7 | x\n"
     "      ^\n"
     "m"},
    {"four-digit line number widens the gutter", false, Lang::En, {1234, 2, 3}, "ab", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1234\n"
     "1234 | ab\n"
     "        ^\n"
     "m"},
    {"tab before the column becomes one space", false, Lang::En, {1, 3, 6}, "\t\tabc d", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 |   abc d\n"
     "        ^^^\n"
     "m"},
    {"tab inside the span counts one column", false, Lang::En, {1, 1, 4}, "a\tb", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | a b\n"
     "      ^^^\n"
     "m"},
    {"hiragana: two columns per character", false, Lang::Ja, {1, 3, 5}, "あいうえお", "m", std::nullopt,
     std::nullopt,
     "1 行目でつまずきました\n"
     "  1 | あいうえお\n"
     "          ^^^^\n"
     "m"},
    {"mixed kanji and ascii before the span", false, Lang::Ja, {2, 6, 8}, "点数 = 二十", "m", std::nullopt,
     std::nullopt,
     "2 行目でつまずきました\n"
     "  2 | 点数 = 二十\n"
     "             ^^^^\n"
     "m"},
    {"half-width katakana is one column", false, Lang::Ja, {1, 3, 4}, "ｱｲｳ", "m", std::nullopt, std::nullopt,
     "1 行目でつまずきました\n"
     "  1 | ｱｲｳ\n"
     "        ^\n"
     "m"},
    {"tab then japanese", false, Lang::Ja, {2, 2, 5}, "\tぬける", "m", std::nullopt, std::nullopt,
     "2 行目でつまずきました\n"
     "  2 |  ぬける\n"
     "       ^^^^^^\n"
     "m"},
    {"columns 0 mark the first ascii character", false, Lang::En, {1, 0, 0}, "abc", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | abc\n"
     "      ^\n"
     "m"},
    {"columns 0 mark the first full-width character", false, Lang::En, {1, 0, 0}, "漢字", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | 漢字\n"
     "      ^^\n"
     "m"},
    {"span past the end: one caret after the last character", false, Lang::En, {1, 9, 12}, "abc", "m",
     std::nullopt, std::nullopt,
     "I got stuck on line 1\n"
     "  1 | abc\n"
     "         ^\n"
     "m"},
    {"span past the end of a japanese line", false, Lang::En, {1, 5, 6}, "あい", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | あい\n"
     "          ^\n"
     "m"},
    {"span end past the line is cut at the line's end", false, Lang::En, {1, 2, 40}, "abcd", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | abcd\n"
     "       ^^^\n"
     "m"},
    {"empty span marks the character at the start", false, Lang::En, {1, 2, 2}, "abc", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | abc\n"
     "       ^\n"
     "m"},
    {"reversed span marks the character at the start", false, Lang::En, {1, 3, 1}, "aあc", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | aあc\n"
     "         ^\n"
     "m"},
    {"huge columns do not overflow", false, Lang::En, {1, kMax, kMax}, "ab", "m", std::nullopt, std::nullopt,
     "I got stuck on line 1\n"
     "  1 | ab\n"
     "        ^\n"
     "m"},
    {"huge end only", false, Lang::En, {1, 1, kMax}, "ab", "m", std::nullopt, std::nullopt,
     "I got stuck on line 1\n"
     "  1 | ab\n"
     "      ^^\n"
     "m"},
    {"empty line: one caret after the gutter", false, Lang::En, {0, 5, 9}, "", "m", std::nullopt, std::nullopt,
     "I got stuck on line 0\n"
     "  0 | \n"
     "      ^\n"
     "m"},
    {"line ending in CR LF quotes without them", false, Lang::En, {1, 1, 2}, "ab\r\n", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | ab\n"
     "      ^\n"
     "m"},
    {"any run of line breaks at the end goes", false, Lang::En, {1, 2, 3}, "ab\n\r\n\r", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | ab\n"
     "       ^\n"
     "m"},
    {"suggestion comes before hint", false, Lang::En, {1, 1, 2}, "x", "m", "\"y\"", "h",
     "I got stuck on line 1\n"
     "  1 | x\n"
     "      ^\n"
     "m\n"
     "Did you mean: \"y\"\n"
     "Hint: h"},
    {"japanese suggestion and hint labels", false, Lang::Ja, {1, 1, 2}, "x", "m", "「y」", "h",
     "1 行目でつまずきました\n"
     "  1 | x\n"
     "      ^\n"
     "m\n"
     "もしかして：「y」\n"
     "ヒント：h"},
    {"empty hint leaves the bare label", false, Lang::En, {1, 1, 2}, "x", "m", std::nullopt, "",
     "I got stuck on line 1\n"
     "  1 | x\n"
     "      ^\n"
     "m\n"
     "Hint:"},
    {"trailing white space of the text goes, ideographic space included", false, Lang::En, {1, 1, 2}, "x",
     "m  \t", std::nullopt, "h \u3000\n",
     "I got stuck on line 1\n"
     "  1 | x\n"
     "      ^\n"
     "m  \t\n"
     "Hint: h"},
    {"trailing spaces of the quoted line stay when more follows", false, Lang::En, {1, 1, 2}, "x  ", "m",
     std::nullopt, std::nullopt,
     "I got stuck on line 1\n"
     "  1 | x  \n"
     "      ^\n"
     "m"},
    {"invalid utf-8 in the line is one replacement character", false, Lang::En, {1, 2, 3}, "a\xff" "b", "m",
     std::nullopt, std::nullopt,
     "I got stuck on line 1\n"
     "  1 | a\xEF\xBF\xBD" "b\n"
     "       ^\n"
     "m"},
};

// Runs each row through render_report with the same controls mode and names the row on failure, so
// a mismatch in a long table points to its case.
void expect_rendered(std::span<const RenderCase> cases, Controls controls) {
    for (const RenderCase& c : cases) {
        EXPECT_EQ(render_report(c.warning, c.lang, c.span, c.line, c.message, c.suggestion, c.hint, controls), c.expected)
            << c.name;
    }
}

// With Controls::AsWritten, the only replacement in these rows is for invalid UTF-8, which becomes
// U+FFFD (last row).
TEST(RenderReport, Table) { expect_rendered(kRenderCases, Controls::AsWritten); }

// For a console, every character that would act on the terminal is written as its code point, in the
// line, the message, the suggestion and the hint; the carets stand under the characters as shown.
const RenderCase kConsoleCases[] = {
    {"controls before the span widen the indent", false, Lang::En, {1, 8, 9}, "a\x1b[2J\x07 x", "m", std::nullopt,
     std::nullopt,
     "I got stuck on line 1\n"
     "  1 | aU+001B[2JU+0007 x\n"
     "                       ^\n"
     "m"},
    {"a control under the carets is as wide as its name", false, Lang::En, {2, 5, 6}, "say \x1b", "The character \"\x1b\"",
     std::nullopt, "Put it in quotes like \"\x1b\".",
     "I got stuck on line 2\n"
     "  2 | say U+001B\n"
     "          ^^^^^^\n"
     "The character \"U+001B\"\n"
     "Hint: Put it in quotes like \"U+001B\"."},
    {"bidirectional controls, Japanese", false, Lang::Ja, {1, 5, 6}, "「\u202Eあ」\u2066と表示", "「\u202E」です",
     "「\u2069」", "\u061C\u200E\u200F",
     "1 行目でつまずきました\n"
     "  1 | 「U+202Eあ」U+2066と表示\n"
     "                  ^^^^^^\n"
     "「U+202E」です\n"
     "もしかして：「U+2069」\n"
     "ヒント：U+061CU+200EU+200F"},
    {"DEL, C1 controls and a carriage return inside the line; tab is a space", true, Lang::En, {1, 7, 8},
     "\x7f\u009b\r\tx y", "two\nlines\tand a tab\u0085", std::nullopt, std::nullopt,
     "A note on line 1\n"
     "  1 | U+007FU+009BU+000D x y\n"
     "                           ^\n"
     "two\nlines\tand a tabU+0085"},
};

TEST(RenderReport, ForAConsoleControlsShowAsCodePoints) {
    // In the first row the shown text "aU+001B[2JU+0007 " before column 8 is 17 columns wide, so
    // with the gutter the caret stands after 23 spaces. A control under the span gets six carets,
    // the width of its U+XXXX form. In the quoted line a tab becomes one space and CR shows as
    // U+000D, while line feeds and tabs in the message stay.
    expect_rendered(kConsoleCases, Controls::Shown);
    // For the page every character stays as written, and a control is one column.
    EXPECT_EQ(render_report(false, Lang::En, {1, 3, 4}, "\x1b[x", "m\x1b", std::nullopt, std::nullopt, Controls::AsWritten),
              "I got stuck on line 1\n  1 | \x1b[x\n        ^\nm\x1b");
}

// Replaced: C0 controls other than line feed and tab, DEL, C1 controls, and the bidirectional
// marks at the tested range edges. Zero-width space, no-break space and U+2028 pass through, and
// each byte that is not UTF-8 becomes its own U+FFFD.
TEST(ShowControls, Table) {
    // The fourth row gives its length explicitly, because a literal starting with NUL would
    // otherwise read as empty.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"", ""},
        {"plain \u00e9\u3042 \u200b\u00a0\u2028", "plain \u00e9\u3042 \u200b\u00a0\u2028"},  // not controls
        {"a\nb\tc", "a\nb\tc"},
        {std::string_view("\0\x01\x1f\x7f", 4), "U+0000U+0001U+001FU+007F"},
        {"\u0080\u009f\u00a0", "U+0080U+009F\u00a0"},
        {"\u202A\u202E\u2066\u2069\u2065\u206A", "U+202AU+202EU+2066U+2069\u2065\u206A"},
        {"name\xff\x9b", "name\uFFFD\uFFFD"},  // bytes that are not UTF-8 never reach the terminal as such
    };
    // PrintToString shows the input with escapes, so an invisible control in a failing row can be
    // read.
    for (const auto& [text, shown] : rows) EXPECT_EQ(show_controls(text), shown) << ::testing::PrintToString(std::string(text));
}

// Each wide range is checked at its first and last code point and at the neighbours just outside,
// which must be 1. The combining accent 0x0301, U+FFFD and 0x110000 past the end of Unicode each
// count 1.
TEST(DisplayWidth, RangeEdges) {
    struct Row {
        char32_t c;
        int width;
    };
    const Row rows[] = {
        {U'a', 1},      {0x7F, 1},      {0xE9, 1},      {0x0301, 1},    {0x10FF, 1},    {0x1100, 2},
        {0x115F, 2},    {0x1160, 1},    {0x2E7F, 1},    {0x2E80, 2},    {0x3000, 2},    {0x303E, 2},
        {0x303F, 1},    {0x3040, 1},    {0x3041, 2},    {0x30A2, 2},    {0x33FF, 2},    {0x3400, 2},
        {0x4DBF, 2},    {0x4DC0, 1},    {0x4E00, 2},    {0x9FFF, 2},    {0xA000, 2},    {0xA4CF, 2},
        {0xA4D0, 1},    {0xABFF, 1},    {0xAC00, 2},    {0xD7A3, 2},    {0xD7A4, 1},    {0xF8FF, 1},
        {0xF900, 2},    {0xFAFF, 2},    {0xFB00, 1},    {0xFE2F, 1},    {0xFE30, 2},    {0xFE4F, 2},
        {0xFE50, 1},    {0xFEFF, 1},    {0xFF00, 2},    {0xFF01, 2},    {0xFF60, 2},    {0xFF61, 1},
        {0xFF9F, 1},    {0xFFDF, 1},    {0xFFE0, 2},    {0xFFE6, 2},    {0xFFE7, 1},    {0xFFFD, 1},
        {0x1F2FF, 1},   {0x1F300, 2},   {0x1F600, 2},   {0x1F64F, 2},   {0x1F650, 1},   {0x1F8FF, 1},
        {0x1F900, 2},   {0x1F9FF, 2},   {0x1FA00, 1},   {0x1FFFF, 1},   {0x20000, 2},   {0x3FFFD, 2},
        {0x3FFFE, 1},   {0x10FFFF, 1},  {0x110000, 1},
    };
    for (const Row& r : rows) {
        // Printed in hex so that the failing code point matches the table.
        EXPECT_EQ(display_width(r.c), r.width) << std::hex << static_cast<uint32_t>(r.c);
    }
}

// The first of "//", "#", full-width "＃" or "※" cuts the line. Then spaces, tabs and ideographic
// spaces go from both ends. A "#" inside quotes still cuts, and a single "/" does not.
TEST(StripComment, Table) {
    struct Row {
        std::string_view line;
        std::string_view expected;
    };
    const Row rows[] = {
        {"x = 1 // note", "x = 1"},
        {"# all comment", ""},
        {"say 1 ※ memo # more", "say 1"},
        {"say 1 # memo ※ more", "say 1"},
        {"say 1 ＃ full-width", "say 1"},
        {"  もし x > 1 なら:  ", "もし x > 1 なら:"},
        {"\u3000\tx\u3000", "x"},
        {"say \"a#b\"", "say \"a"},
        {"a / b", "a / b"},
        {"", ""},
        {"   ", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(strip_comment(r.line), r.expected) << r.line;
    }
}

// The result points into the argument rather than a copy, so the caller's string has to outlive
// it. The check passes a std::string and expects the view to start two bytes in, after the leading
// spaces.
TEST(StripComment, GivesAPartOfTheLine) {
    const std::string line = "  end  // close";
    const std::string_view got = strip_comment(line);
    ASSERT_EQ(got, "end");
    EXPECT_EQ(got.data(), line.data() + 2);
}

}  // namespace
}  // namespace vexlor
