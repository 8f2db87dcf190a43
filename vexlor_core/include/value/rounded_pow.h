/* x^y correctly rounded to the nearest float (ties to even), with the special values of the C library's
 * pow. Plain C that is also C++, using nothing but integer arithmetic: the core compiles it, and so does
 * the freestanding runtime of natively built executables, so that a power is the same float whichever
 * way a program runs.
 *
 * How: exact results (and results exactly halfway between two floats) are found and rounded directly;
 * every other result is computed in fixed point with a proven bound on its error, and rounded once the
 * bound shows which float is nearest, with more bits when it cannot yet (at most MAX_LIMBS limbs; beyond
 * that the nearest float of the computed value is taken, a case no input is known to reach). Whole
 * exponents up to POW_SQUARING_LIMIT are raised by repeated squaring; the others go through the base-2
 * logarithm and exponential. */
#ifndef VX_ROUNDED_POW_H
#define VX_ROUNDED_POW_H

typedef unsigned long long vxp_u64;
typedef long long vxp_i64;
typedef unsigned __int128 vxp_u128;

/* Limbs of 64 bits in the fraction of a fixed-point number: the precision starts at 2 (128 bits) and
 * doubles while the rounding stays undecided. */
#define VXP_START_LIMBS 2
#define VXP_MAX_LIMBS 16
/* One more limb for the integer part. */
#define VXP_WORDS (VXP_MAX_LIMBS + 1)
/* Whole exponents up to this magnitude are raised by squaring: the error bound grows with the exponent. */
#define VXP_SQUARING_LIMIT 1024
/* The argument of the exponential series is divided by 2^VXP_HALVINGS and the sum squared back. */
#define VXP_HALVINGS 8

/* ln 2 and 2·log2(e) = 2 / ln 2, truncated to 64·VXP_MAX_LIMBS bits of fraction; the integer part
 * in the last word. */
static const vxp_u64 vxp_ln2[VXP_WORDS] = {
    0xda2d97c50f3fd5c6ull, 0x655fa1872f20e3a2ull, 0xf5dfa6bd38303248ull, 0x72ce87b19d6548caull,
    0x256fa0ec7657f74bull, 0xb9ea9bc3b136603bull, 0x1acbda11317c387eull, 0x3e96ca16224ae8c5ull,
    0x27573b291169b825ull, 0xed2eae35c1382144ull, 0x559552fb4afa1b10ull, 0xe7b876206debac98ull,
    0x8a0d175b8baafa2bull, 0x40f343267298b62dull, 0xc9e3b39803f2f6afull, 0xb17217f7d1cf79abull,
    0x0ull};
static const vxp_u64 vxp_two_log2e[VXP_WORDS] = {
    0x84bc23eeb8c285ccull, 0x39f880d633576e3dull, 0x9e333c2119e72503ull, 0x666a520dbd6d259cull,
    0x3473d15ead8c94f0ull, 0x2d7aeefcea0a151aull, 0xc86d0f55e7568818ull, 0xbf8a524c985f6756ull,
    0x12febc0d4f7ce6ccull, 0xaa42e798312a427full, 0x9364bdd705af82cfull, 0x78710fdd545db358ull,
    0x2c9459b34684c91full, 0xad5deaa375a56962ull, 0xfa1ffb41a474fa23ull, 0xe2a8eca5705fc2eeull,
    0x0000000000000002ull};

static vxp_u64 vxp_bits(double x) {
    vxp_u64 b;
    __builtin_memcpy(&b, &x, sizeof b);
    return b;
}

static double vxp_float(vxp_u64 b) {
    double x;
    __builtin_memcpy(&x, &b, sizeof x);
    return x;
}

static int vxp_bit_length(vxp_u64 v) { return v ? 64 - __builtin_clzll(v) : 0; }

/* A multiplication that saturates at ±2^40, far beyond any exponent a float has. */
static vxp_i64 vxp_mul_exponent(vxp_i64 a, vxp_i64 b) {
    const vxp_i64 cap = (vxp_i64)1 << 40;
    vxp_i64 r;
    if (__builtin_mul_overflow(a, b, &r) || r > cap || r < -cap) return (a < 0) != (b < 0) ? -cap : cap;
    return r;
}

/* ---- exact values: m · 2^e rounded to the nearest float, ties to even (m > 0) */

