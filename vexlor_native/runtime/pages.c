/* What the routines of values ask of a page (the value a fetch makes): its display text, its text and
 * its properties, each taken from the page by the runtime library in the language. */
#include "io.h"

void page_display(Builder* b, const Slot* page) {
    Slot shown;
    call_library(rt_page_display, &shown, page, 1);
    builder_text(b, (const Text*)shown.payload);
    release(&shown);
}

Text* page_text(const Slot* page) {
    Slot shown;
    call_library_given(rt_page_text, &shown, page, 1);
    return (Text*)shown.payload;
}

int page_property(Slot* dst, const Slot* page, const Text* name) {
    Slot args[2] = {*page, text_slot(name)};
    Slot code;
    call_library_given(rt_page_prop_code, &code, &args[1], 1);
    if (code.tag != TAG_INT || code.payload == 0) return 0; /* no property: maybe a builtin's name */
    Slot result;
    call_library_given(rt_page_prop, &result, args, 2);
    *dst = result;
    return 1;
}

void page_missing_property(const Text* name) {
    Slot first = text_slot(name);
    stop_with_error(vx_io_texts[IO_NO_PAGE_PART], vx_io_texts[IO_NO_PAGE_PART_HINT], &first, 0);
}
