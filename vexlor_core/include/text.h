// The closest word: which of the words a program could have meant a mistyped word to be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor {

struct Candidate {
    std::string word;
    std::optional<uint64_t> made_on_line;  // absent for builtin names and keywords
};

struct KanjiReading {
    std::string_view kanji;
    std::string_view reading;  // hiragana
};

// Words that beginners often write in hiragana although the program made them in kanji.
extern const KanjiReading KANJI_READINGS[];
extern const size_t KANJI_READINGS_COUNT;

// The comparison form: characters folded as the lexer folds them, katakana to hiragana, ASCII capitals
// to small letters. As many characters as the word.
std::string fold_word(std::string_view word);

// The candidate nearest to the word within a limit that grows with its length (a third of its characters,
// at least 1; none for a word of one or two characters, which one edit makes another word), or none.
// Case, kana and full-width differences cost nothing; so does a word in kana (hiragana or katakana)
// that is the reading of a candidate in kanji. The earlier candidate wins a tie.
std::optional<Candidate> closest_word(std::string_view word, const std::vector<Candidate>& candidates);

// Whether the candidate is another form of the word (its stem, or a conjugation of it) in Japanese: the
// two differ only in the hiragana after the same stem (抜け and 抜ける, 待ち and 待つ, 表示し and 表示),
// or, written in hiragana alone, by one added at the end of a word of two characters or more (ぬけ and
// ぬける).
bool other_form_of(std::string_view word, std::string_view candidate);

// The same choice over candidates indexed once, for a list that many words are looked up in: the folded
// candidates share a tree of their prefixes, and a word walks only the branches within its limit, nearest
// distances first, instead of measuring its distance to every candidate.
// Cells of the distance tables that WordIndex::closest filled on this thread; tests read it to see that
// looking up a word costs in proportion to the word, however long.
uint64_t word_index_cells();

class WordIndex {
public:
    explicit WordIndex(std::vector<Candidate> candidates);

    struct Match {
        size_t position;  // in the list the index was made from
        size_t distance;
    };
    // What closest_word(word, candidates) chooses, with its distance; none when it chooses none.
    std::optional<Match> closest(std::string_view word) const;
    // Every candidate within the word's limit (or the limit given), nearest first, then in list order;
    // closest is the first.
    std::vector<Match> within(std::string_view word, std::optional<size_t> limit = std::nullopt) const;

    const Candidate& operator[](size_t position) const { return candidates_[position]; }
    size_t size() const { return candidates_.size(); }

private:
    struct Node {
        char32_t ch = 0;
        uint32_t first_child = 0;  // 0: none (the root is never a child)
        uint32_t next_sibling = 0;
        uint32_t ends_begin = 0;   // the candidates whose folded word ends here: ends_[begin, end), in list order
        uint32_t ends_end = 0;
    };
    // The earliest candidate within `limit` of the folded word f that qualifies (none nearer does).
    // With `every`, each candidate within it is added there too, with its distance.
    std::optional<size_t> earliest_within(const std::u32string& f, std::string_view word, size_t limit,
                                          std::vector<Match>* every = nullptr) const;

    static constexpr uint32_t kNone = UINT32_MAX;

    std::vector<Candidate> candidates_;
    std::vector<Node> nodes_;
    std::vector<uint32_t> ends_;
    std::vector<uint32_t> reading_first_;  // per row of KANJI_READINGS, the first candidate of its kanji
    size_t longest_ = 0;                   // the length of the longest folded word, in characters
};

}  // namespace vexlor
