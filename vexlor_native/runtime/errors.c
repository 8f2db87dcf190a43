/* The run-time error report: a line feed, the stored location, the message and the hint with their
 * placeholders filled from the offending values, written in one piece to standard error; then exit
 * status 1. Also the system's own words for its error codes. */
#include "vx.h"

#define FORMAT_FROM_SYSTEM 0x1000u
#define FORMAT_IGNORE_INSERTS 0x200u
/* Room for one message of the system's (the longest are a few hundred characters). */
#define SYSTEM_MESSAGE_UNITS (SYSTEM_ERROR_TEXT_BYTES / 4)
#define LANGUAGE_JAPANESE 0x0411u
#define LANGUAGE_ENGLISH 0x0409u
#define LANGUAGE_OF_THE_SYSTEM 0u

/* The message the system has for the code in the language, without its line end; its length in UTF-16
 * units (0 when it has none). */
static u32 system_message(u32 code, u32 language, u16* units) {
    u32 n = FormatMessageW(FORMAT_FROM_SYSTEM | FORMAT_IGNORE_INSERTS, 0, code, language, units,
                           SYSTEM_MESSAGE_UNITS, 0);
    if (n > SYSTEM_MESSAGE_UNITS) n = 0;
    while (n > 0 && (units[n - 1] == '\n' || units[n - 1] == '\r' || units[n - 1] == ' ')) --n;
    return n;
}

u64 system_error_text(u32 code, u8* out) {
    u16 units[SYSTEM_MESSAGE_UNITS];
    /* in the program's language where the system has it, as every other message of the program */
    u32 n = system_message(code, english() ? LANGUAGE_ENGLISH : LANGUAGE_JAPANESE, units);
    if (n == 0) n = system_message(code, LANGUAGE_OF_THE_SYSTEM, units);
    i32 bytes = n ? WideCharToMultiByte(65001, 0, units, (i32)n, (char*)out, 3 * SYSTEM_MESSAGE_UNITS, 0, 0) : 0;
    u64 length = bytes > 0 ? (u64)bytes : 0;
    const char* fallback = english() ? "Windows error" : "Windows のエラー";
    if (length == 0)
        while (*fallback) out[length++] = (u8)*fallback++;
    static const char OS_ERROR[] = " (os error ";
    for (const char* c = OS_ERROR; *c; ++c) out[length++] = (u8)*c;
    u8 digits[10];
    u32 k = 0;
    do digits[k++] = (u8)('0' + code % 10); while ((code /= 10) > 0);
    while (k > 0) out[length++] = digits[--k];
    out[length++] = ')';
    return length;
}

void append_system_error(Builder* b, u32 code) {
    u8 text[SYSTEM_ERROR_TEXT_BYTES];
    builder_bytes(b, text, system_error_text(code, text));
}

void expand_message(Builder* b, const Text* tmpl, const Slot* first, const Slot* second) {
    const u8* s = tmpl->bytes;
    u64 n = tmpl->length;
    u64 i = 0;
    while (i < n) {
        if (s[i] == '{' && i + 2 < n && s[i + 2] == '}') {
            int known = 1;
            switch (s[i + 1]) {
                case '0': if (first) append_description(b, first); break;
                case '1': if (second) append_description(b, second); break;
                case 'K': if (first) append_kind_name(b, first); break;
                case '2': if (second) append_display(b, second); break;
                case '3': if (first) append_display(b, first); break;
                default: known = 0; break;
            }
            if (known) {
                i += 3;
                continue;
            }
        }
        builder_bytes(b, &s[i], 1);
        ++i;
    }
}

/* Whether a character would act on a console instead of showing: the C0 controls but line feed and
 * tab, DEL, the C1 controls and the bidirectional formatting characters. A report shows each as
 * "U+001B", as every way of running a program does (show_controls in the core). */
