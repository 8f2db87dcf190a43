/* Lists, and the instructions that make, read and change lists and texts by position, join texts and
 * walk values one item at a time. */
#include "vx.h"

/* The smallest capacity of a new list. */
#define LIST_FIRST_CAPACITY 4

List* list_new(u64 expected) {
    u64 capacity = expected < LIST_FIRST_CAPACITY ? LIST_FIRST_CAPACITY : expected;
    if (capacity > (1ull << 52)) raise_error(ERR_TOO_BIG, 0, 0);
    List* list = heap_alloc(sizeof(List));
    list->length = 0;
    list->capacity = capacity;
    list->front = 0;
    list->items = 0; /* heap_alloc below may end the program: the list is whole before it */
    list->items = heap_alloc(capacity * sizeof(Slot));
    return list;
}

/* Moves the items back to the start of their block. */
static void close_front(List* list) {
    if (!list->front) return;
    Slot* base = list->items - list->front;
    memmove(base, list->items, list->length * sizeof(Slot));
    vx_cells[CELL_ENTRIES_MOVED] += list->length;
    list->items = base;
    list->capacity += list->front;
    list->front = 0;
}

void list_push(List* list, const Slot* value) {
    Slot copy = *value; /* the value may be an item, which growing moves */
    if (list->length == list->capacity) {
        /* places left at the front by removed items are taken back first, when they are many */
        if (list->front > list->length / 2) close_front(list);
    }
    if (list->length == list->capacity) {
        close_front(list);
        if (list->capacity > (1ull << 51)) raise_error(ERR_TOO_BIG, 0, 0);
        list->capacity *= 2;
        list->items = heap_realloc(list->items, list->capacity * sizeof(Slot));
    }
    retain(&copy);
    list->items[list->length++] = copy;
}

void list_copy_items(List* list, const Slot* first, u64 count) {
    if (!count) return;
    Slot* to = list->items + list->length;
    memcpy(to, first, count * sizeof(Slot));
    for (u64 i = 0; i < count; ++i)
        if (to[i].tag >= TAG_TEXT) retain(&to[i]);
    list->length += count;
}

void set_list(Slot* dst, List* list) { set_slot(dst, TAG_LIST, (u64)list); }

const Slot* arg_at(const Slot* args, u64 count, u64 index) {
    static const Slot nothing = {TAG_NOTHING, 0};
    return index < count ? &args[index] : &nothing;
}

u64 item_position(const Slot* position, u64 count) {
    Slot n;
    i64 p;
    if (!to_number(position, &n, 1)) raise_error(ERR_NOT_AN_INDEX, position, 0);
    if (n.tag == TAG_INT) {
        p = (i64)n.payload;
    } else {
        double x = float_of_bits(n.payload);
        if (!is_finite(x) || trunc_of(x) != x) raise_error(ERR_NOT_AN_INDEX, position, 0);
        p = saturating_trunc(x);
    }
    if (p >= 1 && (u64)p <= count) return (u64)p - 1;
    Slot at = {TAG_INT, (u64)p}, length = {TAG_INT, count};
    raise_error(ERR_INDEX_OUT_OF_RANGE, &at, &length);
}

void make_list(Slot* dst, const Slot* first, u64 count) {
    List* list = list_new(count);
    for (u64 i = 0; i < count; ++i) list_push(list, &first[i]);
    set_list(dst, list);
}

void concat(Slot* dst, const Slot* first, u64 count) {
    Builder b;
    builder_init(&b);
    for (u64 i = 0; i < count; ++i) append_display(&b, &first[i]);
    set_text(dst, builder_finish(&b));
}

void get_index(Slot* dst, const Slot* object, const Slot* index) {
    switch (object->tag) {
        case TAG_TEXT: {
            const Text* text = (const Text*)object->payload;
            u64 at = item_position(index, text_length_chars(text));
            set_text(dst, text_char_at(text, at));
            return;
        }
        case TAG_LIST: {
            const List* list = (const List*)object->payload;
            *dst = list->items[item_position(index, list->length)];
            return;
        }
        case TAG_TABLE:
        case TAG_PAGE: {
            Text* key = text_of(index);
            Slot value;
            get_property(&value, object, key, 0);
            drop_text_of(index, key);
            *dst = value;
            return;
        }
        default: raise_error(ERR_NO_POSITIONS, object, 0);
    }
}

