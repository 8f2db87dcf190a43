/* The builtins on texts and conversions: Length, Replace, Split, Join, Contains, Upper, Lower,
 * ToNumber and ToText. */
#include "vx.h"

/* The separator of Split and Join: the second argument's text, or none when it is missing or nothing. */
static const Slot* separator_of(const Slot* args, u64 count) {
    /* A missing second argument is not treated as an error here, because it comes back with the
       nothing tag, and separator_of then gives 0 so the caller can use its default. */
    const Slot* sep = arg_at(args, count, 1);
    return sep->tag == TAG_NOTHING ? 0 : sep;
}

/* Length counts characters of a text, items of a list and entries of a table; a page is first
   turned into a temporary text and its UTF-8 characters are counted, and any other kind raises the
   wrong-kind error for Length. */
void builtin_length(Slot* dst, const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    u64 n;
    switch (v->tag) {
        case TAG_TEXT: n = text_length_chars((const Text*)v->payload); break;
        case TAG_LIST: n = ((const List*)v->payload)->length; break;
        case TAG_TABLE: n = ((const Table*)v->payload)->count; break;
        case TAG_PAGE: {
            Slot text;
            set_text(&text, page_text(v));
            n = utf8_count(((const Text*)text.payload)->bytes, ((const Text*)text.payload)->length);
            /* The page's temporary text is released only after counting, since n is read from its
               bytes. */
            free_if_unowned(&text);
            break;
        }
        default: raise_wrong_kind(VX_LENGTH, v);
    }
    set_slot(dst, TAG_INT, n);
}

/* Every non-overlapping occurrence of `find` (not empty), scanned from the left, replaced. */
static Text* replace_all(const Text* text, const Text* find, const Text* with) {
    Builder b;
    builder_init(&b);
    u64 from = 0;
    /* Matches never overlap: after a hit, scanning resumes past it, so "aaaa" with "aa" replaced
       by "b" gives "bb". Callers keep find non-empty, since an empty one would match at the same
       position forever. */
    for (u64 at = 0; at + find->length <= text->length;) {
        if (memcmp(text->bytes + at, find->bytes, find->length) == 0) {
            builder_bytes(&b, text->bytes + from, at - from);
            builder_text(&b, with);
            at += find->length;
            from = at;
        } else {
            ++at;
        }
    }
    /* The bytes after the last match, or the whole text when nothing matched, close the result. */
    builder_bytes(&b, text->bytes + from, text->length - from);
    return builder_finish(&b);
}

/* The new text before every character and once more at the end. */
static Text* insert_around_chars(const Text* text, const Text* with) {
    Builder b;
    builder_init(&b);
    /* utf8_next moves i over one whole character, so a multi-byte character is copied intact; "ab"
       with "-" becomes "-a-b-". */
    for (u64 i = 0; i < text->length;) {
        builder_text(&b, with);
        u64 start = i;
        utf8_next(text->bytes, text->length, &i);
        builder_bytes(&b, text->bytes + start, i - start);
    }
    builder_text(&b, with);
    return builder_finish(&b);
}

void builtin_replace(Slot* dst, const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    const Slot* find = arg_at(args, count, 1);
    const Slot* with = arg_at(args, count, 2);
    switch (v->tag) {
        case TAG_TEXT: {
            Text* search = text_of(find);
            /* On a text, an empty search leaves the result as the input slot itself. A page with
               an empty search inserts around each character instead. */
            if (search->length == 0) {
                /* Each text_of is paired with drop_text_of on the same slot, on this early return
                   too. */
                drop_text_of(find, search);
                *dst = *v;
                return;
            }
            Text* by = text_of(with);
            Text* out = replace_all((const Text*)v->payload, search, by);
            drop_text_of(find, search);
            drop_text_of(with, by);
            set_text(dst, out);
            return;
        }
        case TAG_LIST: {
            const List* list = (const List*)v->payload;
            List* out = list_new(list->length);
            /* Items are compared with values_equal against the find value itself, not its text, so
               only whole items are replaced and the list keeps its length. */
            for (u64 i = 0; i < list->length; ++i)
                list_push(out, values_equal(&list->items[i], find) ? with : &list->items[i]);
            set_list(dst, out);
            return;
        }
        case TAG_PAGE: {
            Slot text;
            set_text(&text, page_text(v));
            Text* search = text_of(find);
            Text* by = text_of(with);
            const Text* t = (const Text*)text.payload;
            Text* out = search->length ? replace_all(t, search, by) : insert_around_chars(t, by);
            drop_text_of(find, search);
            drop_text_of(with, by);
            free_if_unowned(&text);
            set_text(dst, out);
            return;
        }
        default: raise_wrong_kind(VX_REPLACE, v);
    }
}

static void push_piece(List* list, const u8* bytes, u64 n) {
    Slot piece;
    set_text(&piece, make_text(bytes, n));
    list_push(list, &piece);
}

