/* The run-time error report: the stored location, the message and the hint with their placeholders
 * filled from the offending values, written in one piece to standard error; then exit status 1. */
#include "vx.h"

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

void stop_with_error(const Text* message, const Text* hint, const Slot* first, const Slot* second) {
    Builder b;
    builder_init(&b);
    b.spill = (HANDLE)vx_cells[CELL_STDERR]; /* out of memory: written in pieces instead of failing again */
    if (vx_cells[CELL_LOCATION]) {
        builder_text(&b, (const Text*)vx_cells[CELL_LOCATION]);
    } else if (vx_cells[CELL_LINE]) {
        if (english()) {
            builder_cstr(&b, "I got stuck on line ");
            builder_u64(&b, vx_cells[CELL_LINE]);
            builder_cstr(&b, "\n");
        } else {
            builder_u64(&b, vx_cells[CELL_LINE]);
            builder_cstr(&b, " 行目でつまずきました\n");
        }
    }
    u64 message_start = b.length;
    expand_message(&b, message, first, second);
    /* An English message that opens with a value's description still starts with a capital. */
    if (english() && !b.spilling && b.length > message_start) {
        u8* c = &b.text->bytes[message_start];
        if (*c >= 'a' && *c <= 'z') *c = (u8)(*c - 'a' + 'A');
    }
    builder_cstr(&b, "\n");
    if (hint) {
        builder_cstr(&b, english() ? "Hint: " : "ヒント：");
        expand_message(&b, hint, first, second);
        builder_cstr(&b, "\n");
    }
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
    raise_texts(&vx_config.wrong_kind[builtin], given, 0);
}

void raise_needs_item(u32 builtin) {
    if (builtin >= VX_BUILTIN_COUNT) internal_failure();
    raise_texts(&vx_config.needs_argument[builtin], 0, 0);
}
