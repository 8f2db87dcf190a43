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

/* ---- unsigned numbers of up to NUM_WORDS 32-bit words, the lowest first, with their length (no zero
 * word on top): enough for the scaled values of the shortest digits (at most about 1,200 bits) and for
 * reading a number, its first significant digits (READ_DIGITS) over the power of ten that brings them into
 * the float range, shifted for a 56-bit quotient (at most about 3,800 bits) */
#define NUM_WORDS 128
typedef struct {
    int len;
    u32 w[NUM_WORDS];
} Num;

static void num_set(Num* a, u64 v) {
    a->len = 0;
    while (v) {
        a->w[a->len++] = (u32)v;
        v >>= 32;
    }
}

static void num_mul_small(Num* a, u32 m) {
    u64 carry = 0;
    for (int i = 0; i < a->len; ++i) {
        u64 cur = (u64)a->w[i] * m + carry;
        a->w[i] = (u32)cur;
        carry = cur >> 32;
    }
    if (carry) a->w[a->len++] = (u32)carry;
}

static void num_add_small(Num* a, u32 v) {
    u64 carry = v;
    for (int i = 0; i < a->len && carry; ++i) {
        u64 cur = (u64)a->w[i] + carry;
        a->w[i] = (u32)cur;
        carry = cur >> 32;
    }
    if (carry) a->w[a->len++] = (u32)carry;
}

static void num_shl(Num* a, int bits) {
    int words = bits / 32, rest = bits % 32;
    if (a->len == 0) return;
    int len = a->len + words + 1;
    for (int i = len - 1; i >= 0; --i) {
        u64 hi = i - words >= 0 && i - words < a->len ? a->w[i - words] : 0;
        u64 lo = i - words - 1 >= 0 && i - words - 1 < a->len ? a->w[i - words - 1] : 0;
        a->w[i] = rest ? (u32)((hi << rest) | (lo >> (32 - rest))) : (u32)hi;
    }
    a->len = len;
    while (a->len > 0 && a->w[a->len - 1] == 0) --a->len;
}

static void num_times_pow10(Num* a, int k) {
    for (; k >= 9; k -= 9) num_mul_small(a, 1000000000u);
    for (; k > 0; --k) num_mul_small(a, 10);
}

static int num_bit_length(const Num* a) {
    if (a->len == 0) return 0;
    int bits = (a->len - 1) * 32;
    for (u32 w = a->w[a->len - 1]; w; w >>= 1) ++bits;
    return bits;
}

static int num_cmp(const Num* a, const Num* b) {
    if (a->len != b->len) return a->len < b->len ? -1 : 1;
    for (int i = a->len - 1; i >= 0; --i)
        if (a->w[i] != b->w[i]) return a->w[i] < b->w[i] ? -1 : 1;
    return 0;
}

/* r = a + b */
static void num_add(Num* r, const Num* a, const Num* b) {
    int len = a->len > b->len ? a->len : b->len;
    u64 carry = 0;
    for (int i = 0; i < len; ++i) {
        u64 cur = carry + (i < a->len ? a->w[i] : 0) + (i < b->len ? b->w[i] : 0);
        r->w[i] = (u32)cur;
        carry = cur >> 32;
    }
    r->len = len;
    if (carry) r->w[r->len++] = (u32)carry;
}

/* a -= b, for a ≥ b */
static void num_sub(Num* a, const Num* b) {
    u64 borrow = 0;
    for (int i = 0; i < a->len; ++i) {
        u64 cur = (u64)a->w[i] - (i < b->len ? b->w[i] : 0) - borrow;
        a->w[i] = (u32)cur;
        borrow = (cur >> 32) & 1;
    }
    while (a->len > 0 && a->w[a->len - 1] == 0) --a->len;
}

/* Compares a + b with c. */
static int num_sum_cmp(const Num* a, const Num* b, const Num* c) {
    Num s;
    num_add(&s, a, b);
    return num_cmp(&s, c);
}

/* ---- the shortest digits that read back as a float, for its display from 1e16 on and for its JSON text */

/* For a finite x > 0: the fewest significant digits (characters '1' to '9' first, at most 17) whose
 * decimal number reads back as x, the nearest to x when several such have that many digits, the one
 * with the even last digit when two are equally near. Returns their count; *exponent is the decimal
 * exponent of the first digit.
 *
 * The free-format digit generation: v = r / s, and the float's rounding interval reaches m_low below
 * v and m_high above it (all scaled alike). Digits are taken while the rest of v lies outside the
 * interval on both sides; the last digit is the nearer of its two roundings that lies inside. A
 * decimal on the interval's edge reads back as the float only when its significand is even. */
