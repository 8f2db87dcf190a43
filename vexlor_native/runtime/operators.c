/* The operators on values: arithmetic with exact 64-bit integers and a float fall-back, joining and
 * repeating texts, joining lists, negation, truth, equality, ordering, comparison and "contains". */
#include "vx.h"
/* Powers: correctly rounded, by the computation the language core uses too (vx_pow). */
#include "value/rounded_pow.h"

/* The longest text repeating a text may make (bytes): it bounds the memory one multiplication takes. */
#define MAX_REPEAT_BYTES 10000000.0

u64 truthy(const Slot* s) {
    switch (s->tag) {
        case TAG_BOOL:
        case TAG_INT: return s->payload != 0;
        case TAG_NUMBER: return float_of_bits(s->payload) != 0.0;
        case TAG_TEXT: return ((const Text*)s->payload)->length != 0;
        case TAG_LIST: return ((const List*)s->payload)->length != 0;
        case TAG_TABLE: return ((const Table*)s->payload)->count != 0;
        case TAG_EMPTY:
        case TAG_NOTHING: return 0;
        default: return 1;
    }
}

/* ---- arithmetic */

/* Exact integer rules; 0 sends the caller to the float rules. */
static int int_arith(Slot* dst, i64 l, i64 c, u64 op) {
    i64 r;
    switch (op) {
        case OP_ADD:
            if (__builtin_add_overflow(l, c, &r)) return 0;
            break;
        case OP_SUB:
            if (__builtin_sub_overflow(l, c, &r)) return 0;
            break;
        case OP_MUL:
            if (__builtin_mul_overflow(l, c, &r)) return 0;
            break;
        case OP_DIV:
            if (c == 0) raise_error(ERR_DIVIDE_BY_ZERO, 0, 0);
            if (c == -1) {
                if (__builtin_sub_overflow((i64)0, l, &r)) return 0; /* the smallest integer */
                break;
            }
            if (l % c != 0) return 0;
            r = l / c;
            break;
        case OP_MOD:
            if (c == 0) raise_error(ERR_DIVIDE_BY_ZERO, 0, 0);
            if (c == -1) {
                r = 0;
                break;
            }
            r = l % c;
            if (r < 0) r = (i64)((u64)r + (c < 0 ? 0 - (u64)c : (u64)c)); /* |c| may be 2^63: add unsigned */
            break;
        case OP_POW: {
            if (c < 0 || c > 0xFFFFFFFFll) return 0;
            /* by squaring; the base is squared only while bits remain, so (-2)^63 is not lost */
            u64 e = (u64)c;
            i64 base = l;
            r = 1;
            while (e) {
                if ((e & 1) && __builtin_mul_overflow(r, base, &r)) return 0;
                e >>= 1;
                if (e && __builtin_mul_overflow(base, base, &base)) return 0;
            }
            break;
        }
        default: internal_failure();
    }
    set_slot(dst, TAG_INT, (u64)r);
    return 1;
}

static void date_difference(Slot* dst, const Date* a, const Date* b) {
    i64 diff;
    double seconds;
    if (__builtin_sub_overflow(a->ms, b->ms, &diff)) seconds = ((double)a->ms - (double)b->ms) / 1000.0;
    else seconds = (double)diff / 1000.0;
    number_result(dst, seconds, 0);
}

void arith(Slot* dst, const Slot* a, const Slot* b, u64 op) {
    if (op == OP_SUB && a->tag == TAG_DATE && b->tag == TAG_DATE) {
        date_difference(dst, (const Date*)a->payload, (const Date*)b->payload);
        return;
    }
    Slot na, nb;
    if (!to_number(a, &na, 0)) raise_error(ERR_NOT_A_NUMBER, a, 0);
    if (!to_number(b, &nb, 0)) raise_error(ERR_NOT_A_NUMBER, b, 0);
    if (na.tag == TAG_INT && nb.tag == TAG_INT && int_arith(dst, (i64)na.payload, (i64)nb.payload, op)) return;
    double x = na.tag == TAG_INT ? (double)(i64)na.payload : float_of_bits(na.payload);
    double y = nb.tag == TAG_INT ? (double)(i64)nb.payload : float_of_bits(nb.payload);
    double r;
    switch (op) {
        case OP_ADD: r = x + y; break;
        case OP_SUB: r = x - y; break;
        case OP_MUL: r = x * y; break;
        case OP_DIV:
            if (y == 0.0) raise_error(ERR_DIVIDE_BY_ZERO, 0, 0);
            r = x / y;
            break;
        case OP_MOD:
            if (y == 0.0) raise_error(ERR_DIVIDE_BY_ZERO, 0, 0);
            r = x - floor_of(x / y) * y;
            break;
        case OP_POW: r = vx_pow(x, y); break;
        default: internal_failure();
    }
    if (op != OP_POW && is_finite(x) && is_finite(y) && !is_finite(r)) raise_error(ERR_TOO_BIG, 0, 0);
    number_result(dst, r, 1);
}

