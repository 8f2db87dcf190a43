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
            for (u64 i = 0, shown = 0; i < t->used; ++i) {
                if (!t->entries[i].key) continue; /* the gap of a removed key */
                if (!may_show_item(b, run, shown)) break;
                if (shown++) builder_cstr(b, ", ");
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

/* ---- where the characters of a text start
 *
 * A short text is walked from its start. A long one keeps, once it is asked for its length or a
 * position, what a first walk found: how many characters its bytes hold, whether they are all ASCII
 * (character n then starts at byte n), where every POSITION_STRIDE-th character starts, and the
 * position found last. A position is then found from the nearer of the last one and the mark below it:
 * a walk through the text by position takes a step per character, any other position fewer than
 * POSITION_STRIDE. A text only ever grows at its end (an append in place), so what was counted stays
 * true and only the bytes appended since are counted when asked.
 *
 * What a text keeps lies in a table by the text's address, beside the heap: the allocator marks the
 * text's block, and tells this table when such a text is freed or moves (text_positions_freed,
 * text_positions_moved). Constant texts, never freed, are kept without a mark. */
#define TEXT_POSITIONS_FROM 64
#define POSITION_STRIDE 32

typedef struct Positions {
    const Text* text; /* 0: a free place in the table */
    u64 counted_bytes;
    u64 counted_chars;
    u64 ascii;
    u64 cursor_char;
    u64 cursor_byte;
    u64* marks; /* not ASCII: marks[k] is where character k * POSITION_STRIDE starts */
    u64 mark_count;
    u64 mark_room;
} Positions;

static Positions* positions_table; /* open addressing by the text's address, linear probing */
static u64 positions_room;         /* a power of two, or 0 */
static u64 positions_used;

static u64 place_of(const Text* t) {
    u64 h = (u64)t * 0x9E3779B97F4A7C15ull;
    return (h >> 32) & (positions_room - 1);
}

static Positions* positions_find(const Text* t) {
    if (!positions_room) return 0;
    for (u64 at = place_of(t);; at = (at + 1) & (positions_room - 1)) {
        if (positions_table[at].text == t) return &positions_table[at];
        if (!positions_table[at].text) return 0;
    }
}

/* A free place for t in the table (which has room). */
static Positions* positions_slot(const Text* t) {
    u64 at = place_of(t);
    while (positions_table[at].text) at = (at + 1) & (positions_room - 1);
    return &positions_table[at];
}

static void positions_grow(void) {
    Positions* old = positions_table;
    u64 old_room = positions_room;
    positions_room = old_room ? 2 * old_room : 64;
    positions_table = heap_alloc(positions_room * sizeof(Positions));
    for (u64 i = 0; i < positions_room; ++i) positions_table[i].text = 0;
    for (u64 i = 0; i < old_room; ++i)
        if (old[i].text) *positions_slot(old[i].text) = old[i];
    heap_free(old);
}

/* Takes the entry out; the entries after it in its run move back to where a search finds them. */
static void positions_remove(Positions* p) {
    u64 hole = (u64)(p - positions_table);
    const u64 mask = positions_room - 1;
    positions_table[hole].text = 0;
    --positions_used;
    for (u64 at = (hole + 1) & mask; positions_table[at].text; at = (at + 1) & mask) {
        u64 home = place_of(positions_table[at].text);
        /* the entry stays unless the hole lies between its home and where it is */
        if (((at - home) & mask) >= ((at - hole) & mask)) {
            positions_table[hole] = positions_table[at];
            positions_table[at].text = 0;
            hole = at;
        }
    }
}

void text_positions_freed(const Text* t) {
    Positions* p = positions_find(t);
    if (!p) return;
    heap_free(p->marks);
    positions_remove(p);
}

void text_positions_moved(const Text* from, const Text* to) {
    Positions* p = positions_find(from);
    if (!p) return;
    Positions kept = *p;
    positions_remove(p);
    kept.text = to;
    *positions_slot(to) = kept;
    ++positions_used;
}

static void push_mark(Positions* p, u64 at) {
    if (p->mark_count == p->mark_room) {
        p->mark_room = p->mark_room ? 2 * p->mark_room : 16;
        p->marks = p->marks ? heap_realloc(p->marks, p->mark_room * 8) : heap_alloc(p->mark_room * 8);
    }
    p->marks[p->mark_count++] = at;
}

/* Counts the characters of the bytes not counted yet. */
static void count_new_bytes(Positions* p, const Text* t) {
    u64 i = p->counted_bytes, chars = p->counted_chars;
    const u64 n = t->length;
    if (i >= n) return;
    if (p->ascii) {
        u64 word;
        while (n - i >= 8 && (__builtin_memcpy(&word, t->bytes + i, 8), (word & 0x8080808080808080ull) == 0)) i += 8;
        while (i < n && t->bytes[i] < 0x80) ++i;
        chars += i - p->counted_bytes;
        if (i < n) {
            /* from here on characters and bytes part: the marks of the ASCII part are where they are */
            p->ascii = 0;
            for (u64 c = 0; c < chars; c += POSITION_STRIDE) push_mark(p, c);
        }
    }
    while (i < n) {
        if (chars % POSITION_STRIDE == 0) push_mark(p, i);
        utf8_next(t->bytes, n, &i);
        ++chars;
    }
    vx_cells[CELL_CHARS_STEPPED] += chars - p->counted_chars;
    p->counted_bytes = n;
    p->counted_chars = chars;
}

/* What a long text keeps of its positions, brought up to its bytes; 0 for a short text. */
static Positions* positions_of(const Text* t) {
    if (t->length < TEXT_POSITIONS_FROM) return 0;
    Positions* p = positions_find(t);
    if (!p) {
        if (2 * (positions_used + 1) > positions_room) positions_grow();
        p = positions_slot(t);
        p->text = t;
        p->counted_bytes = p->counted_chars = 0;
        p->ascii = 1;
        p->cursor_char = p->cursor_byte = 0;
        p->marks = 0;
        p->mark_count = p->mark_room = 0;
        ++positions_used;
        if (COUNT_OF(t) >= 0) heap_mark_positions((void*)t);
    }
    count_new_bytes(p, t);
    return p;
}

u64 text_length_chars(const Text* t) {
    const Positions* p = positions_of(t);
    if (p) return p->counted_chars;
    u64 n = utf8_count(t->bytes, t->length);
    vx_cells[CELL_CHARS_STEPPED] += n;
    return n;
}

u64 text_char_start(const Text* t, u64 n) {
    Positions* p = positions_of(t);
    u64 from = 0, at = 0;
    if (p) {
        if (p->ascii) return n;
        if (n >= p->counted_chars) return t->length;
        from = n / POSITION_STRIDE * POSITION_STRIDE;
        at = p->marks[n / POSITION_STRIDE];
        if (p->cursor_char <= n && p->cursor_char > from) {
            from = p->cursor_char;
            at = p->cursor_byte;
        }
    }
    for (u64 c = from; c < n && at < t->length; ++c) utf8_next(t->bytes, t->length, &at);
    vx_cells[CELL_CHARS_STEPPED] += n - from;
    if (p) {
        p->cursor_char = n;
        p->cursor_byte = at;
    }
    return at;
}

Text* text_char_at(const Text* t, u64 n) {
    u64 at = text_char_start(t, n);
    u8 bytes[4];
    u32 len = utf8_put(utf8_next(t->bytes, t->length, &at), bytes);
    return make_text(bytes, len);
}
