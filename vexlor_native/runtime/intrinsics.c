/* The intrinsics of the runtime library in the language: machine code in place of its nat_ functions,
 * called in the builtin form (destination, first argument, argument count). The library passes only
 * the kinds each one names; anything else is a fault of the runtime, not of the program. */
#include "io.h"

/* Checks the index against the argument count and the kind, then gives the text itself; no
   reference count changes. */
static const Text* text_arg(const Slot* args, u64 count, u64 index) {
    if (index >= count || args[index].tag != TAG_TEXT) internal_failure();
    return (const Text*)args[index].payload;
}

static i64 integer_arg(const Slot* args, u64 count, u64 index) {
    if (index >= count || args[index].tag != TAG_INT) internal_failure();
    return (i64)args[index].payload;
}

/* Needs a page first and an integer from 0 to PAGE_SLOTS - 1 second, so nat_page_get and
   nat_page_set can index slots with args[1].payload directly. */
static Page* page_arg(const Slot* args, u64 count) {
    if (count < 2 || args[0].tag != TAG_PAGE) internal_failure();
    i64 i = integer_arg(args, count, 1);
    if (i < 0 || i >= PAGE_SLOTS) internal_failure();
    return (Page*)args[0].payload;
}

void nat_byte_at(Slot* dst, const Slot* args, u64 count) {
    const Text* s = text_arg(args, count, 0);
    i64 i = integer_arg(args, count, 1);
    /* An index outside the text gives -1 (all bits set). For example, "ab" with index 2 gives -1. */
    set_slot(dst, TAG_INT, i >= 0 && (u64)i < s->length ? s->bytes[i] : (u64)-1);
}

void nat_byte_len(Slot* dst, const Slot* args, u64 count) {
    set_slot(dst, TAG_INT, text_arg(args, count, 0)->length);
}

/* The bounds are clamped into the text, and a reversed range becomes empty. With length 5, a = -2
   and b = 9 become 0 and 5; a = 4 and b = 2 give an empty text at 4. */
void nat_slice(Slot* dst, const Slot* args, u64 count) {
    const Text* s = text_arg(args, count, 0);
    i64 n = (i64)s->length;
    i64 a = integer_arg(args, count, 1), b = integer_arg(args, count, 2);
    if (a < 0) a = 0;
    if (b > n) b = n;
    if (a > n) a = n;
    if (b < a) b = a;
    set_text(dst, make_text(s->bytes + a, (u64)(b - a)));
}

void nat_find(Slot* dst, const Slot* args, u64 count) {
    const Text* s = text_arg(args, count, 0);
    const Text* sub = text_arg(args, count, 1);
    i64 from = integer_arg(args, count, 2);
    u64 at = from < 0 ? 0 : (u64)from;
    i64 found = -1;
    /* An empty needle is found at the start position while that position is at most the length. In
       "abc", from 3 gives 3 and from 4 gives -1. */
    if (sub->length == 0) {
        if (at <= s->length) found = (i64)at;
    } else if (s->length >= sub->length) {
        const u8 first = sub->bytes[0];
        /* The last start that leaves room for the needle is length minus needle length. The first
           byte is compared before memcmp, and a start past that point finds nothing. */
        for (u64 last = s->length - sub->length; at <= last; ++at)
            if (s->bytes[at] == first && memcmp(s->bytes + at, sub->bytes, sub->length) == 0) {
                found = (i64)at;
                break;
            }
    }
    set_slot(dst, TAG_INT, (u64)found);
}

void nat_find_any(Slot* dst, const Slot* args, u64 count) {
    const Text* s = text_arg(args, count, 0);
    const Text* bytes = text_arg(args, count, 1);
    i64 from = integer_arg(args, count, 2);
    u64 wanted[4] = {0, 0, 0, 0};
    /* A 256-bit set: the top two bits of a byte pick one of four words, and the low six bits pick
       the bit. For example, 'A' (65) sets bit 1 of word 1. */
    for (u64 k = 0; k < bytes->length; ++k) wanted[bytes->bytes[k] >> 6] |= 1ull << (bytes->bytes[k] & 63);
    i64 found = -1;
    for (u64 at = from < 0 ? 0 : (u64)from; at < s->length; ++at)
        if (wanted[s->bytes[at] >> 6] >> (s->bytes[at] & 63) & 1) {
            found = (i64)at;
            break;
        }
    set_slot(dst, TAG_INT, (u64)found);
}

void nat_chr(Slot* dst, const Slot* args, u64 count) {
    u8 bytes[4];
    u64 n = 0;
    if (count >= 1 && args[0].tag == TAG_INT) {
        i64 c = (i64)args[0].payload;
        /* A non-integer argument, a value above U+10FFFF, a negative value or a surrogate gives
           the empty text. */
        if (c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) n = utf8_put((u32)c, bytes);
    }
    set_text(dst, make_text(bytes, n));
}

void nat_lower(Slot* dst, const Slot* args, u64 count) {
    const Text* s = text_arg(args, count, 0);
    Text* t = make_text(s->bytes, s->length);
    for (u64 i = 0; i < t->length; ++i)
        if (t->bytes[i] >= 'A' && t->bytes[i] <= 'Z') t->bytes[i] = (u8)(t->bytes[i] + 32);
    set_text(dst, t);
}

void nat_kind(Slot* dst, const Slot* args, u64 count) {
    /* The kind is the slot's tag number; a call with no argument reports TAG_NOTHING. */
    set_slot(dst, TAG_INT, count >= 1 ? args[0].tag : TAG_NOTHING);
}

void nat_try_number(Slot* dst, const Slot* args, u64 count) {
    Slot n;
    if (count >= 1 && to_number(&args[0], &n, 0)) *dst = n;
    else set_slot(dst, TAG_NOTHING, 0);
}

void nat_page_get(Slot* dst, const Slot* args, u64 count) {
    Page* page = page_arg(args, count);
    *dst = page->slots[args[1].payload];
}

void nat_page_set(Slot* dst, const Slot* args, u64 count) {
    Page* page = page_arg(args, count);
    if (count < 3) internal_failure();
    Slot* at = &page->slots[args[1].payload];
    Slot value = args[2];
    /* The new value is retained before the old one is released. Storing the value the slot already
       holds therefore never lets go of it in between. */
    retain(&value);
    Slot old = *at;
    *at = value;
    release(&old);
    set_slot(dst, TAG_NOTHING, 0);
}

void nat_fail_json(Slot* dst, const Slot* args, u64 count) {
    (void)dst;
    text_arg(args, count, 0);
    text_arg(args, count, 1);
    stop_with_error(vx_io_texts[IO_NOT_JSON], vx_io_texts[IO_NOT_JSON_HINT], &args[0], &args[1]);
}

void nat_same_text(Slot* dst, const Slot* args, u64 count) {
    const Text* a = text_arg(args, count, 0);
    const Text* b = text_arg(args, count, 1);
    /* Lengths are compared first, so memcmp only runs over texts of equal length. */
    set_slot(dst, TAG_BOOL, a->length == b->length && memcmp(a->bytes, b->bytes, a->length) == 0);
}

void nat_bad_page_prop(Slot* dst, const Slot* args, u64 count) {
    (void)dst;
    page_missing_property(text_arg(args, count, 0));
}
