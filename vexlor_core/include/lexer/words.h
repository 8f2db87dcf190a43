// The vocabulary of the language: keywords of both languages with their shared ids, the Japanese
// particles, the names of page properties and date parts, the verb endings the segmenter strips, and
// the small word lists the parsers consult. The tables are constant data; their row order is the order
// in which the dictionary is filled and suggestions and keyword lists are walked, so it is behaviour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vexlor {

// Shared by both languages; a Keyword token carries this byte.
enum class Keyword : uint8_t {
    KwIf = 0,
    KwThen = 1,
    KwElif = 2,
    KwElse = 3,
    KwEnd = 4,
    KwRepeat = 5,
    KwTimes = 6,
    KwFor = 7,
    KwEach = 8,
    KwIn = 9,
    KwFrom = 10,
    KwTo = 11,
    KwWhile = 12,
    KwForever = 13,
    KwFunction = 14,
    KwReturn = 15,
    KwBreak = 16,
    KwContinue = 17,
    KwAnd = 18,
    KwOr = 19,
    KwNot = 20,
    KwIsNot = 21,
    KwIs = 22,
    KwContains = 23,
    KwYes = 24,
    KwNo = 25,
    KwNothing = 26,
    KwOneByOne = 27,
    KwNth = 28,
    KwSeconds = 29,
    KwAsNumber = 30,
    KwSameAs = 31,
    KwDiffers = 32,
    KwOrMore = 33,
    KwOrLess = 34,
    KwUnder = 35,
    KwBigger = 36,
    KwSmaller = 37,
    KwExists = 38,
    KwNotExists = 39,
    KwThan = 40,
    KwAt = 41,
    KwLeast = 42,
    KwMost = 43,
    KwMore = 44,
    KwLess = 45,
    KwGreater = 46,
    KwOf = 47,
    KwWith = 48,
    KwBy = 49,
    KwInto = 50,
    KwStep = 51,
    KwDo = 52,
    KwEqual = 53,
};
inline constexpr std::size_t kKeywordCount = 54;

// A Particle token carries this byte.
enum class Particle : uint8_t {
    Wo = 0,    // を
    Ni = 1,    // に
    To = 2,    // と
    De = 3,    // で
    Kara = 4,  // から
    Made = 5,  // まで
    No = 6,    // の
    Ga = 7,    // が
    Wa = 8,    // は
    He = 9,    // へ
    Yori = 10, // より
};
inline constexpr std::size_t kParticleCount = 11;

struct KeywordWord {
    std::string_view word;
    Keyword id;
};

struct ParticleWord {
    std::string_view word;
    Particle id;
};

// One name of a page property or a date part; the code is what the engine acts on.
struct PropName {
    std::string_view ja;
    std::string_view en;
    uint64_t code;
};

// Japanese spellings, matched exactly after character folding.
extern const std::array<KeywordWord, 124> JA_KEYWORDS;
// English spellings, all lower case, matched against the lower-cased word.
extern const std::array<KeywordWord, 56> EN_KEYWORDS;
extern const std::array<ParticleWord, 11> PARTICLES;
// Two rows share code 1 ("題名" and "タイトル", both "title").
extern const std::array<PropName, 9> PAGE_PROPS;
extern const std::array<PropName, 7> DATE_PARTS;
// Tried in order, the first acceptable one winning: no ending stands after a shorter one that begins it.
extern const std::array<std::string_view, 26> VERB_ENDINGS;
extern const std::array<std::string_view, 7> SURU_ENDINGS;
extern const std::array<std::string_view, 4> DECL_WORDS;
extern const std::array<std::string_view, 3> SYSTEM_OUT_WORDS;
extern const std::array<std::string_view, 9> FOREIGN_OUTPUT_WORDS;
extern const std::array<std::string_view, 3> FOLDER_WORDS;
extern const std::array<std::string_view, 3> ITEM_WORDS;
extern const std::array<std::string_view, 2> JA_FUNCTION_OPENERS;
// Each with its trailing blank; compared with the lower-cased line.
extern const std::array<std::string_view, 3> EN_FUNCTION_OPENERS;

// The id of the first JA_KEYWORDS row whose word equals the (already folded) word exactly.
std::optional<Keyword> ja_keyword(std::string_view folded_word);
// The id of the first EN_KEYWORDS row equal to the word with its ASCII letters lower-cased.
std::optional<Keyword> en_keyword(std::string_view word);
std::optional<Particle> particle_by_word(std::string_view word);
// The particle's spelling; the empty text for a byte that is no particle.
std::string_view particle_word(Particle p);
// The enumerator's name ("KwIf"), for debug output; the empty text for a byte that is no keyword.
std::string_view keyword_debug_name(Keyword k);

// The code of the first PAGE_PROPS row whose Japanese name equals the name exactly or whose English
// name equals it ignoring ASCII letter case; 255 when none matches.
uint8_t page_prop_by_name(std::string_view name);
// The code of the DATE_PARTS row whose Japanese or English name equals the name exactly (so "Year" is
// no date part); 255 when none matches.
uint8_t date_part_by_name(std::string_view name);
inline constexpr uint8_t kNoProp = 255;

// Whether the word is one of the list's words, compared exactly.
bool word_in(std::span<const std::string_view> list, std::string_view word);

}  // namespace vexlor