static int hidden_control(u32 c) {
    if (c == '\n' || c == '\t') return 0;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 1;
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

/* The builder's bytes from `from` on, with every hidden control written as its code point. A builder
 * that has spilled, or no memory for the copy, leaves them as they are. */
static void show_controls_from(Builder* b, u64 from) {
    if (b->spilling || !b->text || from >= b->length) return;
    const u64 n = b->length - from;
    int found = 0;
    for (u64 i = 0; i < n && !found;) found = hidden_control(utf8_next(b->text->bytes + from, n, &i));
    if (!found) return;
    u8* copy = (u8*)heap_try_alloc(n);
    if (!copy) return;
    memcpy(copy, b->text->bytes + from, n);
    b->length = from;
    for (u64 i = 0; i < n;) {
        const u64 at = i;
        const u32 c = utf8_next(copy, n, &i);
        if (!hidden_control(c)) {
            builder_bytes(b, copy + at, i - at);
            continue;
        }
        static const char HEX[] = "0123456789ABCDEF";
        const u8 name[6] = {'U', '+', (u8)HEX[(c >> 12) & 0xF], (u8)HEX[(c >> 8) & 0xF], (u8)HEX[(c >> 4) & 0xF],
                            (u8)HEX[c & 0xF]};
        builder_bytes(b, name, sizeof name);
    }
    heap_free(copy);
}

/* `count` copies of one byte. */
static void builder_repeat(Builder* b, u8 byte, u64 count) {
    u8 run[64];
    memset(run, byte, sizeof run);
    for (; count > sizeof run; count -= sizeof run) builder_bytes(b, run, sizeof run);
    builder_bytes(b, run, count);
}

/* The whole report into the builder. */
static void build_report(Builder* b, const Text* message, const Text* hint, const Slot* first, const Slot* second) {
    builder_cstr(b, "\n"); /* apart from the output before it, as every way of running a program writes it */
    if (vx_cells[CELL_LOCATION]) {
        const struct vx_place* place = (const struct vx_place*)vx_cells[CELL_LOCATION];
        builder_text(b, (const Text*)place->line);
        builder_repeat(b, ' ', place->indent);
        builder_repeat(b, '^', place->carets);
        builder_cstr(b, "\n");
    } else if (vx_cells[CELL_LINE]) {
        if (english()) {
            builder_cstr(b, "I got stuck on line ");
            builder_u64(b, vx_cells[CELL_LINE]);
            builder_cstr(b, "\n");
        } else {
            builder_u64(b, vx_cells[CELL_LINE]);
            builder_cstr(b, " 行目でつまずきました\n");
        }
    }
    u64 message_start = b->length;
    expand_message(b, message, first, second);
    show_controls_from(b, message_start);
    /* An English message that opens with a value's description still starts with a capital. */
    if (english() && !b->spilling && b->length > message_start) {
        u8* c = &b->text->bytes[message_start];
        if (*c >= 'a' && *c <= 'z') *c = (u8)(*c - 'a' + 'A');
    }
    builder_cstr(b, "\n");
    if (hint) {
        builder_cstr(b, english() ? "Hint: " : "ヒント：");
        u64 hint_start = b->length;
        expand_message(b, hint, first, second);
        show_controls_from(b, hint_start);
        builder_cstr(b, "\n");
    }
}

Text* error_report(const Text* message, const Text* hint, const Slot* first, const Slot* second) {
    Builder b;
    builder_init(&b);
    build_report(&b, message, hint, first, second);
    return builder_finish(&b);
}

void stop_with_error(const Text* message, const Text* hint, const Slot* first, const Slot* second) {
    Builder b;
    builder_init(&b);
    b.spill = (HANDLE)vx_cells[CELL_STDERR]; /* out of memory: written in pieces instead of failing again */
    build_report(&b, message, hint, first, second);
    if (b.text) write_bytes(b.spill, b.text->bytes, b.length);
    exit_program(1);
}

static __attribute__((noreturn)) void raise_texts(const struct vx_error_texts* texts, const Slot* first,
                                                  const Slot* second) {
    if (!texts->message) internal_failure(); /* the builder filled in every error a routine raises */
    stop_with_error((const Text*)texts->message, (const Text*)texts->hint, first, second);
}

void raise_error(u32 kind, const Slot* first, const Slot* second) {
    if (kind >= ERR_KIND_COUNT) internal_failure();
    raise_texts(&vx_config.errors[kind], first, second);
}

void raise_wrong_kind(u32 builtin, const Slot* given) {
    if (builtin >= VX_BUILTIN_COUNT) internal_failure();
    const struct vx_error_texts* texts = &vx_config.wrong_kind[builtin];
    /* The builtin named by the word the failing place's line writes, as every way of running names it. */
    const struct vx_word_as_written* w = vx_config.words_as_written;
    for (u64 n = vx_config.word_as_written_count; n > 0; --n, ++w)
        if (w->builtin == builtin && (u64)w->location == vx_cells[CELL_LOCATION])
            stop_with_error((const Text*)w->message, (const Text*)texts->hint, given, 0);
    raise_texts(texts, given, 0);
}

void raise_needs_item(u32 builtin) {
    if (builtin >= VX_BUILTIN_COUNT) internal_failure();
    raise_texts(&vx_config.needs_argument[builtin], 0, 0);
}
