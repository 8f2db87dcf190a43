// Character folding and the character classes of the lexer; number reading at run time folds the same way.
#pragma once

#include <optional>
#include <string_view>

namespace vexlor {

// Full-width ASCII to ASCII, Japanese punctuation to ASCII punctuation, tab and U+3000 to a space,
// dash-like characters to "-". One character in, one character out.
char32_t normalize_char(char32_t c);

bool is_ascii_alnum(char32_t c);
bool is_hiragana(char32_t c);
bool is_katakana(char32_t c);
bool is_kanji(char32_t c);
bool is_name_char(char32_t c);
bool is_name_word(std::u32string_view word);

// English words of the language match whatever their ASCII letter case; nothing else is folded.
char ascii_lower(char c);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The quote that closes a text literal opened by c (tested on the raw character), if c opens one.
std::optional<char32_t> closing_quote(char32_t c);

}  // namespace vexlor