void set_index(const Slot* object, const Slot* index, const Slot* value) {
    switch (object->tag) {
        case TAG_LIST: {
            List* list = (List*)object->payload;
            Slot n;
            if (to_number(index, &n, 1) && n.tag == TAG_INT && (i64)n.payload >= 1 &&
                (u64)n.payload == list->length + 1) {
                list_push(list, value);
                return;
            }
            Slot* item = &list->items[item_position(index, list->length)];
            Slot old = *item;
            Slot copy = *value;
            retain(&copy);
            *item = copy;
            release(&old); /* after the new item is in: the old one may hold the list */
            return;
        }
        case TAG_TABLE: {
            Text* key = text_of(index);
            table_set((Table*)object->payload, key, value);
            drop_text_of(index, key); /* freed unless the table kept it */
            return;
        }
        default: raise_error(ERR_NO_POSITIONS, object, 0);
    }
}

/* ---- walks */

static Loop* new_walk(u64 walk) {
    Loop* loop = heap_alloc(sizeof(Loop));
    loop->list = 0;
    loop->next = 0;
    loop->walk = walk;
    loop->count = 0;
    return loop;
}

void iter_start(Slot* dst, const Slot* source) {
    Loop* loop;
    switch (source->tag) {
        case TAG_INT:
            if ((i64)source->payload < 0) raise_error(ERR_CANNOT_WALK, source, 0);
            loop = new_walk(WALK_COUNT);
            loop->count = source->payload;
            break;
        case TAG_TEXT: {
            loop = new_walk(WALK_CHARS);
            Slot text = *source;
            retain(&text);
            loop->count = text.payload;
            break;
        }
        case TAG_LIST: {
            /* the walk sees the items the list has now, whatever the loop does to the list */
            const List* list = (const List*)source->payload;
            List* copy = list_new(list->length);
            for (u64 i = 0; i < list->length; ++i) list_push(copy, &list->items[i]);
            loop = new_walk(WALK_LIST);
            loop->list = copy;
            break;
        }
        case TAG_TABLE: {
            List* keys = table_keys((const Table*)source->payload);
            loop = new_walk(WALK_LIST);
            loop->list = keys;
            break;
        }
        default: raise_error(ERR_CANNOT_WALK, source, 0);
    }
    if (loop->list) {
        Slot held = {TAG_LIST, (u64)loop->list};
        retain(&held);
    }
    set_slot(dst, TAG_LOOP, (u64)loop);
}

/* A walk whose loop can change no list (the generated code knows it from the loop's instructions): a
 * list is read where it is, as the items it has now are the items it keeps until the walk ends. */
void iter_start_in_place(Slot* dst, const Slot* source) {
    if (source->tag != TAG_LIST) {
        iter_start(dst, source);
        return;
    }
    Loop* loop = new_walk(WALK_LIST);
    loop->list = (List*)source->payload;
    Slot held = {TAG_LIST, (u64)loop->list};
    retain(&held);
    set_slot(dst, TAG_LOOP, (u64)loop);
}

u64 iter_next(Slot* iter, Slot* dst) {
    Loop* loop = (Loop*)iter->payload;
    switch (loop->walk) {
        case WALK_LIST:
            if (loop->next >= loop->list->length) return 0;
            *dst = loop->list->items[loop->next++];
            return 1;
        case WALK_COUNT:
            if (loop->next >= loop->count) return 0;
            ++loop->next;
            set_slot(dst, TAG_INT, loop->next);
            return 1;
        default: {
            const Text* text = (const Text*)loop->count;
            if (loop->next >= text->length) return 0;
            u8 bytes[4];
            u32 len = utf8_put(utf8_next(text->bytes, text->length, &loop->next), bytes);
            set_text(dst, make_text(bytes, len));
            return 1;
        }
    }
}
