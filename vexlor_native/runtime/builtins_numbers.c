/* The builtins on numbers and lists of numbers: Round, Floor, Ceil, Abs, Sqrt, Sum, Average, Max, Min. */
#include "vx.h"

/* The argument as a float, or E0308 naming it. */
static double number_arg(const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    double x;
    if (!float_view(v, &x)) raise_error(ERR_NOT_A_NUMBER, v, 0);
    return x;
}

/* Half away from zero. */
static double round_of(double x) {
    double t = trunc_of(x);
    if (fabs_of(x - t) >= 0.5) t += x < 0 ? -1.0 : 1.0;
    return t;
}

void builtin_round(Slot* dst, const Slot* args, u64 count) { number_result(dst, round_of(number_arg(args, count)), 0); }

void builtin_floor(Slot* dst, const Slot* args, u64 count) { number_result(dst, floor_of(number_arg(args, count)), 0); }

void builtin_ceil(Slot* dst, const Slot* args, u64 count) { number_result(dst, ceil_of(number_arg(args, count)), 0); }

void builtin_abs(Slot* dst, const Slot* args, u64 count) {
    const Slot* v = arg_at(args, count, 0);
    if (v->tag == TAG_INT) {
        i64 n = (i64)v->payload;
        /* as negation does: the smallest integer has no positive integer, so it becomes a number */
        if (n == (i64)(1ull << 63)) set_number(dst, 9223372036854775808.0);
        else set_slot(dst, TAG_INT, (u64)(n < 0 ? -n : n));
        return;
    }
    number_result(dst, fabs_of(number_arg(args, count)), 0);
}

static double square_root(double x) {
    double r;
    __asm__("sqrtsd %1, %0" : "=x"(r) : "x"(x));
    return r;
}

void builtin_sqrt(Slot* dst, const Slot* args, u64 count) {
    double x = number_arg(args, count);
    if (x < 0) raise_error(ERR_NEGATIVE_ROOT, arg_at(args, count, 0), 0);
    number_result(dst, square_root(x), 1);
}

/* The list argument whose items all read as numbers (yes and no as 1 and 0): E0317 for no list, E0308
 * naming the first item that is no number. */
static const List* number_list(const Slot* args, u64 count, u32 builtin) {
    const Slot* v = arg_at(args, count, 0);
    if (v->tag != TAG_LIST) raise_wrong_kind(builtin, v);
    const List* list = (const List*)v->payload;
    for (u64 i = 0; i < list->length; ++i) {
        Slot n;
        if (!to_number(&list->items[i], &n, 1)) raise_error(ERR_NOT_A_NUMBER, &list->items[i], 0);
    }
    return list;
}

void builtin_sum(Slot* dst, const Slot* args, u64 count) {
    const List* list = number_list(args, count, VX_SUM);
    Slot total = {TAG_INT, 0};
    for (u64 i = 0; i < list->length; ++i) {
        Slot n;
        to_number(&list->items[i], &n, 1);
        arith(&total, &total, &n, OP_ADD);
    }
    *dst = total;
}

void builtin_average(Slot* dst, const Slot* args, u64 count) {
    const List* list = number_list(args, count, VX_AVERAGE);
    if (list->length == 0) raise_needs_item(VX_AVERAGE);
    double total = -0.0;
    for (u64 i = 0; i < list->length; ++i) {
        Slot n;
        to_number(&list->items[i], &n, 1);
        total += n.tag == TAG_INT ? (double)(i64)n.payload : float_of_bits(n.payload);
    }
    number_result(dst, total / (double)list->length, 1);
}

static void extreme(Slot* dst, const Slot* args, u64 count, u32 builtin) {
    const Slot* v = arg_at(args, count, 0);
    if (v->tag != TAG_LIST) raise_wrong_kind(builtin, v);
    const List* list = (const List*)v->payload;
    if (list->length == 0) raise_needs_item(builtin);
    u64 best = 0;
    for (u64 i = 1; i < list->length; ++i) {
        int o = order_values(&list->items[i], &list->items[best]);
        if (o == ORDER_NONE) raise_error(ERR_NOT_COMPARABLE, &list->items[i], &list->items[best]);
        if (o == (builtin == VX_MAX ? 1 : -1)) best = i;
    }
    *dst = list->items[best];
}

void builtin_max(Slot* dst, const Slot* args, u64 count) { extreme(dst, args, count, VX_MAX); }

void builtin_min(Slot* dst, const Slot* args, u64 count) { extreme(dst, args, count, VX_MIN); }
