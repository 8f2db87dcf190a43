/* Number conversions, truthiness, arithmetic, equality and ordering on values.
 *
 * Texts, lists, tables and dates as operands are not built yet: the builder refuses every program that
 * could make one, so reaching them here is a fault of the runtime (internal_failure). */
#include "numfmt.h"
#include "vx.h"

/* Whole floats below this magnitude become integers again; above it a float cannot count every integer. */
#define INTEGRAL_FLOAT_LIMIT 9e15

enum { OP_ADD = 0, OP_SUB = 1, OP_MUL = 2, OP_DIV = 3, OP_MOD = 4, OP_POW = 5 };

u64 float_bits(double x) { return vx_bits_of(x); }

double float_of_bits(u64 bits) { return vx_double_of(bits); }

static int is_finite(double x) { return (float_bits(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull; }

static double fabs_of(double x) { return float_of_bits(float_bits(x) & ~(1ull << 63)); }

/* Rounds towards minus infinity; keeps -0.0, NaN, the infinities and values too large to have a fraction. */
static double floor_of(double x) {
    if (!(fabs_of(x) < 4503599627370496.0)) return x; /* 2^52 */
    double t = (double)(i64)x;
    if (t == x) return x;
    return t > x ? t - 1.0 : t;
}

int float_view(const Slot* s, double* out) {
    switch (s->tag) {
        case TAG_INT: *out = (double)(i64)s->payload; return 1;
        case TAG_NUMBER: *out = float_of_bits(s->payload); return 1;
        case TAG_TEXT: internal_failure(); /* reading numbers out of texts is not built yet */
        default: return 0;
    }
}

void set_slot(Slot* dst, u64 tag, u64 payload) {
    dst->tag = tag;
    dst->payload = payload;
}

/* A float result: an integer when it is whole and below the limit, else a number; with `rounding`, the
 * float noise below ten decimal places is taken away first. */
void number_result(Slot* dst, double x, int rounding) {
    if (rounding) x = vx_trim_float_noise(x);
    if (is_finite(x) && fabs_of(x) < INTEGRAL_FLOAT_LIMIT) {
        i64 i = (i64)x;
        if ((double)i == x) {
            set_slot(dst, TAG_INT, (u64)i);
            return;
        }
    }
    set_slot(dst, TAG_NUMBER, float_bits(x));
}

u64 truthy(const Slot* s) {
    switch (s->tag) {
        case TAG_BOOL:
        case TAG_INT: return s->payload != 0;
        case TAG_NUMBER: return float_of_bits(s->payload) != 0.0;
        case TAG_TEXT:
        case TAG_LIST:
        case TAG_TABLE: return ((const u64*)s->payload)[0] != 0;
        case TAG_EMPTY:
        case TAG_NOTHING: return 0;
        default: return 1;
    }
}

/* Exact integer rules; 0 sends the caller to the float rules. */
static int int_arith(Slot* dst, i64 l, i64 c, u64 op) {
    i64 r;
    switch (op) {
        case OP_ADD:
            if (__builtin_add_overflow(l, c, &r)) return 0;
            break;
        case OP_SUB:
            if (__builtin_sub_overflow(l, c, &r)) return 0;
            break;
        case OP_MUL:
            if (__builtin_mul_overflow(l, c, &r)) return 0;
            break;
        case OP_DIV:
            if (c == 0) raise_error(ERR_DIVIDE_BY_ZERO, 0, 0);
            if (c == -1) {
                if (__builtin_sub_overflow((i64)0, l, &r)) return 0;
                break;
            }
            if (l % c != 0) return 0;
            r = l / c;
            break;
        case OP_MOD:
            if (c == 0) raise_error(ERR_DIVIDE_BY_ZERO, 0, 0);
            if (c == -1) {
                r = 0;
                break;
            }
            r = l % c;
            if (r < 0) r = (i64)((u64)r + (c < 0 ? 0 - (u64)c : (u64)c)); /* |c| may be 2^63: add unsigned */
            break;
        default: internal_failure(); /* powers are not built yet */
    }
    set_slot(dst, TAG_INT, (u64)r);
    return 1;
}

void arith(Slot* dst, const Slot* a, const Slot* b, u64 op) {
    if (a->tag == TAG_DATE && b->tag == TAG_DATE) internal_failure(); /* dates are not built yet */
    double x = 0.0, y = 0.0;
    if (!float_view(a, &x)) raise_error(ERR_NOT_A_NUMBER, a, 0);
    if (!float_view(b, &y)) raise_error(ERR_NOT_A_NUMBER, b, 0);
    if (a->tag == TAG_INT && b->tag == TAG_INT && int_arith(dst, (i64)a->payload, (i64)b->payload, op)) return;
    double r;
    switch (op) {
        case OP_ADD: r = x + y; break;
        case OP_SUB: r = x - y; break;
        case OP_MUL: r = x * y; break;
        case OP_DIV:
            if (y == 0.0) raise_error(ERR_DIVIDE_BY_ZERO, 0, 0);
            r = x / y;
            break;
        case OP_MOD:
            if (y == 0.0) raise_error(ERR_DIVIDE_BY_ZERO, 0, 0);
            r = x - floor_of(x / y) * y;
            break;
        default: internal_failure(); /* powers are not built yet */
    }
    if (is_finite(x) && is_finite(y) && !is_finite(r)) raise_error(ERR_TOO_BIG, 0, 0);
    number_result(dst, r, 1);
}

void add_values(Slot* dst, const Slot* a, const Slot* b) {
    if (a->tag == TAG_TEXT || b->tag == TAG_TEXT || (a->tag == TAG_LIST && b->tag == TAG_LIST))
        internal_failure(); /* joining texts and lists is not built yet */
    arith(dst, a, b, OP_ADD);
}

void multiply_values(Slot* dst, const Slot* a, const Slot* b) {
    if (a->tag == TAG_TEXT || b->tag == TAG_TEXT) internal_failure(); /* repeating texts is not built yet */
    arith(dst, a, b, OP_MUL);
}

void negate(Slot* dst, const Slot* src) {
    if (src->tag == TAG_INT) {
        i64 n = (i64)src->payload;
        if (n == (i64)(1ull << 63)) set_slot(dst, TAG_NUMBER, float_bits(9223372036854775808.0));
        else set_slot(dst, TAG_INT, (u64)-n);
        return;
    }
    double x;
    if (!float_view(src, &x)) raise_error(ERR_NOT_A_NUMBER, src, 0);
    number_result(dst, float_of_bits(float_bits(x) ^ (1ull << 63)), 0);
}

static int numeric_tag(u64 tag) { return tag == TAG_INT || tag == TAG_NUMBER || tag == TAG_TEXT; }

u64 values_equal(const Slot* a, const Slot* b) {
    if (a->tag == b->tag) {
        switch (a->tag) {
            case TAG_EMPTY:
            case TAG_NOTHING: return 1;
            case TAG_NUMBER: return float_of_bits(a->payload) == float_of_bits(b->payload);
            case TAG_BOOL:
            case TAG_INT:
            case TAG_LOOP:
            case TAG_PAGE: return a->payload == b->payload;
            default: internal_failure(); /* texts, lists, tables and dates are not built yet */
        }
    }
    if (numeric_tag(a->tag) && numeric_tag(b->tag)) {
        double x = 0.0, y = 0.0;
        float_view(a, &x);
        float_view(b, &y);
        return x == y;
    }
    return 0;
}

/* -1, 0 or 1; 2 when the two cannot be ordered. */
static int order_values(const Slot* a, const Slot* b) {
    if (a->tag == TAG_INT && b->tag == TAG_INT) {
        i64 x = (i64)a->payload, y = (i64)b->payload;
        return x < y ? -1 : x > y;
    }
    if (a->tag == b->tag) {
        if (a->tag == TAG_TEXT || a->tag == TAG_DATE) internal_failure(); /* not built yet */
        if (a->tag == TAG_BOOL) return a->payload < b->payload ? -1 : a->payload > b->payload;
    }
    double x = 0.0, y = 0.0;
    if (!numeric_tag(a->tag) || !numeric_tag(b->tag)) return 2;
    float_view(a, &x);
    float_view(b, &y);
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    return 2; /* NaN */
}

void compare_values(Slot* dst, const Slot* a, const Slot* b, u64 op) {
    int o = order_values(a, b);
    if (o == 2) raise_error(ERR_NOT_COMPARABLE, a, b);
    u64 r;
    switch (op) {
        case 0: r = o == -1; break;
        case 1: r = o == 1; break;
        case 2: r = o != 1; break;
        default: r = o != -1; break;
    }
    set_slot(dst, TAG_BOOL, r);
}
