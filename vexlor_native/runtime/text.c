/* Text objects, the text builder, and the display texts, descriptions and kind names of values. */
#include "numfmt.h"
#include "vx.h"

/* The first capacity of a builder; it doubles from there. */
#define BUILDER_FIRST_CAPACITY 64
/* Characters of a text shown inside a message before it is cut with "…". */
#define DESCRIBED_TEXT_CHARS 20
/* Lists and tables deeper than this show "…" in place of their contents, so a list that holds itself
 * shows in finite space and the display never recurses deeper. */
#define DISPLAY_MAX_DEPTH 50
/* A value that holds one list many times over would show a text that doubles with every level: past
 * this many bytes of one display, the remaining items of every open list and table become one "…". */
#define DISPLAY_MAX_BYTES (1ull << 24)

static const char ELLIPSIS[] = "…";

int english(void) { return vx_config.lang == 1; }

Text* make_text(const void* bytes, u64 n) {
    Text* t = heap_alloc(8 + n);
    t->length = n;
    if (n) memcpy(t->bytes, bytes, n);
    return t;
}

void set_text(Slot* dst, Text* text) {
    dst->tag = TAG_TEXT;
    dst->payload = (u64)text;
}

int texts_equal(const Text* a, const Text* b) {
    return a->length == b->length && (a->length == 0 || memcmp(a->bytes, b->bytes, a->length) == 0);
}

int texts_compare(const Text* a, const Text* b) {
    u64 n = a->length < b->length ? a->length : b->length;
    for (u64 i = 0; i < n; ++i)
        if (a->bytes[i] != b->bytes[i]) return a->bytes[i] < b->bytes[i] ? -1 : 1;
    return a->length < b->length ? -1 : a->length > b->length;
}

/* ---- builder */

void builder_init(Builder* b) {
    b->text = 0;
    b->length = 0;
    b->capacity = 0;
    b->spill = 0;
    b->spilling = 0;
}

/* Room for `need` more bytes; 0 when a spilling builder cannot have it. */
static int builder_grow(Builder* b, u64 need) {
    if (need <= b->capacity - b->length) return 1;
    if (need > (1ull << 55) - b->length) {
        if (b->spill) {
            b->spilling = 1;
            return 0;
        }
        raise_error(ERR_TOO_BIG, 0, 0);
    }
    u64 capacity = b->capacity ? b->capacity : BUILDER_FIRST_CAPACITY;
    while (capacity < b->length + need) capacity *= 2;
    Text* t;
    if (b->spill) {
        if (b->spilling) return 0;
        t = b->text ? heap_try_realloc(b->text, 8 + capacity) : heap_try_alloc(8 + capacity);
        if (!t) {
            b->spilling = 1;
            return 0;
        }
    } else {
        t = b->text ? heap_realloc(b->text, 8 + capacity) : heap_alloc(8 + capacity);
    }
    b->text = t;
    b->capacity = capacity;
    return 1;
}

void builder_bytes(Builder* b, const void* bytes, u64 count) {
    if (count == 0) return;
    if (!builder_grow(b, count)) {
        /* only a spilling builder comes here: out with what it holds, then the piece itself */
        if (b->text) write_bytes(b->spill, b->text->bytes, b->length);
        b->length = 0;
        write_bytes(b->spill, bytes, count);
        return;
    }
    memcpy(b->text->bytes + b->length, bytes, count);
    b->length += count;
}

void builder_cstr(Builder* b, const char* s) {
    u64 n = 0;
    while (s[n]) ++n;
    builder_bytes(b, s, n);
}

void builder_text(Builder* b, const Text* text) { builder_bytes(b, text->bytes, text->length); }

