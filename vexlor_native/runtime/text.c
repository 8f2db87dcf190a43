/* The text builder, the display texts and descriptions of values, message expansion and the run-time
 * error report. */
#include "numfmt.h"
#include "vx.h"

/* The first capacity of a builder; it doubles from there. */
#define BUILDER_FIRST_CAPACITY 256
/* Characters of a text shown inside a message before it is cut with "…". */
#define DESCRIBED_TEXT_CHARS 20

void builder_init(Builder* b) {
    b->bytes = 0;
    b->length = 0;
    b->capacity = 0;
    b->failed = 0;
    b->spill = 0;
}

static int builder_grow(Builder* b, u64 need) {
    if (b->length + need <= b->capacity) return 1;
    if (b->failed) return 0;
    u64 capacity = b->capacity ? b->capacity : BUILDER_FIRST_CAPACITY;
    while (capacity < b->length + need) {
        if (capacity > (1ull << 55)) {
            b->failed = 1;
            return 0;
        }
        capacity *= 2;
    }
    u8* bytes = b->bytes ? heap_try_realloc(b->bytes, capacity) : heap_try_alloc(capacity);
    if (!bytes) {
        b->failed = 1;
        return 0;
    }
    b->bytes = bytes;
    b->capacity = capacity;
    return 1;
}

void builder_bytes(Builder* b, const void* bytes, u64 count) {
    if (count == 0) return;
    if (!builder_grow(b, count)) {
        if (b->spill) {
            write_bytes(b->spill, b->bytes, b->length);
            b->length = 0;
            write_bytes(b->spill, bytes, count);
        }
        return;
    }
    memcpy(b->bytes + b->length, bytes, count);
    b->length += count;
}

void builder_cstr(Builder* b, const char* s) {
    u64 n = 0;
    while (s[n]) ++n;
    builder_bytes(b, s, n);
}

void builder_text(Builder* b, const Text* text) { builder_bytes(b, text->bytes, text->length); }

void builder_u64(Builder* b, u64 n) {
    char buf[VX_NUMBER_TEXT_MAX];
    u32 len = 0;
    char tmp[24];
    do {
        tmp[len++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    for (u32 i = 0; i < len; ++i) buf[i] = tmp[len - 1 - i];
    builder_bytes(b, buf, len);
}

void builder_i64(Builder* b, i64 n) {
    char buf[VX_NUMBER_TEXT_MAX];
    builder_bytes(b, buf, vx_format_integer(n, buf));
}

void builder_free(Builder* b) {
    heap_free(b->bytes);
    builder_init(b);
}

static int english(void) { return vx_config.lang == 1; }

void append_display(Builder* b, const Slot* value) {
    char buf[VX_NUMBER_TEXT_MAX];
    switch (value->tag) {
        case TAG_EMPTY:
        case TAG_NOTHING: builder_cstr(b, english() ? "nothing" : "なし"); return;
        case TAG_BOOL:
            if (english()) builder_cstr(b, value->payload ? "yes" : "no");
            else builder_cstr(b, value->payload ? "はい" : "いいえ");
            return;
        case TAG_INT: builder_bytes(b, buf, vx_format_integer((i64)value->payload, buf)); return;
        case TAG_NUMBER: builder_bytes(b, buf, vx_format_number(float_of_bits(value->payload), buf)); return;
        case TAG_TEXT: builder_text(b, (const Text*)value->payload); return;
        default: internal_failure(); /* the display of lists, tables, dates and pages is not built yet */
    }
}

void append_kind_name(Builder* b, const Slot* value) {
    static const char* const JA[] = {"なし", "なし", "はい／いいえ", "数", "数", "文字",
                                     "リスト", "くりかえしの途中", "表", "日時", "ページ"};
    static const char* const EN[] = {"nothing", "nothing", "yes/no", "a number", "a number", "text",
                                     "a list", "a loop", "a table", "a date", "a page"};
    u64 tag = value->tag <= TAG_PAGE ? value->tag : TAG_NOTHING;
    builder_cstr(b, english() ? EN[tag] : JA[tag]);
}

/* The byte length of the first `chars` characters of UTF-8 bytes, and whether there are more. */
static u64 prefix_of_chars(const u8* bytes, u64 length, u64 chars, int* more) {
    u64 at = 0, seen = 0;
    while (at < length && seen < chars) {
        ++at;
        while (at < length && (bytes[at] & 0xC0) == 0x80) ++at;
        ++seen;
    }
    *more = at < length;
    return at;
}

void append_description(Builder* b, const Slot* value) {
    switch (value->tag) {
        case TAG_BOOL:
        case TAG_INT:
        case TAG_NUMBER: append_display(b, value); return;
        case TAG_TEXT: {
            const Text* t = (const Text*)value->payload;
            int more = 0;
            u64 cut = prefix_of_chars(t->bytes, t->length, DESCRIBED_TEXT_CHARS, &more);
            builder_cstr(b, english() ? "\"" : "「");
            builder_bytes(b, t->bytes, cut);
            if (more) builder_cstr(b, "…");
            builder_cstr(b, english() ? "\"" : "」");
            return;
        }
        default: append_kind_name(b, value); return;
    }
}

void expand_message(Builder* b, const Text* tmpl, const Slot* first, const Slot* second) {
    const u8* s = tmpl->bytes;
    u64 n = tmpl->length;
    u64 i = 0;
    while (i < n) {
        if (s[i] == '{' && i + 2 < n && s[i + 2] == '}') {
            u8 what = s[i + 1];
            int known = 1;
            switch (what) {
                case '0': if (first) append_description(b, first); break;
                case '1': if (second) append_description(b, second); break;
                case 'K': if (first) append_kind_name(b, first); break;
                case '2': if (second) append_display(b, second); break;
                case '3': if (first) append_display(b, first); break;
                default: known = 0; break;
            }
            if (known) {
                i += 3;
                continue;
            }
        }
        builder_bytes(b, &s[i], 1);
        ++i;
    }
}

void stop_with_error(const Text* message, const Text* hint, const Slot* first, const Slot* second) {
    Builder b;
    builder_init(&b);
    b.spill = (HANDLE)vx_cells[CELL_STDERR]; /* out of memory: written in pieces instead of failing again */
    if (vx_cells[CELL_LOCATION]) {
        builder_text(&b, (const Text*)vx_cells[CELL_LOCATION]);
    } else if (vx_cells[CELL_LINE]) {
        if (english()) {
            builder_cstr(&b, "I got stuck on line ");
            builder_u64(&b, vx_cells[CELL_LINE]);
            builder_cstr(&b, "\n");
        } else {
            builder_u64(&b, vx_cells[CELL_LINE]);
            builder_cstr(&b, " 行目でつまずきました\n");
        }
    }
    expand_message(&b, message, first, second);
    builder_cstr(&b, "\n");
    if (hint) {
        builder_cstr(&b, english() ? "Hint: " : "ヒント：");
        expand_message(&b, hint, first, second);
        builder_cstr(&b, "\n");
    }
    write_bytes(b.spill, b.bytes, b.length);
    exit_program(1);
}

void raise_error(u32 kind, const Slot* first, const Slot* second) {
    if (kind >= ERR_KIND_COUNT || !vx_config.errors[kind].message) internal_failure();
    stop_with_error(vx_config.errors[kind].message, vx_config.errors[kind].hint, first, second);
}