static int shortest_digits(double x, char* digits, int* exponent) {
    u64 bits = vx_bits_of(x);
    int field = (int)((bits >> 52) & 0x7FF);
    u64 f = bits & ((1ull << 52) - 1);
    int e;
    if (field == 0) {
        e = -1074;
    } else {
        f |= 1ull << 52;
        e = field - 1075;
    }
    int edge_ok = (f & 1) == 0;
    /* below a power of two (not the smallest exponent) the float under x is half as far away */
    int uneven = f == (1ull << 52) && field > 1;
    Num r, s, m_low, m_high;
    num_set(&r, f);
    num_set(&s, 1);
    num_set(&m_low, 1);
    num_set(&m_high, 1);
    if (e >= 0) {
        num_shl(&r, e + (uneven ? 2 : 1));
        num_set(&s, uneven ? 4 : 2);
        num_shl(&m_high, e + (uneven ? 1 : 0));
        num_shl(&m_low, e);
    } else {
        num_shl(&r, uneven ? 2 : 1);
        num_shl(&s, (uneven ? 2 : 1) - e);
        if (uneven) num_set(&m_high, 2);
    }
    /* k: the decimal exponent with v_high ≤ 10^k; a lower bound from the binary exponent first */
    int top = e;
    for (u64 t = f; t > 1; t >>= 1) ++top; /* x lies in [2^top, 2^(top+1)) */
    long long scaled = (long long)top * 78913; /* log10(2) ≈ 78913 / 2^18, a little less */
    int k = (int)(scaled >= 0 ? scaled >> 18 : -((-scaled + (1 << 18) - 1) >> 18));
    if (k >= 0) {
        num_times_pow10(&s, k);
    } else {
        num_times_pow10(&r, -k);
        num_times_pow10(&m_low, -k);
        num_times_pow10(&m_high, -k);
    }
    for (;;) {
        int c = num_sum_cmp(&r, &m_high, &s);
        if (c < 0 || (c == 0 && !edge_ok)) break;
        num_mul_small(&s, 10);
        ++k;
    }
    *exponent = k - 1;
    int n = 0;
    for (;;) {
        num_mul_small(&r, 10);
        num_mul_small(&m_low, 10);
        num_mul_small(&m_high, 10);
        int d = 0;
        while (num_cmp(&r, &s) >= 0) {
            num_sub(&r, &s);
            ++d;
        }
        int c_low = num_cmp(&r, &m_low);
        int low = c_low < 0 || (c_low == 0 && edge_ok);
        int c_high = num_sum_cmp(&r, &m_high, &s);
        int high = c_high > 0 || (c_high == 0 && edge_ok);
        if (!low && !high) {
            if (n < 16) {
                digits[n++] = (char)('0' + d);
                continue;
            }
            low = high = 1; /* not reached: seventeen digits always read back; the nearer then */
        }
        if (low && high) {
            Num twice = r;
            num_shl(&twice, 1);
            int c = num_cmp(&twice, &s);
            if (c > 0 || (c == 0 && (d & 1))) ++d;
        } else if (high) {
            ++d;
        }
        digits[n++] = (char)('0' + d);
        break;
    }
    /* a carry out of a last digit 9 (the interval's edges keep it from happening; kept exact anyway) */
    for (int i = n - 1; i > 0 && digits[i] > '9'; --i) {
        digits[i] = '0';
        ++digits[i - 1];
    }
    if (digits[0] > '9') {
        digits[0] = '1';
        ++*exponent;
    }
    while (n > 1 && digits[n - 1] == '0') --n;
    return n;
}

/* The exponent form: the first digit, "." and the others when there are any, "e" and the exponent. */
static unsigned put_exponent_form(const char* digits, int count, int exponent, char* out) {
    unsigned n = 0;
    out[n++] = digits[0];
    if (count > 1) {
        out[n++] = '.';
        for (int i = 1; i < count; ++i) out[n++] = digits[i];
    }
    out[n++] = 'e';
    return n + vx_format_integer(exponent, out + n);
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
        char digits[20];
        int exponent;
        int count = shortest_digits(vx_double_of(abs_bits), digits, &exponent);
        if (negative) out[len++] = '-';
        return len + put_exponent_form(digits, count, exponent, out + len);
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

/* JSON texts: exponents of the first digit from this on are written plainly, up to below the second one. */
#define PLAIN_FROM (-5)
#define PLAIN_BELOW 16

unsigned vx_format_json_number(double x, char* out) {
    u64 bits = vx_bits_of(x);
    unsigned n = 0;
    if (bits >> 63) out[n++] = '-';
    char digits[20];
    int count = 1, exponent = 0;
    digits[0] = '0';
    if (bits << 1) count = shortest_digits(vx_double_of(bits & ~(1ull << 63)), digits, &exponent);
    if (exponent >= PLAIN_FROM && exponent < PLAIN_BELOW) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i) out[n++] = i < count ? digits[i] : '0';
            out[n++] = '.';
            if (count > exponent + 1) {
                for (int i = exponent + 1; i < count; ++i) out[n++] = digits[i];
            } else {
                out[n++] = '0';
            }
        } else {
            out[n++] = '0';
            out[n++] = '.';
            for (int i = 0; i < -exponent - 1; ++i) out[n++] = '0';
            for (int i = 0; i < count; ++i) out[n++] = digits[i];
        }
        return n;
    }
    return n + put_exponent_form(digits, count, exponent, out + n);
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
    Num num, den;
    num_set(&num, 0);
    for (u64 i = 0; i < count; ++i) {
        num_mul_small(&num, 10);
        num_add_small(&num, (u32)(digits[i] - '0'));
    }
    if (sticky_digit) {
        num_mul_small(&num, 10);
        num_add_small(&num, 1);
        exponent -= 1;
    }
    num_set(&den, 1);
    if (exponent >= 0) num_times_pow10(&num, (int)exponent);
    else num_times_pow10(&den, (int)-exponent);
    int s = 55 - (num_bit_length(&num) - num_bit_length(&den));
    if (s >= 0) num_shl(&num, s);
    else num_shl(&den, -s);
    /* num < den · 2^56: each bit compares the rest with den · 2^55 and doubles it, which keeps it below
     * twice that and compares as halving den would */
    num_shl(&den, 55);
    u64 q = 0;
    for (int bit = 55; bit >= 0; --bit) {
        if (num_cmp(&den, &num) <= 0) {
            num_sub(&num, &den);
            q |= 1ull << bit;
        }
        num_shl(&num, 1);
    }
    int sticky = num.len != 0;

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