void builder_u64(Builder* b, u64 n) {
    char tmp[24];
    u32 len = 0;
    do {
        tmp[23 - len++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    builder_bytes(b, tmp + 24 - len, len);
}

void builder_i64(Builder* b, i64 n) {
    char buf[VX_NUMBER_TEXT_MAX];
    builder_bytes(b, buf, vx_format_integer(n, buf));
}

void builder_number(Builder* b, double x) {
    char buf[VX_NUMBER_TEXT_MAX];
    builder_bytes(b, buf, vx_format_number(x, buf));
}

u8* builder_data(Builder* b) { return b->text ? b->text->bytes : 0; }

Text* builder_finish(Builder* b) {
    if (!b->text) builder_grow(b, 1);
    Text* t = b->text;
    t->length = b->length;
    builder_init(b);
    return t;
}

void builder_free(Builder* b) {
    heap_free(b->text);
    builder_init(b);
}

/* ---- display */

typedef struct DisplayRun {
    u64 start;      /* where this display began in the builder */
    int truncated;  /* the byte budget ran out: every open list and table closes at once */
} DisplayRun;

/* Before each item of a list or table: 0 (and the cut marked) once the budget is spent. */
static int may_show_item(Builder* b, DisplayRun* run, u64 index) {
    if (run->truncated) return 0;
    if (b->length - run->start <= DISPLAY_MAX_BYTES) return 1;
    if (index > 0) builder_cstr(b, ", ");
    builder_cstr(b, ELLIPSIS);
    run->truncated = 1;
    return 0;
}

static void show(Builder* b, const Slot* v, DisplayRun* run, u64 depth) {
    if (depth > DISPLAY_MAX_DEPTH) {
        builder_cstr(b, ELLIPSIS);
        return;
    }
    switch (v->tag) {
        case TAG_BOOL:
            if (english()) builder_cstr(b, v->payload ? "yes" : "no");
            else builder_cstr(b, v->payload ? "はい" : "いいえ");
            return;
        case TAG_INT: builder_i64(b, (i64)v->payload); return;
        case TAG_NUMBER: builder_number(b, float_of_bits(v->payload)); return;
        case TAG_TEXT: builder_text(b, (const Text*)v->payload); return;
        case TAG_LIST: {
            const List* list = (const List*)v->payload;
            builder_cstr(b, "[");
            for (u64 i = 0; i < list->length; ++i) {
                if (!may_show_item(b, run, i)) break;
                if (i) builder_cstr(b, ", ");
                show(b, &list->items[i], run, depth + 1);
            }
            builder_cstr(b, "]");
            return;
        }
        case TAG_TABLE: {
            const Table* t = (const Table*)v->payload;
            builder_cstr(b, "{");
            for (u64 i = 0; i < t->count; ++i) {
                if (!may_show_item(b, run, i)) break;
                if (i) builder_cstr(b, ", ");
                builder_text(b, t->entries[i].key);
                builder_cstr(b, ": ");
                show(b, &t->entries[i].value, run, depth + 1);
            }
            builder_cstr(b, "}");
            return;
        }
        case TAG_LOOP: builder_cstr(b, ELLIPSIS); return;
        case TAG_DATE: date_display(b, (const Date*)v->payload); return;
        case TAG_PAGE: page_display(b, v); return;
        default: builder_cstr(b, english() ? "nothing" : "なし"); return;
    }
}

void append_display(Builder* b, const Slot* value) {
    DisplayRun run = {b->length, 0};
    show(b, value, &run, 0);
}

Text* text_of(const Slot* value) {
    if (value->tag == TAG_TEXT) return (Text*)value->payload;
    Builder b;
    builder_init(&b);
    append_display(&b, value);
    return builder_finish(&b);
}

void drop_text_of(const Slot* value, Text* text) {
    if (value->tag == TAG_TEXT && (Text*)value->payload == text) return;
    Slot s = {TAG_TEXT, (u64)text};
    free_if_unowned(&s);
}

void append_kind_name(Builder* b, const Slot* value) {
    static const char* const JA[] = {"なし", "なし", "はい／いいえ", "数", "数", "文字",
                                     "リスト", "くりかえしの途中", "表", "日時", "ページ"};
    static const char* const EN[] = {"nothing", "nothing", "yes/no", "a number", "a number", "text",
                                     "a list", "a loop", "a table", "a date", "a page"};
    u64 tag = value->tag <= TAG_PAGE ? value->tag : TAG_NOTHING;
    builder_cstr(b, english() ? EN[tag] : JA[tag]);
}

void append_description(Builder* b, const Slot* value) {
    switch (value->tag) {
        case TAG_BOOL:
        case TAG_INT:
        case TAG_NUMBER: append_display(b, value); return;
        case TAG_TEXT: {
            const Text* t = (const Text*)value->payload;
            u64 at = 0;
            for (u64 chars = 0; at < t->length && chars < DESCRIBED_TEXT_CHARS; ++chars) utf8_next(t->bytes, t->length, &at);
            builder_cstr(b, english() ? "\"" : "「");
            builder_bytes(b, t->bytes, at);
            if (at < t->length) builder_cstr(b, ELLIPSIS);
            builder_cstr(b, english() ? "\"" : "」");
            return;
        }
        default: append_kind_name(b, value); return;
    }
}

List* text_chars(const Text* text) {
    List* list = list_new(text->length);
    for (u64 i = 0; i < text->length;) {
        u8 bytes[4];
        u32 n = utf8_put(utf8_next(text->bytes, text->length, &i), bytes);
        Slot c;
        set_text(&c, make_text(bytes, n));
        list_push(list, &c);
    }
    return list;
}
