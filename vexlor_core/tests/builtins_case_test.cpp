#include <gtest/gtest.h>

#include <random>
#include <string>

#include "unicode/case_map.h"
#include "unicode/tables.h"
#include "utf8.h"

using vexlor::unicode::text_lower;
using vexlor::unicode::text_upper;

TEST(CaseMapping, Upper) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"abc XYZ 123", "ABC XYZ 123"},
        {"straße", "STRASSE"},
        {"ß", "SS"},
        {"ﬁ", "FI"},                 // ligature: one character becomes two
        {"\u0390", "\u0399\u0308\u0301"},  // three code points
        {"ŉ", "ʼN"},
        {"ǅ", "Ǆ"},                  // title case to upper
        {"éàü", "ÉÀÜ"},
        {"σς", "ΣΣ"},
        {"ｂ", "Ｂ"},                // full width
        {"こんにちは 日本", "こんにちは 日本"},
        {"ǰ", "J̌"},
        {"\xff", "\xEF\xBF\xBD"},  // malformed byte as U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(text_upper(c.in), c.out) << c.in;
}

TEST(CaseMapping, LowerWithFinalSigma) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"ABC xyz", "abc xyz"},
        {"ẞ", "ß"},
        {"İ", "i̇"},                    // U+0130: two code points
        {"Σ", "σ"},                    // alone: no cased letter before
        {"ΟΔΟΣ", "οδος"},              // ends a word
        {"ΟΔΟΣ ΣΑΣ", "οδος σας"},
        {"ΣΑΣ.", "σας."},
        {"ΑΣΑ", "ασα"},                // inside a word
        {"Α'Σ", "α'ς"},                // a case-ignorable apostrophe between
        {"ΑΣ'Α", "ασ'α"},              // a letter after the apostrophe
        {"1Σ", "1σ"},                   // a digit is not cased
        {"ǅ", "ǆ"},
        {"ＡＢ", "ａｂ"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_lower(c.in), c.out) << c.in;
}

TEST(CaseMapping, LongTextsOfSigmasAndIgnorables) {
    std::string in = "A";
    std::string expected = "a";
    for (int i = 0; i < 20000; ++i) {
        in += "Σ'";
        expected += "σ'";
    }
    in += "Σ";
    expected += "ς";
    EXPECT_EQ(text_lower(in), expected);
}

namespace vexlor {
namespace {

// Runs of ASCII are mapped without the tables: the tables must map the ASCII letters to each other
// and nothing else of ASCII, and whole texts must come out as mapping every character through the
// tables one by one does.
TEST(CaseMapping, AsciiTakesTheShortWayAndAgreesWithTheTables) {
    for (uint32_t c = 0; c < 0x80; ++c) {
        const unicode::CaseMapping* up = unicode::find_case_mapping(unicode::kUpperMap, unicode::kUpperMap_count, c);
        const unicode::CaseMapping* low = unicode::find_case_mapping(unicode::kLowerMap, unicode::kLowerMap_count, c);
        bool lower_letter = c >= 'a' && c <= 'z', upper_letter = c >= 'A' && c <= 'Z';
        EXPECT_EQ(up != nullptr && !(up->count == 1 && up->to[0] == c), lower_letter) << c;
        EXPECT_EQ(low != nullptr && !(low->count == 1 && low->to[0] == c), upper_letter) << c;
        if (lower_letter) {
            EXPECT_EQ(up->to[0], c - 0x20);
        }
        if (upper_letter) {
            EXPECT_EQ(low->to[0], c + 0x20);
        }
    }
    auto by_tables = [](std::string_view text, const unicode::CaseMapping* rows, size_t count) {
        std::string out;
        for (size_t i = 0; i < text.size();) {
            char32_t c = utf8_next(text, i);
            const unicode::CaseMapping* row = unicode::find_case_mapping(rows, count, c);
            if (!row) utf8_append(out, c);
            else
                for (uint8_t k = 0; k < row->count && k < 3; ++k) utf8_append(out, row->to[k]);
        }
        return out;
    };
    const std::string_view pieces[] = {"abc", "XYZ", "0-9 !~", "\u00DF", "\u00E9", "\u0131", "\u01C5", "\u0130",
                                       "\u03C3", "\uFF41", "\t\n", "{|}", "@[`"};
    std::string every_ascii;  // each byte value in every position of an eight-byte word
    for (int shift = 0; shift < 8; ++shift) {
        every_ascii += std::string(static_cast<size_t>(shift), '.');
        for (int c = 1; c < 0x80; ++c) every_ascii += static_cast<char>(c);
    }
    EXPECT_EQ(unicode::text_upper(every_ascii), by_tables(every_ascii, unicode::kUpperMap, unicode::kUpperMap_count));
    EXPECT_EQ(unicode::text_lower(every_ascii), by_tables(every_ascii, unicode::kLowerMap, unicode::kLowerMap_count));
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        for (int k = rng() % 12; k > 0; --k) text += pieces[rng() % std::size(pieces)];
        EXPECT_EQ(unicode::text_upper(text), by_tables(text, unicode::kUpperMap, unicode::kUpperMap_count)) << text;
        // Without a capital sigma the lower case has no context to mind.
        EXPECT_EQ(unicode::text_lower(text), by_tables(text, unicode::kLowerMap, unicode::kLowerMap_count)) << text;
    }
}

TEST(Utf8Length, CountsEightAsciiBytesAtATimeAsOneByOneDoes) {
    const std::string_view pieces[] = {"a", "abcdefgh", "\u00E9", "\u3042", "\U0001F600", "\xC3", "\x80", "\xF0\x9F"};
    std::mt19937 rng(11);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        for (int k = rng() % 20; k > 0; --k) text += pieces[rng() % std::size(pieces)];
        size_t one_by_one = 0;
        for (size_t i = 0; i < text.size(); ++one_by_one) utf8_next(text, i);
        EXPECT_EQ(utf8_length(text), one_by_one);
    }
}

}  // namespace
}  // namespace vexlor
