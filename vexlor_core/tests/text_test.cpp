#include "text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vexlor {
namespace {

TEST(FoldWord, CaseKanaAndFullWidth) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"Score", "score"},
        {"\uFF33\uFF43\uFF4F", "sco"},                       // full-width letters
        {"\u30AB\u30BF\u30AB\u30CA", "\u304B\u305F\u304B\u306A"},  // katakana to hiragana
        {"\u30A1\u30F6", "\u3041\u3096"},                     // the ends of the folded range
        {"\u30FC\u30F7\uFF76", "\u30FC\u30F7\uFF76"},         // long mark, ヷ and half-width kana stay
        {"\u540D\u524D", "\u540D\u524D"},
        {"\u00C9", "\u00C9"},                                 // only ASCII letters change case
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(fold_word(r.in), r.out) << r.in;
}

TEST(KanjiReadings, SixtyFiveRowsInOrder) {
    ASSERT_EQ(KANJI_READINGS_COUNT, 65u);
    EXPECT_EQ(KANJI_READINGS[0].kanji, "\u540D\u524D");
    EXPECT_EQ(KANJI_READINGS[0].reading, "\u306A\u307E\u3048");
    EXPECT_EQ(KANJI_READINGS[27].kanji, "\u8CB7\u3044\u7269");
    EXPECT_EQ(KANJI_READINGS[64].kanji, "\u8272");
    EXPECT_EQ(KANJI_READINGS[64].reading, "\u3044\u308D");
}

std::vector<Candidate> words(std::initializer_list<const char*> list) {
    std::vector<Candidate> out;
    uint64_t line = 1;
    for (const char* w : list) out.push_back(Candidate{w, line++});
    return out;
}

TEST(ClosestWord, Cases) {
    struct Row {
        const char* word;
        std::vector<Candidate> candidates;
        std::optional<std::string> found;
    };
    const Row rows[] = {
        {"score", {}, std::nullopt},
        {"score", words({"score"}), std::nullopt},                        // the word itself is passed over
        {"score", words({"scor", "SCORE"}), "SCORE"},                     // distance 0 beats an earlier 1
        {"score", words({"Score", "SCORE"}), "Score"},                    // the earlier of two at 0
        {"\uFF53\uFF43\uFF4F\uFF52\uFF45", words({"score"}), "score"},   // full-width letters
        {"\u30CA\u30DE\u30A8", words({"\u306A\u307E\u3048"}), "\u306A\u307E\u3048"},  // katakana word, hiragana name
        {"\u306A\u307E\u3048", words({"\u540D\u524D"}), "\u540D\u524D"},  // a reading of the kanji
        {"\u30CA\u30DE\u30A8", words({"\u540D\u524D"}), "\u540D\u524D"},  // and in katakana, the same sounds
        {"\u304B\u305A", words({"\u540D\u524D", "\u6570"}), "\u6570"},
        {"\u3053\u305F\u3048", words({"\u7B54\u3048"}), "\u7B54\u3048"},
        {"a", words({"b"}), std::nullopt},                                // distance 1 is not below 1
        {"a", words({"ab"}), std::nullopt},                               // one edit is another word of one
        {"A", words({"a"}), "a"},
        {"\u5076\u6570", words({"\u6570"}), std::nullopt},                 // or of two characters: 偶数, 数
        {"\u629C\u3051", words({"\u805E\u3051"}), std::nullopt},          // 抜け, 聞け
        {"\u30AB\u30BA", words({"\u304B\u305A"}), "\u304B\u305A"},      // but the other kana script is no edit
        {"abc", words({"abd"}), "abd"},                                   // three letters allow 1
        {"socre", words({"score"}), "score"},                             // a swap is one edit
        {"sxorx", words({"score"}), std::nullopt},                        // five letters allow only 1
        {"abcdef", words({"abXdeY"}), "abXdeY"},                          // six letters allow 2
        {"abcdef", words({"aXcYeZ"}), std::nullopt},
        {"abcdefghi", words({"abcXYZghi"}), "abcXYZghi"},                 // nine allow 3
        {"abc", words({"bac"}), "bac"},                                   // a swap is one edit
        {"ab", words({"ba"}), std::nullopt},
        {"total", words({"totals", "totl"}), "totals"},                   // tie: the earlier
        {"", words({"a"}), std::nullopt},
    };
    for (const Row& r : rows) {
        auto got = closest_word(r.word, r.candidates);
        const WordIndex index(r.candidates);
        const std::optional<WordIndex::Match> indexed = index.closest(r.word);
        if (r.found) {
            ASSERT_TRUE(got.has_value()) << r.word;
            EXPECT_EQ(got->word, *r.found) << r.word;
            ASSERT_TRUE(indexed.has_value()) << r.word;
            EXPECT_EQ(index[indexed->position].word, *r.found) << r.word;
        } else {
            EXPECT_FALSE(got.has_value()) << r.word << " found " << (got ? got->word : "");
            EXPECT_FALSE(indexed.has_value()) << r.word << " found " << (indexed ? index[indexed->position].word : "");
        }
    }
}

