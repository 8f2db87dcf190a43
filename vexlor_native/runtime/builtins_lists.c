/* The builtins on lists (and texts as lists of characters): First, Last, Sort, Reverse, Remove. */
#include "io.h"
#include "vx.h"

/* The code points of a text (a new block) and their number. */
static u32* code_points(const Text* t, u64* n) {
    u32* cps = heap_alloc(4 * (t->length ? t->length : 1));
    u64 k = 0;
    for (u64 i = 0; i < t->length;) cps[k++] = utf8_next(t->bytes, t->length, &i);
    *n = k;
    return cps;
}

static Text* text_of_code_points(const u32* cps, u64 n) {
    Builder b;
    builder_init(&b);
    for (u64 i = 0; i < n; ++i) {
        u8 bytes[4];
        builder_bytes(&b, bytes, utf8_put(cps[i], bytes));
    }
    return builder_finish(&b);
}

static void end_item(Slot* dst, const Slot* args, u64 count, u32 builtin) {
    const Slot* v = arg_at(args, count, 0);
    int last = builtin == VX_LAST;
    if (v->tag == TAG_TEXT) {
        const Text* t = (const Text*)v->payload;
        u64 n = text_length_chars(t);
        set_text(dst, n ? text_char_at(t, last ? n - 1 : 0) : make_text("", 0));
        return;
    }
    if (v->tag != TAG_LIST) raise_wrong_kind(builtin, v);
    const List* list = (const List*)v->payload;
    if (list->length == 0) raise_needs_item(builtin);
    *dst = list->items[last ? list->length - 1 : 0];
}

void builtin_first(Slot* dst, const Slot* args, u64 count) { end_item(dst, args, count, VX_FIRST); }

void builtin_last(Slot* dst, const Slot* args, u64 count) { end_item(dst, args, count, VX_LAST); }

/* ---- sorting */

/* Lists of integers alone, or of texts alone that read as no number, are ordered totally by value or by
 * bytes, and items the order finds equal are equal values: they are sorted where they stand, by
 * quicksort (the median of three, insertion sort for short runs, heapsort where partitions keep going
 * badly). Any other list by the merge below. */
#define INSERTION_RUN 16

#define DEFINE_SORT(name, LESS)                                                                         \
    static void name##_sift(Slot* items, u64 at, u64 n) {                                               \
        Slot moving = items[at];                                                                        \
        for (u64 child; (child = 2 * at + 1) < n; at = child) {                                         \
            if (child + 1 < n && LESS(&items[child], &items[child + 1])) ++child;                       \
            if (!LESS(&moving, &items[child])) break;                                                   \
            items[at] = items[child];                                                                   \
        }                                                                                               \
        items[at] = moving;                                                                             \
    }                                                                                                   \
    void name(Slot* items, u64 n, u32 depth) {                                                          \
        while (n > INSERTION_RUN) {                                                                     \
            if (depth-- == 0) {                                                                         \
                for (u64 i = n / 2; i-- > 0;) name##_sift(items, i, n);                                 \
                for (u64 end = n - 1; end > 0; --end) {                                                 \
                    Slot top = items[0];                                                                \
                    items[0] = items[end];                                                              \
                    items[end] = top;                                                                   \
                    name##_sift(items, 0, end);                                                         \
                }                                                                                       \
                return;                                                                                 \
            }                                                                                           \
            /* the median of the first, middle and last item goes first, as the pivot */               \
            Slot* a = &items[1];                                                                        \
            Slot* b = &items[n / 2];                                                                    \
            Slot* c = &items[n - 1];                                                                    \
            Slot* m = LESS(a, b) ? (LESS(b, c) ? b : LESS(a, c) ? c : a) : (LESS(a, c) ? a : LESS(b, c) ? c : b); \
            Slot t = items[0];                                                                          \
            items[0] = *m;                                                                              \
            *m = t;                                                                                     \
            u64 i = 0, j = n;                                                                           \
            for (;;) {                                                                                  \
                while (LESS(&items[++i], &items[0]))                                                    \
                    if (i == n - 1) break;                                                              \
                while (LESS(&items[0], &items[--j])) {}                                                 \
                if (i >= j) break;                                                                      \
                t = items[i];                                                                           \
                items[i] = items[j];                                                                    \
                items[j] = t;                                                                           \
            }                                                                                           \
            t = items[0];                                                                               \
            items[0] = items[j];                                                                        \
            items[j] = t;                                                                               \
            /* the smaller side first by recursion, the larger one by the loop: the stack stays short */ \
            if (j < n - j - 1) {                                                                        \
                name(items, j, depth);                                                                  \
                items += j + 1;                                                                         \
                n -= j + 1;                                                                             \
            } else {                                                                                    \
                name(items + j + 1, n - j - 1, depth);                                                  \
                n = j;                                                                                  \
            }                                                                                           \
        }                                                                                               \
        for (u64 i = 1; i < n; ++i) {                                                                   \
            Slot moving = items[i];                                                                     \
            u64 k = i;                                                                                  \
            for (; k > 0 && LESS(&moving, &items[k - 1]); --k) items[k] = items[k - 1];                \
            items[k] = moving;                                                                          \
        }                                                                                               \
    }

