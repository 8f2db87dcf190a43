// UTF-8 text in and out. Invalid UTF-8 becomes U+FFFD where text enters the core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor {

constexpr char32_t kReplacementChar = 0xFFFD;
// The byte order mark as UTF-8, which a file or a page may start with.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Decodes one code point at s[i], advancing i; a malformed sequence gives U+FFFD and skips its maximal
// ill-formed prefix (at least one byte).
char32_t utf8_next(std::string_view s, size_t& i);
std::u32string utf8_decode(std::string_view s);
void utf8_append(std::string& out, char32_t c);
std::string utf8_encode(std::u32string_view s);
std::string utf8_encode(char32_t c);
// The text with every malformed sequence replaced by U+FFFD.
std::string utf8_sanitize(std::string_view s);
size_t utf8_length(std::string_view s);  // in code points

// Where `s` stops being UTF-8: the offset of the first byte of its first malformed sequence, or npos
// when it is UTF-8 throughout. A U+FFFD written as such is UTF-8 like any other character.
size_t utf8_invalid_at(std::string_view s);
// The line (from 1, lines ending at "\n") of that byte, or 0 when `s` is UTF-8 throughout.
size_t utf8_invalid_line(std::string_view s);

}  // namespace vexlor
