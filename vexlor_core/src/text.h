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
// at least 1), or none. Case, kana and full-width differences cost nothing; so does a hiragana word
// that is the reading of a candidate in kanji. The earlier candidate wins a tie.
std::optional<Candidate> closest_word(std::string_view word, const std::vector<Candidate>& candidates);

}  // namespace vexlor
