/* UTF-8 decoding and encoding, as the language core reads it. */
#include "vx.h"

#define REPLACEMENT 0xFFFDu

u32 utf8_next(const u8* s, u64 n, u64* i) {
    u8 b0 = s[*i];
    if (b0 < 0x80) {
        ++*i;
        return b0;
    }
    u32 need, cp;
    u8 lo = 0x80, hi = 0xBF; /* bounds of the second byte: no overlong forms, no surrogates */
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        /* The tightened second-byte bounds reject overlong and out-of-range forms: after E0 it
           must be A0..BF (below U+0800 is overlong), after ED 80..9F (keeps out surrogates
           D800..DFFF), after F0 90..BF, after F4 80..8F (stays at or below U+10FFFF). */
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        /* Bytes 80..C1 and F5..FF never start a sequence, so a single byte is replaced. */
        ++*i;
        return REPLACEMENT;
    }
    u64 k = *i + 1;
    for (u32 m = 0; m < need; ++m, ++k) {
        /* Stopping at k leaves the bad byte unconsumed, so it starts the next decode: E2 41 gives
           U+FFFD, then 'A'. */
        if (k >= n) {
            *i = k;
            return REPLACEMENT;
        }
        u8 b = s[k];
        u8 l = m == 0 ? lo : 0x80, h = m == 0 ? hi : 0xBF;
        if (b < l || b > h) {
            *i = k;
            return REPLACEMENT;
        }
        /* Example E2 82 AC: cp starts 0x2, becomes 0x82, then (0x82 << 6) | 0x2C = 0x20AC. */
        cp = (cp << 6) | (b & 0x3F);
    }
    *i = k;
    return cp;
}

u32 utf8_put(u32 c, u8* out) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
    if (c < 0x80) {
        out[0] = (u8)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (u8)(0xC0 | (c >> 6));
        out[1] = (u8)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (u8)(0xE0 | (c >> 12));
        out[1] = (u8)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (u8)(0x80 | (c & 0x3F));
        return 3;
    }
    /* Clamping above keeps c at most 0x10FFFF, so c >> 18 is at most 4 and the lead byte at most
       F4. */
    out[0] = (u8)(0xF0 | (c >> 18));
    out[1] = (u8)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (u8)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (u8)(0x80 | (c & 0x3F));
    return 4;
}

u64 utf8_count(const u8* s, u64 n) {
    u64 count = 0;
    /* Each malformed run counts as one character, matching the U+FFFD it decodes to. */
    for (u64 i = 0; i < n; ++count) utf8_next(s, n, &i);
    return count;
}

int utf8_valid(const u8* s, u64 n) {
    for (u64 i = 0; i < n;) {
        /* runs of ASCII eight bytes at a time: a whole file is checked as it is read */
        u64 word;
        while (n - i >= 8 && (__builtin_memcpy(&word, s + i, 8), (word & 0x8080808080808080ull) == 0)) i += 8;
        if (i >= n) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        /* The start is kept so a literal EF BF BD can be told apart from a replacement. */
        u64 at = i;
        u32 c = utf8_next(s, n, &i);
        /* U+FFFD written out is three bytes; a malformed sequence is anything else */
        if (c == REPLACEMENT && !(i - at == 3 && s[at] == 0xEF && s[at + 1] == 0xBF && s[at + 2] == 0xBD)) return 0;
    }
    return 1;
}

Text* utf8_sanitized(Text* t) {
    if (utf8_valid(t->bytes, t->length)) return t;
    Builder b;
    builder_init(&b);
    for (u64 i = 0; i < t->length;) {
        u8 bytes[4];
        builder_bytes(&b, bytes, utf8_put(utf8_next(t->bytes, t->length, &i), bytes));
    }
    /* The given text is freed only after every byte has been re-encoded from it. */
    heap_free(t);
    return builder_finish(&b);
}
