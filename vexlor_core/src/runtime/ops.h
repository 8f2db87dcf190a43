// The meaning of every operator on every kind of value: the binary operators, the unary ones, the
// compound update of AddTo and of the Add/Subtract/Increase/Decrease builtins, and the numeric core
// with its exact 64-bit integer rules and its floating-point fallback.
// Nothing here changes an operand, except the in-place append of add_to; nothing touches the host.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "binary_op.h"
#include "lang.h"
#include "runtime/errors.h"
#include "unary_op.h"
#include "value/numbers.h"
#include "value/value.h"

namespace vexlor {

// The longest text (in bytes) that repeating a text may make; beyond it Mul fails with E0324, which
// bounds the memory one multiplication may take.
inline constexpr size_t MAX_REPEAT_BYTES = 10'000'000;

BuiltinOutcome binary_op(BinOp op, const Value& a, const Value& b, Lang lang);
// Add, Sub, Mul, Div, Mod and Pow on numbers (and texts that read as numbers).
BuiltinOutcome arith_op(BinOp op, const Value& a, const Value& b, Lang lang);
BuiltinOutcome unary_op(UnaryOp op, const Value& value, Lang lang);
// With Add on a list: appends the value to that list in place (as one item) and gives the same list.
// Otherwise the result of binary_op, a new value for the caller to store back.
BuiltinOutcome add_to(const Value& target, const Value& value, BinOp op, Lang lang);
BuiltinOutcome contains_value(const Value& a, const Value& b, Lang lang);
// Add of a text x that nothing else holds and any y, done in place: appends the text of y to x, which
// then holds what binary_op's Add gives. False, with nothing changed, when x is no such text. y may
// be x itself.
bool append_in_place(Value& x, const Value& y, Lang lang);
// The result of binary_op on two integers when it is a plain integer or yes/no, written to `out`
// without building an outcome; false sends the caller to binary_op (overflow, inexact division,
// errors, Pow, Contains). Whatever it gives equals what binary_op gives.
[[gnu::always_inline]] inline bool int_binary_fast(BinOp op, int64_t l, int64_t c, Value& out) {
    int64_t r = 0;
    switch (op) {
        case BinOp::Add:
            if (__builtin_add_overflow(l, c, &r)) return false;
            break;
        case BinOp::Sub:
            if (__builtin_sub_overflow(l, c, &r)) return false;
            break;
        case BinOp::Mul:
            if (__builtin_mul_overflow(l, c, &r)) return false;
            break;
        case BinOp::Div:
            if (c == 0 || c == -1 || l % c != 0) return false;
            r = l / c;
            break;
        case BinOp::Mod:
            if (c <= 0) return false;
            r = l % c;
            if (r < 0) r += c;
            break;
        case BinOp::Eq: out.set_boolean(l == c); return true;
        case BinOp::Ne: out.set_boolean(l != c); return true;
        case BinOp::Lt: out.set_boolean(l < c); return true;
        case BinOp::Gt: out.set_boolean(l > c); return true;
        case BinOp::Le: out.set_boolean(l <= c); return true;
        case BinOp::Ge: out.set_boolean(l >= c); return true;
        default: return false;
    }
    out.set_integer(r);
    return true;
}

// Rounds away the binary noise of decimal arithmetic (0.1 + 0.2) to ten decimal places, for finite
// values below 1e15 in magnitude; other values come back unchanged. The result is, bit for bit, that
// of writing x with exactly ten digits after the point (rounded to nearest, ties to even, as
// std::to_chars does) and reading the text back (trim_float_noise_by_text), worked out without text:
// - From 2^19 on, a double's spacing (2^-33 or more) is wider than 10^-10, so the decimal that x
//   rounds to lies nearer to x (at most 0.5 × 10^-10 away) than to any other double: x comes back.
// - Below 2^19, x × 10^10 rounds to an integer N below 2^53 (trim_digits), so N and 10^10 are exact
//   doubles and the one division N / 10^10 is rounded as correctly as reading the decimal text is.
// A compiler without 128-bit integers takes the text form.
[[gnu::always_inline]] inline double trim_float_noise(double x);
// The text form itself, which trim_float_noise must equal.
double trim_float_noise_by_text(double x);

// number_value (trim_float_noise (x)) written to `out`: the result of every arithmetic operator.
[[gnu::always_inline]] inline void set_trimmed_number(Value& out, double x);

#ifdef __SIZEOF_INT128__
// N: the magnitude a (below 2^19) times 10^10, rounded to the nearest integer, ties to even.
[[gnu::always_inline]] inline uint64_t trim_digits(double a) {
    // Mostly the product in doubles decides: it is within half a unit in its last place (at most
    // y × 2^-53) of the exact product, so when y lies further than that from the nearest half
    // integer, both round to the same integer. y is below 2^53, so its integer part is exact.
    double y = a * 1e10;
    auto whole = static_cast<int64_t>(y);
    double fraction = y - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) > y * 0x1p-52) [[likely]] return static_cast<uint64_t>(whole + (fraction > 0.5 ? 1 : 0));
    // Near a half: exactly. a = m × 2^(biased - 1075), so a × 10^10 = m × 5^10 × 2^-shift with shift
    // at least 23 below 2^19.
    uint64_t bits = std::bit_cast<uint64_t>(a);
    int biased = static_cast<int>(bits >> 52);
    if (biased == 0) return 0;  // a subnormal: far below one half
    uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    int shift = 1075 - biased - 10;
    if (shift > 77) return 0;  // m × 5^10 < 2^77 ≤ half of 2^shift
    unsigned __int128 p = static_cast<unsigned __int128>(m) * 9'765'625u;  // m × 5^10
    auto q = static_cast<uint64_t>(p >> shift);
    unsigned __int128 rest = p - (static_cast<unsigned __int128>(q) << shift);
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    return q;
}
#endif

