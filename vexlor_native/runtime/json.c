/* JSON files of programs: the reader and the pretty writer behind the runtime library's rt_json_try
 * and rt_json_text, two intrinsics (nat_json_try, nat_json_text). They walk the text and the values
 * here, in one pass each, because the library's own loops took a call for every byte and a list for
 * every table. The texts of the errors, their positions and the limits are those of a strict JSON
 * reader, as `vexlor run` gives them. */
#include "io.h"
#include "numfmt.h"

/* ---- reading */

/* Nesting of lists and tables the reader takes. */
#define JSON_MAX_DEPTH 128

typedef struct JsonReader {
    const u8* s;
    u64 n;
    u64 i;        /* the next byte */
    Text* error;  /* the first error, with its line and column; 0 while there is none */
} JsonReader;

/* The byte at i, or -1 past the end. */
static i32 byte_at(const JsonReader* r, u64 i) { return i < r->n ? r->s[i] : -1; }

static int is_digit(i32 b) { return b >= '0' && b <= '9'; }

/* Records the error at the byte at `index` (the end for an index past it): the message, " at line ",
 * the line and " column ", the column; both count bytes from 1. Only the first error is kept. */
static void fail_at(JsonReader* r, const char* message, u64 index) {
    if (r->error) return;
    u64 i = index + 1;
    if (i > r->n) i = r->n;
    u64 line = 1, after = 0;
    for (u64 k = 0; k < i; ++k)
        if (r->s[k] == '\n') {
            ++line;
            after = k + 1;
        }
    Builder b;
    builder_init(&b);
    builder_cstr(&b, message);
    builder_cstr(&b, " at line ");
    builder_u64(&b, line);
    builder_cstr(&b, " column ");
    builder_u64(&b, i - after);
    r->error = builder_finish(&b);
}

static void skip_ws(JsonReader* r) {
    u64 i = r->i;
    while (i < r->n) {
        u8 b = r->s[i];
        if (b != ' ' && b != '\n' && b != '\r' && b != '\t') break;
        ++i;
    }
    r->i = i;
}

static Slot read_value(JsonReader* r, u64 depth);

/* Four hexadecimal digits at the position: their value, or -1 after an error. */
static i64 read_hex4(JsonReader* r) {
    u64 i = r->i;
    if (r->n - i < 4) {
        fail_at(r, "EOF while parsing a string", r->n);
        return -1;
    }
    i64 code = 0;
    for (u64 stop = i + 4; i < stop; ++i) {
        u8 b = r->s[i];
        if (b >= '0' && b <= '9') code = code * 16 + b - '0';
        else if (b >= 'a' && b <= 'f') code = code * 16 + b - 'a' + 10;
        else if (b >= 'A' && b <= 'F') code = code * 16 + b - 'A' + 10;
        else {
            fail_at(r, "invalid escape", i);
            return -1;
        }
    }
    r->i = i;
    return code;
}

/* The backslash and u that must follow a leading surrogate: whether they are there. */
static int surrogate_next(JsonReader* r) {
    u64 i = r->i;
    if (i >= r->n) {
        fail_at(r, "EOF while parsing a string", r->n);
        return 0;
    }
    if (r->s[i] != '\\') {
        fail_at(r, "unexpected end of hex escape", i);
        return 0;
    }
    if (i + 1 >= r->n) {
        fail_at(r, "EOF while parsing a string", r->n);
        return 0;
    }
    if (r->s[i + 1] != 'u') {
        fail_at(r, "unexpected end of hex escape", i + 1);
        return 0;
    }
    r->i = i + 2;
    return 1;
}

/* A string, from just after its opening quote to just after its closing one: a new text, or 0 after
 * an error. A string without escapes is cut out of the text in one piece. */
