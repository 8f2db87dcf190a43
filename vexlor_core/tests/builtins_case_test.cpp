#include <gtest/gtest.h>

#include <string>

#include "unicode/case_map.h"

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
