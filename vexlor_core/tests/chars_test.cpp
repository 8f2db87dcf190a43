#include "unicode/chars.h"
#include "unicode/tables.h"
#include "utf8.h"

#include <gtest/gtest.h>

namespace vexlor {
namespace {

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
    struct Row { std::string in; std::u32string out; };
    const Row rows[] = {
        {"abc", U"abc"},
        {"\xE3\x81\x82", U"\u3042"},
        {"a\xFF" "b", U"a\uFFFDb"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},             // overlong form
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},   // surrogate
        {"\xE3\x81", U"\uFFFD"},                   // cut short at the end
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
    };
    for (const Row& r : rows) EXPECT_EQ(utf8_decode(r.in), r.out) << r.in;
    EXPECT_EQ(utf8_sanitize("a\xFF"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8_length("日本語abc"), 6u);
}

TEST(Utf8, WhereTextStopsBeingUtf8) {
    constexpr size_t kNone = std::string_view::npos;
    struct Row { const char* name; std::string in; size_t at, line; };
    const Row rows[] = {
        {"empty", "", kNone, 0},
        {"ASCII longer than a word", "say \"hello, world\"\nsay 1\n", kNone, 0},
        {"Japanese and astral", "「こんにちは」と表示\n\xF0\x9F\x98\x80\n", kNone, 0},
        {"U+FFFD written as such", "a\xEF\xBF\xBD" "b", kNone, 0},
        {"a byte-order mark", "\xEF\xBB\xBFx", kNone, 0},
        {"Shift_JIS on line 1", "\x81\x75\x82\xb1\x82\xf1\n", 0, 1},
        {"a bad byte after eight ASCII bytes on line 3", "12345678\n\nabcdefgh\xFF\n", 18, 3},
        {"overlong", "ab\xC0\xAF", 2, 1},
        {"surrogate", "\n\xED\xA0\x80", 1, 2},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 1},
        {"cut short at the end", "\n\n\xE3\x81", 2, 3},
        {"EF BF followed by another byte", "\xEF\xBF\xBE\xEF\xBF", 3, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(utf8_invalid_at(r.in), r.at) << r.name;
        EXPECT_EQ(utf8_invalid_line(r.in), r.line) << r.name;
    }
}

TEST(Chars, Folding) {
    struct Row { char32_t in, out; };
    const Row rows[] = {
        {0xFF0B, U'+'}, {0xFF10, U'0'}, {0xFF21, U'A'}, {0x0009, U' '}, {0x3000, U' '},
        {0x2212, U'-'}, {0x2010, U'-'}, {0x3001, U','}, {0xFF64, U','}, {0x3002, U';'},
        {0xFF61, U';'}, {0xFF08, U'('}, {0xFF1A, U':'}, {U'x', U'x'}, {0x3042, 0x3042}, {0x30FC, 0x30FC},
    };
    for (const Row& r : rows) EXPECT_EQ(normalize_char(r.in), r.out) << std::hex << (unsigned)r.in;
}

TEST(Chars, NameCharacters) {
    EXPECT_TRUE(is_name_word(U"名前_x1"));
    EXPECT_TRUE(is_name_word(U"カタカナひらがな"));
    EXPECT_TRUE(is_name_word(U"café"));   // Alphabetic outside the Japanese ranges
    EXPECT_TRUE(is_name_word(U"\u00B2"));  // superscript two: general category No
    EXPECT_TRUE(is_name_word(U""));
    EXPECT_FALSE(is_name_word(U"a+b"));
    EXPECT_FALSE(is_name_char(U'「'));
    EXPECT_TRUE(is_kanji(0x3005));
    EXPECT_TRUE(is_katakana(0xFF66));
}

TEST(Chars, AsciiAnswersAgreeWithTheTables) {
    // ASCII is answered without the tables; every code point up to past the Latin-1 letters, with
    // the white space and number signs just beyond ASCII, must get the tables' answer.
    using namespace unicode;
    for (char32_t c = 0; c <= 0x24F; ++c) {
        EXPECT_EQ(is_alphabetic(c), in_ranges(kAlphabetic, kAlphabetic_count, c)) << std::hex << unsigned(c);
        EXPECT_EQ(is_numeric(c), in_ranges(kNumeric, kNumeric_count, c)) << std::hex << unsigned(c);
        EXPECT_EQ(is_white_space(c), in_ranges(kWhiteSpace, kWhiteSpace_count, c)) << std::hex << unsigned(c);
        bool general = c == U'_' || is_ascii_alnum(c) || is_hiragana(c) || is_katakana(c) || is_kanji(c) ||
                       in_ranges(kAlphabetic, kAlphabetic_count, c) || in_ranges(kNumeric, kNumeric_count, c);
        EXPECT_EQ(is_name_char(c), general) << std::hex << unsigned(c);
    }
}

TEST(Utf8, AsciiAndOtherCharactersAlike) {
    // ASCII takes a shorter way through both directions; mixed with other characters at every
    // position, the results must be those of one character at a time.
    const std::u32string samples[] = {U"", U"a", U"\u00e9", U"a\u3042b", U"\U0001F600z", U"\u007f\u0080\u07ff\u0800",
                                      U"\uffff\U00010000\U0010FFFF", U"x = 1 + \u300c\u3042\u300d"};
    for (const std::u32string& s : samples) {
        std::string one_by_one;
        for (char32_t c : s) utf8_append(one_by_one, c);
        EXPECT_EQ(utf8_encode(s), one_by_one);
        EXPECT_EQ(utf8_decode(one_by_one), s);
    }
    // Code points that cannot be written in UTF-8 are written as the replacement character.
    EXPECT_EQ(utf8_encode(std::u32string{U'a', 0xD800, 0x110000}), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Chars, Quotes) {
    EXPECT_EQ(closing_quote(0x300C), char32_t{0x300D});
    EXPECT_EQ(closing_quote(0xFF02), char32_t{0x22});
    EXPECT_EQ(closing_quote(0x201C), char32_t{0x201D});
    EXPECT_FALSE(closing_quote(U'x').has_value());
}

}  // namespace
}  // namespace vexlor
