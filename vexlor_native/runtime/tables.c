/* Tables (named values in the order their names were first added), the MakeTable instruction, the
 * builtins Keys and Values, and reading and setting properties with the errors that name what an
 * object does have. */
#include "vx.h"

/* The smallest capacity of a new table. */
#define TABLE_FIRST_CAPACITY 4
/* Tables of fewer entries than this are searched entry by entry; from this capacity on, a hash index
 * lies after the entries in the same block: twice as many 64-bit slots as the capacity, each 0 (empty)
 * or the position of an entry plus 1 in its low half and the low half of the key's hash in its high
 * half, found by linear probing from the key's hash. A probe looks at an entry only when the halves of
 * the hashes agree, and moving slots back over a removed one needs no entry at all. Every entry keeps
 * its key's hash beside the key. */
#define TABLE_INDEX_FROM 16
/* Positions fit the low halves of the index's slots. */
#define TABLE_MAX_CAPACITY (1ull << 30)

u64 text_hash(const Text* t) {
    u64 h = 0xcbf29ce484222325ull; /* FNV-1a, then mixed so that the low bits depend on every byte */
    for (u64 i = 0; i < t->length; ++i) h = (h ^ t->bytes[i]) * 0x100000001b3ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

static u64* table_index(const Table* t) {
    return t->capacity >= TABLE_INDEX_FROM ? (u64*)(t->entries + t->capacity) : 0;
}

static u64 entries_bytes(u64 capacity) {
    u64 bytes = capacity * sizeof(Entry);
    if (capacity >= TABLE_INDEX_FROM) bytes += 2 * capacity * sizeof(u64);
    return bytes;
}

/* The slot of the entry at `position` with this hash. */
static u64 index_slot(u64 hash, u64 position) { return (hash << 32) | (position + 1); }

/* The entry a slot names (its position), and where a probe for it starts. */
static u64 slot_position(u64 slot) { return (u32)slot - 1; }
static u64 slot_home(u64 slot, u64 mask) { return (slot >> 32) & mask; }

/* Fills the index anew from the entries (after they moved or the block grew). */
static void reindex(Table* t) {
    u64* index = table_index(t);
    if (!index) return;
    const u64 mask = 2 * t->capacity - 1;
    for (u64 i = 0; i <= mask; ++i) index[i] = 0;
    vx_cells[CELL_ENTRIES_MOVED] += t->count;
    for (u64 e = 0; e < t->used; ++e) {
        if (!t->entries[e].key) continue;
        u64 at = t->entries[e].hash & mask;
        while (index[at]) at = (at + 1) & mask;
        index[at] = index_slot(t->entries[e].hash, e);
    }
}

/* Moves the entries with keys together, in order, and fills the index anew. */
static void close_gaps(Table* t) {
    u64 kept = 0;
    for (u64 e = 0; e < t->used; ++e)
        if (t->entries[e].key) t->entries[kept++] = t->entries[e];
    vx_cells[CELL_ENTRIES_MOVED] += kept;
    t->used = kept;
    reindex(t);
}

Table* new_table(void) {
    Table* t = heap_alloc(sizeof(Table));
    t->count = 0;
    t->used = 0;
    t->capacity = TABLE_FIRST_CAPACITY;
    t->entries = 0;
    t->entries = heap_alloc(entries_bytes(TABLE_FIRST_CAPACITY));
    return t;
}

static Entry* find_hashed(const Table* t, const Text* key, u64 hash) {
    const u64* index = table_index(t);
    if (!index) {
        for (u64 i = 0; i < t->used; ++i)
            if (t->entries[i].key && t->entries[i].hash == hash && texts_equal(t->entries[i].key, key))
                return &t->entries[i];
        return 0;
    }
    const u64 mask = 2 * t->capacity - 1;
    const u32 half = (u32)hash;
    for (u64 at = hash & mask; index[at]; at = (at + 1) & mask) {
        if ((u32)(index[at] >> 32) != half) continue;
        Entry* e = &t->entries[slot_position(index[at])];
        if (e->hash == hash && texts_equal(e->key, key)) return e;
    }
    return 0;
}

Entry* table_find(const Table* t, const Text* key) { return find_hashed(t, key, text_hash(key)); }

void table_set(Table* t, Text* key, const Slot* value) {
    Slot copy = *value;
    retain(&copy);
    const u64 hash = text_hash(key);
    Entry* e = find_hashed(t, key, hash);
    if (e) {
        Slot old = e->value;
        e->value = copy;
        release(&old); /* after the new value is in: the old one may hold the table */
        return;
    }
    if (t->used == t->capacity) {
        if (t->used - t->count >= t->capacity / 2) {
            close_gaps(t); /* the gaps make room enough */
        } else {
            if (t->capacity >= TABLE_MAX_CAPACITY) raise_error(ERR_TOO_BIG, 0, 0);
            t->entries = heap_realloc(t->entries, entries_bytes(2 * t->capacity));
            t->capacity *= 2;
            if (t->used != t->count) close_gaps(t);
            else reindex(t);
        }
    }
    Slot k;
    set_text(&k, key);
    retain(&k);
    Entry* added = &t->entries[t->used++];
    ++t->count;
    added->key = key;
    added->hash = hash;
    added->value = copy;
    u64* index = table_index(t);
    if (index) {
        const u64 mask = 2 * t->capacity - 1;
        u64 at = hash & mask;
        while (index[at]) at = (at + 1) & mask;
        index[at] = index_slot(hash, t->used - 1);
    }
}

/* Takes the entry at `position` out of the index; the entries after it in its run move back to where a
 * search finds them. */
static void unindex(Table* t, u64 position) {
    u64* index = table_index(t);
    if (!index) return;
    const u64 mask = 2 * t->capacity - 1;
    u64 hole = t->entries[position].hash & mask;
    while (slot_position(index[hole]) != position) hole = (hole + 1) & mask;
    index[hole] = 0;
    for (u64 at = (hole + 1) & mask; index[at]; at = (at + 1) & mask) {
        u64 home = slot_home(index[at], mask);
        if (((at - home) & mask) >= ((at - hole) & mask)) {
            index[hole] = index[at];
            index[at] = 0;
            hole = at;
        }
    }
}

void table_remove(Table* t, const Text* key, Slot* dst) {
    Entry* e = table_find(t, key);
    if (!e) {
        set_slot(dst, TAG_NOTHING, 0);
        return;
    }
    Slot value = e->value;
    Slot k;
    set_text(&k, e->key);
    /* the entry becomes a gap; the others keep their places */
    unindex(t, (u64)(e - t->entries));
    e->key = 0;
    e->hash = 0;
    set_slot(&e->value, TAG_NOTHING, 0);
    --t->count;
    /* gaps that outnumber the entries are closed: a table that keeps taking keys and giving them up
     * holds no more than twice its entries */
    if (t->used - t->count > t->count + TABLE_INDEX_FROM) close_gaps(t);
    release(&k);
    unref(&value); /* handed to the destination, which the caller keeps */
    *dst = value;
}

List* table_keys(const Table* t) {
    List* keys = list_new(t->count);
    for (u64 i = 0; i < t->used; ++i) {
        if (!t->entries[i].key) continue;
        Slot k;
        set_text(&k, t->entries[i].key);
        list_push(keys, &k);
    }
    return keys;
}

void make_table(Slot* dst, const Slot* first, u64 pairs) {
    Table* t = new_table();
    for (u64 p = 0; p < pairs; ++p) {
        Text* key = text_of(&first[2 * p]);
        table_set(t, key, &first[2 * p + 1]);
        drop_text_of(&first[2 * p], key);
    }
    set_slot(dst, TAG_TABLE, (u64)t);
}

static void keys_or_values(Slot* dst, const Slot* args, u64 count, u32 builtin) {
    const Slot* arg = arg_at(args, count, 0);
    if (arg->tag != TAG_TABLE) raise_wrong_kind(builtin, arg);
    const Table* t = (const Table*)arg->payload;
    List* out;
    if (builtin == VX_KEYS) {
        out = table_keys(t);
    } else {
        out = list_new(t->count);
        for (u64 i = 0; i < t->used; ++i)
            if (t->entries[i].key) list_push(out, &t->entries[i].value);
    }
    set_list(dst, out);
}

void builtin_keys(Slot* dst, const Slot* args, u64 count) { keys_or_values(dst, args, count, VX_KEYS); }

void builtin_values(Slot* dst, const Slot* args, u64 count) { keys_or_values(dst, args, count, VX_VALUES); }

/* ---- properties */

static Text* text_from(const char* s) {
    u64 n = 0;
    while (s[n]) ++n;
    return make_text(s, n);
}

/* What an object has, for the hint of a missing property. */
static Text* missing_hint(const Slot* object) {
    if (object->tag == TAG_TABLE) {
        const Table* t = (const Table*)object->payload;
        if (t->count == 0) return text_from(english() ? "This table is empty." : "この表は空っぽです。");
        Builder b;
        builder_init(&b);
        builder_cstr(&b, english() ? "It has: " : "あるのは：");
        for (u64 i = 0, shown = 0; i < t->used; ++i) {
            if (!t->entries[i].key) continue;
            if (shown++) builder_cstr(&b, english() ? ", " : "・");
            builder_text(&b, t->entries[i].key);
        }
        return builder_finish(&b);
    }
    if (object->tag == TAG_DATE)
        return text_from(english() ? "You can use: year, month, day, hour, minute, second, weekday"
                                   : "使えるのは：年・月・日・時・分・秒・曜日");
    return text_from(english() ? "Check the name." : "名前を確かめてください。");
}

void missing_property_error(const Text* message, const Slot* object, const Slot* second) {
    stop_with_error(message, missing_hint(object), object, second);
}

/* The routine of the builtin a name reaches from a value ("length", "長さ"), or 0. */
static BuiltinRoutine builtin_named(const Text* name) {
    for (u64 i = 0; i < vx_config.builtin_name_count; ++i) {
        const struct vx_builtin_name* row = &vx_config.builtin_names[i];
        if (texts_equal((const Text*)row->name, name)) return (BuiltinRoutine)row->routine;
    }
    return 0;
}

/* The value stored under the name, when the object is a table that has it. */
static int table_value(Slot* dst, const Slot* object, const Text* name) {
    if (object->tag != TAG_TABLE) return 0;
    const Entry* e = table_find((const Table*)object->payload, name);
    if (!e) return 0;
    *dst = e->value;
    return 1;
}

/* A property name that is neither a builtin's name nor a date part's (the message: E0310 with the
 * name put in), or, with no message, a table or page position: then the builtin of that name applies
 * to the object, and E0310 names the position as the second value. */
void get_property(Slot* dst, const Slot* object, const Text* name, const Text* message) {
    if (table_value(dst, object, name)) return;
    if (object->tag == TAG_PAGE && page_property(dst, object, name)) return;
    BuiltinRoutine builtin = message ? 0 : builtin_named(name);
    if (builtin) {
        builtin(dst, object, 1);
        return;
    }
    if (object->tag == TAG_PAGE) page_missing_property(name);
    if (message) missing_property_error(message, object, 0);
    Slot key;
    set_text(&key, (Text*)name);
    missing_property_error((const Text*)vx_config.errors[ERR_MISSING_KEY].message, object, &key);
}

/* A property name that is a builtin's: what a table or page has under it, else the builtin applied
 * to the object. */
void get_property_by_builtin(Slot* dst, const Slot* object, const Text* name, BuiltinRoutine builtin) {
    if (table_value(dst, object, name)) return;
    if (object->tag == TAG_PAGE && page_property(dst, object, name)) return;
    builtin(dst, object, 1);
}

/* A builtin's name written as a property, for a builtin that computes no value of its argument alone
 * (printing, the clock, random numbers, …): nothing. */
void no_value(Slot* dst, const Slot* args, u64 count) {
    (void)args, (void)count;
    set_slot(dst, TAG_NOTHING, 0);
}

void set_property(const Slot* object, Text* name, const Slot* value, const Text* message) {
    if (object->tag != TAG_TABLE)
        stop_with_error(message,
                        text_from(english() ? "Only tables can hold named values."
                                            : "中身に名前をつけて入れられるのは 表 だけです。"),
                        object, 0);
    table_set((Table*)object->payload, name, value);
}
