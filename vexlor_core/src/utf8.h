// UTF-8 text in and out. Invalid UTF-8 becomes U+FFFD where text enters the core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor {

constexpr char32_t kReplacementChar = 0xFFFD;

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

}  // namespace vexlor