#define INT_LESS(a, b) ((i64)(a)->payload < (i64)(b)->payload)
#define TEXT_LESS(a, b) (texts_compare((const Text*)(a)->payload, (const Text*)(b)->payload) < 0)
/* The depth is how many more partitions may go badly before heapsort takes over (0: heapsort alone). */
DEFINE_SORT(sort_integer_items, INT_LESS)
DEFINE_SORT(sort_plain_text_items, TEXT_LESS)

/* Partitions may go badly this many times over the bits of the length before heapsort takes over. */
static u32 depth_limit(u64 n) {
    u32 bits = 0;
    while (n) ++bits, n >>= 1;
    return 2 * bits;
}

/* Sorts a list of integers alone or of plain texts alone where it stands: 1; 0 for any other list. */
static int sort_in_place(List* list) {
    int integers = 1, texts = 1;
    for (u64 i = 0; i < list->length && (integers || texts); ++i) {
        const Slot* v = &list->items[i];
        integers = integers && v->tag == TAG_INT;
        if (texts) {
            Slot number;
            texts = v->tag == TAG_TEXT && !to_number(v, &number, 0);
        }
    }
    if (integers) sort_integer_items(list->items, list->length, depth_limit(list->length));
    else if (texts) sort_plain_text_items(list->items, list->length, depth_limit(list->length));
    return integers || texts;
}

/* What order_values reads of an item, read once: the number it reads as (a text's own number, any
 * other item's float view), tag 0 when none. */
typedef struct SortRun {
    const Slot* items;
    Slot* numbers;
    Text** texts;  /* display texts, made when a pair first needs them */
} SortRun;

static double number_as_float(const Slot* n) {
    return n->tag == TAG_INT ? (double)(i64)n->payload : float_of_bits(n->payload);
}

static int order_floats(double x, double y) {
    if (is_nan(x) || is_nan(y)) return ORDER_NONE;
    return x < y ? -1 : x > y;
}

static int order_i64(i64 x, i64 y) { return x < y ? -1 : x > y; }

/* order_values of items i and j from what was read of them. */
static int key_order(const SortRun* run, u64 i, u64 j) {
    const Slot* a = &run->items[i];
    const Slot* b = &run->items[j];
    const Slot* na = &run->numbers[i];
    const Slot* nb = &run->numbers[j];
    if (a->tag == b->tag) {
        switch (a->tag) {
            case TAG_BOOL:
            case TAG_INT: return order_i64((i64)a->payload, (i64)b->payload);
            case TAG_TEXT:
                if (na->tag && nb->tag) {
                    if (na->tag == TAG_INT && nb->tag == TAG_INT) return order_i64((i64)na->payload, (i64)nb->payload);
                    return order_floats(number_as_float(na), number_as_float(nb));
                }
                return texts_compare((const Text*)a->payload, (const Text*)b->payload);
            case TAG_DATE: return order_i64(((const Date*)a->payload)->ms, ((const Date*)b->payload)->ms);
            default: break;
        }
    }
    if (!na->tag || !nb->tag) return ORDER_NONE;
    return order_floats(number_as_float(na), number_as_float(nb));
}

/* Whether item i comes before item j: by order_values where it answers, else by the display texts.
 * Not a consistent order across kinds, which the merge below does not need: any answers keep it in
 * bounds and let it finish. */
static int comes_before(SortRun* run, u64 i, u64 j) {
    int o = key_order(run, i, j);
    if (o != ORDER_NONE) return o == -1;
    for (u64 k = 0; k < 2; ++k) {
        u64 at = k ? j : i;
        if (!run->texts[at]) run->texts[at] = text_of(&run->items[at]);
    }
    return texts_compare(run->texts[i], run->texts[j]) < 0;
}

/* Each merge takes from the right run only when its head comes strictly before the left head, so equal
 * items keep their order. Gives the block that holds the sorted positions (one of the two). */
static const u64* merge_sort(u64* order, u64* buffer, u64 n, SortRun* run) {
    for (u64 width = 1; width < n; width *= 2) {
        for (u64 lo = 0; lo < n; lo += 2 * width) {
            u64 mid = lo + width < n ? lo + width : n;
            u64 hi = lo + 2 * width < n ? lo + 2 * width : n;
            u64 i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = comes_before(run, order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid) buffer[k++] = order[i++];
            while (j < hi) buffer[k++] = order[j++];
        }
        u64* t = order;
        order = buffer;
        buffer = t;
    }
    return order;
}

