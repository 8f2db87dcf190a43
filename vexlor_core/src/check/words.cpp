// Small word helpers of the name checks: suggestion texts, kanji numerals, indentation width.
#include <string>

#include "check/check.h"
#include "unicode/chars.h"
#include "utf8.h"

namespace vexlor {

namespace {

// Digits in the order of their values; 〇 is zero.
constexpr char32_t kKanjiDigits[] = {U'〇', U'一', U'二', U'三', U'四', U'五', U'六', U'七', U'八', U'九'};

// Computes a * m + add into out and fails if either the product or the sum overflows uint64; out
// is not meaningful after a failure.
bool checked_mul_add(uint64_t a, uint64_t m, uint64_t add, uint64_t& out) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, m, &product)) return false;
    return !__builtin_add_overflow(product, add, &out);
}

// Per-thread count of list entries compared by the lookups below; thread_local keeps checks
// running on different threads from mixing their counts.
thread_local uint64_t names_walked_ = 0;

}  // namespace

uint64_t program_names_walked() { return names_walked_; }
// Adds to the same per-thread counter that program_names_walked reads.
void count_program_names_walked(uint64_t names) { names_walked_ += names; }

// Only Lang::En picks the English text; every other language gets the Japanese one.
std::string lang_text(std::string_view ja, std::string_view en, Lang lang) {
    return std::string(lang == Lang::En ? en : ja);
}

// A linear scan, and every entry compared is counted, the matching one included.
bool string_slice_contains(const std::vector<std::string>& list, std::string_view name) {
    for (const std::string& s : list) {
        ++names_walked_;
        if (s == name) return true;
    }
    return false;
}

bool spanned_names_contain(const std::vector<SpannedName>& list, std::string_view name) {
    for (const SpannedName& s : list) {
        ++names_walked_;
        if (s.name == name) return true;
    }
    return false;
}

// The position in kKanjiDigits is the value, so 〇 gives 0 and 九 gives 9.
std::optional<uint8_t> kanji_digit(char32_t c) {
    for (uint8_t d = 0; d < 10; ++d)
        if (kKanjiDigits[d] == c) return d;
    return std::nullopt;
}

bool is_hiragana_word(std::string_view word) {
    size_t i = 0;
    // An empty word passes, because the loop never runs.
    while (i < word.size())
        if (!is_hiragana(utf8_next(word, i))) return false;
    return true;
}

bool is_kanji_numeral(std::string_view word) {
    // Unlike is_hiragana_word, an empty word is rejected. Only the characters are checked, so
    // their order is left to kanji_numeral_value.
    if (word.empty()) return false;
    size_t i = 0;
    while (i < word.size()) {
        char32_t c = utf8_next(word, i);
        if (kanji_digit(c) || c == U'十' || c == U'百' || c == U'千' || c == U'零') continue;
        return false;
    }
    return true;
}

// Digits build a place-value number and a unit multiplies the digits before it into the total. For
// 二百五: 二 makes pending 2, 百 adds 2 × 100 to the total, and 五 leaves pending 5, giving 205. 百 alone
// gives 100, and 二〇二 reads positionally as 202. An empty word gives 0.
std::optional<uint64_t> kanji_numeral_value(std::string_view word) {
    uint64_t total = 0;
    // The digits read since the last unit (十, 百, 千); none read yet counts as 1 before a unit.
    uint64_t pending = 0;
    bool has_pending = false;
    size_t i = 0;
    while (i < word.size()) {
        char32_t c = utf8_next(word, i);
        uint64_t next = 0;
        if (auto d = kanji_digit(c)) {
            if (!checked_mul_add(has_pending ? pending : 0, 10, *d, next)) return std::nullopt;
            pending = next;
            has_pending = true;
        } else if (c == U'零') {
            if (!checked_mul_add(has_pending ? pending : 0, 10, 0, next)) return std::nullopt;
            pending = next;
            has_pending = true;
        } else {
            // Any other character ends the parse with no value.
            uint64_t unit = c == U'十' ? 10 : c == U'百' ? 100 : c == U'千' ? 1000 : 0;
            if (unit == 0) return std::nullopt;
            if (!checked_mul_add(has_pending ? pending : 1, unit, total, next)) return std::nullopt;
            total = next;
            pending = 0;
            has_pending = false;
        }
    }
    if (has_pending && __builtin_add_overflow(total, pending, &total)) return std::nullopt;
    return total;
}

// A tab counts 4, a space 1 and an ideographic space (U+3000) 2. Counting stops at the first other
// character, so a line of blanks only gives its full width.
uint64_t indent_width(std::string_view line) {
    uint64_t width = 0;
    size_t i = 0;
    while (i < line.size()) {
        char32_t c = utf8_next(line, i);
        if (c == U'\t') width += 4;
        else if (c == U' ') width += 1;
        else if (c == 0x3000) width += 2;
        else break;
    }
    return width;
}

// The line number is added only when given; English wraps the word in double quotes and Japanese
// in corner brackets.
std::string format_suggestion(std::string_view word, std::optional<uint64_t> line, Lang lang) {
    std::string out;
    if (lang == Lang::En) {
        out.append("\"").append(word).append("\"");
        if (line) out.append(" (made on line ").append(std::to_string(*line)).append(")");
    } else {
        out.append("「").append(word).append("」");
        if (line) out.append("（").append(std::to_string(*line)).append(" 行目で作ったもの）");
    }
    return out;
}

// Replaces any earlier suggestion; passing nullopt clears it.
CheckDiagnostic attach_suggestion(CheckDiagnostic diag, std::optional<std::string> suggestion) {
    diag.suggestion = std::move(suggestion);
    return diag;
}

}  // namespace vexlor
