#include "value/text_positions.h"

#include <cstring>
#include <vector>

#include "utf8.h"
#include "value/value.h"

namespace vexlor {

namespace {

// Texts shorter than this are walked from their start: a few steps, and nothing kept.
constexpr size_t kKeepPositionsFrom = 64;
// One mark every this many characters: no position is more steps than this from a mark.
constexpr size_t kStride = 32;

thread_local uint64_t chars_stepped_ = 0;
thread_local uint64_t bytes_copied_ = 0;

}  // namespace

struct TextPositions {
    size_t counted_bytes = 0;  // the characters of the bytes before this are counted
    size_t counted_chars = 0;
    bool ascii = true;         // every counted byte is ASCII: character n starts at byte n
    // Not ASCII: marks[k] is where character k * kStride starts, for every such character counted.
    std::vector<size_t> marks;
    size_t cursor_char = 0;    // the position found last, and where it starts
    size_t cursor_byte = 0;
};

namespace {

// Counts the characters of the bytes not counted yet (all of them at first; those appended since).
void count_new_bytes(TextPositions& p, std::string_view bytes) {
    size_t i = p.counted_bytes;
    const size_t n = bytes.size();
    if (i >= n) return;
    size_t chars = p.counted_chars;
    if (p.ascii) {
        // Eight ASCII bytes at a time, then one at a time up to the first byte that is not ASCII.
        while (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080u) break;
            i += 8;
        }
        while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
        chars += i - p.counted_bytes;
        if (i < n) {
            // From here on characters and bytes part: the marks of the ASCII part are where their
            // characters are.
            p.ascii = false;
            p.marks.reserve((chars + (n - i)) / kStride + 1);
            for (size_t c = 0; c < chars; c += kStride) p.marks.push_back(c);
        }
    }
    while (i < n) {
        if (chars % kStride == 0) p.marks.push_back(i);
        utf8_next(bytes, i);
        ++chars;
    }
    chars_stepped_ += chars - p.counted_chars;
    p.counted_bytes = n;
    p.counted_chars = chars;
}

std::string_view bytes_of(const Value& text) { return text.text(); }

TextBlock& block_of(const Value& text) { return *static_cast<TextBlock*>(text.block()); }

// What the text keeps of its positions, brought up to its present bytes; null for a short text.
TextPositions* positions_of(const Value& text) {
    std::string_view bytes = bytes_of(text);
    if (bytes.size() < kKeepPositionsFrom) return nullptr;
    TextBlock& block = block_of(text);
    if (!block.positions) block.positions = new TextPositions;
    count_new_bytes(*block.positions, bytes);
    return block.positions;
}

// Where character n starts (n up to the length; the length gives the end).
size_t start_of(TextPositions& p, std::string_view bytes, size_t n) {
    if (p.ascii) return n;
    if (n >= p.counted_chars) return bytes.size();
    size_t from_char = n / kStride * kStride;
    size_t at = p.marks[n / kStride];
    if (p.cursor_char <= n && p.cursor_char > from_char) {
        from_char = p.cursor_char;
        at = p.cursor_byte;
    }
    for (size_t c = from_char; c < n; ++c) utf8_next(bytes, at);
    chars_stepped_ += n - from_char;
    p.cursor_char = n;
    p.cursor_byte = at;
    return at;
}

}  // namespace

size_t text_length(const Value& text) {
    if (TextPositions* p = positions_of(text)) return p->counted_chars;
    std::string_view bytes = bytes_of(text);
    size_t n = utf8_length(bytes);
    chars_stepped_ += n;
    return n;
}

std::string_view text_char(const Value& text, size_t n) {
    std::string_view bytes = bytes_of(text);
    size_t at = 0;
    if (TextPositions* p = positions_of(text)) {
        at = start_of(*p, bytes, n);
    } else {
        for (size_t c = 0; c < n; ++c) utf8_next(bytes, at);
        chars_stepped_ += n;
    }
    size_t end = at;
    utf8_next(bytes, end);
    return bytes.substr(at, end - at);
}

void free_text_positions(TextPositions* positions) noexcept { delete positions; }

uint64_t text_chars_stepped() { return chars_stepped_; }

uint64_t text_bytes_copied() { return bytes_copied_; }

void count_text_bytes_copied(size_t n) noexcept { bytes_copied_ += n; }

}  // namespace vexlor
