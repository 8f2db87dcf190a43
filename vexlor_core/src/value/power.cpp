/*
 * Forwards each float power, arguments and result unchanged, to vx_pow.
 */
#include "value/power.h"

#include "value/rounded_pow.h"

namespace vexlor {

double correctly_rounded_pow(double x, double y) { return vx_pow(x, y); }

}  // namespace vexlor
