/* Unicode white space and the case of letters, as the language core has them: the rows are the core's
 * own generated tables (unicode/shared/ under the core's sources), so both change together. Upper and
 * lower case are the default full case mapping: one character may become several (ß upper-cases to
 * SS), and a capital sigma that ends a word lowers to final sigma. */
#include "vx.h"

typedef struct {
    u32 first;
    u32 last;
} CodeRange;

/* One code point's mapping: one to three code points (unused places 0). */
typedef struct {
    u32 code;
    u32 to[3];
    u8 count;
} CaseMapping;

#define ROWS(table) (sizeof(table) / sizeof((table)[0]))

static const CodeRange white_space[] = {
#include "unicode/shared/white_space.inc"
};
static const CodeRange cased[] = {
#include "unicode/shared/cased.inc"
};
static const CodeRange case_ignorable[] = {
#include "unicode/shared/case_ignorable.inc"
};
static const CaseMapping upper_map[] = {
#include "unicode/shared/upper_map.inc"
};
static const CaseMapping lower_map[] = {
#include "unicode/shared/lower_map.inc"
};

static int in_ranges(const CodeRange* rows, u64 count, u32 c) {
    u64 lo = 0, hi = count;
    while (lo < hi) {
        u64 mid = lo + (hi - lo) / 2;
        if (c < rows[mid].first) hi = mid;
        else if (c > rows[mid].last) lo = mid + 1;
        else return 1;
    }
    return 0;
}

int is_white_space(u32 c) {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return in_ranges(white_space, ROWS(white_space), c);
}

static int is_cased(u32 c) { return in_ranges(cased, ROWS(cased), c); }
static int is_case_ignorable(u32 c) { return in_ranges(case_ignorable, ROWS(case_ignorable), c); }

/* Appends c mapped by the rows (itself when it has no row). */
static void append_mapped(Builder* b, const CaseMapping* rows, u64 count, u32 c) {
    u64 lo = 0, hi = count;
    while (lo < hi) {
        u64 mid = lo + (hi - lo) / 2;
        if (c < rows[mid].code) {
            hi = mid;
        } else if (c > rows[mid].code) {
            lo = mid + 1;
        } else {
            u8 bytes[4];
            for (u8 k = 0; k < rows[mid].count && k < 3; ++k) builder_bytes(b, bytes, utf8_put(rows[mid].to[k], bytes));
            return;
        }
    }
    u8 bytes[4];
    builder_bytes(b, bytes, utf8_put(c, bytes));
}

Text* text_upper(const u8* s, u64 n) {
    Builder b;
    builder_init(&b);
    for (u64 i = 0; i < n;) {
        if (s[i] < 0x80) {
            u8 c = s[i++];
            if (c >= 'a' && c <= 'z') c = (u8)(c - 32);
            builder_bytes(&b, &c, 1);
            continue;
        }
        append_mapped(&b, upper_map, ROWS(upper_map), utf8_next(s, n, &i));
    }
    return builder_finish(&b);
}

#define CAPITAL_SIGMA 0x03A3u
#define FINAL_SIGMA 0x03C2u

/* Whether no cased letter follows at byte i (case-ignorable characters may stand between). */
static int no_cased_after(const u8* s, u64 n, u64 i) {
    while (i < n) {
        u32 c = utf8_next(s, n, &i);
        if (!is_case_ignorable(c)) return !is_cased(c);
    }
    return 1;
}

Text* text_lower(const u8* s, u64 n) {
    Builder b;
    builder_init(&b);
    /* whether the last character that is not case-ignorable was a cased letter: the condition before a
     * final sigma */
    int cased_before = 0;
    for (u64 i = 0; i < n;) {
        u32 c = utf8_next(s, n, &i);
        if (c == CAPITAL_SIGMA && cased_before && no_cased_after(s, n, i)) {
            u8 bytes[4];
            builder_bytes(&b, bytes, utf8_put(FINAL_SIGMA, bytes));
        } else if (c < 0x80) {
            u8 a = (u8)(c >= 'A' && c <= 'Z' ? c + 32 : c);
            builder_bytes(&b, &a, 1);
        } else {
            append_mapped(&b, lower_map, ROWS(lower_map), c);
        }
        if (!is_case_ignorable(c)) cased_before = is_cased(c);
    }
    return builder_finish(&b);
}
