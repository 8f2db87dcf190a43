/* The routines of counted loops and of compound updates. */
#include "vx.h"

/* ToCount: the number of times "repeat" runs: yes and no count as 1 and 0, a number is rounded down,
 * anything below 0 is 0, and counts from 2^63 on saturate. */
void to_count(Slot* dst, const Slot* src) {
    Slot n;
    if (!to_number(src, &n, 1)) raise_error(ERR_NOT_A_COUNT, src, 0);
    i64 count;
    if (n.tag == TAG_INT) {
        count = (i64)n.payload;
    } else {
        double x = floor_of(float_of_bits(n.payload));
        count = is_nan(x) || x <= 0 ? 0 : saturating_trunc(x);
    }
    set_slot(dst, TAG_INT, (u64)(count < 0 ? 0 : count));
}

/* ForStep: 1 when the loop counts up to `to`, else -1; `from` becomes the number it reads as. */
void for_step(Slot* dst, Slot* from, const Slot* to) {
    Slot f;
    double t;
    if (!to_number(from, &f, 0)) raise_error(ERR_NOT_A_NUMBER, from, 0);
    if (!float_view(to, &t)) raise_error(ERR_NOT_A_NUMBER, to, 0);
    double x = f.tag == TAG_INT ? (double)(i64)f.payload : float_of_bits(f.payload);
    Slot old = *from;
    *from = f;
    release(&old);
    set_slot(dst, TAG_INT, t >= x ? 1 : (u64)-1);
}

/* ForCheck: whether a counted loop goes on. A pass after which adding the step would overflow the
 * integers or leave the variable as it was (floats past 2^53) is the loop's last: its limit becomes
 * NaN, which no number reaches, so the next check ends the loop instead of going on for ever. */
void for_check(Slot* dst, const Slot* var, Slot* to, const Slot* step) {
    int go_on, last = 0;
    if (var->tag == TAG_INT && to->tag == TAG_INT && step->tag == TAG_INT) {
        /* integers compare as the numbers they are; as floats they may meet where the integers do not */
        i64 x = (i64)var->payload, y = (i64)to->payload, s = (i64)step->payload, next;
        go_on = s <= 0 ? (x >= y || (double)x >= (double)y) : (x <= y || (double)x <= (double)y);
        last = go_on && __builtin_add_overflow(x, s, &next);
    } else {
        double v, t, s = 0.0;
        if (!float_view(var, &v)) v = 0.0;
        if (!float_view(to, &t)) t = 0.0;
        int has_step = float_view(step, &s);
        go_on = has_step && s <= 0 ? v >= t : v <= t;
        if (go_on && has_step) {
            i64 next;
            last = var->tag == TAG_INT && step->tag == TAG_INT
                       ? __builtin_add_overflow((i64)var->payload, (i64)step->payload, &next)
                       : v + s == v;
        }
    }
    if (last) {
        Slot old = *to;
        set_number(to, float_of_bits(0x7FF8000000000000ull));
        release(&old);
    }
    set_slot(dst, TAG_BOOL, (u64)go_on);
}

/* AddTo: with Add on a list, the value is appended to that list in place and the list is the result;
 * otherwise the operator's result. */
void add_to(Slot* dst, const Slot* target, const Slot* value, u64 op) {
    switch (op) {
        case OP_ADD:
            if (target->tag == TAG_LIST) {
                list_push((List*)target->payload, value);
                *dst = *target;
                return;
            }
            add_values(dst, target, value);
            return;
        case OP_MUL: multiply_values(dst, target, value); return;
        default: arith(dst, target, value, op); return;
    }
}

/* `x = x + y` with x a text that nothing but x holds: the sum replaces x anyway, so the display text of
 * y is appended where x is, with room to spare for the next one (the builder doubles it). 1 when done;
 * 0, with nothing changed, when x is no such text. y may be x itself. */
u64 append_in_place(Slot* x, const Slot* y) {
    if (x->tag != TAG_TEXT || COUNT_OF(x->payload) != 1) return 0;
    Text* t = (Text*)x->payload;
    const u64 before = t->length;
    const u64 room = heap_capacity(t);
    if (y->tag == TAG_TEXT && y->payload == x->payload) {
        /* only when y is x's own slot: any other holder would count */
        u64 n = t->length;
        if (heap_capacity(t) - 8 < 2 * n) t = heap_realloc(t, 8 + 4 * n);
        memcpy(t->bytes + n, t->bytes, n);
        t->length = 2 * n;
        x->payload = (u64)t;
    } else {
        Builder b;
        builder_init(&b);
        b.text = t;
        b.length = t->length;
        b.capacity = heap_capacity(t) - 8;
        append_display(&b, y);
        t = builder_finish(&b);
        x->payload = (u64)t;
    }
    /* what was added, and the old bytes again when the text moved to more room */
    vx_cells[CELL_BYTES_COPIED] += t->length - before + (heap_capacity(t) != room ? before : 0);
    return 1;
}

/* The Add of a sum that may grow x's text where it is (the builder finds such sums: `x = x + ...` and
 * `x += ...` whatever is added). `left` is the Add's first operand: x's own slot, or a register that x's
 * value was read into. When left and x hold the same text and nothing else holds it, once the idle
 * registers (frame offsets after their count: registers no path reads again before writing them) let
 * go of it, y's display text goes onto x's text where it is, left lets go of it (when it is not x's own
 * slot) and 1 is returned; otherwise 0, with nothing changed but the idle registers. */
u64 append_at(Slot* x, Slot* left, const Slot* y, const i64* idle, u8* frame) {
    if (left->tag != TAG_TEXT || x->tag != TAG_TEXT || x->payload != left->payload) return 0;
    if (y == left && left != x) return 0; /* x + x through one register: left cannot let go of it */
    i64* count = &COUNT_OF(x->payload);
    const i64 holders = left == x ? 1 : 2;
    for (i64 i = 0; i < idle[0] && *count > holders; ++i) {
        Slot* r = (Slot*)(frame + idle[1 + i]);
        if (r == x || r == left || r == y || r->tag != TAG_TEXT || r->payload != x->payload) continue;
        --*count; /* never to 0: x and left hold it */
        set_slot(r, TAG_NOTHING, 0);
    }
    if (*count != holders) return 0;
    if (left != x) {
        --*count;
        set_slot(left, TAG_NOTHING, 0);
    }
    return append_in_place(x, y);
}
