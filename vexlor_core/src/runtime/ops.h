// The meaning of every operator on every kind of value: the binary operators, the unary ones, the
// compound update of AddTo and of the Add/Subtract/Increase/Decrease builtins, and the numeric core
// with its exact 64-bit integer rules and its floating-point fallback.
// Nothing here changes an operand, except the in-place append of add_to; nothing touches the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binary_op.h"
#include "lang.h"
#include "runtime/errors.h"
#include "unary_op.h"
#include "value.h"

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
// values below 1e15 in magnitude; other values come back unchanged.
double trim_float_noise(double x);

}  // namespace vexlor
