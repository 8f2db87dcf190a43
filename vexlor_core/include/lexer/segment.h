// Cutting runs of Japanese word characters into words, the names a program defines, and the reading
// of English words. Japanese has no blanks between words, so a dictionary of the language's words and
// of the program's own names decides where one word ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lexer/token.h"

namespace vexlor {

// The value order is the order of the kinds; priority() decides which entry keeps a word.
enum class WordKind : uint8_t {
    DictKeyword = 0,
    DictParticle = 1,
    DictVerb = 2,
    DictNoun = 3,
    DictUserName = 4,
};

struct WordEntry {
    WordKind kind = WordKind::DictNoun;
    uint8_t id = 0;  // Keyword, Particle or Builtin id; 0 for nouns and user names
};

// Words are stored folded.
struct WordDict {
    std::unordered_map<std::u32string, WordEntry> words;
    size_t max_len = 1;
    // by_length[n]: some word has n characters. Matching tries only those lengths.
    std::vector<bool> by_length;
};

enum class SegmentKind : uint8_t {
    DictKeyword = 0,
    DictParticle = 1,
    DictVerb = 2,
    DictNoun = 3,
    DictUserName = 4,
    UnlistedWord = 5,
    NumberRun = 6,
    LongVowelRun = 7,
};

// One piece of a word run; start and end are character indices within the line (end exclusive).
struct Segment {
    size_t start = 0;
    size_t end = 0;
    SegmentKind kind = SegmentKind::UnlistedWord;
    uint8_t id = 0;
};

struct WordMatch {
    size_t len = 0;
    WordKind kind = WordKind::DictNoun;
    uint8_t id = 0;
};

WordDict build_word_dict(const std::set<std::string>& user_names);
void dict_insert(WordDict& dict, std::u32string_view word, WordKind kind, uint8_t id);
std::optional<WordEntry> dict_get(const WordDict& dict, std::u32string_view folded_word);

// Records one candidate name, trimmed; ignores it when it is empty, starts with a digit or holds a
// character that cannot be part of a name.
void collect_user_names(std::set<std::string>& names, std::u32string_view candidate);
// The names a program defines (assignments, command definitions, loop variables), found before any line
// is tokenized so that a name such as 点数 in 点数を表示 is cut as one word.
std::set<std::string> prescan_user_names(std::string_view source);

char32_t normalized_char_at(std::u32string_view chars, size_t i);
std::optional<WordMatch> longest_match(const WordDict& dict, std::u32string_view chars, size_t p, size_t e);
std::vector<Segment> segment_word(const WordDict& dict, std::u32string_view chars, size_t s, size_t e);

// An ASCII word as a Keyword, Builtin or Name kind. Keywords always win; a user name hides a builtin
// of the same English name; letter case matters only for user names.
TokenKind classify_en_word(const std::set<std::string>& user_names, std::string_view word);

// The line rule shared with the reports and the runtime: cut after each line feed, drop one carriage
// return before it, and an empty last piece is no line.
std::vector<std::u32string> split_source_lines(std::string_view source);

}  // namespace vexlor
