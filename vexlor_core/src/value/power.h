// Powers of floats: x^y correctly rounded to the nearest float, ties to even, with the special values
// of the C library's pow (pow (x, 0) = 1, pow (-8, 1/3) = NaN, pow (0, -1) = ∞, ...). The same
// computation runs in natively built executables (value/rounded_pow.h is shared with their runtime),
// so a power never depends on the machine's mathematics library.
#pragma once

namespace vexlor {

double correctly_rounded_pow(double x, double y);

}  // namespace vexlor