static Text* read_string(JsonReader* r) {
    Builder b;
    builder_init(&b);
    int escaped = 0;
    u64 i = r->i, run = i;
    while (i < r->n) {
        u8 c = r->s[i];
        if (c == '"') {
            r->i = i + 1;
            if (!escaped) return make_text(r->s + run, i - run);
            builder_bytes(&b, r->s + run, i - run);
            return builder_finish(&b);
        }
        if (c < 0x20) {
            fail_at(r, "control character (\\u0000-\\u001F) found while parsing a string", i);
            break;
        }
        if (c != '\\') {
            ++i;
            continue;
        }
        escaped = 1;
        builder_bytes(&b, r->s + run, i - run);
        if (i + 1 >= r->n) {
            fail_at(r, "EOF while parsing a string", r->n);
            break;
        }
        u8 e = r->s[i + 1];
        i += 2;
        u8 one = 0;
        switch (e) {
            case '"': one = '"'; break;
            case '\\': one = '\\'; break;
            case '/': one = '/'; break;
            case 'b': one = 8; break;
            case 'f': one = 12; break;
            case 'n': one = '\n'; break;
            case 'r': one = '\r'; break;
            case 't': one = '\t'; break;
            case 'u': {
                r->i = i;
                i64 code = read_hex4(r);
                if (code < 0) goto failed;
                if (code >= 0xDC00 && code <= 0xDFFF) {
                    fail_at(r, "lone leading surrogate in hex escape", r->i - 1);
                    goto failed;
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!surrogate_next(r)) goto failed;
                    i64 low = read_hex4(r);
                    if (low < 0) goto failed;
                    if (low < 0xDC00 || low > 0xDFFF) {
                        fail_at(r, "lone leading surrogate in hex escape", r->i - 1);
                        goto failed;
                    }
                    code = 0x10000 + (code - 0xD800) * 1024 + low - 0xDC00;
                }
                i = r->i;
                u8 bytes[4];
                builder_bytes(&b, bytes, utf8_put((u32)code, bytes));
                break;
            }
            default:
                fail_at(r, "invalid escape", i - 1);
                goto failed;
        }
        if (one) builder_bytes(&b, &one, 1);
        run = i;
    }
    fail_at(r, "EOF while parsing a string", r->n);
failed:
    builder_free(&b);
    return 0;
}

static Slot read_number_value(JsonReader* r) {
    const Slot nothing = {TAG_NOTHING, 0};
    const u64 first = r->i;
    u64 i = first;
    int all_zero = 1;
    if (byte_at(r, i) == '-') {
        ++i;
        if (i >= r->n) {
            fail_at(r, "EOF while parsing a value", r->n);
            return nothing;
        }
    }
    i32 b = byte_at(r, i);
    if (b == '0') {
        ++i;
        if (is_digit(byte_at(r, i))) {
            fail_at(r, "invalid number", i);
            return nothing;
        }
    } else if (b >= '1' && b <= '9') {
        all_zero = 0;
        ++i;
        while (is_digit(byte_at(r, i))) ++i;
    } else {
        fail_at(r, "invalid number", i);
        return nothing;
    }
    if (byte_at(r, i) == '.') {
        ++i;
        if (!is_digit(byte_at(r, i))) {
            fail_at(r, i >= r->n ? "EOF while parsing a value" : "invalid number", i);
            return nothing;
        }
        for (; is_digit(byte_at(r, i)); ++i)
            if (r->s[i] != '0') all_zero = 0;
    }
    b = byte_at(r, i);
    if (b == 'e' || b == 'E') {
        ++i;
        b = byte_at(r, i);
        if (b == '+' || b == '-') ++i;
        if (i >= r->n) {
            fail_at(r, "EOF while parsing a value", r->n);
            return nothing;
        }
        if (!is_digit(byte_at(r, i))) {
            fail_at(r, "invalid number", i);
            return nothing;
        }
        while (is_digit(byte_at(r, i))) ++i;
    }
    r->i = i;
    Slot v;
    if (read_number(r->s + first, i - first, &v)) return v;
    /* zero with an exponent beyond any float is still zero */
    if (all_zero) return (Slot){TAG_INT, 0};
    fail_at(r, "number out of range", i - 1);
    return nothing;
}