void add_values(Slot* dst, const Slot* a, const Slot* b) {
    if (a->tag == TAG_TEXT && b->tag == TAG_TEXT) {
        /* two texts: one block of the size of both, each copied once */
        const Text* x = (const Text*)a->payload;
        const Text* y = (const Text*)b->payload;
        Text* sum = heap_alloc(8 + x->length + y->length);
        sum->length = x->length + y->length;
        if (x->length) memcpy(sum->bytes, x->bytes, x->length);
        if (y->length) memcpy(sum->bytes + x->length, y->bytes, y->length);
        vx_cells[CELL_BYTES_COPIED] += sum->length;
        set_text(dst, sum);
        return;
    }
    if (a->tag == TAG_TEXT || b->tag == TAG_TEXT) {
        Builder bl;
        builder_init(&bl);
        append_display(&bl, a);
        append_display(&bl, b);
        vx_cells[CELL_BYTES_COPIED] += bl.length;
        set_text(dst, builder_finish(&bl));
        return;
    }
    if (a->tag == TAG_LIST && b->tag == TAG_LIST) {
        /* two lists: one block of the size of both, each item copied once (x and y may be one list) */
        const List* x = (const List*)a->payload;
        const List* y = (const List*)b->payload;
        List* joined = list_new(x->length + y->length);
        list_copy_items(joined, x->items, x->length);
        list_copy_items(joined, y->items, y->length);
        vx_cells[CELL_ITEMS_COPIED] += joined->length;
        set_list(dst, joined);
        return;
    }
    arith(dst, a, b, OP_ADD);
}

static void repeat_text(Slot* dst, const Text* text, const Slot* count) {
    double n;
    float_view(count, &n);
    /* a NaN count is no count at all, refused like a negative one */
    if (is_nan(n) || n < 0 || (double)text->length * n > MAX_REPEAT_BYTES) raise_error(ERR_TOO_BIG, 0, 0);
    u64 times = text->length ? (u64)n : 0; /* the empty text repeated any number of times is empty */
    Text* out = heap_alloc(8 + text->length * times);
    out->length = text->length * times;
    for (u64 i = 0; i < times; ++i) memcpy(out->bytes + i * text->length, text->bytes, text->length);
    set_text(dst, out);
}

static int reads_as_number(const Slot* s) {
    Slot n;
    return to_number(s, &n, 0);
}

static int is_number_tag(u64 tag) { return tag == TAG_INT || tag == TAG_NUMBER; }

void multiply_values(Slot* dst, const Slot* a, const Slot* b) {
    if (a->tag == TAG_TEXT && is_number_tag(b->tag) && !reads_as_number(a)) {
        repeat_text(dst, (const Text*)a->payload, b);
        return;
    }
    if (b->tag == TAG_TEXT && is_number_tag(a->tag) && !reads_as_number(b)) {
        repeat_text(dst, (const Text*)b->payload, a);
        return;
    }
    arith(dst, a, b, OP_MUL);
}

void negate(Slot* dst, const Slot* src) {
    if (src->tag == TAG_INT) {
        i64 n = (i64)src->payload;
        if (n == (i64)(1ull << 63)) set_number(dst, 9223372036854775808.0);
        else set_slot(dst, TAG_INT, (u64)-n);
        return;
    }
    double x;
    if (!float_view(src, &x)) raise_error(ERR_NOT_A_NUMBER, src, 0);
    number_result(dst, float_of_bits(float_bits(x) ^ (1ull << 63)), 0);
}

/* ---- equality */

static int numeric_equals(const Slot* a, const Slot* b) {
    double x, y;
    return float_view(a, &x) && float_view(b, &y) && x == y;
}

/* Equality of everything but two lists or two tables. */
static int scalar_equals(const Slot* a, const Slot* b) {
    u64 bt = b->tag;
    switch (a->tag) {
        case TAG_EMPTY:
        case TAG_NOTHING: return bt == TAG_NOTHING || bt == TAG_EMPTY;
        case TAG_BOOL: return bt == TAG_BOOL && a->payload == b->payload;
        case TAG_INT:
            if (bt == TAG_INT) return a->payload == b->payload;
            return (bt == TAG_NUMBER || bt == TAG_TEXT) && numeric_equals(a, b);
        case TAG_NUMBER: return (is_number_tag(bt) || bt == TAG_TEXT) && numeric_equals(a, b);
        case TAG_TEXT:
            if (is_number_tag(bt)) return numeric_equals(a, b);
            return bt == TAG_TEXT && texts_equal((const Text*)a->payload, (const Text*)b->payload);
        case TAG_DATE: return bt == TAG_DATE && ((const Date*)a->payload)->ms == ((const Date*)b->payload)->ms;
        default: return 0;
    }
}

