/* Number texts of natively built executables: the display form of integers and floats, the JSON form of
 * floats, the rounding of float noise to ten decimal places, and reading decimal digits into the nearest
 * float. Exact integer arithmetic only (no float formatting of the system, no C library), so the texts
 * and values match the studio's to the digit.
 *
 * Plain C with no dependency on the rest of the runtime: the tests also compile it for the host and
 * compare it with the core's own number display and JSON writer. */
#ifndef VX_NUMFMT_H
#define VX_NUMFMT_H

/* Room for any text these functions write. */
#define VX_NUMBER_TEXT_MAX 64

/* The decimal text of a signed 64-bit integer; returns its length. */
unsigned vx_format_integer(long long n, char* out);

/* The display text of a float; returns its length. NaN is "NaN", the infinities "∞" and "-∞"; below
 * 1e16 in magnitude the value correctly rounded to ten decimal places (ties to even) with trailing zeros
 * and a bare point removed, and "0" for anything that rounds to zero; from 1e16 on the shortest digits
 * that read back as the same float, in the form d.ddde<exponent> (no plus sign). */
unsigned vx_format_number(double x, char* out);

/* The JSON text of a finite float: its shortest digits, written plainly from 1e-5 up to below 1e16
 * (always with a point: 2.0, 0.00001, -0.0) and in exponent form beyond (1e-11, 1.5e300). */
unsigned vx_format_json_number(double x, char* out);

/* The bits of a float, and the float of bits. */
static inline unsigned long long vx_bits_of(double x) {
    unsigned long long u;
    __builtin_memcpy(&u, &x, sizeof u);
    return u;
}
static inline double vx_double_of(unsigned long long bits) {
    double d;
    __builtin_memcpy(&d, &bits, sizeof d);
    return d;
}

/* For a finite value below 1e15 in magnitude: the float nearest to the value rounded to ten decimal
 * places; every other value unchanged. */
double vx_trim_float_noise(double x);

/* Below this magnitude rounding to ten decimal places can change a float; from it on it cannot. */
#define VX_TRIM_BELOW 524288.0 /* 2^19 */

/* vx_ten_place_units where the product in doubles lies next to a half: worked out exactly. */
unsigned long long vx_ten_place_units_exact(double a);

/* For 0 <= a < VX_TRIM_BELOW: a × 10^10 rounded to the nearest integer (ties to even), below 2^53. The
 * rounded value is this divided by 10^10, and whole exactly when it is a multiple of 10^10.
 * Mostly the product in doubles decides: it lies within half a unit in its last place (at most y × 2^-53)
 * of the exact product, so when y lies further than that from the nearest half integer, both round to
 * the same integer (the conversion rounds to nearest); near a half the exact product decides. */
static inline unsigned long long vx_ten_place_units(double a) {
    double y = a * 1e10;
    long long n;
    __asm__("cvtsd2si %1, %0" : "=r"(n) : "x"(y));
    double f = y - (double)n;
    double off_half = 0.5 - (f < 0 ? -f : f);
    if (off_half > y * 0x1p-52) return (unsigned long long)n;
    return vx_ten_place_units_exact(a);
}

/* The float nearest to the decimal number `digits` × 10^exponent (digits '0' to '9', any number of
 * them; ties to even), into *out: 1; 0 when it is beyond the largest float. A value below the smallest
 * float gives 0.0. */
int vx_decimal_to_double(const char* digits, unsigned long long count, long long exponent, double* out);

#endif