static void sort_list(List* list) {
    u64 n = list->length;
    if (n < 2 || sort_in_place(list)) return;
    u64* blocks[2] = {heap_alloc(8 * n), heap_alloc(8 * n)};
    Text** texts = heap_alloc(8 * n);
    Slot* numbers = heap_alloc(sizeof(Slot) * n);
    for (u64 i = 0; i < n; ++i) {
        blocks[0][i] = i;
        texts[i] = 0;
        if (!to_number(&list->items[i], &numbers[i], 0)) numbers[i].tag = 0;
    }
    SortRun run = {list->items, numbers, texts};
    const u64* order = merge_sort(blocks[0], blocks[1], n, &run);
    for (u64 i = 0; i < n; ++i)
        if (texts[i]) drop_text_of(&list->items[i], texts[i]);
    /* the items in their new order, through the numbers' block, no longer needed */
    Slot* sorted = numbers;
    for (u64 i = 0; i < n; ++i) sorted[i] = list->items[order[i]];
    memcpy(list->items, sorted, n * sizeof(Slot));
    heap_free(numbers);
    heap_free(texts);
    heap_free(blocks[0]);
    heap_free(blocks[1]);
}

/* Code points in ascending order (equal ones are the same, so stability does not matter). */
static void sort_code_points(u32* cps, u64 n) {
    u32* buffer = heap_alloc(4 * (n ? n : 1));
    u32* from = cps;
    u32* to = buffer;
    for (u64 width = 1; width < n; width *= 2) {
        for (u64 lo = 0; lo < n; lo += 2 * width) {
            u64 mid = lo + width < n ? lo + width : n;
            u64 hi = lo + 2 * width < n ? lo + 2 * width : n;
            u64 i = lo, j = mid, k = lo;
            while (i < mid && j < hi) to[k++] = from[j] < from[i] ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        u32* t = from;
        from = to;
        to = t;
    }
    if (from != cps) memcpy(cps, from, 4 * n);
    heap_free(buffer);
}

void builtin_sort(Slot* dst, const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    if (v->tag == TAG_TEXT) {
        u64 n;
        u32* cps = code_points((const Text*)v->payload, &n);
        sort_code_points(cps, n);
        Text* out = text_of_code_points(cps, n);
        heap_free(cps);
        set_text(dst, out);
        return;
    }
    if (v->tag != TAG_LIST) raise_wrong_kind(VX_SORT, v);
    sort_list((List*)v->payload);
    *dst = *v;
}

void builtin_reverse(Slot* dst, const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    if (v->tag == TAG_TEXT) {
        u64 n;
        u32* cps = code_points((const Text*)v->payload, &n);
        for (u64 i = 0; i < n / 2; ++i) {
            u32 t = cps[i];
            cps[i] = cps[n - 1 - i];
            cps[n - 1 - i] = t;
        }
        Text* out = text_of_code_points(cps, n);
        heap_free(cps);
        set_text(dst, out);
        return;
    }
    if (v->tag != TAG_LIST) raise_wrong_kind(VX_REVERSE, v);
    List* list = (List*)v->payload;
    for (u64 i = 0; i < list->length / 2; ++i) {
        Slot t = list->items[i];
        list->items[i] = list->items[list->length - 1 - i];
        list->items[list->length - 1 - i] = t;
    }
    *dst = *v;
}

/* Whether a value reads as a whole position (what item_position takes without an E0303). */
static int is_whole_position(const Slot* position) {
    Slot n;
    if (!to_number(position, &n, 1)) return 0;
    if (n.tag == TAG_INT) return 1;
    double x = float_of_bits(n.payload);
    return is_finite(x) && trunc_of(x) == x;
}

/* Remove: the item at a position of a list, or the entry of a key of a table (nothing when it has no
 * such key); the removed value is the result, which the container no longer holds. */
void builtin_remove(Slot* dst, const Slot* args, u64 count) {
    const Slot* item = arg_at(args, count, 0);
    const Slot* container = arg_at(args, count, 1);
    if (container->tag == TAG_LIST) {
        List* list = (List*)container->payload;
        /* Not a position at all: the item itself was most likely meant, so the hint is this
         * builtin's own form. */
        if (!is_whole_position(item))
            stop_with_error((const Text*)vx_config.errors[ERR_NOT_AN_INDEX].message,
                            vx_io_texts[IO_REMOVE_POSITION_HINT], item, 0);
        u64 at = item_position(item, list->length);
        Slot removed = list->items[at];
        if (at <= list->length - at - 1) {
            /* the items before it move up a place, and the list starts a place further on: when they
             * are no more than those after it (on a tie too, so that taking the middle item again and
             * again moves the same half every time, in half the memory of both halves in turn) */
            memmove(&list->items[1], &list->items[0], at * sizeof(Slot));
            vx_cells[CELL_ENTRIES_MOVED] += at;
            ++list->items;
            ++list->front;
            --list->capacity;
        } else {
            memmove(&list->items[at], &list->items[at + 1], (list->length - at - 1) * sizeof(Slot));
            vx_cells[CELL_ENTRIES_MOVED] += list->length - at - 1;
        }
        --list->length;
        unref(&removed); /* handed to the destination, which the caller keeps */
        *dst = removed;
        return;
    }
    if (container->tag == TAG_TABLE) {
        Text* key = text_of(item);
        Slot removed;
        table_remove((Table*)container->payload, key, &removed);
        drop_text_of(item, key);
        *dst = removed;
        return;
    }
    raise_wrong_kind(VX_REMOVE, container);
}