/* Two lists or two tables being compared, and the next position to compare. */
typedef struct EqFrame {
    const void* a;
    const void* b;
    u64 tag;
    u64 next;
} EqFrame;

/* Pairs of lists or tables met so far (open addressing; both zero marks a free place). */
typedef struct PairSet {
    const void** pairs;
    u64 capacity;
    u64 used;
} PairSet;

static u64 pair_hash(const void* a, const void* b) {
    u64 h = ((u64)a >> 3) * 0x9E3779B97F4A7C15ull;
    return (h ^ ((u64)b >> 3)) * 0xC2B2AE3D27D4EB4Full;
}

/* Adds the pair; 0 when it was there already. */
static int pair_insert(PairSet* set, const void* a, const void* b) {
    if (2 * (set->used + 1) > set->capacity) {
        PairSet bigger = {0, set->capacity ? set->capacity * 2 : 64, 0};
        bigger.pairs = heap_alloc(16 * bigger.capacity);
        memset(bigger.pairs, 0, 16 * bigger.capacity);
        for (u64 i = 0; i < set->capacity; ++i)
            if (set->pairs[2 * i]) pair_insert(&bigger, set->pairs[2 * i], set->pairs[2 * i + 1]);
        heap_free(set->pairs);
        *set = bigger;
    }
    for (u64 i = pair_hash(a, b) & (set->capacity - 1);; i = (i + 1) & (set->capacity - 1)) {
        if (!set->pairs[2 * i]) {
            set->pairs[2 * i] = a;
            set->pairs[2 * i + 1] = b;
            ++set->used;
            return 1;
        }
        if (set->pairs[2 * i] == a && set->pairs[2 * i + 1] == b) return 0;
    }
}

typedef struct EqualityWalk {
    EqFrame* frames;
    u64 depth;
    u64 capacity;
    PairSet seen;
} EqualityWalk;

enum { PAIR_EQUAL, PAIR_UNEQUAL, PAIR_OPENED };

/* Equality as the greatest fixed point, walked with a stack on the heap instead of recursion: a pair of
 * lists or tables met again counts as equal, so values that hold themselves compare by their structure
 * and every walk ends; a mismatch anywhere makes the answer no. A pair can be met again only through an
 * object that more than one slot holds (or none: the operands themselves), so only such pairs are kept. */
static int open_pair(EqualityWalk* w, const Slot* a, const Slot* b) {
    u64 tag = a->tag;
    if (tag != TAG_LIST && tag != TAG_TABLE) return scalar_equals(a, b) ? PAIR_EQUAL : PAIR_UNEQUAL;
    if (b->tag != tag) return PAIR_UNEQUAL;
    const void* x = (const void*)a->payload;
    const void* y = (const void*)b->payload;
    if (x == y) return PAIR_EQUAL;
    if ((COUNT_OF(x) != 1 || COUNT_OF(y) != 1) && !pair_insert(&w->seen, x, y)) return PAIR_EQUAL;
    u64 nx = tag == TAG_LIST ? ((const List*)x)->length : ((const Table*)x)->count;
    u64 ny = tag == TAG_LIST ? ((const List*)y)->length : ((const Table*)y)->count;
    if (nx != ny) return PAIR_UNEQUAL;
    if (w->depth == w->capacity) {
        w->capacity = w->capacity ? w->capacity * 2 : 16;
        w->frames = w->frames ? heap_realloc(w->frames, w->capacity * sizeof(EqFrame))
                              : heap_alloc(w->capacity * sizeof(EqFrame));
    }
    EqFrame f = {x, y, tag, 0};
    w->frames[w->depth++] = f;
    return PAIR_OPENED;
}