static double vxp_round_exact(vxp_u64 m, vxp_i64 e) {
    int len = vxp_bit_length(m);
    vxp_i64 top = e + len - 1; /* the value lies in [2^top, 2^(top + 1)) */
    if (top >= 1024) return vxp_float(0x7FF0000000000000ull);
    if (top < -1076) return 0.0;
    /* the place of the last bit kept: 2^(top - 52), or 2^-1074 below the normal range */
    vxp_i64 last = top - 52 < -1074 ? -1074 : top - 52;
    vxp_i64 drop = last - e;
    vxp_u64 q;
    if (drop <= 0) {
        q = m << -drop;
    } else if (drop >= 64) {
        q = 0; /* m < 2^64 ≤ 2^drop: at most half a unit, and exactly half only when drop = 64 and m = 2^63 */
        if (drop == 64 && m > (1ull << 63)) q = 1;
    } else {
        q = m >> drop;
        vxp_u64 rest = m & ((1ull << drop) - 1), half = 1ull << (drop - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    /* q counts units of 2^last: with the normal exponent field added, a carry to 2^53 moves into the
     * exponent, and into infinity above the largest float */
    if (last == -1074) return vxp_float(q);
    return vxp_float(((vxp_u64)(last + 1074) << 52) + q);
}

/* x = m · 2^e with m odd, for a finite x > 0. */
static void vxp_odd_parts(double x, vxp_u64* m, vxp_i64* e) {
    vxp_u64 b = vxp_bits(x);
    int field = (int)(b >> 52);
    vxp_u64 f = b & ((1ull << 52) - 1);
    *m = field ? f | (1ull << 52) : f;
    *e = field ? field - 1075 : -1074;
    int zeros = __builtin_ctzll(*m);
    *m >>= zeros;
    *e += zeros;
}

/* a^n in 64 bits, or 0 when it does not fit. */
static vxp_u64 vxp_small_power(vxp_u64 a, vxp_u64 n) {
    vxp_u64 r = 1;
    while (n) {
        if ((n & 1) && __builtin_mul_overflow(r, a, &r)) return 0;
        n >>= 1;
        if (n && __builtin_mul_overflow(a, a, &a)) return 0;
    }
    return r;
}

static vxp_u64 vxp_isqrt(vxp_u64 v) {
    vxp_u64 r = 0;
    for (int bit = 31; bit >= 0; --bit) {
        vxp_u64 c = r | (1ull << bit);
        if (c * c <= v) r = c;
    }
    return r;
}

/* Whether x^y (x > 0 finite, y finite and not 0) is a float or halfway between two: then *out is it,
 * rounded. Otherwise x^y is irrational, or a fraction needing more than 54 bits, and never a tie. */
static int vxp_exact_power(double x, double y, double* out) {
    vxp_u64 m;
    vxp_i64 e;
    vxp_odd_parts(x, &m, &e);
    vxp_u64 yb = vxp_bits(y);
    int y_negative = (int)(yb >> 63);
    vxp_u64 ym;
    vxp_i64 ye;
    vxp_odd_parts(y_negative ? -y : y, &ym, &ye);
    if (ye >= 0) { /* a whole exponent n */
        if (m == 1) {
            vxp_i64 n = ye >= 40 ? (vxp_i64)1 << 40 : (vxp_i64)vxp_mul_exponent((vxp_i64)ym, (vxp_i64)1 << ye);
            *out = vxp_round_exact(1, vxp_mul_exponent(e, y_negative ? -n : n));
            return 1;
        }
        if (y_negative || ye >= 6) return 0; /* 1 / m^n is no binary fraction; m^64 needs 64 bits */
        vxp_u64 n = ym << ye;
        vxp_u64 p = vxp_small_power(m, n);
        if (p == 0) return 0;
        *out = vxp_round_exact(p, e * (vxp_i64)n);
        return 1;
    }
    /* y = ym / 2^j: x must be a (2^j)-th power, of an odd t and of a power of two */
    vxp_i64 j = -ye;
    if (j > 10 || (m > 1 && j > 5)) return 0; /* |e| < 2^11; an odd t ≥ 3 has t^64 beyond 2^53 */
    vxp_u64 t = m;
    for (vxp_i64 i = 0; i < j; ++i) {
        vxp_u64 s = vxp_isqrt(t);
        if (s * s != t) return 0;
        t = s;
    }
    if (e % ((vxp_i64)1 << j) != 0) return 0;
    vxp_i64 root_e = e / ((vxp_i64)1 << j);
    if (t == 1) {
        *out = vxp_round_exact(1, vxp_mul_exponent(root_e, y_negative ? -(vxp_i64)ym : (vxp_i64)ym));
        return 1;
    }
    if (y_negative) return 0;
    vxp_u64 p = vxp_small_power(t, ym);
    if (p == 0) return 0;
    *out = vxp_round_exact(p, root_e * (vxp_i64)ym);
    return 1;
}

/* ---- fixed-point numbers: w words, the lowest first; the value is the integer over 2^(64·limbs) */

static void vxp_zero(vxp_u64* a, int w) {
    for (int i = 0; i < w; ++i) a[i] = 0;
}

static void vxp_copy(vxp_u64* a, const vxp_u64* b, int w) {
    for (int i = 0; i < w; ++i) a[i] = b[i];
}

static int vxp_is_zero(const vxp_u64* a, int w) {
    for (int i = 0; i < w; ++i)
        if (a[i]) return 0;
    return 1;
}

static int vxp_cmp(const vxp_u64* a, const vxp_u64* b, int w) {
    for (int i = w - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

/* a += b; the carry out of the top word is dropped (the callers' values stay below it). */
static void vxp_add(vxp_u64* a, const vxp_u64* b, int w) {
    vxp_u64 carry = 0;
    for (int i = 0; i < w; ++i) {
        vxp_u128 s = (vxp_u128)a[i] + b[i] + carry;
        a[i] = (vxp_u64)s;
        carry = (vxp_u64)(s >> 64);
    }
}

/* a -= b, for a ≥ b. */
static void vxp_sub(vxp_u64* a, const vxp_u64* b, int w) {
    vxp_u64 borrow = 0;
    for (int i = 0; i < w; ++i) {
        vxp_u64 bi = b[i] + borrow;
        borrow = (bi < borrow) || (a[i] < bi);
        a[i] -= bi;
    }
}

static void vxp_add_small(vxp_u64* a, vxp_u64 v, int w) {
    for (int i = 0; i < w && v; ++i) {
        a[i] += v;
        v = a[i] < v;
    }
}

/* a = a · 2^-bits, truncated. */
static void vxp_shr(vxp_u64* a, vxp_i64 bits, int w) {
    if (bits >= 64 * (vxp_i64)w) {
        vxp_zero(a, w);
        return;
    }
    int words = (int)(bits / 64), rest = (int)(bits % 64);
    for (int i = 0; i < w; ++i) {
        vxp_u64 lo = i + words < w ? a[i + words] : 0;
        vxp_u64 hi = i + words + 1 < w ? a[i + words + 1] : 0;
        a[i] = rest ? (lo >> rest) | (hi << (64 - rest)) : lo;
    }
}

/* a = a · 2^bits; the bits shifted out of the top word are dropped. */
static void vxp_shl(vxp_u64* a, vxp_i64 bits, int w) {
    if (bits >= 64 * (vxp_i64)w) {
        vxp_zero(a, w);
        return;
    }
    int words = (int)(bits / 64), rest = (int)(bits % 64);
    for (int i = w - 1; i >= 0; --i) {
        vxp_u64 hi = i - words >= 0 ? a[i - words] : 0;
        vxp_u64 lo = i - words - 1 >= 0 ? a[i - words - 1] : 0;
        a[i] = rest ? (hi << rest) | (lo >> (64 - rest)) : hi;
    }
}

static int vxp_length(const vxp_u64* a, int w) {
    for (int i = w - 1; i >= 0; --i)
        if (a[i]) return 64 * i + vxp_bit_length(a[i]);
    return 0;
}

/* r = a · b / 2^(64·limbs), truncated, in w = limbs + 1 words (the product stays below 2^(64·w)). */
static void vxp_mul(vxp_u64* r, const vxp_u64* a, const vxp_u64* b, int limbs) {
    int w = limbs + 1;
    vxp_u64 t[2 * VXP_WORDS];
    vxp_zero(t, 2 * w);
    for (int i = 0; i < w; ++i) {
        if (!a[i]) continue;
        vxp_u64 carry = 0;
        for (int k = 0; k < w; ++k) {
            vxp_u128 p = (vxp_u128)a[i] * b[k] + t[i + k] + carry;
            t[i + k] = (vxp_u64)p;
            carry = (vxp_u64)(p >> 64);
        }
        t[i + w] = carry;
    }
    for (int i = 0; i < w; ++i) r[i] = t[i + limbs];
}

/* a = a · v exactly (the product fits w words). */
static void vxp_mul_small(vxp_u64* a, vxp_u64 v, int w) {
    vxp_u64 carry = 0;
    for (int i = 0; i < w; ++i) {
        vxp_u128 p = (vxp_u128)a[i] * v + carry;
        a[i] = (vxp_u64)p;
        carry = (vxp_u64)(p >> 64);
    }
}

/* (high · 2^64 + low) / d for high < d, and the remainder. The machine's own division where there is
 * one: the runtime of executables has no library routine for dividing 128-bit numbers. */
static vxp_u64 vxp_div_word(vxp_u64 high, vxp_u64 low, vxp_u64 d, vxp_u64* rest) {
#if defined(__x86_64__)
    vxp_u64 q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(low), "d"(high), "rm"(d));
    *rest = r;
    return q;
#else
    vxp_u64 q = 0;
    for (int bit = 63; bit >= 0; --bit) { /* high < d: each step's remainder stays below 2d */
        int carry = (int)(high >> 63);
        high = (high << 1) | ((low >> bit) & 1);
        if (carry || high >= d) {
            high -= d;
            q |= 1ull << bit;
        }
    }
    *rest = high;
    return q;
#endif
}

/* a = a / d, truncated. */
static void vxp_div_small(vxp_u64* a, vxp_u64 d, int w) {
    vxp_u64 rest = 0;
    for (int i = w - 1; i >= 0; --i) a[i] = vxp_div_word(rest, a[i], d, &rest);
}

/* a = 2^bits (zero when that is beyond the top word). */
static void vxp_power_of_two(vxp_u64* a, vxp_i64 bits, int w) {
    vxp_zero(a, w);
    if (bits >= 0 && bits < 64 * (vxp_i64)w) a[bits / 64] = 1ull << (bits % 64);
}

/* ---- rounding a computed value: V · 2^(n - G) with V in [2^G, 2^(G+1)), G = 64·limbs, and the true
 * value within err · 2^(n - G) of it. 1 and *out when that decides the nearest float, else 0. */

/* Where the true value lies against the tie point 2^(d-1) of the part of V below bit d: 1 above, -1
 * below, 0 when the error bound reaches it. */
static int vxp_side_of_tie(const vxp_u64* v, vxp_i64 d, vxp_u64 err, int w) {
    vxp_u64 part[VXP_WORDS + 1], tie[VXP_WORDS + 1], bound[VXP_WORDS + 1];
    vxp_copy(part, v, w);
    part[w] = 0;
    if (d < 64 * (vxp_i64)w) {
        vxp_shl(part, 64 * (vxp_i64)(w + 1) - d, w + 1);
        vxp_shr(part, 64 * (vxp_i64)(w + 1) - d, w + 1);
    }
    vxp_power_of_two(tie, d - 1, w + 1);
    vxp_copy(bound, tie, w + 1);
    vxp_add_small(bound, err, w + 1); /* tie + err */
    if (vxp_cmp(part, bound, w + 1) > 0) return 1;
    vxp_copy(bound, part, w + 1);
    vxp_add_small(bound, err, w + 1); /* part + err */
    if (vxp_cmp(bound, tie, w + 1) < 0) return -1;
    return 0;
}

/* Whether the true value lies strictly between 2^g - below and 2^g + above (in units of V). */
static int vxp_near_power(const vxp_u64* v, vxp_i64 g, vxp_i64 below, vxp_i64 above, vxp_u64 err, int w) {
    vxp_u64 lo[VXP_WORDS + 1], hi[VXP_WORDS + 1], t[VXP_WORDS + 1];
    vxp_power_of_two(lo, g, w + 1);
    vxp_power_of_two(t, below, w + 1);
    vxp_sub(lo, t, w + 1);
    vxp_power_of_two(hi, g, w + 1);
    vxp_power_of_two(t, above, w + 1);
    vxp_add(hi, t, w + 1);
    vxp_copy(t, v, w);
    t[w] = 0;
    vxp_u64 e[VXP_WORDS + 1];
    vxp_zero(e, w + 1);
    e[0] = err;
    vxp_u64 up[VXP_WORDS + 1], down[VXP_WORDS + 1];
    vxp_copy(up, t, w + 1);
    vxp_add(up, e, w + 1);
    vxp_copy(down, t, w + 1);
    if (vxp_cmp(down, e, w + 1) < 0) return 0;
    vxp_sub(down, e, w + 1);
    return vxp_cmp(down, lo, w + 1) > 0 && vxp_cmp(up, hi, w + 1) < 0;
}

static int vxp_round_fixed(const vxp_u64* v, int limbs, vxp_i64 n, vxp_u64 err, int last_try, double* out) {
    int w = limbs + 1;
    vxp_i64 g = 64 * (vxp_i64)limbs;
    if (n >= 1024) {
        *out = vxp_float(0x7FF0000000000000ull);
        return 1;
    }
    if (n < -1077) { /* below 2^-1076: under half the smallest float */
        *out = 0.0;
        return 1;
    }
    int normal = n >= -1022;
    vxp_i64 d = g - 52 + (normal ? 0 : -1022 - n); /* bits below the last kept one */
    vxp_u64 top[VXP_WORDS + 1];
    vxp_copy(top, v, w);
    top[w] = 0;
    vxp_u64 e[VXP_WORDS + 1];
    vxp_zero(e, w + 1);
    e[0] = err;
    vxp_add(top, e, w + 1);
    if (normal && vxp_length(top, w + 1) > g + 1) { /* the bound reaches 2^(n+1) */
        if (!last_try && !vxp_near_power(v, g + 1, d - 1, d, err, w)) return 0;
        *out = vxp_round_exact(1, n + 1);
        return 1;
    }
    vxp_copy(top, v, w);
    top[w] = 0;
    if (normal && n > -1022 && vxp_cmp(top, e, w + 1) >= 0) {
        vxp_sub(top, e, w + 1);
        if (vxp_length(top, w + 1) <= g) { /* the bound reaches below 2^n, where the units halve */
            if (!last_try && !vxp_near_power(v, g, d - 2, d - 1, err, w)) return 0;
            *out = vxp_round_exact(1, n);
            return 1;
        }
    }
    int side = vxp_side_of_tie(v, d, err, w);
    if (side == 0 && !last_try) return 0;
    vxp_u64 q[VXP_WORDS];
    vxp_copy(q, v, w);
    vxp_shr(q, d, w);
    vxp_u64 kept = q[0] + (side > 0 ? 1 : 0); /* at most 2^53 */
    *out = kept ? vxp_round_exact(kept, n - g + d) : 0.0;
    return 1;
}

/* ---- x^n for a whole n, 2 ≤ |n| ≤ VXP_SQUARING_LIMIT, by squaring. x > 0 finite. */

/* a = a · b with both in [2^G, 2^(G+1)); *exp grows by one when the product is brought back below
 * 2^(G+1). The relative error bounds (in units of 2^-G) add, plus three for the truncations and the
 * product of the two errors. */
static void vxp_mul_normal(vxp_u64* a, const vxp_u64* b, vxp_i64* exp, vxp_u64* err, vxp_u64 b_err, int limbs) {
    int w = limbs + 1;
    vxp_u64 r[VXP_WORDS];
    vxp_mul(r, a, b, limbs);
    if (vxp_length(r, w) > 64 * limbs + 1) {
        vxp_shr(r, 1, w);
        ++*exp;
    }
    vxp_copy(a, r, w);
    *err += b_err + 3;
}

static int vxp_pow_by_squaring(double x, vxp_i64 n, int limbs, int last_try, double* out) {
    int w = limbs + 1;
    vxp_i64 g = 64 * (vxp_i64)limbs;
    vxp_u64 bits = vxp_bits(x);
    int field = (int)(bits >> 52);
    vxp_u64 m = field ? (bits & ((1ull << 52) - 1)) | (1ull << 52) : bits;
    vxp_i64 k = field ? field - 1075 : -1074; /* x = m · 2^k */
    int shift = 53 - vxp_bit_length(m);
    m <<= shift;
    k -= shift;
    k += 52; /* x = (m / 2^52) · 2^k, m / 2^52 in [1, 2) */
    vxp_u64 base[VXP_WORDS], result[VXP_WORDS];
    vxp_u64 base_err = 0, result_err = 0;
    vxp_i64 base_exp = k, result_exp = 0;
    if (n > 0) {
        vxp_zero(base, w);
        base[0] = m;
        vxp_shl(base, g - 52, w);
    } else {
        /* 1 / x = (2^53 / m) · 2^(-k-1), 2^53 / m in (1, 2] and below 2 (m is no power of two here) */
        vxp_power_of_two(base, g + 53, w);
        vxp_div_small(base, m, w);
        base_exp = -k - 1;
        base_err = 1;
        n = -n;
    }
    vxp_power_of_two(result, g, w);
    vxp_u64 e = (vxp_u64)n;
    while (e) {
        if (e & 1) {
            vxp_mul_normal(result, base, &result_exp, &result_err, base_err, limbs);
            result_exp += base_exp;
        }
        e >>= 1;
        if (e) {
            vxp_i64 square_exp = 0;
            vxp_u64 square_err = base_err;
            vxp_u64 copy[VXP_WORDS];
            vxp_copy(copy, base, w);
            vxp_mul_normal(base, copy, &square_exp, &square_err, base_err, limbs);
            base_err = square_err;
            base_exp = 2 * base_exp + square_exp;
        }
    }
    /* a relative error of result_err units is at most 2·result_err units of V (V < 2^(G+1)) */
    return vxp_round_fixed(result, limbs, result_exp, 2 * result_err + 1, last_try, out);
}

/* ---- x^y = 2^(y · log2 x), x > 0 finite, y finite */

static void vxp_constant(vxp_u64* a, const vxp_u64* c, int limbs) {
    /* the top limbs of the constant's fraction and its integer word: truncated, below one unit off */
    for (int i = 0; i < limbs; ++i) a[i] = c[VXP_MAX_LIMBS - limbs + i];
    a[limbs] = c[VXP_MAX_LIMBS];
}

static int vxp_pow_by_logarithm(double x, double y, int limbs, int last_try, double* out) {
    int w = limbs + 1;
    vxp_i64 g = 64 * (vxp_i64)limbs;
    vxp_u64 bits = vxp_bits(x);
    int field = (int)(bits >> 52);
    vxp_u64 m = field ? (bits & ((1ull << 52) - 1)) | (1ull << 52) : bits;
    vxp_i64 k = field ? field - 1075 : -1074;
    int shift = 53 - vxp_bit_length(m);
    m <<= shift;
    k -= shift; /* x = m · 2^k, m in [2^52, 2^53) */
    /* x = t · 2^k with t = m / 2^q in [1/√2, √2) */
    int q = (vxp_u128)m * m > ((vxp_u128)1 << 105) ? 53 : 52;
    k += q;

    /* |log2 x| = lx · 2^(-G - lx_shift), within lx_err units of 2^(-G - lx_shift) */
    vxp_u64 lx[VXP_WORDS];
    vxp_i64 lx_shift = 0;
    vxp_u64 lx_err = 0;
    int lx_negative = k < 0;
    vxp_u64 a = m > (1ull << q) ? m - (1ull << q) : (1ull << q) - m;
    int t_below_one = m < (1ull << q);
    vxp_zero(lx, w);
    if (a != 0) {
        /* ln t = 2·atanh(s), s = (t - 1)/(t + 1) = ±a / den, |s| < 0.1716; s = sm · 2^(-G - sh) */
        vxp_u64 den = m + (1ull << q);
        vxp_i64 sh = vxp_bit_length(den) - vxp_bit_length(a);
        vxp_u64 sm[VXP_WORDS];
        for (;;) {
            vxp_zero(sm, w);
            sm[0] = a;
            vxp_shl(sm, g + sh, w);
            vxp_div_small(sm, den, w);
            if (vxp_length(sm, w) <= g) break; /* below 1 */
            --sh;
        }
        /* u = s², S = Σ u^i / (2i + 1) in [1, 1.011): each term within 3 units, the tail within 6 */
        vxp_u64 u[VXP_WORDS], sum[VXP_WORDS], p[VXP_WORDS], term[VXP_WORDS];
        vxp_mul(u, sm, sm, limbs);
        vxp_shr(u, 2 * sh, w);
        vxp_power_of_two(sum, g, w);
        vxp_copy(p, u, w);
        vxp_u64 terms = 0;
        for (vxp_u64 i = 1; !vxp_is_zero(p, w); ++i) {
            vxp_copy(term, p, w);
            vxp_div_small(term, 2 * i + 1, w);
            vxp_add(sum, term, w);
            vxp_mul(term, p, u, limbs);
            vxp_copy(p, term, w);
            ++terms;
        }
        vxp_u64 sum_err = 3 * terms + 6;
        /* |log2 t| = 2·log2(e) · sm · S · 2^(-G - sh) */
        vxp_u64 c[VXP_WORDS], l[VXP_WORDS];
        vxp_mul(term, sm, sum, limbs); /* within sum_err + 3 */
        vxp_constant(c, vxp_two_log2e, limbs);
        vxp_mul(l, term, c, limbs); /* within 3·(sum_err + 3) + 3 */
        vxp_u64 l_err = 3 * sum_err + 12;
        if (k == 0) {
            vxp_copy(lx, l, w);
            lx_shift = sh;
            lx_err = l_err;
            lx_negative = t_below_one;
        } else {
            vxp_shr(l, sh, w);
            vxp_power_of_two(lx, g, w);
            vxp_mul_small(lx, (vxp_u64)(k < 0 ? -k : k), w);
            if ((k < 0) == t_below_one) vxp_add(lx, l, w);
            else vxp_sub(lx, l, w);
            lx_err = l_err + 1;
        }
    } else {
        vxp_power_of_two(lx, g, w);
        vxp_mul_small(lx, (vxp_u64)(k < 0 ? -k : k), w);
    }

    /* w = y · log2 x; |w| = ym · lx · 2^(ye - G - lx_shift) */
    vxp_u64 yb = vxp_bits(y);
    int y_negative = (int)(yb >> 63);
    int y_field = (int)((yb >> 52) & 0x7FF);
    vxp_u64 ym = y_field ? (yb & ((1ull << 52) - 1)) | (1ull << 52) : yb & ((1ull << 52) - 1);
    vxp_i64 ye = y_field ? y_field - 1075 : -1074;
    int w_negative = y_negative != lx_negative;
    vxp_u64 wv[VXP_WORDS];
    vxp_copy(wv, lx, w);
    vxp_mul_small(wv, ym, w); /* below 2^(G + 11 + 53) */
    vxp_i64 scale = ye - lx_shift;
    if (vxp_is_zero(wv, w)) {
        *out = 1.0; /* log2 x = 0 */
        return 1;
    }
    if (vxp_length(wv, w) + scale - g - 1 >= 12) { /* |w| ≥ 2^12: far beyond the float range */
        *out = w_negative ? 0.0 : vxp_float(0x7FF0000000000000ull);
        return 1;
    }
    if (scale >= 0) vxp_shl(wv, scale, w);
    else vxp_shr(wv, -scale, w);
    /* the relative error of lx is below lx_err · 2^(1-G), so |w| is within 2·lx_err·(|w| + 1) + 1 units */
    vxp_u64 whole = wv[limbs];
    vxp_u64 w_err = 2 * lx_err * (whole + 1) + 1;

    /* w = n + f with f in [0, 1) */
    vxp_i64 n;
    vxp_u64 f[VXP_WORDS];
    vxp_copy(f, wv, w);
    f[limbs] = 0;
    if (!w_negative) {
        n = (vxp_i64)whole;
    } else if (vxp_is_zero(f, w)) {
        n = -(vxp_i64)whole;
    } else {
        vxp_u64 one[VXP_WORDS];
        vxp_power_of_two(one, g, w);
        vxp_sub(one, f, w);
        vxp_copy(f, one, w);
        n = -(vxp_i64)whole - 1;
    }

    /* 2^f = exp(f · ln 2) = exp(b)^(2^h), b = f · ln 2 / 2^h */
    vxp_u64 c[VXP_WORDS], b[VXP_WORDS], sum[VXP_WORDS], p[VXP_WORDS], t[VXP_WORDS];
    vxp_constant(c, vxp_ln2, limbs);
    vxp_mul(b, f, c, limbs); /* within w_err + 2 */
    vxp_shr(b, VXP_HALVINGS, w);
    vxp_u64 b_err = ((w_err + 2) >> VXP_HALVINGS) + 2;
    vxp_power_of_two(sum, g, w);
    vxp_copy(p, b, w);
    vxp_u64 terms = 0;
    for (vxp_u64 i = 2; !vxp_is_zero(p, w); ++i) {
        vxp_add(sum, p, w);
        vxp_mul(t, p, b, limbs);
        vxp_div_small(t, i, w);
        vxp_copy(p, t, w);
        ++terms;
    }
    vxp_u64 err = 2 * (b_err + 2 * terms + 4); /* relative, in units of 2^-G */
    for (int i = 0; i < VXP_HALVINGS; ++i) {
        vxp_mul(t, sum, sum, limbs);
        vxp_copy(sum, t, w);
        err = 2 * err + 2;
    }
    return vxp_round_fixed(sum, limbs, n, 2 * err + 1, last_try, out);
}

/* ---- the special values, as the C library's pow gives them */

static int vxp_is_whole(double y) {
    vxp_u64 b = vxp_bits(y) & ~(1ull << 63);
    int field = (int)(b >> 52);
    if (field >= 1075) return field < 2047; /* 2^52 and above: whole unless infinite or NaN */
    if (field < 1023) return b == 0;
    return (b & ((1ull << (1075 - field)) - 1)) == 0;
}

static int vxp_is_odd(double y) {
    vxp_u64 b = vxp_bits(y) & ~(1ull << 63);
    int field = (int)(b >> 52);
    if (field < 1023 || field > 1075) return 0;
    vxp_u64 m = (b & ((1ull << 52) - 1)) | (1ull << 52);
    return (int)((m >> (1075 - field)) & 1) && vxp_is_whole(y);
}

static double vx_pow(double x, double y) {
    const double inf = vxp_float(0x7FF0000000000000ull);
    vxp_u64 xb = vxp_bits(x), yb = vxp_bits(y);
    vxp_u64 xa = xb & ~(1ull << 63), ya = yb & ~(1ull << 63);
    if (ya == 0 || xb == 0x3FF0000000000000ull) return 1.0;
    if (xa > 0x7FF0000000000000ull || ya > 0x7FF0000000000000ull) return x + y; /* NaN */
    int x_negative = (int)(xb >> 63), y_negative = (int)(yb >> 63);
    if (ya == 0x7FF0000000000000ull) { /* y infinite */
        if (xa == 0x3FF0000000000000ull) return 1.0;
        return (xa < 0x3FF0000000000000ull) != y_negative ? 0.0 : inf;
    }
    int odd = vxp_is_odd(y);
    double sign = x_negative && odd ? -1.0 : 1.0;
    if (xa == 0) return y_negative ? sign * inf : sign * 0.0;
    if (xa == 0x7FF0000000000000ull) return y_negative ? sign * 0.0 : sign * inf;
    if (x_negative && !vxp_is_whole(y)) return vxp_float(0x7FF8000000000000ull);
    double ax = vxp_float(xa), r;
    /* the operations of the machine round correctly by themselves */
    if (ya == 0x3FF0000000000000ull) return y_negative ? sign * (1.0 / ax) : x;
    if (yb == 0x4000000000000000ull) return ax * ax;
#if defined(__x86_64__)
    if (yb == 0x3FE0000000000000ull) { /* y = 0.5: the square root */
        double root;
        __asm__("sqrtsd %1, %0" : "=x"(root) : "x"(ax));
        return root;
    }
#endif
    if (vxp_exact_power(ax, y, &r)) return sign * r;
    vxp_i64 n = 0;
    int squaring = vxp_is_whole(y) && ya < 0x4090000000000001ull; /* |y| ≤ 1024 */
    if (squaring) n = (vxp_i64)y;
    for (int limbs = VXP_START_LIMBS;; limbs *= 2) {
        int last_try = limbs == VXP_MAX_LIMBS;
        int done = squaring ? vxp_pow_by_squaring(ax, n, limbs, last_try, &r)
                            : vxp_pow_by_logarithm(ax, y, limbs, last_try, &r);
        if (done) return sign * r;
    }
}

#endif
