/* Routines of single instructions (counted loops, compound updates) and the builtins built so far. */
#include "vx.h"

/* The largest count: floats at or beyond 2^63 saturate here. */
#define MAX_COUNT 0x7FFFFFFFFFFFFFFFll

/* Say: the display texts of the arguments with one space between them and a line feed, in one write. */
void builtin_say(Slot* dst, const Slot* args, u64 count) {
    Builder b;
    builder_init(&b);
    for (u64 i = 0; i < count; ++i) {
        if (i) builder_bytes(&b, " ", 1);
        append_display(&b, &args[i]);
    }
    builder_bytes(&b, "\n", 1);
    if (b.failed) {
        builder_free(&b);
        raise_error(ERR_TOO_BIG, 0, 0);
    }
    write_bytes((HANDLE)vx_cells[CELL_STDOUT], b.bytes, b.length);
    builder_free(&b);
    set_slot(dst, TAG_NOTHING, 0);
}

/* ToCount: yes and no count as 1 and 0, an integer is kept, a number is rounded down; below 0 gives 0. */
void to_count(Slot* dst, const Slot* src) {
    i64 n;
    switch (src->tag) {
        case TAG_BOOL: n = (i64)src->payload; break;
        case TAG_INT: n = (i64)src->payload; break;
        case TAG_NUMBER: {
            double x;
            float_view(src, &x);
            if (!(x >= 1.0)) n = 0; /* NaN and everything below one */
            else if (x >= 9223372036854775808.0) n = MAX_COUNT;
            else {
                n = (i64)x; /* truncation is the floor for positive values */
            }
            break;
        }
        case TAG_TEXT: internal_failure(); /* reading numbers out of texts is not built yet */
        default: raise_error(ERR_NOT_A_COUNT, src, 0);
    }
    set_slot(dst, TAG_INT, (u64)(n < 0 ? 0 : n));
}

/* ForStep: the step of a counted loop, 1 when it counts up to `to`, else -1. */
void for_step(Slot* dst, Slot* from, const Slot* to) {
    double x, y;
    if (!float_view(from, &x)) raise_error(ERR_NOT_A_NUMBER, from, 0);
    if (!float_view(to, &y)) raise_error(ERR_NOT_A_NUMBER, to, 0);
    set_slot(dst, TAG_INT, x <= y ? 1 : (u64)-1);
}

/* ForCheck: whether a counted loop goes on. */
void for_check(Slot* dst, const Slot* var, const Slot* to, const Slot* step) {
    u64 on;
    if (var->tag == TAG_INT && to->tag == TAG_INT && step->tag == TAG_INT) {
        i64 v = (i64)var->payload, t = (i64)to->payload;
        on = (i64)step->payload > 0 ? v <= t : v >= t;
    } else {
        double v, t, s;
        if (!float_view(var, &v)) v = 0.0;
        if (!float_view(to, &t)) t = 0.0;
        if (!float_view(step, &s)) s = 1.0;
        on = s > 0.0 ? t >= v : v >= t;
    }
    set_slot(dst, TAG_BOOL, on);
}

/* AddTo: the operator applied to the target and the value (appending to a list is not built yet). */
void add_to(Slot* dst, const Slot* target, const Slot* value, u64 op) {
    switch (op) {
        case 0:
            if (target->tag == TAG_LIST) internal_failure();
            add_values(dst, target, value);
            return;
        case 2: multiply_values(dst, target, value); return;
        default: arith(dst, target, value, op); return;
    }
}
