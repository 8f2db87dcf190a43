/* The builtins on lists (and texts as lists of characters): First, Last, Sort, Reverse, Remove. */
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
        u64 n;
        u32* cps = code_points((const Text*)v->payload, &n);
        Text* out = n ? text_of_code_points(last ? &cps[n - 1] : &cps[0], 1) : make_text("", 0);
        heap_free(cps);
        set_text(dst, out);
        return;
    }
    if (v->tag != TAG_LIST) raise_wrong_kind(builtin, v);
    const List* list = (const List*)v->payload;
    if (list->length == 0) raise_needs_item(builtin);
    *dst = list->items[last ? list->length - 1 : 0];
}

void builtin_first(Slot* dst, const Slot* args, u64 count) { end_item(dst, args, count, VX_FIRST); }

void builtin_last(Slot* dst, const Slot* args, u64 count) { end_item(dst, args, count, VX_LAST); }

/* ---- sorting: a stable bottom-up merge sort of positions */

typedef struct SortRun {
    const Slot* items;
    Text** texts;  /* display texts, made when a pair first needs them */
} SortRun;

/* Whether item i comes before item j: by order_values where it answers, else by the display texts.
 * Not a consistent order across kinds, which the merge below does not need: any answers keep it in
 * bounds and let it finish. */
static int comes_before(SortRun* run, u64 i, u64 j) {
    int o = order_values(&run->items[i], &run->items[j]);
    if (o != ORDER_NONE) return o == -1;
    for (u64 k = 0; k < 2; ++k) {
        u64 at = k ? j : i;
        if (!run->texts[at]) {
            run->texts[at] = text_of(&run->items[at]);
            Slot held;
            set_text(&held, run->texts[at]);
            retain(&held);
        }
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
    if (n < 2) return;
    u64* blocks[2] = {heap_alloc(8 * n), heap_alloc(8 * n)};
    Text** texts = heap_alloc(8 * n);
    for (u64 i = 0; i < n; ++i) blocks[0][i] = i, texts[i] = 0;
    SortRun run = {list->items, texts};
    const u64* order = merge_sort(blocks[0], blocks[1], n, &run);
    Slot* sorted = heap_alloc(n * sizeof(Slot));
    for (u64 i = 0; i < n; ++i) sorted[i] = list->items[order[i]];
    memcpy(list->items, sorted, n * sizeof(Slot));
    heap_free(sorted);
    for (u64 i = 0; i < n; ++i)
        if (texts[i]) {
            Slot held;
            set_text(&held, texts[i]);
            release(&held);
        }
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

/* Remove: the item at a position of a list, or the entry of a key of a table (nothing when it has no
 * such key); the removed value is the result, which the container no longer holds. */
void builtin_remove(Slot* dst, const Slot* args, u64 count) {
    const Slot* item = arg_at(args, count, 0);
    const Slot* container = arg_at(args, count, 1);
    if (container->tag == TAG_LIST) {
        List* list = (List*)container->payload;
        u64 at = item_position(item, list->length);
        Slot removed = list->items[at];
        memmove(&list->items[at], &list->items[at + 1], (list->length - at - 1) * sizeof(Slot));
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
