// The builtin commands and functions of the language: one constant row per builtin with its words in
// both languages, its parameters and the texts that messages and the studio show. The row's position
// is its id, and compiled code calls a builtin by that id.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string_view>

namespace vexlor {

enum class Builtin : uint8_t {
    Say = 0,
    Ask = 1,
    AskNumber = 2,
    Wait = 3,
    Clear = 4,
    Save = 5,
    Append = 6,
    Read = 7,
    Exists = 8,
    ListFiles = 9,
    Delete = 10,
    MakeFolder = 11,
    Move = 12,
    Copy = 13,
    Fetch = 14,
    Open = 15,
    Length = 16,
    Replace = 17,
    Split = 18,
    Join = 19,
    Contains = 20,
    Upper = 21,
    Lower = 22,
    ToNumber = 23,
    ToText = 24,
    Random = 25,
    Round = 26,
    Floor = 27,
    Ceil = 28,
    Abs = 29,
    Sqrt = 30,
    Sum = 31,
    Average = 32,
    Max = 33,
    Min = 34,
    Add = 35,
    Increase = 36,
    Decrease = 37,
    Subtract = 38,
    Last = 39,
    First = 40,
    Remove = 41,
    Sort = 42,
    Reverse = 43,
    Keys = 44,
    Values = 45,
    Today = 46,
    Now = 47,
};
inline constexpr std::size_t kBuiltinCount = 48;
// The byte that stands for "no builtin" wherever a builtin id is expected.
inline constexpr Builtin kNoBuiltin = static_cast<Builtin>(255);

// A short list held inline, so that a table row is one constant record with no storage elsewhere.
template <typename T, std::size_t Capacity>
class FixedList {
public:
    constexpr FixedList() = default;
    constexpr FixedList(std::initializer_list<T> init) {
        // Too many entries fail to compile where the list is a constant; elsewhere they throw.
        if (init.size() > Capacity) throw std::length_error("FixedList: too many entries");
        for (const T& item : init) items_[count_++] = item;
    }

    constexpr const T* begin() const { return items_.data(); }
    constexpr const T* end() const { return items_.data() + count_; }
    constexpr std::size_t size() const { return count_; }
    constexpr bool empty() const { return count_ == 0; }
    constexpr const T& operator[](std::size_t i) const {
        if (i >= count_) throw std::out_of_range("FixedList: index out of range");
        return items_[i];
    }
    constexpr std::span<const T> span() const { return {items_.data(), count_}; }

private:
    std::array<T, Capacity> items_{};
    std::size_t count_ = 0;
};

using WordList = FixedList<std::string_view, 12>;

struct ParamDef {
    // How messages name the argument.
    std::string_view desc_ja;
    std::string_view desc_en;
    // Words that may follow the argument in a Japanese phrase; "" lets it stand bare. Besides
    // particles the list may hold marker words ("秒", "だけ").
    FixedList<std::string_view, 4> particles;
    // Words that introduce the argument in an English command; empty: it comes first, unmarked.
    FixedList<std::string_view, 4> preps;
    bool required = false;
    // Takes all remaining values.
    bool rest = false;
};

// What a call does besides giving its value, for the check's notes on a call whose value nobody keeps
// or that gives none.
enum class BuiltinEffect : uint8_t {
    Gives,    // nothing: alone on a line, what it gives is lost ("sum xs", "exists f")
    Remakes,  // nothing, and what it gives is its first value made anew ("upper name", "round x"), which a
              // line of it alone most likely meant to keep where that value came from
    Changes,  // changes the list or the name it is given ("add", "sort", "remove") and gives that
    Acts,     // shows, asks, waits, or reaches files or the web; without a value, it gives nothing
};

struct BuiltinDef {
    Builtin id;
    // Stand last in a Japanese phrase ("{0} を表示").
    WordList ja_verbs;
    // Follow a value and の ("{0} の 長さ").
    WordList ja_nouns;
    // Stand before the arguments ("say ...").
    WordList en_names;
    // Stand before "of" or "in" and a value ("length of {0}").
    WordList en_of_names;
    // A function of one value; the English command parser reads its argument at a tighter binding.
    bool function_form;
    bool gives_value;
    BuiltinEffect effect;
    FixedList<ParamDef, 3> params;
    // "{0}", "{1}" stand for arguments by parameter index; "[...]" holds an optional argument's part.
    std::string_view usage_ja;
    std::string_view usage_en;
    std::string_view example_ja;
    std::string_view example_en;
    std::string_view doc_ja;
    std::string_view doc_en;
};

// Row i has id i.
extern const std::array<BuiltinDef, kBuiltinCount> BUILTINS;

// The row of the builtin. An id without a row is a fault of the implementation, not of the program:
// it throws std::logic_error with the text "組み込み命令の表にない".
const BuiltinDef& builtin_info(Builtin id);

// Resolves property-like names (a noun after の, a name before "of", a name applied to a value at run
// time): the first row, in table order, that lists the text exactly (letter case matters) among its
// ja_nouns or en_of_names and has at most one parameter; kNoBuiltin when there is none.
Builtin builtin_by_name(std::string_view name);

// The first row, in table order, whose ja_verbs hold the (already folded) word exactly; kNoBuiltin
// when none does. Verb endings are the segmenter's business, not this lookup's.
Builtin builtin_by_ja_verb(std::string_view folded_word);
// The first row, in table order, whose en_names hold the word with its ASCII letters lower-cased
// (so "PRINT" is Say); kNoBuiltin when none does. "of" names are not looked at.
Builtin builtin_by_en_name(std::string_view word);

// The word that names the builtin in Japanese: its first verb, else its first noun, else a fixed
// phrase for the rows recognised through keywords; the empty text when there is none.
std::string_view builtin_phrase_ja(Builtin id);
// The same in English: its first name, else its first "of" name, else a fixed phrase.
std::string_view builtin_phrase_en(Builtin id);

// The enumerator's name ("Say"), the debug text of an id; the empty text for an id without a row.
std::string_view builtin_debug_name(Builtin id);

}  // namespace vexlor