// The index chooses what the scan chooses, candidate for candidate, over words made from a few letters
// in both cases, kana in both scripts and kanji with their readings, in lists with repeats, prefixes of
// one another and the word itself.
TEST(WordIndex, ChoosesAsClosestWordDoes) {
    const std::vector<std::string> pieces = {"a", "b", "c", "A", "B", "\u304B", "\u30AB", "\u305A", "\u306A",
                                             "\u307E", "\u3048", "\u540D\u524D", "\u6570", "\uFF41"};
    std::mt19937 random(7);
    auto make_word = [&](size_t most) {
        std::string w;
        const size_t length = random() % (most + 1);
        for (size_t i = 0; i < length; ++i) w += pieces[random() % pieces.size()];
        return w;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<Candidate> candidates;
        const size_t count = random() % 60;
        for (size_t i = 0; i < count; ++i) {
            std::string w = i > 0 && random() % 4 == 0 ? candidates[random() % i].word : make_word(7);
            if (i > 0 && random() % 6 == 0) w = candidates[random() % i].word + make_word(2);
            if (random() % 20 == 0) w = random() % 2 ? "\u306A\u307E\u3048" : "\u30CA\u30DE\u30A8";  // the reading of 名前
            candidates.push_back(Candidate{w, i});
        }
        const WordIndex index(candidates);
        for (int q = 0; q < 40; ++q) {
            const std::string word = !candidates.empty() && q % 3 == 0
                                         ? candidates[random() % candidates.size()].word + make_word(1)
                                         : make_word(9);
            const std::optional<Candidate> scanned = closest_word(word, candidates);
            const std::optional<WordIndex::Match> indexed = index.closest(word);
            ASSERT_EQ(scanned.has_value(), indexed.has_value()) << round << " " << word;
            if (scanned) {
                ASSERT_EQ(*scanned->made_on_line, indexed->position) << round << " " << word;
            }
        }
    }
}

// No candidate is nearer than the difference of the lengths, so the index starts its search there: a
// word far longer than every candidate is near none, and one just within its limit still finds the
// candidate at that distance.
TEST(WordIndex, TheDifferenceOfTheLengthsIsWhereTheSearchStarts) {
    const WordIndex index(words({"\u304A\u308F\u308A", "\u3042\u3042\u3042\u3042"}));
    std::string word;
    for (int i = 0; i < 3000; ++i) word += "\u3042";
    EXPECT_FALSE(index.closest(word).has_value());
    // Six characters allow two edits, and two is what the longest candidate leaves.
    const std::optional<WordIndex::Match> near = index.closest("\u3042\u3042\u3042\u3042\u3042\u3042");
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(index[near->position].word, "\u3042\u3042\u3042\u3042");
    EXPECT_EQ(near->distance, 2u);
}

// Every candidate within the limit, nearest first and in list order among equals; the first is the
// closest.
TEST(WordIndex, WithinListsEveryCandidateNearestFirst) {
    const WordIndex index(words({"sax", "save", "say", "sav", "Sav", "\u3055\u3073"}));
    std::vector<std::string> found;
    for (const WordIndex::Match& m : index.within("sav")) found.push_back(index[m.position].word + ":" + std::to_string(m.distance));
    EXPECT_EQ(found, (std::vector<std::string>{"Sav:0", "sax:1", "save:1", "say:1"}));
    EXPECT_EQ(index[index.closest("sav")->position].word, "Sav");
    EXPECT_TRUE(index.within("sa").empty());
}

TEST(OtherForm, TheHiraganaAfterOneStem) {
    struct Row {
        const char* word;
        const char* candidate;
        bool other;
    };
    const Row rows[] = {
        {"\u629C\u3051", "\u629C\u3051\u308B", true},         // 抜け, 抜ける
        {"\u5F85\u3061", "\u5F85\u3064", true},                // 待ち, 待つ
        {"\u8868\u793A\u3057", "\u8868\u793A", true},          // 表示し, 表示
        {"\u306C\u3051", "\u306C\u3051\u308B", true},         // ぬけ, ぬける
        {"\u30CC\u30B1", "\u306C\u3051\u308B", true},         // ヌケ, ぬける
        {"\u629C\u3051", "\u805E\u3051", false},               // 抜け, 聞け
        {"\u8868\u4E8B", "\u8868\u793A", false},               // 表事, 表示
        {"\u307E\u3066", "\u307E\u3064", false},               // まて, まつ: hiragana alone only adds
        {"\u306C", "\u306C\u3051\u308B", false},               // one character is no stem
        {"\u306C\u3051", "\u306C\u3051\u308B\u3088", false},   // ぬけ, ぬけるよ
        {"\u304F\u308A\u304B", "\u304F\u308A\u304B\u3048\u3059", false},  // くりか is no form of くりかえす
        {"\u629C\u3051", "\u629C\u3051", false},               // the word itself
        {"del", "def", false},
    };
    for (const Row& r : rows) EXPECT_EQ(other_form_of(r.word, r.candidate), r.other) << r.word << " " << r.candidate;
}

TEST(ClosestWord, WinnerKeepsItsLine) {
    std::vector<Candidate> c = {{"print", std::nullopt}, {"count", 7}, {"cound", 9}};
    auto got = closest_word("coun", c);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->word, "count");
    EXPECT_EQ(got->made_on_line, std::optional<uint64_t>(7));
    got = closest_word("prnt", c);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->made_on_line, std::nullopt);
}

}  // namespace
}  // namespace vexlor
