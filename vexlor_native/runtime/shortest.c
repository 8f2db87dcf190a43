#include "shortest.h"

typedef unsigned long long u64;
typedef unsigned int u32;

/* ---- unsigned numbers of up to NUM_WORDS 32-bit words, the lowest first, with their length: enough
 * for every scaled value below (at most about 1,200 bits) */
#define NUM_WORDS 48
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

static u64 float_bits(double x) {
    union {
        double d;
        u64 u;
    } v;
    v.d = x;
    return v.u;
}

/* The free-format digit generation: v = r / s, and the float's rounding interval reaches m_low below
 * v and m_high above it (all scaled alike). Digits are taken while the rest of v lies outside the
 * interval on both sides; the last digit is the nearer of its two roundings that lies inside. A
 * decimal on the interval's edge reads back as the float only when its significand is even. */
int vx_shortest_digits(double x, char* digits, int* exponent) {
    u64 bits = float_bits(x);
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

/* Exponents of the first digit from this on are written plainly, up to below the second one. */
#define PLAIN_FROM (-5)
#define PLAIN_BELOW 16

static unsigned put_int(int v, char* out) {
    char tmp[12];
    unsigned len = 0, n = 0;
    if (v < 0) {
        out[n++] = '-';
        v = -v;
    }
    do {
        tmp[len++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (len) out[n++] = tmp[--len];
    return n;
}

unsigned vx_format_json_number(double x, char* out) {
    u64 bits = float_bits(x);
    unsigned n = 0;
    if (bits >> 63) out[n++] = '-';
    char digits[20];
    int count = 1, exponent = 0;
    digits[0] = '0';
    if (bits << 1) count = vx_shortest_digits(bits >> 63 ? -x : x, digits, &exponent);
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
    out[n++] = digits[0];
    if (count > 1) {
        out[n++] = '.';
        for (int i = 1; i < count; ++i) out[n++] = digits[i];
    }
    out[n++] = 'e';
    return n + put_int(exponent, out + n);
}
