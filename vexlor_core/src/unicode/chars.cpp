/*
 * Folds single characters and sorts them into the lexer's classes. normalize_char maps width,
 * dash, tab and punctuation variants to ASCII. The is_* predicates decide which characters may
 * form a name: Japanese script ranges are checked directly, and other non-ASCII characters go to
 * the Unicode range tables. closing_quote pairs each opening quote with its closer, and
 * ascii_lower backs a comparison that folds only A to Z.
 */
#include "unicode/chars.h"

#include "unicode/tables.h"

namespace vexlor {

char32_t normalize_char(char32_t c) {
    switch (c) {
        case 0x0009: case 0x3000: return U' ';
        case 0x2010: case 0x2015: case 0x2212: return U'-';
        case 0x3001: case 0xFF64: return U',';
        case 0x3002: case 0xFF61: return U';';
        default: break;
    }
    // The full-width block U+FF01..U+FF5E lines up with ASCII 0x21..0x7E, so subtracting 0xFEE0
    // maps it across; for example U+FF21 becomes 0x41, 'A'.
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
    return c;
}

bool is_ascii_alnum(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

bool is_hiragana(char32_t c) { return c >= 0x3041 && c <= 0x309F; }

bool is_katakana(char32_t c) {
    return (c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
}

bool is_kanji(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           c == 0x3005 || c == 0x3006;
}

bool is_name_char(char32_t c) {
    // Below 0x80, only the underscore, ASCII letters and ASCII digits count, and no table is
    // searched.
    if (c < 0x80) return c == U'_' || is_ascii_alnum(c);
    return is_hiragana(c) || is_katakana(c) || is_kanji(c) || unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

bool is_name_word(std::u32string_view word) {
    for (char32_t c : word)
        if (!is_name_char(c)) return false;
    return true;
}

std::optional<char32_t> closing_quote(char32_t c) {
    switch (c) {
        case 0x0022: case 0xFF02: return char32_t{0x0022};
        case 0x0027: case 0xFF07: return char32_t{0x0027};
        case 0x2018: return char32_t{0x2019};
        case 0x201C: return char32_t{0x201D};
        case 0x300C: return char32_t{0x300D};
        case 0x300E: return char32_t{0x300F};
        default: return std::nullopt;
    }
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Folding never changes a byte count, so strings of different lengths can never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace vexlor