/* The rest of null, true or false, whose first letter is matched. */
static Slot read_word(JsonReader* r, const char* word, Slot value) {
    u64 i = r->i + 1;
    for (u64 k = 1; word[k]; ++k, ++i) {
        if (i >= r->n) {
            fail_at(r, "EOF while parsing a value", r->n);
            return (Slot){TAG_NOTHING, 0};
        }
        if (r->s[i] != (u8)word[k]) {
            fail_at(r, "expected ident", i);
            return (Slot){TAG_NOTHING, 0};
        }
    }
    r->i = i;
    return value;
}

/* Before every item but the first: the comma, then a value (not the closing bracket). */
static int separator(JsonReader* r, u8 close, const char* expected) {
    u64 i = r->i;
    if (byte_at(r, i) != ',') {
        fail_at(r, expected, i);
        return 0;
    }
    r->i = i + 1;
    skip_ws(r);
    i = r->i;
    if (i >= r->n) {
        fail_at(r, "EOF while parsing a value", i);
        return 0;
    }
    if (r->s[i] == close) {
        fail_at(r, "trailing comma", i);
        return 0;
    }
    return 1;
}

/* What a list or table read so far becomes when its reading fails: nothing, the list let go. */
static Slot dropped(Slot partial) {
    free_if_unowned(&partial);
    return (Slot){TAG_NOTHING, 0};
}

static Slot read_list(JsonReader* r, u64 depth) {
    Slot out = {TAG_LIST, (u64)list_new(0)};
    for (int first = 1;; first = 0) {
        skip_ws(r);
        u64 i = r->i;
        if (i >= r->n) {
            fail_at(r, "EOF while parsing a list", i);
            return dropped(out);
        }
        if (r->s[i] == ']') {
            r->i = i + 1;
            return out;
        }
        if (!first && !separator(r, ']', "expected `,` or `]`")) return dropped(out);
        Slot item = read_value(r, depth);
        if (r->error) return dropped(out);
        list_push((List*)out.payload, &item);
    }
}

static Slot read_table(JsonReader* r, u64 depth) {
    Slot out = {TAG_TABLE, (u64)new_table()};
    for (int first = 1;; first = 0) {
        skip_ws(r);
        u64 i = r->i;
        if (i >= r->n) {
            fail_at(r, "EOF while parsing an object", i);
            return dropped(out);
        }
        if (r->s[i] == '}') {
            r->i = i + 1;
            return out;
        }
        if (!first && !separator(r, '}', "expected `,` or `}`")) return dropped(out);
        i = r->i;
        if (byte_at(r, i) != '"') {
            fail_at(r, "key must be a string", i);
            return dropped(out);
        }
        r->i = i + 1;
        Text* key = read_string(r);
        if (!key) return dropped(out);
        Slot key_slot = text_slot(key);
        skip_ws(r);
        i = r->i;
        if (i >= r->n || r->s[i] != ':') {
            fail_at(r, i >= r->n ? "EOF while parsing an object" : "expected `:`", i);
            free_if_unowned(&key_slot);
            return dropped(out);
        }
        r->i = i + 1;
        Slot value = read_value(r, depth);
        if (r->error) {
            free_if_unowned(&key_slot);
            return dropped(out);
        }
        /* a key met again keeps its first place and takes the later value */
        table_set((Table*)out.payload, key, &value);
        free_if_unowned(&key_slot);
    }
}

static Slot read_value(JsonReader* r, u64 depth) {
    const Slot nothing = {TAG_NOTHING, 0};
    skip_ws(r);
    u64 i = r->i;
    if (i >= r->n) {
        fail_at(r, "EOF while parsing a value", i);
        return nothing;
    }
    u8 b = r->s[i];
    switch (b) {
        case 'n': return read_word(r, "null", nothing);
        case 't': return read_word(r, "true", (Slot){TAG_BOOL, 1});
        case 'f': return read_word(r, "false", (Slot){TAG_BOOL, 0});
        case '"': {
            r->i = i + 1;
            Text* t = read_string(r);
            return t ? text_slot(t) : nothing;
        }
        case '[':
        case '{':
            if (depth >= JSON_MAX_DEPTH) {
                fail_at(r, "recursion limit exceeded", i);
                return nothing;
            }
            r->i = i + 1;
            return b == '[' ? read_list(r, depth + 1) : read_table(r, depth + 1);
        default:
            if (b == '-' || is_digit(b)) return read_number_value(r);
            fail_at(r, "expected value", i);
            return nothing;
    }
}