static int walk_equal(EqualityWalk* w, const Slot* a, const Slot* b) {
    int r = open_pair(w, a, b);
    if (r != PAIR_OPENED) return r == PAIR_EQUAL;
    while (w->depth) {
        EqFrame* f = &w->frames[w->depth - 1];
        if (f->tag == TAG_LIST) {
            const List* xs = f->a;
            const List* ys = f->b;
            if (f->next == xs->length) {
                --w->depth;
                continue;
            }
            u64 i = f->next++;
            r = open_pair(w, &xs->items[i], &ys->items[i]);
        } else {
            const Table* ta = f->a;
            const Table* tb = f->b;
            if (f->next == ta->used) {
                --w->depth;
                continue;
            }
            const Entry* e = &ta->entries[f->next++];
            if (!e->key) continue; /* the gap of a removed key */
            const Entry* other = table_find(tb, e->key);
            if (!other) return 0;
            r = open_pair(w, &e->value, &other->value);
        }
        if (r == PAIR_UNEQUAL) return 0;
    }
    return 1;
}

u64 values_equal(const Slot* a, const Slot* b) {
    if (a->tag != TAG_LIST && a->tag != TAG_TABLE) return scalar_equals(a, b);
    EqualityWalk w;
    memset(&w, 0, sizeof w);
    int equal = walk_equal(&w, a, b);
    heap_free(w.frames);
    heap_free(w.seen.pairs);
    return equal;
}

/* ---- ordering */

static int compare_floats(double x, double y) {
    if (is_nan(x) || is_nan(y)) return ORDER_NONE;
    return x < y ? -1 : x > y;
}

static int compare_i64(i64 x, i64 y) { return x < y ? -1 : x > y; }

/* Two numbers (integer or number slots): integers exactly, anything else as floats. */
static int compare_numbers(const Slot* x, const Slot* y) {
    if (x->tag == TAG_INT && y->tag == TAG_INT) return compare_i64((i64)x->payload, (i64)y->payload);
    double a = x->tag == TAG_INT ? (double)(i64)x->payload : float_of_bits(x->payload);
    double b = y->tag == TAG_INT ? (double)(i64)y->payload : float_of_bits(y->payload);
    return compare_floats(a, b);
}

int order_values(const Slot* a, const Slot* b) {
    u64 at = a->tag, bt = b->tag;
    if (at == TAG_BOOL && bt == TAG_BOOL) return compare_i64((i64)a->payload, (i64)b->payload);
    if (at == TAG_INT && bt == TAG_INT) return compare_i64((i64)a->payload, (i64)b->payload);
    if (at == TAG_TEXT && bt == TAG_TEXT) {
        Slot x, y;
        if (to_number(a, &x, 0) && to_number(b, &y, 0)) return compare_numbers(&x, &y);
        return texts_compare((const Text*)a->payload, (const Text*)b->payload);
    }
    if (at == TAG_DATE && bt == TAG_DATE)
        return compare_i64(((const Date*)a->payload)->ms, ((const Date*)b->payload)->ms);
    double x, y;
    if (!float_view(a, &x) || !float_view(b, &y)) return ORDER_NONE;
    return compare_floats(x, y);
}

void compare_values(Slot* dst, const Slot* a, const Slot* b, u64 op) {
    int o = order_values(a, b);
    if (o == ORDER_NONE) raise_error(ERR_NOT_COMPARABLE, a, b);
    u64 r;
    switch (op) {
        case 0: r = o == -1; break;
        case 1: r = o == 1; break;
        case 2: r = o != 1; break;
        default: r = o != -1; break;
    }
    set_slot(dst, TAG_BOOL, r);
}

/* ---- contains */

static int text_contains(const Text* text, const Text* needle) {
    if (needle->length > text->length) return 0;
    for (u64 at = 0; at + needle->length <= text->length; ++at)
        if (memcmp(text->bytes + at, needle->bytes, needle->length) == 0) return 1;
    return 0;
}

/* Whether the display text of the item occurs in the text. */
static int contains_display(const Text* text, const Slot* item) {
    Text* needle = text_of(item);
    int found = text_contains(text, needle);
    drop_text_of(item, needle);
    return found;
}

void contains_op(Slot* dst, const Slot* container, const Slot* item) {
    u64 found = 0;
    switch (container->tag) {
        case TAG_TEXT: found = contains_display((const Text*)container->payload, item); break;
        case TAG_LIST: {
            const List* list = (const List*)container->payload;
            for (u64 i = 0; i < list->length && !found; ++i) found = values_equal(&list->items[i], item);
            break;
        }
        case TAG_TABLE: {
            Text* key = text_of(item);
            found = table_find((const Table*)container->payload, key) != 0;
            drop_text_of(item, key);
            break;
        }
        case TAG_PAGE: {
            Slot text;
            set_text(&text, page_text(container));
            found = contains_display((const Text*)text.payload, item);
            free_if_unowned(&text);
            break;
        }
        default: raise_error(ERR_CANNOT_CONTAIN, container, 0);
    }
    set_slot(dst, TAG_BOOL, found);
}
