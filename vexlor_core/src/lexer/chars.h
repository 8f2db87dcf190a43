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

// The quote that closes a text literal opened by c (tested on the raw character), if c opens one.
std::optional<char32_t> closing_quote(char32_t c);

}  // namespace vexlor