/* nat_json_try(text): [yes, the value] or [no, the error text]. */
void nat_json_try(Slot* dst, const Slot* args, u64 count) {
    if (count < 1 || args[0].tag != TAG_TEXT) internal_failure();
    const Text* t = (const Text*)args[0].payload;
    JsonReader r = {t->bytes, t->length, 0, 0};
    Slot value = read_value(&r, 0);
    if (!r.error) {
        skip_ws(&r);
        if (r.i < r.n) fail_at(&r, "trailing characters", r.i);
    }
    List* both = list_new(2);
    Slot ok = {TAG_BOOL, r.error == 0};
    list_push(both, &ok);
    if (r.error) {
        free_if_unowned(&value);
        value = text_slot(r.error);
    }
    list_push(both, &value);
    set_list(dst, both);
}

/* ---- writing: two blanks of indentation per level, no line feed after the last bracket */

/* Why a value has no JSON text (the number nat_json_text gives in its place). */
enum { JSON_HOLDS_ITSELF = 1, JSON_TOO_DEEP = 2, JSON_TOO_LARGE = 3 };
#define JSON_MAX_LEVEL 512
#define JSON_MAX_VALUES 8388608u

typedef struct JsonWriter {
    Builder out;
    u64 values;   /* values written so far */
    u64 problem;  /* 0, or what stopped the writing */
} JsonWriter;

/* The lists and tables being written, innermost first: one inside itself is met again among them. */
typedef struct Around {
    u64 object;
    const struct Around* outer;
} Around;

/* A JSON string: quotes around the bytes, with the quote, the backslash and the control characters
 * escaped; every other byte, non-ASCII included, as it is. */
static void write_string(Builder* b, const u8* s, u64 n) {
    static const char hex[] = "0123456789abcdef";
    builder_bytes(b, "\"", 1);
    u64 run = 0;
    for (u64 i = 0; i < n; ++i) {
        u8 c = s[i];
        if (c != '"' && c != '\\' && c >= 0x20) continue;
        builder_bytes(b, s + run, i - run);
        run = i + 1;
        char e[6] = {'\\', 0, '0', '0', 0, 0};
        u64 len = 2;
        switch (c) {
            case '"': e[1] = '"'; break;
            case '\\': e[1] = '\\'; break;
            case '\n': e[1] = 'n'; break;
            case '\r': e[1] = 'r'; break;
            case '\t': e[1] = 't'; break;
            case 8: e[1] = 'b'; break;
            case 12: e[1] = 'f'; break;
            default:
                e[1] = 'u';
                e[4] = hex[c >> 4];
                e[5] = hex[c & 15];
                len = 6;
        }
        builder_bytes(b, e, len);
    }
    builder_bytes(b, s + run, n - run);
    builder_bytes(b, "\"", 1);
}

static void write_text(Builder* b, const Text* t) { write_string(b, t->bytes, t->length); }

static void write_indent(Builder* b, u64 level) {
    static const char blanks[] = "                                ";
    for (u64 left = 2 * level; left > 0;) {
        u64 k = left < sizeof blanks - 1 ? left : sizeof blanks - 1;
        builder_bytes(b, blanks, k);
        left -= k;
    }
}

/* A value's display text as a JSON string (a date, a loop state, a number that is none). */
static void write_display(Builder* b, const Slot* v) {
    Builder shown;
    builder_init(&shown);
    append_display(&shown, v);
    write_string(b, builder_data(&shown), shown.length);
    builder_free(&shown);
}

static int starts_with(const char* s, u64 n, const char* prefix) {
    for (u64 k = 0; prefix[k]; ++k)
        if (k >= n || s[k] != prefix[k]) return 0;
    return 1;
}

static void write_value(JsonWriter* w, const Slot* v, u64 level, const Around* outer);

