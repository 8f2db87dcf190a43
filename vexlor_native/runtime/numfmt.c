#include "numfmt.h"

typedef unsigned long long u64;
typedef unsigned __int128 u128;
typedef unsigned int u32;

#define TEN_TO_10 10000000000ull
#define FIVE_TO_10 9765625u /* 10^10 = 2^10 * 5^10, and 5^10 fits 32 bits */

/* n / 10^10, and the remainder. */
static u128 div_ten_to_10(u128 n, u64* rem) {
    u128 s = n >> 10;
    u128 q = 0;
    u64 r = 0;
    for (int i = 3; i >= 0; --i) {
        u64 cur = (r << 32) | (u32)(s >> (32 * i));
        q |= (u128)(cur / FIVE_TO_10) << (32 * i);
        r = cur % FIVE_TO_10;
    }
    *rem = (u64)(n - q * TEN_TO_10);
    return q;
}

static unsigned put_u64(u64 n, char* out) {
    char tmp[24];
    unsigned len = 0;
    do {
        tmp[len++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (unsigned i = 0; i < len; ++i) out[i] = tmp[len - 1 - i];
    return len;
}

unsigned vx_format_integer(long long n, char* out) {
    if (n < 0) {
        out[0] = '-';
        return 1 + put_u64(0 - (u64)n, out + 1);
    }
    return put_u64((u64)n, out);
}

/* |x| * 10^10 rounded to the nearest integer, ties to even; |x| below 1e16. */
static u128 scaled_ten_places(u64 bits) {
    u64 mant = bits & ((1ull << 52) - 1);
    int bexp = (int)((bits >> 52) & 0x7FF);
    u64 m = bexp == 0 ? mant : mant | (1ull << 52);
    int e = bexp == 0 ? -1074 : bexp - 1075;
    if (m == 0) return 0;
    u128 num = (u128)m * TEN_TO_10;
    if (e >= 0) return num << e;
    int s = -e;
    if (s >= 127) return 0; /* num is below 2^87, so the value is far below one half */
    u128 q = num >> s;
    u128 r = num - (q << s);
    u128 half = (u128)1 << (s - 1);
    if (r > half || (r == half && (q & 1))) ++q;
    return q;
}

/* ---- an unsigned big integer, enough for any finite double, and for reading a number: its first
 * significant digits (READ_DIGITS) times the powers of ten and two that bring it into the float range */
#define BIG_LIMBS 128
typedef struct {
    u32 w[BIG_LIMBS]; /* little-endian */
} Big;

static void big_zero(Big* b) {
    for (int i = 0; i < BIG_LIMBS; ++i) b->w[i] = 0;
}

static void big_set(Big* b, u64 v) {
    big_zero(b);
    b->w[0] = (u32)v;
    b->w[1] = (u32)(v >> 32);
}

static void big_copy(Big* dst, const Big* src) {
    for (int i = 0; i < BIG_LIMBS; ++i) dst->w[i] = src->w[i];
}

static void big_shl(Big* b, unsigned bits) {
    unsigned limbs = bits / 32, rest = bits % 32;
    for (int i = BIG_LIMBS - 1; i >= 0; --i) {
        u64 hi = i - (int)limbs >= 0 ? b->w[i - limbs] : 0;
        u64 lo = i - (int)limbs - 1 >= 0 ? b->w[i - limbs - 1] : 0;
        b->w[i] = rest == 0 ? (u32)hi : (u32)((hi << rest) | (lo >> (32 - rest)));
    }
}

static void big_mul_small(Big* b, u32 m) {
    u64 carry = 0;
    for (int i = 0; i < BIG_LIMBS; ++i) {
        u64 cur = (u64)b->w[i] * m + carry;
        b->w[i] = (u32)cur;
        carry = cur >> 32;
    }
}

static void big_div_small(Big* b, u32 d) {
    u64 r = 0;
    for (int i = BIG_LIMBS - 1; i >= 0; --i) {
        u64 cur = (r << 32) | b->w[i];
        b->w[i] = (u32)(cur / d);
        r = cur % d;
    }
}

static void big_add(Big* a, const Big* b) {
    u64 carry = 0;
    for (int i = 0; i < BIG_LIMBS; ++i) {
        u64 cur = (u64)a->w[i] + b->w[i] + carry;
        a->w[i] = (u32)cur;
        carry = cur >> 32;
    }
}

/* dst = a · m */
static void big_mul_u64(Big* dst, const Big* a, u64 m) {
    Big high;
    big_copy(dst, a);
    big_mul_small(dst, (u32)m);
    big_copy(&high, a);
    big_mul_small(&high, (u32)(m >> 32));
    big_shl(&high, 32);
    big_add(dst, &high);
}

static int big_cmp(const Big* a, const Big* b) {
    for (int i = BIG_LIMBS - 1; i >= 0; --i)
        if (a->w[i] != b->w[i]) return a->w[i] < b->w[i] ? -1 : 1;
    return 0;
}

static void big_sub(Big* a, const Big* b) {
    u64 borrow = 0;
    for (int i = 0; i < BIG_LIMBS; ++i) {
        u64 cur = (u64)a->w[i] - b->w[i] - borrow;
        a->w[i] = (u32)cur;
        borrow = (cur >> 32) & 1;
    }
}

/* Within the rounding interval of the float: 4·distance below the gap, or equal to it when the float's
 * significand is even (a decimal exactly halfway reads back as the even neighbour). */
static int within(const Big* distance, const Big* gap, int even) {
    Big d4;
    big_copy(&d4, distance);
    big_shl(&d4, 2);
    int c = big_cmp(&d4, gap);
    return c < 0 || (c == 0 && even);
}

/* The shortest digits that read back as x (x ≥ 2^53, finite), the closest such when there are several,
 * ties to even: the digits go to `digits` (no trailing zeros), the decimal exponent of the first digit
 * is returned. */
static int shortest_digits(u64 bits, u64* digits, unsigned* count) {
    u64 mant = bits & ((1ull << 52) - 1);
    int bexp = (int)((bits >> 52) & 0x7FF);
    u64 m = mant | (1ull << 52);
    unsigned e = (unsigned)(bexp - 1075); /* at least 1: the value is an even integer */
    int even = (m & 1) == 0;

    Big v, gap_low, gap_high;
    big_set(&v, m);
    big_shl(&v, e);
    big_set(&gap_high, 1);
    big_shl(&gap_high, e + 1); /* 4 · half the distance to the next float up */
    big_set(&gap_low, 1);
    big_shl(&gap_low, (mant == 0 && bexp > 1) ? e : e + 1); /* below a power of two the gap halves */

    /* pow17 = 10^(nd - 17), nd ≥ 17 the number of decimal digits of v */
    Big pow17, next;
    big_set(&pow17, 1);
    unsigned nd = 1;
    for (;;) {
        big_copy(&next, &pow17);
        big_mul_small(&next, 10);
        if (big_cmp(&next, &v) > 0) break;
        big_copy(&pow17, &next);
        ++nd;
    }
    for (int i = 0; i < 16; ++i) big_div_small(&pow17, 10); /* from 10^(nd - 1) */

    /* the first 17 digits d17 = v / pow17 by shift and subtract (d17 < 10^17 < 2^57), r17 the rest */
    Big r17, t;
    big_copy(&r17, &v);
    u64 d17 = 0;
    for (int bit = 60; bit >= 0; --bit) {
        big_copy(&t, &pow17);
        big_shl(&t, (unsigned)bit);
        if (big_cmp(&t, &r17) <= 0) {
            big_sub(&r17, &t);
            d17 |= 1ull << bit;
        }
    }

    u64 div = 100000000000000000ull; /* 10^17 */
    for (unsigned p = 1; p <= 17; ++p) {
        div /= 10; /* 10^(17 - p) */
        /* d = v / 10^(nd - p), r its remainder, pow = 10^(nd - p) */
        u64 d = d17 / div;
        Big r, pow;
        big_mul_u64(&r, &pow17, d17 % div);
        big_add(&r, &r17);
        big_mul_u64(&pow, &pow17, div);
        Big above;
        big_copy(&above, &pow);
        big_sub(&above, &r); /* distance from v up to (d + 1) · pow */
        int in_low = within(&r, &gap_low, even);
        int in_high = within(&above, &gap_high, even);
        if (in_low || in_high || p == 17) {
            u64 chosen;
            if (in_low && in_high) {
                int c = big_cmp(&r, &above);
                chosen = c < 0 ? d : c > 0 ? d + 1 : (d % 2 == 0 ? d : d + 1);
            } else if (in_high) {
                chosen = d + 1;
            } else {
                chosen = d; /* seventeen digits always read back, so p = 17 finds one of the two */
            }
            int exponent = (int)(nd - p);
            unsigned len = p;
            u64 limit = 1;
            for (unsigned i = 0; i < p; ++i) limit *= 10;
            if (chosen == limit) { /* rounded up to the next power of ten */
                chosen /= 10;
                ++exponent;
            }
            while (len > 1 && chosen % 10 == 0) {
                chosen /= 10;
                --len;
                ++exponent;
            }
            *digits = chosen;
            *count = len;
            return exponent + (int)len - 1;
        }
    }
    return 0; /* not reached */
}

unsigned vx_format_number(double x, char* out) {
    u64 bits = vx_bits_of(x);
    int negative = (int)(bits >> 63);
    u64 abs_bits = bits & ~(1ull << 63);
    if (abs_bits > 0x7FF0000000000000ull) {
        out[0] = 'N', out[1] = 'a', out[2] = 'N';
        return 3;
    }
    unsigned len = 0;
    if (abs_bits == 0x7FF0000000000000ull) {
        if (negative) out[len++] = '-';
        out[len++] = (char)0xE2, out[len++] = (char)0x88, out[len++] = (char)0x9E; /* ∞ */
        return len;
    }
    if (vx_double_of(abs_bits) >= 1e16) {
        u64 digits;
        unsigned count;
        int exponent = shortest_digits(abs_bits, &digits, &count);
        char buf[24];
        unsigned n = put_u64(digits, buf);
        if (negative) out[len++] = '-';
        out[len++] = buf[0];
        if (n > 1) {
            out[len++] = '.';
            for (unsigned i = 1; i < n; ++i) out[len++] = buf[i];
        }
        (void)count;
        out[len++] = 'e';
        len += put_u64((u64)exponent, out + len);
        return len;
    }
    u128 scaled = scaled_ten_places(abs_bits);
    if (scaled == 0) {
        out[0] = '0';
        return 1;
    }
    u64 frac;
    u64 whole = (u64)div_ten_to_10(scaled, &frac);
    if (negative) out[len++] = '-';
    len += put_u64(whole, out + len);
    if (frac != 0) {
        out[len++] = '.';
        char buf[10];
        for (int i = 9; i >= 0; --i) {
            buf[i] = (char)('0' + frac % 10);
            frac /= 10;
        }
        int last = 9;
        while (buf[last] == '0') --last;
        for (int i = 0; i <= last; ++i) out[len++] = buf[i];
    }
    return len;
}

/* a = m × 2^(biased - 1075), so a × 10^10 = m × 5^10 × 2^-shift with shift at least 23 below 2^19 */
u64 vx_ten_place_units_exact(double a) {
    u64 bits = vx_bits_of(a);
    int biased = (int)(bits >> 52);
    if (biased == 0) return 0; /* a subnormal: far below one half */
    u64 m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    int shift = 1075 - biased - 10;
    if (shift > 77) return 0; /* m × 5^10 < 2^77 ≤ half of 2^shift */
    u128 p = (u128)m * FIVE_TO_10;
    u64 q = (u64)(p >> shift);
    u128 rest = p - ((u128)q << shift);
    u128 half = (u128)1 << (shift - 1);
    if (rest > half || (rest == half && (q & 1))) ++q;
    return q;
}

/* From 2^19 on a double's spacing (2^-33 or more) is wider than 10^-10, so the ten-place decimal x
 * rounds to lies nearer to x than to any other double: x comes back. Below it, N = |x| × 10^10 rounded
 * is below 2^53, so N and 10^10 are exact doubles and the one division is rounded as correctly as
 * reading the decimal text would be. */
double vx_trim_float_noise(double x) {
    u64 bits = vx_bits_of(x);
    double a = vx_double_of(bits & ~(1ull << 63));
    if (!(a < VX_TRIM_BELOW)) return x; /* also NaN and the infinities */
    double r = (double)(long long)vx_ten_place_units(a) / 1e10;
    return vx_double_of(vx_bits_of(r) | (bits & (1ull << 63)));
}

/* ---- reading: decimal digits times a power of ten, correctly rounded to the nearest float */

/* Significant digits kept when reading; any further non-zero digit only tells the value lies above the
 * kept ones. A value halfway between two floats has at most 767 significant digits, so keeping more
 * never moves a value across such a point. */
#define READ_DIGITS 800

static void big_add_small(Big* b, u32 v) {
    u64 carry = v;
    for (int i = 0; i < BIG_LIMBS && carry; ++i) {
        u64 cur = (u64)b->w[i] + carry;
        b->w[i] = (u32)cur;
        carry = cur >> 32;
    }
}

static int big_is_zero(const Big* b) {
    for (int i = 0; i < BIG_LIMBS; ++i)
        if (b->w[i]) return 0;
    return 1;
}

static unsigned big_bit_length(const Big* b) {
    for (int i = BIG_LIMBS - 1; i >= 0; --i)
        if (b->w[i]) {
            unsigned bits = 0;
            for (u32 w = b->w[i]; w; w >>= 1) ++bits;
            return (unsigned)i * 32 + bits;
        }
    return 0;
}

static void big_times_pow10(Big* b, unsigned k) {
    for (; k >= 9; k -= 9) big_mul_small(b, 1000000000u);
    for (; k > 0; --k) big_mul_small(b, 10);
}

/* The powers of ten a float holds exactly. */
static const double EXACT_POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

int vx_decimal_to_double(const char* digits, u64 count, long long exponent, double* out) {
    while (count > 0 && digits[0] == '0') {
        ++digits;
        --count;
    }
    if (count == 0) {
        *out = 0.0;
        return 1;
    }
    int sticky_digit = 0;
    if (count > READ_DIGITS) {
        for (u64 i = READ_DIGITS; i < count && !sticky_digit; ++i) sticky_digit = digits[i] != '0';
        exponent += (long long)(count - READ_DIGITS);
        count = READ_DIGITS;
    }
    /* The decimal exponent of the first digit; beyond these bounds the value is out of the float
     * range either way (the exponent's own size no longer matters). */
    long long lead = (long long)count - 1 + exponent;
    if (lead > 309) return 0;
    if (lead < -325) {
        *out = 0.0;
        return 1;
    }
    if (!sticky_digit && count <= 15 && exponent >= -22 && exponent <= 22) {
        u64 d = 0;
        for (u64 i = 0; i < count; ++i) d = d * 10 + (u64)(digits[i] - '0');
        /* both exact, so the one rounding of the product or quotient is the correct one */
        *out = exponent >= 0 ? (double)d * EXACT_POW10[exponent] : (double)d / EXACT_POW10[-exponent];
        return 1;
    }

    /* value = num / den exactly; q = floor(value · 2^s) with 55 or 56 bits, the remainder sticky */
    Big num, den;
    big_set(&num, 0);
    for (u64 i = 0; i < count; ++i) {
        big_mul_small(&num, 10);
        big_add_small(&num, (u32)(digits[i] - '0'));
    }
    if (sticky_digit) {
        big_mul_small(&num, 10);
        big_add_small(&num, 1);
        exponent -= 1;
    }
    big_set(&den, 1);
    if (exponent >= 0) big_times_pow10(&num, (unsigned)exponent);
    else big_times_pow10(&den, (unsigned)-exponent);
    int s = 55 - ((int)big_bit_length(&num) - (int)big_bit_length(&den));
    if (s >= 0) big_shl(&num, (unsigned)s);
    else big_shl(&den, (unsigned)-s);
    u64 q = 0;
    Big step;
    big_copy(&step, &den);
    big_shl(&step, 55);
    for (int bit = 55; bit >= 0; --bit) {
        if (big_cmp(&step, &num) <= 0) {
            big_sub(&num, &step);
            q |= 1ull << bit;
        }
        big_div_small(&step, 2);
    }
    int sticky = !big_is_zero(&num);

    /* keep 53 bits, or fewer where the value is below the normal floats */
    unsigned length = 0;
    for (u64 v = q; v; v >>= 1) ++length;
    int lsb = -s;                   /* the weight of q's last bit */
    int drop = (int)length - 53;    /* 2 or 3 */
    int subnormal = lsb + drop < -1074;
    if (subnormal) drop = -1074 - lsb;
    if (drop > 56) {
        *out = 0.0; /* below half the smallest float */
        return 1;
    }
    u64 m = q >> drop;
    u64 rest = q & ((1ull << drop) - 1);
    u64 half = 1ull << (drop - 1);
    if (rest > half || (rest == half && (sticky || (m & 1)))) ++m;
    if (subnormal) {
        *out = vx_double_of(m); /* a carry into bit 52 makes it the smallest normal float, as it should */
        return 1;
    }
    int e = lsb + drop;
    if (m == (1ull << 53)) {
        m >>= 1;
        ++e;
    }
    long long biased = (long long)e + 1075;
    if (biased >= 2047) return 0;
    *out = vx_double_of(((u64)biased << 52) | (m & ((1ull << 52) - 1)));
    return 1;
}
