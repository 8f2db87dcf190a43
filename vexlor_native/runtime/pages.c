/* What the routines of values ask of a page (the value a fetch makes): its display text, its text, and
 * its properties. Pages are made only by Fetch, which images cannot make yet (the builder refuses it),
 * so none of these is ever reached: each is a fault of the runtime until the page routines take their
 * place. */
#include "vx.h"

void page_display(Builder* b, const Slot* page) {
    (void)b, (void)page;
    internal_failure();
}

Text* page_text(const Slot* page) {
    (void)page;
    internal_failure();
}

int page_property(Slot* dst, const Slot* page, const Text* name) {
    (void)dst, (void)page, (void)name;
    internal_failure();
}

void page_missing_property(const Text* name) {
    (void)name;
    internal_failure();
}