static void write_container(JsonWriter* w, const Slot* v, u64 level, const Around* outer) {
    for (const Around* a = outer; a; a = a->outer)
        if (a->object == v->payload) {
            w->problem = JSON_HOLDS_ITSELF;
            return;
        }
    if (level >= JSON_MAX_LEVEL) {
        w->problem = JSON_TOO_DEEP;
        return;
    }
    const Around inner = {v->payload, outer};
    Builder* b = &w->out;
    if (v->tag == TAG_LIST) {
        const List* list = (const List*)v->payload;
        if (list->length == 0) {
            builder_bytes(b, "[]", 2);
            return;
        }
        builder_bytes(b, "[\n", 2);
        for (u64 i = 0; i < list->length && !w->problem; ++i) {
            if (i) builder_bytes(b, ",\n", 2);
            write_indent(b, level + 1);
            write_value(w, &list->items[i], level + 1, &inner);
        }
        builder_bytes(b, "\n", 1);
        write_indent(b, level);
        builder_bytes(b, "]", 1);
        return;
    }
    const Table* t = (const Table*)v->payload;
    if (t->count == 0) {
        builder_bytes(b, "{}", 2);
        return;
    }
    builder_bytes(b, "{\n", 2);
    for (u64 i = 0, written = 0; i < t->used && !w->problem; ++i) {
        const Entry* e = &t->entries[i];
        if (!e->key) continue; /* the gap of a removed key */
        if (written++) builder_bytes(b, ",\n", 2);
        write_indent(b, level + 1);
        write_text(b, e->key);
        builder_bytes(b, ": ", 2);
        write_value(w, &e->value, level + 1, &inner);
    }
    builder_bytes(b, "\n", 1);
    write_indent(b, level);
    builder_bytes(b, "}", 1);
}

static void write_value(JsonWriter* w, const Slot* v, u64 level, const Around* outer) {
    if (w->problem) return;
    if (++w->values > JSON_MAX_VALUES) {
        w->problem = JSON_TOO_LARGE;
        return;
    }
    Builder* b = &w->out;
    switch (v->tag) {
        case TAG_EMPTY:
        case TAG_NOTHING: builder_bytes(b, "null", 4); return;
        case TAG_BOOL:
            if (v->payload) builder_bytes(b, "true", 4);
            else builder_bytes(b, "false", 5);
            return;
        case TAG_INT: builder_i64(b, (i64)v->payload); return;
        case TAG_NUMBER: {
            char text[VX_NUMBER_TEXT_MAX];
            const double x = float_of_bits(v->payload);
            u64 n = vx_format_number(x, text);
            /* NaN and the infinities are no JSON numbers: their display text stands as a string */
            if ((n == 3 && starts_with(text, n, "NaN")) || starts_with(text, n, "∞") || starts_with(text, n, "-∞")) {
                write_string(b, (const u8*)text, n);
                return;
            }
            builder_bytes(b, text, vx_format_json_number(x, text));
            return;
        }
        case TAG_TEXT: write_text(b, (const Text*)v->payload); return;
        case TAG_LIST:
        case TAG_TABLE: write_container(w, v, level, outer); return;
        case TAG_PAGE: {
            /* a page's own JSON data when it has some, else its readable text */
            const Slot* data = &((const Page*)v->payload)->slots[3];
            if (data->tag == TAG_LIST && ((const List*)data->payload)->length > 0) {
                write_value(w, &((const List*)data->payload)->items[0], level, outer);
                return;
            }
            Slot text;
            call_library(rt_page_text, &text, v, 1);
            if (text.tag == TAG_TEXT) write_text(b, (const Text*)text.payload);
            release(&text);
            return;
        }
        default: write_display(b, v); return;
    }
}

/* nat_json_text(value): the pretty JSON text of the value, or the number of the problem that keeps it
 * from having one (JSON_HOLDS_ITSELF, JSON_TOO_DEEP, JSON_TOO_LARGE). */
void nat_json_text(Slot* dst, const Slot* args, u64 count) {
    JsonWriter w;
    builder_init(&w.out);
    w.values = 0;
    w.problem = 0;
    write_value(&w, arg_at(args, count, 0), 0, 0);
    if (w.problem) {
        builder_free(&w.out);
        set_slot(dst, TAG_INT, w.problem);
        return;
    }
    set_text(dst, builder_finish(&w.out));
}
