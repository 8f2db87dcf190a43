// Characters of a text by position, and how long a text is in characters, without walking the text
// from its start each time.
//
// A short text is simply walked. A long one keeps, beside its bytes, what a first walk found: how many
// characters its bytes hold, whether every byte is ASCII (character n then starts at byte n), where
// every kStride-th character starts, and the position found last. A position is then found from the
// nearer of the last one and the mark below it: a walk through the text by position takes one step
// per character, any other position fewer than kStride steps. A text only ever grows at its end (an
// append in place), so what was counted stays true, and only the new bytes are counted when asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexlor {

class Value;
struct TextPositions;

// The number of characters (code points, as utf8_next steps) of a text value.
size_t text_length(const Value& text);
// The bytes of character n (counted from 0) of a text value; n is below its length.
std::string_view text_char(const Value& text, size_t n);

// Releases what a text block keeps of its positions (null: nothing).
void free_text_positions(TextPositions* positions) noexcept;

// Characters stepped over on this thread to count texts and find positions in them; tests read it to
// see that a walk costs in proportion to its text.
uint64_t text_chars_stepped();
// Bytes of texts copied on this thread when a text grows (appends and sums of texts: what is copied
// from the old text and the piece added); tests read it to see that building a text costs in
// proportion to the text made.
uint64_t text_bytes_copied();
void count_text_bytes_copied(size_t n) noexcept;

}  // namespace vexlor