double trim_float_noise(double x) {
#ifdef __SIZEOF_INT128__
    double a = std::fabs(x);
    if (!(a < 0x1p19)) return x;  // also NaN and the infinities
    return std::copysign(static_cast<double>(static_cast<int64_t>(trim_digits(a))) / 1e10, x);
#else
    return trim_float_noise_by_text(x);
#endif
}

// number_value (x) written to `out` without the temporary.
[[gnu::always_inline]] inline void set_number_value(Value& out, double x) {
    // Below the limit the conversion is exact exactly when x is whole (NaN fails the comparison).
    if (std::fabs(x) < kIntegralFloatLimit) {
        auto n = static_cast<int64_t>(x);
        if (static_cast<double>(n) == x) {
            out.set_integer(n);
            return;
        }
    }
    out.set_float(x);
}

void set_trimmed_number(Value& out, double x) {
#ifdef __SIZEOF_INT128__
    double a = std::fabs(x);
    if (a < 0x1p19) {
        // The result N / 10^10 is whole exactly when N is a multiple of 10^10: any other multiple of
        // 10^-10 below 2^19 lies more than half a spacing of doubles away from the nearest integer.
        auto n = static_cast<int64_t>(trim_digits(a));  // below 2^53
        int64_t units = n / 10'000'000'000;
        if (units * 10'000'000'000 == n) {
            out.set_integer(x < 0 ? -units : units);
        } else {
            out.set_float(std::copysign(static_cast<double>(n) / 1e10, x));
        }
        return;
    }
#endif
    set_number_value(out, trim_float_noise(x));
}

// The floating-point result of Add, Sub, Mul, Div and Mod before any check (Div and Mod: y is not
// zero); the general path and the fast path below both compute it here.
[[gnu::always_inline]] inline double float_op(BinOp op, double x, double y) {
    switch (op) {
        case BinOp::Add: return x + y;
        case BinOp::Sub: return x - y;
        case BinOp::Mul: return x * y;
        case BinOp::Div: return x / y;
        default: return x - std::floor(x / y) * y;  // Mod: the sign of the divisor
    }
}

// The result of binary_op on two numbers read as the doubles x and y, at least one of them a number
// value (not two integers), written to `out` when it is a finite number or yes/no; false sends the
// caller to binary_op (division by zero, results that are not finite, NaN in an ordering, Pow,
// Contains). Whatever it gives equals what binary_op gives.
[[gnu::always_inline]] inline bool float_binary_fast(BinOp op, double x, double y, Value& out) {
    switch (op) {
        case BinOp::Add:
        case BinOp::Sub:
        case BinOp::Mul:
            break;
        case BinOp::Div:
        case BinOp::Mod:
            if (y == 0) return false;
            break;
        case BinOp::Eq: out.set_boolean(x == y); return true;
        case BinOp::Ne: out.set_boolean(x != y); return true;
        case BinOp::Lt:
        case BinOp::Gt:
        case BinOp::Le:
        case BinOp::Ge:
            if (std::isnan(x) || std::isnan(y)) return false;
            out.set_boolean(op == BinOp::Lt ? x < y : op == BinOp::Gt ? x > y : op == BinOp::Le ? x <= y : x >= y);
            return true;
        default: return false;
    }
    double r = float_op(op, x, y);
    if (!std::isfinite(r)) return false;
    set_trimmed_number(out, r);
    return true;
}

}  // namespace vexlor