/* The pieces between runs of white space; never an empty piece. */
static void split_words(List* out, const Text* t) {
    /* Leading, repeated and trailing white space produce no pieces: "  a  bc " gives ["a", "bc"],
       and an all-space text gives an empty list. */
    u64 i = 0;
    while (i < t->length) {
        u64 start = i, next = i;
        if (is_white_space(utf8_next(t->bytes, t->length, &next))) {
            i = next;
            continue;
        }
        while (i < t->length) {
            next = i;
            if (is_white_space(utf8_next(t->bytes, t->length, &next))) break;
            i = next;
        }
        push_piece(out, t->bytes + start, i - start);
    }
}

/* Lines: cut after every line feed; a piece loses its line feed and one carriage return before it; a
 * last piece without a line feed is kept as it is; nothing after a last line feed is no line. */
static void split_lines(List* out, const Text* t) {
    u64 pos = 0;
    while (pos < t->length) {
        u64 nl = pos;
        while (nl < t->length && t->bytes[nl] != '\n') ++nl;
        if (nl == t->length) {
            push_piece(out, t->bytes + pos, nl - pos);
            return;
        }
        /* The nl > pos check keeps the carriage-return test inside the current line; an empty line
           ("a\n\nb") yields an empty piece. */
        u64 end = nl > pos && t->bytes[nl - 1] == '\r' ? nl - 1 : nl;
        push_piece(out, t->bytes + pos, end - pos);
        pos = nl + 1;
    }
}

/* The pieces between occurrences of the separator (not empty), empty pieces included. */
static void split_by(List* out, const Text* t, const Text* sep) {
    /* Empty pieces are kept: "a,,b" split on "," gives ["a", "", "b"], and an empty text gives one
       empty piece. */
    u64 from = 0;
    for (u64 at = 0; at + sep->length <= t->length;) {
        if (memcmp(t->bytes + at, sep->bytes, sep->length) == 0) {
            push_piece(out, t->bytes + from, at - from);
            at += sep->length;
            from = at;
        } else {
            ++at;
        }
    }
    push_piece(out, t->bytes + from, t->length - from);
}

void builtin_split(Slot* dst, const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    /* With no arguments an empty text is split; it belongs to no argument, so it is freed with
       heap_free at the end rather than drop_text_of. */
    Text* text = count > 0 ? text_of(v) : make_text("", 0);
    const Slot* sep_value = separator_of(args, count);
    List* out;
    if (!sep_value) {
        out = list_new(0);
        split_words(out, text);
    } else {
        Text* sep = text_of(sep_value);
        if (sep->length == 0) {
            out = text_chars(text);
        } else {
            out = list_new(0);
            /* Only a separator that is exactly one line feed uses line rules, so "\r\n" line ends
               lose their carriage returns; a two-byte "\r\n" separator goes to split_by. */
            if (sep->length == 1 && sep->bytes[0] == '\n') split_lines(out, text);
            else split_by(out, text, sep);
        }
        drop_text_of(sep_value, sep);
    }
    if (count > 0) drop_text_of(v, text);
    else heap_free(text);
    set_list(dst, out);
}

void builtin_join(Slot* dst, const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    if (v->tag != TAG_LIST) raise_wrong_kind(VX_JOIN, v);
    const List* list = (const List*)v->payload;
    const Slot* sep_value = separator_of(args, count);
    Text* sep = sep_value ? text_of(sep_value) : 0;
    Builder b;
    builder_init(&b);
    for (u64 i = 0; i < list->length; ++i) {
        /* The separator goes only between items: [1, 2, 3] with "-" gives "1-2-3", without one
           "123", and an empty list an empty text. */
        if (i && sep) builder_text(&b, sep);
        append_display(&b, &list->items[i]);
    }
    if (sep) drop_text_of(sep_value, sep);
    set_text(dst, builder_finish(&b));
}

void builtin_contains(Slot* dst, const Slot* args, u64 count) {
    contains_op(dst, arg_at(args, count, 0), arg_at(args, count, 1));
}

/* The display text changed to one case by the Unicode rules (Text* text_upper / text_lower). */
static void change_case(Slot* dst, const Slot* args, u64 count, Text* (*change)(const u8*, u64)) {
    Builder b;
    builder_init(&b);
    /* With no arguments the shown text is empty, so the case change returns an empty text. */
    if (count > 0) append_display(&b, &args[0]);
    Text* shown = builder_finish(&b);
    /* The display bytes are copied into a new text by the case function, which is why shown can be
       freed straight after. */
    Text* changed = change(shown->bytes, shown->length);
    heap_free(shown);
    set_text(dst, changed);
}

void builtin_upper(Slot* dst, const Slot* args, u64 count) { change_case(dst, args, count, text_upper); }

void builtin_lower(Slot* dst, const Slot* args, u64 count) { change_case(dst, args, count, text_lower); }

void builtin_to_number(Slot* dst, const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    Slot n;
    /* When to_number fails, the error names the argument value. */
    if (!to_number(v, &n, 1)) raise_error(ERR_NOT_READABLE, v, 0);
    *dst = n;
}

void builtin_to_text(Slot* dst, const Slot* args, u64 count) {
    Builder b;
    builder_init(&b);
    append_display(&b, arg_at(args, count, 0));
    set_text(dst, builder_finish(&b));
}
