/*
 * Checks the lexer's word tables. Japanese keywords must match exactly, while English keywords
 * match in any letter case. The tests pin the row order of both keyword tables and that no
 * spelling repeats across them. Particles must map to ids and back by position. Page and date
 * property names map to small codes, with kNoProp for any other name. Verb endings are checked so
 * that none follows a shorter ending that begins it.
 */
#include "lexer/words.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vexlor {
namespace {

using enum Keyword;

// Several spellings can share one id (もし and もしも both give KwIf). A prefix ("おわ"), an extension
// ("もしもし") and the empty string match nothing.
TEST(Words, JapaneseKeywordsMatchExactly) {
    struct Row { std::string_view word; std::optional<Keyword> id; };
    const Row rows[] = {
        {"もし", KwIf},
        {"もしも", KwIf},
        {"の時", KwThen},
        {"そうでなければもし", KwElif},
        {"そうでなければ", KwElse},
        {"おしまい", KwEnd},
        {"繰返し", KwRepeat},
        {"回", KwTimes},
        {"のあいだ", KwWhile},
        {"ずーっと", KwForever},
        {"やる事", KwFunction},
        {"返せ", KwReturn},
        {"ぬけだす", KwBreak},
        {"飛ばす", KwContinue},
        {"且つ", KwAnd},
        {"又は", KwOr},
        {"ではありません", KwIsNot},
        {"を含む", KwContains},
        {"ふくむ", KwContains},
        {"本当", KwYes},
        {"うそ", KwNo},
        {"無し", KwNothing},
        {"1つずつ", KwOneByOne},
        {"それぞれ", KwOneByOne},
        {"ばんめ", KwNth},
        {"秒", KwSeconds},
        {"秒間", KwSeconds},
        {"数字で", KwAsNumber},
        {"と等しい", KwSameAs},
        {"と異なる", KwDiffers},
        {"以上", KwOrMore},
        {"以下", KwOrLess},
        {"未満", KwUnder},
        {"より多い", KwBigger},
        {"少ない", KwSmaller},
        {"存在する", KwExists},
        {"存在しない", KwNotExists},
        {"ない", KwNotExists},
        // Not keywords: builtin verbs, particles, English spellings, partial and extended words.
        {"表示", std::nullopt},
        {"を", std::nullopt},
        {"if", std::nullopt},
        {"もしもし", std::nullopt},
        {"おわ", std::nullopt},
        {"", std::nullopt},
        // Full-width digits are folded by the lexer before the lookup, not by it.
        {"１つずつ", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(ja_keyword(r.word), r.id) << r.word;
}

// Aliases from other languages map onto the same ids ("elsif" to KwElif, "loop" to KwForever,
// "def" to KwFunction). A keyword with a letter appended ("ifs") is not found.
TEST(Words, EnglishKeywordsIgnoreLetterCase) {
    struct Row { std::string_view word; std::optional<Keyword> id; };
    const Row rows[] = {
        {"if", KwIf},
        {"If", KwIf},
        {"IF", KwIf},
        {"ENDIF", KwEnd},
        {"elsif", KwElif},
        {"otherwise", KwElse},
        {"loop", KwForever},
        {"def", KwFunction},
        {"Not", KwNot},
        {"is", KwIs},
        {"contains", KwContains},
        {"True", KwYes},
        {"nil", KwNothing},
        {"secs", KwSeconds},
        {"Second", KwSeconds},
        {"than", KwThan},
        {"into", KwInto},
        {"do", KwDo},
        {"equals", KwEqual},
        {"print", std::nullopt},   // a builtin name, not a keyword
        {"ifs", std::nullopt},
        {"もし", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(en_keyword(r.word), r.id) << r.word;
}

// Each row is tried in its own spelling, in ASCII upper case (subtracting 32 from a to z) and with
// only its first letter raised. The expected id for the word plus "s" comes from scanning the
// table itself, so a plural that is a row of its own still passes. A string one character longer
// than the longest row must miss.
TEST(Words, EveryEnglishKeywordRowIsFoundInAnyLetterCase) {
    size_t longest = 0;
    for (const KeywordWord& row : EN_KEYWORDS) {
        longest = std::max(longest, row.word.size());
        std::string upper(row.word);
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        std::string title(row.word);
        title[0] = upper[0];
        for (const std::string& w : {std::string(row.word), upper, title}) EXPECT_EQ(en_keyword(w), row.id) << w;
        // One letter more is another word: a keyword of its own ("equals") or none.
        std::string longer = std::string(row.word) + "s";
        std::optional<Keyword> expected;
        for (const KeywordWord& other : EN_KEYWORDS)
            if (other.word == longer) expected = other.id;
        EXPECT_EQ(en_keyword(longer), expected) << longer;
    }
    EXPECT_EQ(en_keyword(std::string(longest + 1, 'x')), std::nullopt);
}

// Collapses consecutive rows of one id, giving the order in which the ids' words stand.
template <std::size_t N>
std::vector<int> id_runs(const std::array<KeywordWord, N>& rows) {
    std::vector<int> runs;
    // Only adjacent equal ids merge: ids 0, 0, 1, 0 give runs [0, 1, 0], so an id whose rows are
    // split shows up twice.
    for (const KeywordWord& row : rows)
        if (runs.empty() || runs.back() != static_cast<int>(row.id)) runs.push_back(static_cast<int>(row.id));
    return runs;
}

TEST(Words, KeywordRowOrder) {
    // Increasing ids, but the containment words stand between the size comparisons and the
    // existence words.
    const std::vector<int> ja = {0,  1,  2,  3,  4,  5,  6,  12, 13, 14, 15, 16, 17, 18, 19, 21, 24, 25,
                                 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 23, 38, 39};
    EXPECT_EQ(id_runs(JA_KEYWORDS), ja);
    // Increasing ids, but the units of time stand last.
    const std::vector<int> en = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 19, 20, 22, 23, 24, 25, 26, 40, 41, 42, 43, 44, 45, 46, 47,
                                 48, 49, 50, 51, 52, 53, 29};
    EXPECT_EQ(id_runs(EN_KEYWORDS), en);

    // Within an id the words keep their order too.
    EXPECT_EQ(JA_KEYWORDS.front().word, "もし");
    // Pinning the words at fixed positions catches a reorder within one id, which the id runs
    // alone would not see.
    EXPECT_EQ(JA_KEYWORDS[2].word, "なら");
    EXPECT_EQ(JA_KEYWORDS[114].word, "を含む");
    EXPECT_EQ(JA_KEYWORDS.back().word, "存在しない");
    EXPECT_EQ(EN_KEYWORDS[2].word, "elif");
    EXPECT_EQ(EN_KEYWORDS[52].word, "seconds");
    EXPECT_EQ(EN_KEYWORDS.back().word, "sec");
}

// A single set spans both tables, so a spelling in both tables, or twice in one, fails. English
// rows may hold only a to z, matching the test above where upper and title case still find each
// row.
TEST(Words, SpellingsAreDistinctAcrossBothTablesAndEnglishIsLowerCase) {
    std::set<std::string_view> seen;
    for (const KeywordWord& row : JA_KEYWORDS) EXPECT_TRUE(seen.insert(row.word).second) << row.word;
    for (const KeywordWord& row : EN_KEYWORDS) {
        EXPECT_TRUE(seen.insert(row.word).second) << row.word;
        for (char c : row.word) EXPECT_TRUE(c >= 'a' && c <= 'z') << row.word;
    }
}

// Each particle's id must equal its row index in PARTICLES, and lookup must work in both
// directions. The katakana ヲ is not the particle を. Id 11, just past the eleven rows, and id 255
// give an empty word.
TEST(Words, Particles) {
    struct Row { std::string_view word; Particle id; };
    const Row rows[] = {
        {"を", Particle::Wo},   {"に", Particle::Ni}, {"と", Particle::To},   {"で", Particle::De},
        {"から", Particle::Kara}, {"まで", Particle::Made}, {"の", Particle::No}, {"が", Particle::Ga},
        {"は", Particle::Wa},   {"へ", Particle::He}, {"より", Particle::Yori},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(static_cast<std::size_t>(r.id), i);
        EXPECT_EQ(PARTICLES[i].word, r.word);
        EXPECT_EQ(particle_by_word(r.word), r.id) << r.word;
        EXPECT_EQ(particle_word(r.id), r.word);
    }
    EXPECT_EQ(particle_by_word("もし"), std::nullopt);
    EXPECT_EQ(particle_by_word("ヲ"), std::nullopt);
    EXPECT_EQ(particle_word(static_cast<Particle>(11)), "");
    EXPECT_EQ(particle_word(static_cast<Particle>(255)), "");
}

// Codes 0 to 7 cover text, title, headings, links, images, tables, data and html. English names
// match in several letter cases ("TITLE", "Html"). The singular "heading" and full-width letters
// give kNoProp.
TEST(Words, PagePropertyNames) {
    struct Row { std::string_view name; uint8_t code; };
    const Row rows[] = {
        {"本文", 0}, {"text", 0}, {"Text", 0},
        {"題名", 1}, {"title", 1}, {"Title", 1}, {"TITLE", 1}, {"タイトル", 1},
        {"見出し", 2}, {"headings", 2}, {"リンク", 3}, {"links", 3}, {"画像", 4}, {"images", 4},
        {"表", 5}, {"tables", 5}, {"データ", 6}, {"data", 6}, {"HTML", 7}, {"html", 7}, {"Html", 7},
        {"heading", kNoProp},
        {"ｔｉｔｌｅ", kNoProp},  // full-width letters are not folded here
        {"year", kNoProp},
        {"", kNoProp},
    };
    for (const Row& r : rows) EXPECT_EQ(page_prop_by_name(r.name), r.code) << r.name;
    // "title" names two rows; both carry the title's code, whichever is found.
    EXPECT_EQ(PAGE_PROPS[1].en, "title");
    EXPECT_EQ(PAGE_PROPS[8].en, "title");
    EXPECT_EQ(PAGE_PROPS[1].code, PAGE_PROPS[8].code);
}

// Unlike page properties, date-part names must match exactly, so "Year" and "HOUR" give kNoProp.
TEST(Words, DatePartNamesMatchExactly) {
    struct Row { std::string_view name; uint8_t code; };
    const Row rows[] = {
        {"年", 0}, {"year", 0}, {"月", 1}, {"month", 1}, {"日", 2}, {"day", 2}, {"時", 3}, {"hour", 3},
        {"分", 4}, {"minute", 4}, {"秒", 5}, {"second", 5}, {"曜日", 6}, {"weekday", 6},
        {"Year", kNoProp}, {"HOUR", kNoProp}, {"title", kNoProp}, {"曜", kNoProp}, {"", kNoProp},
    };
    for (const Row& r : rows) EXPECT_EQ(date_part_by_name(r.name), r.code) << r.name;
}

// The set collects every Japanese property name that is a single UTF-8 character, from both
// tables.
TEST(Words, OneCharacterPropertyNamesAndTheSecondsKeyword) {
    std::set<std::string> one_char;
    for (const PropName& row : PAGE_PROPS)
        if (utf8_length(row.ja) == 1) one_char.insert(std::string(row.ja));
    for (const PropName& row : DATE_PARTS)
        if (utf8_length(row.ja) == 1) one_char.insert(std::string(row.ja));
    EXPECT_EQ(one_char, (std::set<std::string>{"表", "年", "月", "日", "時", "分", "秒"}));
    // "秒" is a date part too short for a word of its own, and still a keyword.
    EXPECT_EQ(ja_keyword("秒"), KwSeconds);
    EXPECT_EQ(ja_keyword("年"), std::nullopt);
}

// Every pair is checked with the earlier index first. Example: any ending that begins with "して"
// (index 11) must stand before it, as "しておいてください" does at the front.
TEST(Words, NoVerbEndingStandsAfterAShorterEndingThatBeginsIt) {
    for (std::size_t later = 0; later < VERB_ENDINGS.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            EXPECT_FALSE(VERB_ENDINGS[later].starts_with(VERB_ENDINGS[earlier]))
                << VERB_ENDINGS[later] << " after " << VERB_ENDINGS[earlier];
    EXPECT_EQ(VERB_ENDINGS.front(), "しておいてください");
    EXPECT_EQ(VERB_ENDINGS[11], "して");
    EXPECT_EQ(VERB_ENDINGS[21], "る");
    EXPECT_EQ(VERB_ENDINGS.back(), "た");
}

// word_in compares exactly: "Let" and "putstrln" miss. EN_FUNCTION_OPENERS holds "def " with its
// trailing space, so the bare "def" is not in it.
TEST(Words, SmallLists) {
    struct Row { std::span<const std::string_view> list; std::string_view word; bool in; };
    const Row rows[] = {
        {DECL_WORDS, "let", true},
        {DECL_WORDS, "dim", true},
        {DECL_WORDS, "Let", false},  // callers lower-case first
        {SYSTEM_OUT_WORDS, "printf", true},
        {FOREIGN_OUTPUT_WORDS, "putStrLn", true},
        {FOREIGN_OUTPUT_WORDS, "putstrln", false},
        {FOREIGN_OUTPUT_WORDS, "print_r", true},
        {FOREIGN_OUTPUT_WORDS, "print", false},
        {FOLDER_WORDS, "directory", true},
        {ITEM_WORDS, "number", true},
        {SURU_ENDINGS, "しなさい", true},
        {SURU_ENDINGS, "した", false},
        {JA_FUNCTION_OPENERS, "やる事", true},
        {EN_FUNCTION_OPENERS, "def ", true},
        {EN_FUNCTION_OPENERS, "def", false},
    };
    for (const Row& r : rows) EXPECT_EQ(word_in(r.list, r.word), r.in) << r.word;
}

TEST(Words, KeywordDebugNames) {
    EXPECT_EQ(keyword_debug_name(KwIf), "KwIf");
    EXPECT_EQ(keyword_debug_name(KwContains), "KwContains");
    EXPECT_EQ(keyword_debug_name(KwEqual), "KwEqual");
    // An id with no debug name gives the empty string.
    EXPECT_EQ(keyword_debug_name(static_cast<Keyword>(54)), "");
}

}  // namespace
}  // namespace vexlor
