/* Floats without the C library, the number result of float arithmetic, and reading numbers out of
 * texts the way the language core reads them. */
#include "numfmt.h"
#include "vx.h"

/* Whole floats below this magnitude become integers again; above it a float cannot count every integer. */
#define INTEGRAL_FLOAT_LIMIT 9e15
/* Significant digits of a number text kept for reading (see vx_decimal_to_double). */
#define READ_DIGITS 800
/* An exponent written in a number text stops growing here: the value is out of the float range long
 * before, and no text is long enough for its digits to bring it back. */
#define EXPONENT_CAP 1000000000ll

u64 float_bits(double x) { return vx_bits_of(x); }

double float_of_bits(u64 bits) { return vx_double_of(bits); }

int is_finite(double x) { return (float_bits(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull; }

int is_nan(double x) { return (float_bits(x) & ~(1ull << 63)) > 0x7FF0000000000000ull; }

double fabs_of(double x) { return float_of_bits(float_bits(x) & ~(1ull << 63)); }

/* From 2^52 on every float is whole. */
#define WHOLE_FROM 4503599627370496.0

double trunc_of(double x) {
    if (!(fabs_of(x) < WHOLE_FROM)) return x;
    double t = (double)(i64)x;
    return float_of_bits(float_bits(t) | (float_bits(x) & (1ull << 63))); /* -0.5 gives -0.0 */
}

double floor_of(double x) {
    double t = trunc_of(x);
    return t > x ? t - 1.0 : t;
}

double ceil_of(double x) {
    double t = trunc_of(x);
    return t < x ? t + 1.0 : t;
}

i64 saturating_trunc(double x) {
    if (is_nan(x)) return 0;
    /* 2^63 is exact as a float; everything at or above it (and at or below -2^63) saturates */
    if (x >= 9223372036854775808.0) return 0x7FFFFFFFFFFFFFFFll;
    if (x <= -9223372036854775808.0) return (i64)(1ull << 63);
    return (i64)x;
}

void set_slot(Slot* dst, u64 tag, u64 payload) {
    dst->tag = tag;
    dst->payload = payload;
}

void set_number(Slot* dst, double x) { set_slot(dst, TAG_NUMBER, float_bits(x)); }

/* Whole multiples of this many ten-place units are the whole numbers. */
#define TEN_TO_10 10000000000ull

void number_result(Slot* dst, double x, int rounding) {
    if (rounding) {
        double a = fabs_of(x);
        if (a < VX_TRIM_BELOW) {
            /* rounded to ten places, the value is whole exactly when its units are a multiple of 10^10:
             * any other multiple of 10^-10 below 2^19 lies more than half a spacing of doubles away
             * from the nearest integer */
            u64 n = vx_ten_place_units(a);
            u64 units = n / TEN_TO_10;
            u64 sign = float_bits(x) & (1ull << 63);
            if (units * TEN_TO_10 == n) {
                set_slot(dst, TAG_INT, sign ? 0 - units : units);
                return;
            }
            set_slot(dst, TAG_NUMBER, float_bits((double)(i64)n / 1e10) | sign);
            return;
        }
    }
    if (is_finite(x) && fabs_of(x) < INTEGRAL_FLOAT_LIMIT) {
        i64 i = (i64)x;
        if ((double)i == x) {
            set_slot(dst, TAG_INT, (u64)i);
            return;
        }
    }
    set_number(dst, x);
}

void number_result_rounded(Slot* dst, double x) { number_result(dst, x, 1); }

/* The character a number text means by c: full-width forms and a few dashes and marks as their ASCII
 * forms, the ideographic space and the tab as a space. */
static u32 normalize_char(u32 c) {
    switch (c) {
        case 0x0009:
        case 0x3000: return ' ';
        case 0x2010:
        case 0x2015:
        case 0x2212: return '-';
        case 0x3001:
        case 0xFF64: return ',';
        case 0x3002:
        case 0xFF61: return ';';
        default: break;
    }
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
    return c;
}

static int is_digit(u32 c) { return c >= '0' && c <= '9'; }

/* The reading of one number text, character by character: [sign] digits [. digits] [e [sign] digits],
 * digits on at least one side of the point. */
typedef struct NumberReading {
    int phase;            /* 0 sign, 1 whole digits, 2 fraction digits, 3 exponent sign, 4 exponent digits */
    int failed;
    int negative;
    int dotted;           /* a point or an exponent: no integer form */
    u64 digit_count;      /* digits before the exponent */
    u64 whole;            /* the digits as an integer, while they fit */
    int whole_overflow;
    char digits[READ_DIGITS + 1];  /* the significant digits, and one for any dropped non-zero digit */
    u64 kept;
    int dropped_nonzero;
    i64 scale;            /* value = digits × 10^(scale + exponent) */
    int exponent_negative;
    int exponent_digits;
    i64 exponent;
} NumberReading;

static void take_digit(NumberReading* r, u32 d, int fraction) {
    ++r->digit_count;
    if (!r->whole_overflow) {
        if (r->whole > (9223372036854775808ull - d) / 10) r->whole_overflow = 1;
        else r->whole = r->whole * 10 + d;
    }
    if (r->kept == 0 && d == 0) {
        if (fraction) --r->scale;
        return;
    }
    if (r->kept < READ_DIGITS) {
        r->digits[r->kept++] = (char)('0' + d);
        if (fraction) --r->scale;
        return;
    }
    if (d != 0) r->dropped_nonzero = 1;
    if (!fraction) ++r->scale;
}

static void take_char(NumberReading* r, u32 c) {
    switch (r->phase) {
        case 0:
            r->phase = 1;
            if (c == '+' || c == '-') {
                r->negative = c == '-';
                return;
            }
            __attribute__((fallthrough)); /* the first character is no sign */
        case 1:
            if (is_digit(c)) take_digit(r, c - '0', 0);
            else if (c == '.') r->phase = 2, r->dotted = 1;
            else if (c == 'e' || c == 'E') r->phase = 3, r->dotted = 1;
            else r->failed = 1;
            return;
        case 2:
            if (is_digit(c)) take_digit(r, c - '0', 1);
            else if (c == 'e' || c == 'E') r->phase = 3;
            else r->failed = 1;
            return;
        case 3:
            r->phase = 4;
            if (c == '+' || c == '-') {
                r->exponent_negative = c == '-';
                return;
            }
            __attribute__((fallthrough));
        default:
            if (!is_digit(c)) {
                r->failed = 1;
                return;
            }
            r->exponent_digits = 1;
            if (r->exponent < EXPONENT_CAP) r->exponent = r->exponent * 10 + (c - '0');
            return;
    }
}

int read_number(const u8* bytes, u64 n, Slot* dst) {
    NumberReading r;
    memset(&r, 0, sizeof r);
    /* White space is allowed only around the characters of the number; "," and "_" anywhere. */
    int started = 0, ended = 0;
    for (u64 i = 0; i < n && !r.failed;) {
        u32 c = normalize_char(utf8_next(bytes, n, &i));
        if (c == ',' || c == '_') continue;
        if (is_white_space(c)) {
            if (started) ended = 1;
            continue;
        }
        if (ended || c >= 0x80) return 0;
        started = 1;
        take_char(&r, c);
    }
    if (r.failed || !started || r.digit_count == 0 || r.phase == 3 || (r.phase == 4 && !r.exponent_digits)) return 0;
    if (!r.dotted && !r.whole_overflow && (r.negative || r.whole <= 0x7FFFFFFFFFFFFFFFull)) {
        set_slot(dst, TAG_INT, r.negative ? 0 - r.whole : r.whole);
        return 1;
    }
    if (r.dropped_nonzero) {
        r.digits[r.kept++] = '1'; /* stands for the dropped digits: above the kept ones, below the next */
        --r.scale;
    }
    double x;
    if (!vx_decimal_to_double(r.digits, r.kept, r.scale + (r.exponent_negative ? -r.exponent : r.exponent), &x))
        return 0;
    number_result(dst, r.negative ? -x : x, 0);
    return 1;
}

int to_number(const Slot* src, Slot* dst, int with_bool) {
    switch (src->tag) {
        case TAG_INT:
        case TAG_NUMBER: *dst = *src; return 1;
        case TAG_TEXT: {
            const Text* t = (const Text*)src->payload;
            return read_number(t->bytes, t->length, dst);
        }
        case TAG_BOOL:
            if (!with_bool) return 0;
            set_slot(dst, TAG_INT, src->payload ? 1 : 0);
            return 1;
        default: return 0;
    }
}

int float_view(const Slot* s, double* out) {
    Slot n;
    if (!to_number(s, &n, 0)) return 0;
    *out = n.tag == TAG_INT ? (double)(i64)n.payload : float_of_bits(n.payload);
    return 1;
}
