/*
 * Decodes, encodes, repairs, counts and checks UTF-8. utf8_next is the one decoder the others rely
 * on: it reads one code point, or U+FFFD for a malformed sequence, and moves the index past the
 * bytes it used. utf8_append is the one encoder, and it turns values above U+10FFFF and surrogates
 * into U+FFFD. The length and validity scans step over runs of eight ASCII bytes at once and fall
 * back to utf8_next for everything else.
 */
#include "utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexlor {

// The caller must keep i below s.size(). Every return moves i forward by at least one byte, so a
// loop over utf8_next always ends.
char32_t utf8_next(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) { ++i; return b0; }
    size_t need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte (rules out overlong forms and surrogates)
    // Lead bytes C0 and C1 could only start overlong two-byte forms, so they go to the final else
    // along with stray continuation bytes and F5 to FF. E0 needs a second byte of at least A0 to
    // exclude overlong forms, ED allows at most 9F to exclude surrogates, F0 needs at least 90,
    // and F4 stops at 8F, which caps the result at U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) { need = 1; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2; cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3; cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else { ++i; return kReplacementChar; }
    size_t k = i + 1;
    for (size_t n = 0; n < need; ++n, ++k) {
        if (k >= s.size()) { i = k; return kReplacementChar; }
        unsigned char b = byte(k);
        unsigned char l = n == 0 ? lo : 0x80, h = n == 0 ? hi : 0xBF;
        // i stops at the bad byte rather than past it, so that byte is read again as the start of
        // the next character. For example, E2 28 gives U+FFFD and then '('.
        if (b < l || b > h) { i = k; return kReplacementChar; }
        // Six payload bits are added per continuation byte. For example, C3 A9 gives cp = 0x03 and
        // then (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    return cp;
}

std::u32string utf8_decode(std::string_view s) {
    // Never more characters than bytes: written into room made once, then cut to length.
    std::u32string out(s.size(), U'\0');
    size_t n = 0;
    // Each step writes one character and uses at least one byte, so n never exceeds s.size().
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out[n++] = b;
            ++i;
        } else {
            out[n++] = utf8_next(s, i);
        }
    }
    out.resize(n);
    return out;
}

void utf8_append(std::string& out, char32_t c) {
    // Out-of-range values and surrogates have no valid UTF-8 form, so they are encoded as U+FFFD
    // (EF BF BD).
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // For example, 0xE9 gives C3 A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            utf8_append(out, c);
        }
    }
    return out;
}

std::string utf8_encode(char32_t c) {
    std::string out;
    utf8_append(out, c);
    return out;
}

std::string utf8_sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Well-formed input comes out byte for byte the same, and each maximal ill-formed prefix
    // becomes the three bytes EF BF BD.
    for (size_t i = 0; i < s.size();) utf8_append(out, utf8_next(s, i));
    return out;
}

namespace {

// Eight ASCII bytes from i, each one character: stepped over at once. False where fewer than eight
// bytes are left or one of them is not ASCII.
bool skip_ascii_word(std::string_view s, size_t& i) {
    uint64_t word = 0;
    // i never exceeds s.size() here, so the subtraction cannot wrap.
    if (s.size() - i < sizeof word) return false;
    std::memcpy(&word, s.data() + i, sizeof word);
    // memcpy avoids an unaligned load. The test looks at the high bit of every byte, so it works
    // whatever the host byte order.
    if ((word & 0x8080808080808080u) != 0) return false;
    i += sizeof word;
    return true;
}

}  // namespace

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        if (skip_ascii_word(s, i)) {
            n += sizeof(uint64_t);
            continue;
        }
        // A malformed sequence counts as one character, matching the single U+FFFD that
        // utf8_decode would produce for it.
        utf8_next(s, i);
        ++n;
    }
    return n;
}

size_t utf8_invalid_at(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (skip_ascii_word(s, i)) continue;
        const size_t start = i;
        // A real U+FFFD in the input decodes to the same value as a malformed sequence, so the
        // bytes used are compared to tell the two apart. The result is the byte offset where the
        // bad sequence starts.
        if (utf8_next(s, i) == kReplacementChar && s.substr(start, i - start) != "\xEF\xBF\xBD") return start;
    }
    return std::string_view::npos;
}

size_t utf8_invalid_line(std::string_view s) {
    const size_t bad = utf8_invalid_at(s);
    if (bad == std::string_view::npos) return 0;
    // Lines are counted from 1. For example, in "ab\ncd\xFF" the bad byte is at offset 5, one
    // newline comes before it, and the result is 2.
    return 1 + static_cast<size_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(bad), '\n'));
}

}  // namespace vexlor
